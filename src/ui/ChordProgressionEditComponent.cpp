/*
 * Runs the page on which a chord progression is edited: the chord lane above, and a bottom row of
 * controls for scale, generator, preview and confirmation. Button handlers act on the models,
 * while messages from the chord progression model arrive through actionListenerCallback and end in
 * setDisplayFromModel, which brings lane, scale chooser and rendered patch up to date. Change
 * messages take the same route but stop after the buttons. The string
 * chordProgressionDataStringBeforeEdit in the generator model is what confirm compares with, and
 * both confirm and changeChords clear it.
 */
#include "ui/ChordProgressionEditComponent.h"

#include "chords/ChordProgressionMessages.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"
#include "ui/PatchModelMidiDragDropComponent.h"
#include "ui/WidgetTools.h"

namespace
{
    // Takes the plugin model itself because it runs in the constructor's initialiser list, before
    // generatorModel is set. The result points into the generator model and lives no longer than
    // that.
    ScaleModel* generatorScale (PluginModel* model)
    {
        return model != nullptr && model->generatorModel != nullptr ? &model->generatorModel->scaleModel : nullptr;
    }

    // Two dice, the right one tilted.
    const char* const diceSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 512\">"
        "<path fill=\"#ddd\" fill-rule=\"evenodd\" d=\"M40 136 Q40 104 72 104 L296 104 Q328 104 328 136 L328 360 "
        "Q328 392 296 392 L72 392 Q40 392 40 360 Z M104 168 A28 28 0 1 0 104.1 168 Z M264 328 A28 28 0 1 0 264.1 328 Z "
        "M184 248 A28 28 0 1 0 184.1 248 Z\"/>"
        "<path fill=\"#ddd\" fill-rule=\"evenodd\" transform=\"rotate(18 480 280)\" d=\"M384 184 Q384 160 408 160 "
        "L552 160 Q576 160 576 184 L576 376 Q576 400 552 400 L408 400 Q384 400 384 376 Z M432 216 A22 22 0 1 0 "
        "432.1 216 Z M528 216 A22 22 0 1 0 528.1 216 Z M432 344 A22 22 0 1 0 432.1 344 Z M528 344 A22 22 0 1 0 "
        "528.1 344 Z\"/></svg>";
}

ChordProgressionEditComponent::ChordProgressionEditComponent (PluginModel* model)
    : pluginModel (model), chordLane (model), scaleChooser (generatorScale (model), 0)
{
    // Each pointer is borrowed and derived from the one before, so a non-null one vouches for
    // those ahead of it: with a chordProgressionGenerator there is also a chordProgressionModel, a
    // generatorModel and a pluginModel. Later null checks lean on this.
    generatorModel = model != nullptr ? model->generatorModel.get() : nullptr;
    chordProgressionModel = generatorModel != nullptr ? generatorModel->chordProgressionModel.get() : nullptr;
    chordProgressionGenerator = chordProgressionModel != nullptr ? &chordProgressionModel->generator : nullptr;
    // Gives only the initial joined edges. setDisplayFromModel, called further down, sets those of
    // moreButton again by whether a last algorithm exists.
    const bool algorithmsListed = chordProgressionGenerator != nullptr
                                  && ! chordProgressionGenerator->visibleAlgorithmNames.isEmpty();

    okButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff586c8c));
    okButton.onClick = [this] { confirm(); };
    addAndMakeVisible (okButton);

    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    suggestedScalesButton.onClick = [this] { showSuggestedScales(); };
    addAndMakeVisible (suggestedScalesButton);

    associatedScaleLabel.setText ("Associated scale:", juce::dontSendNotification);
    associatedScaleLabel.setJustificationType (juce::Justification::verticallyCentred);
    addAndMakeVisible (associatedScaleLabel);

    changeChordsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff775451));
    changeChordsButton.onClick = [this] { changeChords(); };
    addAndMakeVisible (changeChordsButton);

    // Without a drawable the button merely lacks its picture; the click handler is set either way.
    if (auto dice = Tools::createDrawableFromSVG (diceSvg))
        generateButton.setImages (dice.get());
    generateButton.onClick = [this] { rollDice(); };
    if (algorithmsListed)
        generateButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    addAndMakeVisible (generateButton);

    moreButton.onClick = [this] { showGeneratorMenu(); };
    if (algorithmsListed)
        moreButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    addAndMakeVisible (moreButton);

    if (generatorModel != nullptr)
    {
        chordsPatch = generatorModel->chordsPatch.get();
        chordLane.chordsPatch = chordsPatch;
        chordLane.renderChordsPatch();
    }
    addAndMakeVisible (chordLane);

    // Added after the lane, and so in front of it: the box lies within the lane's bounds and would
    // otherwise be covered and get no mouse events.
    if (chordsPatch != nullptr)
    {
        chordsDragBox = std::make_unique<PatchModelMidiDragDropComponent> (chordsPatch);
        addAndMakeVisible (*chordsDragBox);
    }

    // The generator's key is read by render jobs: the chooser writes it through its lock.
    if (generatorModel != nullptr)
        scaleChooser.changeModel = [this] (const std::function<void (ScaleModel&)>& change) { generatorModel->changeScale (change); };
    addAndMakeVisible (scaleChooser);

    // The first fill comes before the page registers as listener, when all child components are in
    // place, so a message never meets a half-built page.
    setDisplayFromModel (false, {});
    if (chordProgressionModel != nullptr)
        chordProgressionModel->addActionListener (this);
    chordLane.setFollowsPlayer (true);
}

ChordProgressionEditComponent::~ChordProgressionEditComponent()
{
    if (chordProgressionModel != nullptr)
        chordProgressionModel->removeActionListener (this);

    // The player is shared, so it is stopped only if this page is its listener; a preview begun by
    // someone else plays on. Without the stop the player would keep a pointer to a destroyed page.
    if (generatorModel != nullptr && generatorModel->generatorMidiPlayer != nullptr
        && generatorModel->generatorMidiPlayer->currentListener.load() == this)
        generatorModel->generatorMidiPlayer->stop();

    // The lane and the drag box both hold the borrowed patch, so they let go of it before the
    // page's own pointer is cleared.
    chordLane.chordsPatch = nullptr;
    chordsDragBox.reset();
    chordsPatch = nullptr;
}

//==================================================================================================
void ChordProgressionEditComponent::resized()
{
    // The bottom row hangs on the height, but the lane always spans 20 to 442, so the two stay
    // apart only from a height of 492 up.
    const int w = getWidth(), h = getHeight(), y = h - 50;
    associatedScaleLabel.setBounds (15, y, 120, 30);
    scaleChooser.setBounds (135, y, 200, 30);
    suggestedScalesButton.setBounds (345, y, 155, 30);
    // Ends at 561 while moreButton starts at 560: the one shared pixel column makes the pair look
    // like a single split button.
    generateButton.setBounds (516, y, 45, 30);
    moreButton.setBounds (560, y, 55, 30);
    chordLane.setBounds (15, 20, w - 30, 422);
    // at the right end of the lane's band, below every note
    if (chordsDragBox != nullptr)
        chordsDragBox->setBounds (chordLane.getRight() - ChordProgressionDisplayComponent::bandCornerWidth + 5,
                                  chordLane.getBottom() - 4 - 45, 90, 45);
    okButton.setBounds (w - 120, y, 105, 30);
    changeChordsButton.setBounds (w - 272, y, 145, 30);
    playButton.setBounds (w - 432, y, 145, 30);
}

bool ChordProgressionEditComponent::hasLastAlgorithm() const
{
    return chordProgressionGenerator != nullptr && chordProgressionGenerator->lastAlgorithmName.isNotEmpty();
}

// Both 1 and -1 count as playing, and only with this page as listener, so a preview started
// elsewhere still reads as stopped here.
bool ChordProgressionEditComponent::isPreviewPlaying() const
{
    if (generatorModel == nullptr || generatorModel->generatorMidiPlayer == nullptr)
        return false;
    const auto& player = *generatorModel->generatorMidiPlayer;
    const int state = player.playState.load();
    return player.currentListener.load() == this && (state == 1 || state == -1);
}

// Works in two halves: the button states are refreshed on every call, the chords, scale and patch
// only when the call does not come from the preview player.
void ChordProgressionEditComponent::setDisplayFromModel (bool fromPreviewPlayer, juce::String message)
{
    // The preview plays through the host's track only while the host plays, so the page offers no
    // Play of its own.
    playButton.setVisible (false);
    moreButton.setVisible (true);

    const bool hasLast = hasLastAlgorithm();
    generateButton.setVisible (hasLast);
    // With the dice hidden, moreButton stands alone and must not be drawn with a joined left edge.
    const int moreEdges = hasLast ? juce::Button::ConnectedOnLeft : 0;
    if (moreButton.getConnectedEdgeFlags() != moreEdges)
    {
        moreButton.setConnectedEdges (moreEdges);
        moreButton.repaint();
    }

    const bool playing = isPreviewPlaying();
    if (pluginModel != nullptr)
        playButton.setColour (juce::TextButton::buttonColourId,
                              pluginModel->getColourVariable (playing ? "playButtonActive" : "playButtonInactive"));
    const juce::String playText = playing ? "Stop" : "Play";
    if (playButton.getButtonText() != playText)
    {
        playButton.setButtonText (playText);
        playButton.repaint();
    }

    // What follows reads the progression and the scale. Going on for a mere player change would
    // restart the cursor timer and render the patch again.
    if (fromPreviewPlayer)
        return;

    chordLane.takeNewProgression();
    // resetCursor also drops a drag in progress, so it has to come before the isResizing test
    // below: a new progression is then rendered even if it arrives in mid-drag.
    if (message == ChordProgressionMessages::chordProgressionUpdate)
    {
        chordLane.resetCursor();
        chordLane.repaint();
    }
    chordLane.repaint();

    scaleChooser.actionListenerCallback ({});

    // During an edge drag, messages still redraw the lane but skip the costlier patch render.
    if (! chordLane.isResizing)
        chordLane.renderChordsPatch();
}

void ChordProgressionEditComponent::actionListenerCallback (const juce::String& message)
{
    setDisplayFromModel (false, message);
}

// The broadcaster is not looked at: whichever one calls is treated as the preview player, so a
// source of chord changes registered here would not refresh the lane.
void ChordProgressionEditComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    setDisplayFromModel (true, {});
}

//==================================================================================================
void ChordProgressionEditComponent::confirm()
{
    chordLane.setFollowsPlayer (false);
    chordLane.resetCursor();
    chordLane.repaint();

    if (generatorModel == nullptr || chordProgressionModel == nullptr)
        return;

    // Must be worked out before the next statement clears the string it compares with.
    const bool changed = chordProgressionModel->getChordProgressionDataString()
                         != generatorModel->chordProgressionDataStringBeforeEdit;
    generatorModel->chordProgressionDataStringBeforeEdit = {};

    // An unedited progression goes straight on to page 2, with no new hash code and no further
    // entry among the stored last progressions.
    if (! changed)
    {
        generatorModel->setCurrentPageIndex (2);
        return;
    }

    chordProgressionModel->calculateAndSetGeneratorHashCodeForChordsAndScale();
    chordProgressionModel->transformedChordProgressionIsOK();
    chordProgressionModel->storeCurrentChordProgressionInLastChordProgressionsDirectory();
}

// Leaves for page 0 without comparing or storing anything; edits already made to the progression
// are not undone here.
void ChordProgressionEditComponent::changeChords()
{
    if (generatorModel == nullptr)
        return;
    generatorModel->chordProgressionDataStringBeforeEdit = {};
    generatorModel->setCurrentPageIndex (0);
}

void ChordProgressionEditComponent::rollDice()
{
    if (chordProgressionGenerator == nullptr)
        return;

    // The last used algorithm wins, then the first visible one; with neither, nothing is
    // generated.
    auto name = chordProgressionGenerator->lastAlgorithmName;
    if (name.isEmpty() && ! chordProgressionGenerator->visibleAlgorithmNames.isEmpty())
        name = chordProgressionGenerator->visibleAlgorithmNames[0];
    if (name.isNotEmpty())
        chordProgressionModel->generateChordProgression (name);
}

void ChordProgressionEditComponent::showGeneratorMenu()
{
    if (chordProgressionModel != nullptr)
        chordProgressionModel->letUserChooseChordProgressionGeneratorAlgorithm (hasLastAlgorithm(), true);
}

// Item ids are list index plus one, because JUCE returns 0 for a dismissed menu. Separators use up
// an index too: "C major", "---", "A minor" yields the ids 1 and 3, so an id always leads back to
// its own text.
juce::PopupMenu ChordProgressionEditComponent::buildSuggestedScalesMenu (const juce::StringArray& suggestions)
{
    juce::PopupMenu menu;
    if (suggestions.isEmpty())
    {
        menu.addItem (1, noSuggestionsText, false, false);
        return menu;
    }

    for (int i = 0; i < suggestions.size(); ++i)
    {
        if (suggestions[i].contains ("---"))
        {
            // addSeparator() leaves out a separator at the top, where a list may well start one.
            juce::PopupMenu::Item separator;
            separator.isSeparator = true;
            menu.addItem (std::move (separator));
        }
        else
            menu.addItem (i + 1, suggestions[i], true, false);
    }
    return menu;
}

void ChordProgressionEditComponent::showSuggestedScales()
{
    if (chordProgressionModel == nullptr || generatorModel == nullptr)
        return;

    // The same list must serve for building the menu and for looking up the choice; a list fetched
    // anew afterwards might be ordered differently.
    const auto suggestions = chordProgressionModel->getSuggestedScaleNamesForChordProgression (nullptr);
    const int chosen = ComponentTools::showPopupMenuAtMouse (buildSuggestedScalesMenu (suggestions), pluginModel->editor);
    if (chosen > 0 && chosen <= suggestions.size())
    {
        const auto scale = suggestions[chosen - 1];
        // The lambda holds scale by reference and is therefore valid only until this block ends.
        generatorModel->changeScale ([&scale] (ScaleModel& key) { key.setFromScaleString (scale); });
    }
}

// Clears the lane's cursor first, whether it then stops or starts. Starting loads the
// progression's current MIDI file and the sound before play is called.
void ChordProgressionEditComponent::togglePlay()
{
    chordLane.resetCursor();
    chordLane.repaint();

    if (generatorModel == nullptr || generatorModel->generatorMidiPlayer == nullptr || chordProgressionModel == nullptr)
        return;

    auto& player = *generatorModel->generatorMidiPlayer;
    if (isPreviewPlaying())
    {
        player.stop();
        return;
    }

    player.setMidiFile (chordProgressionModel->getProgressions()->currentFile, -1);
    if (pluginModel != nullptr)
        pluginModel->synthAudioSource.changeSound ("Grand Piano");
    // Passing the page as listener is what lets isPreviewPlaying and the destructor recognise this
    // preview as their own.
    player.play (this);
    // Needed again because confirm switches following off.
    chordLane.setFollowsPlayer (true);
}
