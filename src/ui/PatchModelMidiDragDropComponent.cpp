/*
 * Shows one patch's clip as a small piano roll and hands it to the host as a MIDI file on a mouse
 * press. The patch supplies the data: its action messages trigger repaints, paint asks it for the
 * current clip and colours, and mouseDown has it write the temporary file whose path then goes to
 * the platform's drag service. The enabled flag switches between the two faces of the box and also
 * decides whether a press may start a drag. The constructor, destructor and mouse handling use the
 * patch pointer unchecked, so it must be non-null and outlive the component.
 */
#include "ui/PatchModelMidiDragDropComponent.h"

#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"

namespace
{
    const juce::Colour outlineColour (0xff1c1c1c);
    const juce::Colour disabledColour (0xff313131);
    constexpr float outlineThickness = 1.4f;
    constexpr float cornerSize = 3.5f;

    juce::Colour colourVariable (PatchModel* patch, const char* name, juce::Colour whenMissing)
    {
        return patch != nullptr && patch->pluginModel != nullptr ? patch->pluginModel->getColourVariable (name) : whenMissing;
    }
}

PatchModelMidiDragDropComponent::PatchModelMidiDragDropComponent (PatchModel* patch)
    : patchModel (patch)
{
    patchModel->addActionListener (this);
    repaint();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

PatchModelMidiDragDropComponent::~PatchModelMidiDragDropComponent()
{
    patchModel->removeActionListener (this);
}

void PatchModelMidiDragDropComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void PatchModelMidiDragDropComponent::mouseDown (const juce::MouseEvent&)
{
    auto* plugin = patchModel->pluginModel;
    // This comes before the enabled check, so pressing a disabled box still selects its patch.
    if (plugin != nullptr && plugin->generatorModel != nullptr)
        plugin->generatorModel->setActivePatchModel (patchModel);

    if (! isEnabled())
        return;

    if (! patchModel->writeMidiToTempFile())
    {
        juce::Logger::writeToLog ("The clip of \"" + patchModel->name + "\" could not be written for dragging into "
                                  + (plugin != nullptr ? plugin->clipFolder.getFolder().getFullPathName() : juce::String ("(no folder)")));
        // Emptying the path keeps dragFilePath from naming the file of an earlier drag after this
        // one failed.
        dragFilePath.clear();
        repaint();
        return;
    }

    dragFilePath = patchModel->lastTempMidiFile;
    repaint();
    PlatformServices::get().dragFileOut (juce::File (dragFilePath), this);
}

void PatchModelMidiDragDropComponent::actionListenerCallback (const juce::String&)
{
    repaint();
}

juce::Image PatchModelMidiDragDropComponent::paintPianoRoll (const juce::MidiFile& clip, int width, int height)
{
    // Each side is raised to at least 1 because a JUCE image cannot be empty; a box too small to
    // draw in gets a transparent image back.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    if (width <= 0 || height <= 0 || clip.getNumTracks() == 0)
        return image;

    // A copy is needed because updateMatchedPairs, which links each note-on to its note-off,
    // alters the sequence.
    juce::MidiMessageSequence track (*clip.getTrack (0));
    track.updateMatchedPairs();
    const int numEvents = track.getNumEvents();
    if (numEvents == 0)
        return image;

    const double end = juce::jmax (0.0, track.getEventTime (numEvents - 1));
    // a clip whose events all lie at time 0 has no length to spread notes over
    if (end <= 0.0)
        return image;

    // The range starts inverted, so lowest stays above highest when the track has no note-on,
    // which the test after the loop relies on.
    int lowest = 127, highest = 0;
    for (auto* event : track)
    {
        if (event->message.isNoteOn())
        {
            lowest = juce::jmin (lowest, event->message.getNoteNumber());
            highest = juce::jmax (highest, event->message.getNoteNumber());
        }
    }
    if (lowest > highest)
        return image;

    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));

    // There is one row per semitone of the used range: at height 60 with notes 60 to 71, 12 rows
    // of 5 pixels give bars 4 high, with note 60 at y 55 and note 71 at y 0.
    const double rowHeight = (double) height / (double) (juce::jmin (highest, 127) - lowest + 1);
    const int barHeight = (int) juce::jmin (juce::jmax (rowHeight - 1.0, 1.0), 5.0);

    for (auto* event : track)
    {
        if (! event->message.isNoteOn() || event->noteOffObject == nullptr)
            continue;

        const int x = (int) (event->message.getTimeStamp() / end * width);
        const int x2 = (int) (event->noteOffObject->message.getTimeStamp() / end * width);
        const int y = (int) (height - (event->message.getNoteNumber() - lowest + 1) * rowHeight);
        // One pixel is left off so that consecutive notes stay apart; the minimum of 1 keeps very
        // short notes visible.
        g.fillRect (x, y, juce::jmax (1, x2 - x - 1), barHeight);
    }

    return image;
}

void PatchModelMidiDragDropComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The inset of 0.7 is half the outline thickness, so the stroke lies inside the component
    // instead of being clipped.
    const juce::Rectangle<float> frame (0.7f, 0.7f, juce::jmax (w - 1.4f, 0.0f), juce::jmax (h - 1.4f, 0.0f));
    const float textLeft = (w - 200.0f) / 2.0f;

    if (! isEnabled())
    {
        g.setColour (disabledColour);
        g.fillRoundedRectangle (frame, cornerSize);
        g.setColour (outlineColour);
        g.drawRoundedRectangle (frame, cornerSize, outlineThickness);
        g.setColour (juce::Colours::white);
        g.setFont (12.0f);
        g.drawText (calculatingText, juce::Rectangle<float> (textLeft, 0.0f, 200.0f, h), juce::Justification::centred, true);
        return;
    }

    const auto first = colourVariable (patchModel, "cMidiDragDropColour1", juce::Colour (0xffa57e75));
    const auto second = colourVariable (patchModel, "cMidiDragDropColour2", juce::Colour (0xff693091)).withAlpha (1.0f);
    g.setGradientFill (juce::ColourGradient (first, -0.4f * w, 1.3f * h, second, 1.1f * w, -5.0f, false));
    g.fillRoundedRectangle (frame, cornerSize);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x14), 0.0f, h,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0x03), w, 0.0f, false));
    for (float x = -5.0f; x < w; x += 10.0f)
        g.drawLine (x, 0.0f, x, h);
    for (float y = -5.0f; y < h; y += 10.0f)
        g.drawLine (0.0f, y, w, y);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (frame, cornerSize, outlineThickness);

    const auto taken = patchModel->getClip();
    // The roll is 10 narrower than the box and 10 shorter than the area from y 20 down;
    // doNotResize centres it unscaled, which leaves 5 pixels free on each side.
    const auto roll = paintPianoRoll (taken->midiFile, (int) (w - 10.0f), (int) (h - 30.0f));
    g.drawImageWithin (roll, 0, 20, getWidth(), getHeight() - 20, juce::RectanglePlacement::doNotResize);

    g.setColour (juce::Colours::white);
    g.setFont (10.0f);
    g.drawText ("MIDI", juce::Rectangle<float> (textLeft, 5.0f, 200.0f, juce::jmax (h - 5.0f, 0.0f)),
                juce::Justification::centredTop, true);
}
