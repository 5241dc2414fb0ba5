/*
 * Opens one pattern of the current page for editing on a borrowed page and returns the result as a
 * pattern string. prepareToEnter snapshots the page and empties it; connectWithFirstActivePattern
 * then fills the first active pattern and binds the step view and the listeners to it. Changes in
 * the model come back through actionListenerCallback, which refreshes the display. confirm and
 * doCancel both end in prepareToLeave, which pastes the snapshot back, so the edit reaches the
 * outside only through the receiver. The plug-in model's cachedXml and pageSwitchingAllowed are
 * held for the length of the edit.
 */
#include "ui/PatternPageComponent.h"

#include "foundation/PlatformServices.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/PatternExtraDataComponent.h"
#include "ui/ProductVariant.h"
#include "ui/WidgetTools.h"
#include "patterns/PatternMessages.h"
#include "plugin/PluginMessages.h"

namespace
{
    // Picks 3 steps per beat instead of 4 in setDisplayFromModel. Only the listed lengths count:
    // 16 gives true, 24 gives false, and so does 128, as the list ends at 64.
    bool isTripletStepLength (int ticksPerStep)
    {
        for (int ticks : { 2, 4, 8, 16, 32, 64 })
            if (ticksPerStep == ticks)
                return true;
        return false;
    }

    PageModel* currentPageOf (PluginModel* model)
    {
        return model != nullptr ? model->pages[model->currentPageNumber] : nullptr;
    }
}

// The model must not be null: the constructor reads developerMode from it and registers as its
// listener, although currentPageOf tolerates null.
PatternPageComponent::PatternPageComponent (PluginModel* model) : pluginModel (model)
{
    addAndMakeVisible (okButton);
    okButton.onClick = [this] { confirm(); };

    addAndMakeVisible (cancelButton);
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    cancelButton.onClick = [this] { doCancel(); };

    for (auto* button : { &resetButton, &copyButton, &pasteButton, &loadButton, &saveButton })
        addAndMakeVisible (*button);

    resetButton.onClick = [this]
    {
        if (patternModel == nullptr)
            return;
        hideExtraDataEditor();
        patternModel->setFromPatternString (entryPatternString);
        setDisplayFromModel();
    };
    copyButton.onClick = [this]
    {
        hideExtraDataEditor();
        if (patternModel != nullptr)
            pluginModel->copyPattern (patternModel);
        if (pluginModel->developerMode)
            copyWithMenu();
    };
    pasteButton.onClick = [this]
    {
        hideExtraDataEditor();
        if (patternModel != nullptr)
            pluginModel->pasteToPattern (patternModel);
    };
    loadButton.onClick = [this]
    {
        hideExtraDataEditor();
        if (patternModel != nullptr)
            pluginModel->loadPattern (patternModel);
    };
    saveButton.onClick = [this]
    {
        hideExtraDataEditor();
        if (patternModel != nullptr)
            pluginModel->savePattern (patternModel);
    };

    scaleHintLabel.setText ("You can set the scale in the main window (bottom row).", juce::dontSendNotification);
    scaleHintLabel.setJustificationType (juce::Justification::centredTop);
    scaleHintLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    addChildComponent (scaleHintLabel);

    importButton.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    importButton.onClick = [this]
    {
        hideExtraDataEditor();
        if (patternModel != nullptr)
            pluginModel->showMidiConverterComponent (patternModel);
    };
    // Decided once, at construction. In the other case the button is still a child, only hidden,
    // so resized can place it regardless.
    if (pluginModel->developerMode)
        addAndMakeVisible (importButton);
    else
        addChildComponent (importButton);

    lengthSlider.setSliderStyle (juce::Slider::IncDecButtons);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 32, 24);
    lengthSlider.setRange (1.0, PatternModel::maximumLength, 1.0);
    lengthSlider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_AutoDirection);
    lengthSlider.onValueChange = [this]
    {
        if (patternModel != nullptr)
            patternModel->setLength ((int) lengthSlider.getValue());
    };
    addAndMakeVisible (lengthSlider);

    pluginModel->addActionListener (this);
    addAndMakeVisible (stepView);
}

PatternPageComponent::~PatternPageComponent()
{
    // The broadcasters hold plain pointers to their listeners, so this component has to leave the
    // pattern, its steps and the model before it goes.
    listenToPattern (false);
    pluginModel->removeActionListener (this);
}

// The panel is bound to a single step, so the actions that replace, read or leave the pattern
// close it first. Closing keeps what was already written to the step.
void PatternPageComponent::hideExtraDataEditor()
{
    PatternExtraDataComponent::hideFor (pluginModel);
}

// Works on whatever patternModel points to now and on the steps that exist at the time of the
// call. Hence the order in connectWithFirstActivePattern: extend the step memory, stop listening,
// change the pointer, listen again.
void PatternPageComponent::listenToPattern (bool listen)
{
    if (patternModel == nullptr)
        return;

    if (listen)
        patternModel->addActionListener (this);
    else
        patternModel->removeActionListener (this);

    for (auto* step : patternModel->steps)
    {
        if (listen)
            step->addActionListener (this);
        else
            step->removeActionListener (this);
    }
}

//==================================================================================================
void PatternPageComponent::prepareToEnter (CallBackReceiver* newReceiver)
{
    // A second entry while an edit is open must not take the sandbox for the page to restore.
    if (! isEditOpen())
    {
        auto* page = currentPageOf (pluginModel);
        if (page == nullptr)
            return;

        // Keeps the emptied page the current one until prepareToLeave lifts the block.
        pluginModel->pageSwitchingAllowed = false;

        // A host that saves meanwhile saves the state from before the edit.
        pluginModel->cachedXml.reset();
        pluginModel->cachedXml = std::make_unique<juce::XmlElement> (pluginModel->getXml());

        pluginModel->copyPage (page, -1, true);
        // The snapshot is held here because the model's buffer is shared with other page copies;
        // prepareToLeave puts it back into the buffer before pasting.
        pageAtEntry = pluginModel->internalPageCopyBuffer;
        enteredPage = page;

        pluginModel->stopRunningSequencers();

        page->setArpType (0);
        page->inputTransformer.reset();
        for (auto* pattern : page->getPatternModels())
            if (pattern != nullptr)
                pattern->init (false, true);
    }

    // Runs on a second entry too: the newest receiver gets the result, while the first snapshot
    // stays.
    receiver = newReceiver;
}

// Call after prepareToEnter. The arguments are applied on top of the pattern string, and
// "unchanged", an empty patternString or a velocityFactor of 1.0 leave the matching property
// alone. Without an active pattern that has an inputSource of 0 or more, nothing is changed.
void PatternPageComponent::connectWithFirstActivePattern (juce::String patternString, int channel, int octaveShift,
                                                          juce::String speedFactor, int repeat, double velocityFactor,
                                                          int triggerType, juce::String inputTransformerData)
{
    auto* page = currentPageOf (pluginModel);
    if (page == nullptr)
        return;

    PatternModel* found = nullptr;
    for (auto* pattern : page->getPatternModels())
    {
        if (pattern != nullptr && pattern->active == 1 && pattern->inputSource >= 0)
        {
            found = pattern;
            break;
        }
    }

    if (found == nullptr)
        return;

    entryPatternString = found->getPatternStringForArea (0, found->length);

    if (patternString.isNotEmpty())
        found->setFromPatternString (patternString);
    if (channel != unchanged)
        found->setChannel (channel);
    found->inputTransformer.setValuesFromString (inputTransformerData);

    // Two stops with only holds between them sound like one: the second is redundant.
    found->extendStepDataMemoryIfNeeded (found->length);
    bool stopBefore = false;
    for (int i = 0; i < found->length; ++i)
    {
        auto* step = found->steps[i];
        if (step->isStop)
        {
            // Steps that are neither stop nor note leave stopBefore as it is. So note, stop, hold,
            // stop, note, stop loses only its second stop; the note in between lets the last one
            // stay.
            if (stopBefore)
                step->setAsEmpty();
            stopBefore = true;
        }
        else if (step->isNote)
        {
            stopBefore = false;
        }
    }

    PatternTransformer (pluginModel, found, 42).sanitizeVelocity();

    // The sum is clamped, not the shift: an octShift of 3 with a shift of 2 ends at 4.
    if (octaveShift != 0 && octaveShift != unchanged)
        found->setOctShift (juce::jlimit (-4, 4, found->octShift + octaveShift));

    // Double speed means half the ticks per step: 24 becomes 12 for "2x" and 48 for "0.5x". The
    // limits catch the ends: 3 is cut to 1 and raised to 2, and 200 doubled stops at 384. Other
    // strings change nothing.
    if (speedFactor == "2x")
        found->setNoteLength (juce::jlimit (2, 384, (int) (found->noteLength * 0.5)));
    else if (speedFactor == "0.5x")
        found->setNoteLength (juce::jlimit (2, 384, (int) (found->noteLength * 2.0)));

    if (velocityFactor != 1.0)
        for (int i = 0; i < found->length; ++i)
            if (auto* step = found->steps[i]; step->isNote)
                step->setVelocityD (juce::jlimit (0.0, 1.0, step->velocity * velocityFactor));

    if (repeat != unchanged)
        found->setRepeat (repeat != 0 ? 0 : -1);

    // Set on the page, not the pattern; it also decides whether setDisplayFromModel shows the
    // strum row.
    if (triggerType != triggerTypeUnchanged)
        page->setPatternTriggerType (triggerType);

    listenToPattern (false);
    patternModel = found;
    stepView.showPattern (found);
    listenToPattern (true);
    setDisplayFromModel();
}

// May be called with no edit open; it then only drops the receiver and the cached state and allows
// page switching.
void PatternPageComponent::prepareToLeave()
{
    if (isEditOpen())
    {
        // The page's own mute switch is put back as it was: the gate can also be closed for a
        // while (a patch render), which must not leave the page muted for good.
        auto* page = enteredPage;
        const bool wasMuted = page->muteMessages;

        page->muteMessages = true;
        pluginModel->internalPageCopyBuffer = pageAtEntry;
        pluginModel->pasteToPage (page, true);
        page->muteMessages = wasMuted;

        enteredPage = nullptr;
        pageAtEntry = {};
    }

    receiver = nullptr;
    // Dropped only after the page is back, so that the cached state covers the whole time the page
    // differs from it.
    pluginModel->cachedXml.reset();
    pluginModel->pageSwitchingAllowed = true;
}

// The receiver is dropped without a call, so it hears nothing of a cancelled edit.
void PatternPageComponent::doCancel()
{
    hideExtraDataEditor();
    prepareToLeave();
    setVisible (false);
}

void PatternPageComponent::confirm()
{
    hideExtraDataEditor();
    // Receiver and pattern string must be taken before prepareToLeave, which clears the one and
    // pastes the old page over the other.
    auto* receiverToTell = receiver;

    juce::String edited;
    if (patternModel != nullptr)
    {
        edited = patternModel->getPatternStringForArea (0, patternModel->length);
        // An empty string tells the receiver that the pattern equals entryPatternString.
        if (edited == entryPatternString)
            edited = {};
    }

    prepareToLeave();

    if (receiverToTell != nullptr)
    {
        receiverToTell->callback (edited);
        receiverToTell->finalize ("OK");
    }

    setVisible (false);
}

void PatternPageComponent::copyWithMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Pattern with velocity");
    menu.addItem (2, "Pattern without velocity");
    const int choice = ComponentTools::showPopupMenuAtMouse (menu, pluginModel->editor);
    if (choice == 0 || patternModel == nullptr)
        return;

    // Works on a copy, so flattening the velocities leaves the edited pattern untouched.
    PatternModel copy (patternModel->getPatternStringForArea (0, patternModel->length), pluginModel);
    if (choice == 2)
        for (int i = 0; i < copy.length; ++i)
            if (auto* step = copy.steps[i]; step->isNote)
                step->setVelocityD (1.0);

    PlatformServices::get().copyTextToClipboard ("[[ticksPerStep" + juce::String (patternModel->noteLength) + "]] "
                                                 + copy.getPatternStringForArea (0, copy.length));
}

//==================================================================================================
void PatternPageComponent::setDisplayFromModel()
{
    if (ProductVariant::pageScreensAreInert())
        return;

    const bool triplet = patternModel != nullptr && isTripletStepLength (patternModel->noteLength);
    const int mode = patternModel != nullptr ? patternModel->mode : PatternModel::modeFullChord;
    const int length = patternModel != nullptr ? patternModel->length : 4;

    stepView.setVisible (true);
    // Without a notification, as onValueChange would write the length back to the pattern during a
    // mere refresh.
    lengthSlider.setValue (length, juce::dontSendNotification);

    if (stepView.stepComponents.size() == StepSequencerComponent::stepsShown)
        stepView.setStepsPerBeat (triplet ? 3 : 4);

    auto* page = currentPageOf (pluginModel);
    stepView.setShowStrum (mode == PatternModel::modeFullChord && page != nullptr && page->patternTriggerType != 0);
    stepView.setDisplayFromModel();
}

void PatternPageComponent::actionListenerCallback (const juce::String& message)
{
    if (patternModel != nullptr && patternModel->pageModel != nullptr)
        scaleHintLabel.setVisible (patternModel->pageModel->needsAScale());

    // A moved step offset needs only the step view to follow, and a message about pasting changes
    // nothing shown here; other messages refresh everything.
    if (message == PatternMessages::displayStepOffsetChange)
        stepView.pageHasChanged();
    else if (message != PluginModelMessages::pastePatternIsPossibleNow)
        setDisplayFromModel();

    if (message == PatternMessages::activeChange || message == PatternMessages::doReset || message == PatternMessages::inputSourceChange)
        repaint();
}

void PatternPageComponent::mouseDown (const juce::MouseEvent&)
{
    hideExtraDataEditor();
}

void PatternPageComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

    // The panel is centred: in a 1000 by 600 component it is 700 by 390 at (150, 105).
    const int pw = (int) (0.7 * w);
    const int ph = (int) (0.65 * h);
    const juce::Rectangle<int> panel ((w - pw) / 2, (h - ph) / 2, pw, ph);
    // JUCE's findColour expects a registered colour, so this is checked first. Full opacity keeps
    // the editor from showing through the panel.
    const auto background = getLookAndFeel().isColourSpecified (juce::ResizableWindow::backgroundColourId)
                                ? getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (1.0f)
                                : juce::Colours::black;
    g.setColour (background);
    g.fillRect (panel);
    g.setColour (juce::Colours::grey.withAlpha ((juce::uint8) 0x80));
    g.drawRect (panel, 1);
}

void PatternPageComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int cx = w / 2;

    stepView.setBounds (cx - 275, 120, 550, 167);
    scaleHintLabel.setBounds (cx - 275, 329, 550, 20);

    // The five buttons run from cx - 273 to cx + 67, the import button starts 10 pixels further
    // on, and the length slider ends at cx + 275, flush with the step view.
    int x = cx - 273;
    for (auto* button : { &resetButton, &copyButton, &pasteButton, &loadButton, &saveButton })
    {
        button->setBounds (x, 297, 60, 24);
        x += 70;
    }

    importButton.setBounds (cx + 77, 297, 60, 24);
    lengthSlider.setBounds (cx + 204, 297, 71, 24);
    // Relative to the height, like the panel: at a height of 600 the buttons start at 420, above
    // the panel's lower edge at 495.
    cancelButton.setBounds (cx - 105, (int) (0.7 * h), 100, 30);
    okButton.setBounds (cx + 5, (int) (0.7 * h), 100, 30);
}
