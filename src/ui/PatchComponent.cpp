/*
 * Shows one patch as a tile and turns pattern steps into text for the developer tools. Messages
 * from the patch and changes from the preview player both end in setDisplayFromModel, which reads
 * the current state afresh instead of trusting the message. The preview player is shared, so a
 * tile compares the player's current listener with itself to know whether its own clip plays. Data
 * that renders write is touched only under a render lock that is tried, not waited for. The
 * developer menu first loads the patch into the current page, then reshapes that page's pattern
 * and copies the resulting text.
 */
#include "ui/PatchComponent.h"

#include "chords/ChordProgressionModel.h"
#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/WidgetTools.h"

namespace
{
    // Marks a step without a note. It has to stay outside the codes real notes can reach, because
    // curveOfCodes tells rests from notes by this value alone.
    constexpr int noNoteCode = 1000;

    int stepCode (StepData* step)
    {
        // A missing step and a rest give the same marker. An octave counts as five codes: octave
        // shift 1 with note value 2 gives 7, which curveOfCodes turns into 1.4.
        return step != nullptr && step->isNote ? 5 * step->octaveShift + step->noteValue : noNoteCode;
    }

    juce::String valueText (double value)
    {
        // Negative values fall under the limit too, so a note an octave down with note value 0, -1
        // as a curve value, is written as 0.
        return value < 0.005 ? juce::String ("0") : juce::String (value);
    }

    // The values of a curve over the steps: each note step gives a value, and the steps up to the
    // next note step either hold it or slope towards the next one.
    juce::StringArray curveValues (const juce::Array<double>& noteValueOfStep, const juce::Array<bool>& isNoteStep,
                                   double start, bool slope, bool dropLast)
    {
        const int length = noteValueOfStep.size();
        juce::StringArray values;
        // v is the running value and s its change per step. Steps before the first note stay at
        // start because s is still 0. Notes of 1 on step 0 and 4 on step 3 give 1, 2, 3, 4 with
        // slope and 1, 1, 1, 4 without.
        double v = start, s = 0.0;
        for (int i = 0; i < length; ++i)
        {
            if (isNoteStep[i])
            {
                v = noteValueOfStep[i];
                // Clearing the slope at each note makes the steps after the last note hold its
                // value, as no later note sets a new one.
                s = 0.0;
                if (slope)
                    for (int next = i + 1; next < length; ++next)
                        if (isNoteStep[next])
                        {
                            // The distance is at least 1, so the division is sound. From 1 on step
                            // 0 to 4 on step 3 the slope is (4 - 1) / 3 = 1.
                            s = (noteValueOfStep[next] - v) / (next - i);
                            break;
                        }
            }
            else
            {
                v += s;
            }

            // Only the text of the last step is dropped; its note still serves as a target for the
            // slope before it. A single step with dropLast gives an empty list.
            if (! dropLast || i < length - 1)
                values.add (valueText (v));
        }
        return values;
    }

    juce::String curveOfCodes (PatternModel& pattern, bool slope)
    {
        juce::Array<double> values;
        juce::Array<bool> notes;
        for (int i = 0; i < pattern.length; ++i)
        {
            const int code = stepCode (pattern.getStepDataForStep (i, false));
            notes.add (code != noNoteCode);
            // A rest stores 1000 / 5 = 200 here, but curveValues reads values of note steps only,
            // so the number never reaches the text.
            values.add (code / 5.0);
        }
        // The slope flag also decides whether the last step is dropped. The curve starts at 0
        // until the first note.
        return curveValues (values, notes, 0.0, slope, slope).joinIntoString (", ");
    }

    // The tools that change the pattern first: stretched to sixteenths and repeated to fill 128
    // steps, so the curves cover a bar at a fine grain.
    void prepareForCurve (PatternModel& pattern, PatternTransformer& transformer, bool fullLength)
    {
        if (pattern.noteLength == 24)
            transformer.stretchPatternByFactor (2);
        // An inactive pattern is neither repeated nor set to 128 steps.
        if (pattern.active == 0)
            return;
        // Picks the smallest factor that reaches 128 steps: length 16 gives 127 / 16 + 1 = 8 and
        // so 128 steps, length 48 gives 3 and so 144. The length must be at least 1 here, as it is
        // the divisor.
        if (pattern.length <= 127)
            transformer.multiplyLength (127 / pattern.length + 1);
        // Takes off what the repeats added beyond 128, such as 144 steps from a length of 48. The
        // two note curves skip this and may run longer.
        if (fullLength)
            pattern.setLength (128);
    }
}

//==================================================================================================
double PatchDeveloperTools::getNoteAverage (PatternModel& pattern)
{
    // Octave shifts are left out, unlike in the curves: note values 1 and 4 average 2.5 whatever
    // octaves they are in.
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < pattern.length; ++i)
        if (auto* step = pattern.getStepDataForStep (i, false); step != nullptr && step->isNote)
        {
            sum += step->noteValue;
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

juce::String PatchDeveloperTools::getCurveVariation1 (PatternModel& pattern)
{
    return curveOfCodes (pattern, false);
}

juce::String PatchDeveloperTools::getCurveVariation2 (PatternModel& pattern)
{
    return curveOfCodes (pattern, true);
}

juce::String PatchDeveloperTools::getVelocityCurve (PatternModel& pattern)
{
    juce::Array<double> velocities;
    juce::Array<bool> notes;
    double loudest = 0.0, sum = 0.0;
    int count = 0;
    for (int i = 0; i < pattern.length; ++i)
    {
        auto* step = pattern.getStepDataForStep (i, false);
        const bool note = step != nullptr && step->isNote;
        notes.add (note);
        velocities.add (note ? step->velocity : 0.0);
        if (note)
        {
            loudest = juce::jmax (loudest, step->velocity);
            sum += step->velocity;
            ++count;
        }
    }
    // Returning here also keeps the mean below from dividing by zero.
    if (count == 0)
        return {};

    // an all-silent pattern has no loudest note to scale by: its curve stays at 0
    const double scale = loudest > 0.0 ? 1.0 / loudest : 0.0;
    for (auto& velocity : velocities)
        velocity *= scale;
    // Steps before the first note take the scaled mean velocity. Velocities 0.4 and 0.8 give a
    // scale of 1.25, notes at 0.5 and 1, and a start of 0.6 × 1.25 = 0.75.
    return curveValues (velocities, notes, sum / count * scale, true, true).joinIntoString (", ");
}

//==================================================================================================
PatchTagLabel::PatchTagLabel (juce::Colour colour, juce::Colour textColourToUse, const juce::String& tag)
    : tagColour (colour), textColour (textColourToUse), text (tag)
{
    setInterceptsMouseClicks (false, true);
}

int PatchTagLabel::getWidthForText (const juce::String& tag)
{
    // The 14 extra pixels are the 7 that paint leaves before the text and 7 after it. The font
    // height has to match the one in paint, or tags get cut off.
    return (int) (juce::Font (14.0f).getStringWidthFloat (tag) + 14.0f);
}

void PatchTagLabel::paint (juce::Graphics& g)
{
    g.setFont (14.0f);
    g.setColour (textColour);
    g.drawText (text, juce::Rectangle<int> (7, 0, juce::jmax (0, getWidth() - 7), getHeight()), juce::Justification::left, true);
    g.setColour (tagColour);
    g.fillRect (0, 0, 3, getHeight());
}

//==================================================================================================
PatchComponent::PatchComponent (PluginModel* model, PatchModel* patch)
    : pluginModel (model), generatorModel (model->generatorModel.get()), patchModel (patch)
{
    patchModel->addActionListener (this);

    nameLabel.setText (patchModel->name, juce::dontSendNotification);
    nameLabel.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (nameLabel);

    playButton.onClick = [this] { playOrStop(); };
    addAndMakeVisible (playButton);

    dragBox = std::make_unique<PatchModelMidiDragDropComponent> (patchModel);
    addAndMakeVisible (*dragBox);

    progressBar.setPercentageDisplay (false);
    // a click on the busy bar counts as a click on the tile
    progressBar.setInterceptsMouseClicks (false, false);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, pluginModel->getColourVariable ("cProgressBar"));
    addAndMakeVisible (progressBar);
    progressBar.setVisible (false);

    // Chips are made once from the tags the patch has now; later changes to the tags do not reach
    // this tile.
    for (const auto& tag : patchModel->tags)
    {
        auto* chip = tagLabels.add (new PatchTagLabel (generatorModel->getTagColour (tag), juce::Colours::white, tag));
        addAndMakeVisible (chip);
    }

    // Has to come after the drag box is made, since it enables or disables it.
    setDisplayFromModel();
}

PatchComponent::~PatchComponent()
{
    patchModel->removeActionListener (this);
    // a tile that goes while the preview plays its clip must not be told about the player again
    if (auto* player = generatorModel->generatorMidiPlayer.get(); player != nullptr && player->currentListener.load() == this)
    {
        player->removeChangeListener (this);
        player->currentListener = nullptr;
    }
    dragBox.reset();
    tagLabels.clear();
}

bool PatchComponent::previewPlaysThisTile() const
{
    auto* player = generatorModel->generatorMidiPlayer.get();
    // Another tile's clip may be playing, so the listener is checked before the state. States 1
    // and -1 both count as playing.
    if (player == nullptr || player->currentListener.load() != this)
        return false;
    const int state = player->playState.load();
    return state == 1 || state == -1;
}

void PatchComponent::setDisplayFromModel()
{
    playButton.setVisible (false);

    const bool playing = previewPlaysThisTile();
    const juce::String text (playing ? "Stop" : "Play");
    playButton.setColour (juce::TextButton::buttonColourId,
                          pluginModel->getColourVariable (playing ? "playButtonActive" : "playButtonInactive"));
    if (playButton.getButtonText() != text)
    {
        playButton.setButtonText (text);
        playButton.repaint();
    }

    // The flag is read once, so the button, the drag box and the busy bar agree even if it changes
    // in the meantime.
    const bool rendered = patchModel->hasGeneratedData.load();
    playButton.setEnabled (rendered);
    dragBox->setEnabled (rendered);
    progressBar.setVisible (! rendered && patchModel->isShowing.load());
}

void PatchComponent::playOrStop()
{
    auto* player = generatorModel->generatorMidiPlayer.get();
    if (player == nullptr)
        return;

    if (previewPlaysThisTile())
    {
        // A click on the playing tile only stops it; starting again takes a second click.
        player->stop();
        return;
    }

    // Clip and sound are both in place before play starts.
    player->setMidiFile (generatorModel->getClipOf (patchModel), generatorModel->getProgressionEndInTicks());
    // the tile's preview always takes the patch's own sound, whatever the generator's sound setting
    pluginModel->synthAudioSource.changeSound (patchModel->automaticSoundName);
    player->play (this);
}

void PatchComponent::actionListenerCallback (const juce::String&)
{
    setDisplayFromModel();
}

void PatchComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    setDisplayFromModel();
}

void PatchComponent::mouseDown (const juce::MouseEvent& event)
{
    // The active patch is set before the repaint, because paint draws the marker by comparing this
    // tile's patch with it.
    generatorModel->setActivePatchModel (patchModel);
    repaint();

    if (! pluginModel->developerMode)
        return;

    juce::PopupMenu::dismissAllActiveMenus();

    if (event.mods.isRightButtonDown())
        runDeveloperMenu();
}

// The current page is overwritten before the menu opens, so dismissing the menu does not bring its
// old content back. Changes made by the tools also stay in that page.
void PatchComponent::runDeveloperMenu()
{
    auto* page = pluginModel->pages[pluginModel->currentPageNumber];
    auto* firstPage = patchModel->pages.getFirst();
    if (page == nullptr || firstPage == nullptr)
        return;

    {
        // The patch's page is written by renders: take it only while no render runs.
        const RenderLock::TryScope render (pluginModel->renderLock);
        // A running render makes the click do nothing instead of blocking the message thread. The
        // inner block ends the lock before the menu opens; otherwise it would be held for as long
        // as the menu waits.
        if (! render.isLocked() || pluginModel->loadSave == nullptr || ! firstPage->applyTo (*page))
            return;
    }

    PatternModel* target = nullptr;
    for (auto* pattern : page->getPatternModels())
        if (pattern != nullptr && pattern->active != 0)
        {
            target = pattern;
            break;
        }

    // the page of this patch has no active pattern: there is nothing for the tools to work on
    if (target == nullptr)
        return;

    PatternTransformer transformer (pluginModel, target, 42);
    // Taken before any tool reshapes the pattern, so the menu item and the copied text show the
    // same number.
    const double average = PatchDeveloperTools::getNoteAverage (*target);

    juce::PopupMenu menu;
    menu.addItem (1, "Dev: Get 32nd pattern");
    menu.addItem (2, "Dev: Get 16th pattern");
    menu.addItem (3, "Dev: Get curve variation 1");
    menu.addItem (4, "Dev: Get curve variation 2");
    menu.addItem (5, "Dev: Note average = " + juce::String (average));
    menu.addItem (6, "Dev: Get velocity curve");

    // The menu waits for its answer: the host may close the editor, this tile with it, meanwhile.
    // From here on only the model and the page are used, which outlive the editor.
    auto* model = pluginModel;
    juce::String text;
    switch (ComponentTools::showPopupMenuAtMouse (menu, model->editor))
    {
        case 1:
            // Only a note length of 24 is stretched, and below only 12 is shrunk; a pattern with
            // another length is copied as it stands.
            if (target->noteLength == 24)
                transformer.stretchPatternByFactor (2);
            text = target->getPatternStringForArea (0, target->length);
            break;
        case 2:
            if (target->noteLength == 12)
                transformer.shrinkPatternByFactor (2);
            text = target->getPatternStringForArea (0, target->length);
            break;
        case 3:
            prepareForCurve (*target, transformer, false);
            text = PatchDeveloperTools::getCurveVariation1 (*target);
            break;
        case 4:
            prepareForCurve (*target, transformer, false);
            text = PatchDeveloperTools::getCurveVariation2 (*target);
            break;
        case 5:
            text = juce::String (average);
            PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "NoteAverage", text, "OK",
                                                    model->editor);
            break;
        case 6:
            prepareForCurve (*target, transformer, true);
            text = PatchDeveloperTools::getVelocityCurve (*target);
            break;
        default:
            break;
    }

    // Text stays empty when no item was chosen or the velocity curve found no notes, and then the
    // clipboard keeps its content.
    if (text.isNotEmpty())
        PlatformServices::get().copyTextToClipboard (text);
}

//==================================================================================================
void PatchComponent::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    // The body leaves 4 pixels free on the right for the shadow. At width 300 the body ends at 296
    // and the shadow covers 294 to 300.
    const float w = getWidth() > 4 ? W - 4.0f : 0.0f;
    const auto nonNegative = [] (float value) { return juce::jmax (0.0f, value); };

    double alpha = pluginModel->getDoubleVariable ("patchBackgroundAlpha", 0.0);
    // 0 is also the default for a variable that is not set, so it means opaque; the background
    // cannot be made fully transparent this way.
    if (alpha == 0.0)
        alpha = 1.0;
    const auto background = pluginModel->getColourVariable ("cPatchBackground");
    const auto c1 = background.withAlpha ((float) alpha);
    const auto c2 = background.brighter (0.072f).withAlpha ((float) alpha);

    g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c2, w, 0.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, H, 3.0f);

    g.setColour (pluginModel->getColourVariable ("cPatchLine"));
    g.drawRoundedRectangle (0.75f, 0.75f, nonNegative (w - 1.5f), nonNegative (H - 1.5f), 3.0f, 1.5f);

    // This inner stroke covers 0.75 to 1.95 pixels from the edge and overlaps the inner half of
    // the line drawn before it, which spans 0 to 1.5. The order of the two strokes matters for how
    // thin the line looks.
    g.setGradientFill (juce::ColourGradient (c1, 0.0f, 1.35f, c2, 0.0f, H - 2.7f, false));
    g.drawRoundedRectangle (1.35f, 1.35f, nonNegative (w - 2.7f), nonNegative (H - 2.7f), 3.0f, 1.2f);

    const int shadowX = (int) (w - 1.35f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x33), (float) shadowX, 0.0f,
                                             juce::Colours::transparentBlack, (float) shadowX + 6.0f, 0.0f, false));
    g.fillRect (shadowX, 3, 6, juce::jmax (0, (int) (H - 5.7f)));

    if (generatorModel->activePatchModel.load() == patchModel)
    {
        g.setColour (pluginModel->getColourVariable ("cActivePatchMarker"));
        g.fillRect (1.0f, 2.0f, 4.0f, nonNegative (H - 4.0f));
    }

    if (pluginModel->developerMode)
    {
        g.setFont (12.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        // the page scripts write the note while a render holds the render lock: read it only when
        // no render runs, else keep the one read last
        if (const RenderLock::TryScope noRender (pluginModel->renderLock); noRender.isLocked())
            developerNote = patchModel->header.contains ("developerInfoString") ? patchModel->header["developerInfoString"]
                                                                                : juce::String();
        g.drawText (developerNote, juce::Rectangle<float> (W - 140.0f, 71.0f, 130.0f, 11.0f), juce::Justification::centredLeft, true);
    }
}

void PatchComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int w = W > 4 ? W - 4 : 0;
    const int nameX = playButton.isVisible() ? 70 : 18;

    playButton.setBounds (10, H / 2 - 15, 50, 30);
    // The name ends 10 pixels before the drag box: at width 400 w is 396, so from x 18 it gets 228
    // pixels and ends at 246, with the box at 256.
    auto nameBounds = juce::Rectangle<int> (nameX, 10, juce::jmax (0, w - 140 - nameX - 10), 20);

    // The box is never lower than 48 pixels. At height 75 it runs from y 13 to 61 and the busy bar
    // from 62 to 68.
    const int b = juce::jmax (H, 75) - 27;
    dragBox->setBounds (w - 140, H / 2 - b / 2, 130, b);
    progressBar.setBounds (w - 138, (H / 2 - b / 2) + b + 1, 126, 6);

    // first pass: which line and x each chip takes
    const int lineStart = nameX + 5;
    const int limit = w - 152;
    juce::Array<juce::Point<int>> places;   // x, line
    int x = lineStart, line = 0;
    for (auto* chip : tagLabels)
    {
        const int width = PatchTagLabel::getWidthForText (chip->text);
        // At width 400 lines run from x 23 to 244. Three chips of 100 pixels land at 23 and 128,
        // and the third, which would start at 233, wraps to x 23 on the next line.
        if (x + width > limit)
        {
            ++line;
            x = lineStart;
        }
        places.add ({ x, line });
        x += width + 5;
    }

    const int lines = tagLabels.isEmpty() ? 0 : line + 1;
    // The more lines there are, the higher and tighter the chips sit. Three lines start at y 30,
    // 44 and 58; four start at 23, 37, 51 and 65, which still begin inside a tile 75 high.
    int firstY = 37, chipHeight = 13, step = 17, nameRaise = 0;
    if (lines == 2)
        firstY = 36;
    else if (lines == 3)
        firstY = 30, chipHeight = 12, step = 14, nameRaise = 6;
    else if (lines >= 4)
        firstY = 23, chipHeight = 12, step = 14, nameRaise = 13;

    // withTop keeps the bottom edge at 30, so the label grows upwards instead of moving: with
    // three lines it spans 4 to 30.
    nameLabel.setBounds (nameBounds.withTop (nameBounds.getY() - nameRaise));

    for (int i = 0; i < tagLabels.size(); ++i)
    {
        const int y = firstY + places[i].y * step;
        // A line that would start below the tile is not placed. At height 75 that is the fifth
        // line, at 23 + 4 × 14 = 79.
        if (y >= H)
            continue;
        auto* chip = tagLabels[i];
        chip->setBounds (places[i].x, y, PatchTagLabel::getWidthForText (chip->text), chipHeight);
    }
}
