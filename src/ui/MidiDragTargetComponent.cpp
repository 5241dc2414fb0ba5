/*
 * Checks a dragged MIDI file by name, shows whether a drag is over the box and passes a dropped
 * file's path to the chord progression model. The drag callbacks set isDragOver and ask for a
 * repaint, and paint picks its fill and text from that flag. A drop runs the name check again
 * before it looks at the disk, then leaves the reading of the file to the model.
 */
#include "ui/MidiDragTargetComponent.h"

#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

// Each pointer is taken from the one before it, so a null anywhere leaves the rest null;
// filesDropped then ignores the drop.
MidiDragTargetComponent::MidiDragTargetComponent (PluginModel* model)
    : pluginModel (model),
      generatorModel (model != nullptr ? model->generatorModel.get() : nullptr),
      chordProgressionModel (generatorModel != nullptr ? generatorModel->chordProgressionModel.get() : nullptr)
{
}

MidiDragTargetComponent::~MidiDragTargetComponent() = default;

bool MidiDragTargetComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;

    // Backslashes become slashes first, so "C:\Songs\Tune.MID" is cut to "Tune.MID" on every
    // platform.
    const auto name = files[0].replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    return name.matchesWildcard ("*.mid", true) || name.matchesWildcard ("*.midi", true);
}

void MidiDragTargetComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    isDragOver = true;
    repaint();
}

void MidiDragTargetComponent::fileDragExit (const juce::StringArray&)
{
    isDragOver = false;
    repaint();
}

void MidiDragTargetComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The highlight goes off before the checks, so a rejected drop doesn't leave the box lit.
    isDragOver = false;
    repaint();

    // Only the one file this box accepts: paths of several files run together could name a
    // third file that nobody dropped.
    if (! isInterestedInFileDrag (files) || chordProgressionModel == nullptr)
        return;

    const auto& path = files[0];
    // The path is tested before a juce::File is built from it, as that class expects an absolute
    // path.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;

    chordProgressionModel->loadChordProgressionFromMidiFile (path);
}

void MidiDragTargetComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto ink = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);

    g.setColour (isDragOver ? juce::Colours::white.withAlpha ((juce::uint8) 0x1a)
                            : juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    // The clamp to zero keeps the size from going negative in a box narrower or lower than 8.4
    // pixels.
    g.fillRoundedRectangle (4.2f, 4.2f, juce::jmax (0.0f, (float) w - 8.4f), juce::jmax (0.0f, (float) h - 8.4f), 3.5f);

    g.setColour (ink);
    g.setFont (14.0f);
    g.drawMultiLineText (isDragOver ? dragOverText : idleText, 0, h / 2, w, juce::Justification::centred);

    juce::Path outline;
    outline.addRoundedRectangle (2.8f, 2.8f, juce::jmax (0.0f, (float) w - 5.6f), juce::jmax (0.0f, (float) h - 5.6f), 3.5f);
    juce::Path dashed;
    const float dashes[] = { 2.0f, 2.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}
