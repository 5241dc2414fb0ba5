/*
 * Shows one page of a pattern's steps as a row of cells and edits them in place. Each cell listens
 * to its step: controls write into the StepData, and the step's messages lead back to
 * setDisplayFromModel, which sets the controls without notification so that a refresh writes
 * nothing back. Paging keeps the cells and binds them to other steps, starting at the pattern's
 * displayStepOffset. Buttons of one kind can be dragged onto each other to move or, with the
 * command key, copy a step or its extra data. One extra-data editor serves the cells of a plug-in
 * model, so many actions here close it or bind it anew.
 */
#include "ui/StepSequencerComponent.h"

#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "plugin/PluginModel.h"
#include "ui/PatternExtraDataComponent.h"
#include "ui/ProductVariant.h"
#include "patterns/StepMessages.h"

namespace
{
    const juce::Colour pagingButtonColour (0xff2d2d2d);
    const juce::Colour sliderTrackColour (0xff5c87c5);

    bool commandKeyHeld()
    {
        // Asks for the key's state at this moment rather than at the last mouse event, so pressing
        // or releasing it in mid-drag counts.
        return juce::ModifierKeys::getCurrentModifiersRealtime().isCommandDown();
    }

    juce::DragAndDropContainer* containerOf (juce::Component& component)
    {
        return juce::DragAndDropContainer::findParentDragContainerFor (&component);
    }

    void setTextIfChanged (juce::Button& button, const juce::String& text)
    {
        if (button.getButtonText() != text)
            button.setButtonText (text);
    }
}

//==================================================================================================
StepDragButton::StepDragButton (const juce::String& buttonText, PluginModel* model, juce::String dragDescription)
    : juce::TextButton (buttonText), pluginModel (model), description (std::move (dragDescription))
{
}

StepDragButton::~StepDragButton() = default;

void StepDragButton::hideExtraDataEditor()
{
    PatternExtraDataComponent::hideFor (pluginModel);
}

void StepDragButton::bindExtraDataEditorTo (StepData* step)
{
    if (auto* editor = PatternExtraDataComponent::getOrCreate (pluginModel))
        editor->bindTo (step);
}

// Starts the drag once the pointer has moved far enough to count as dragged. Further mouse events
// keep arriving during the drag, so the active check keeps it from being started again. Without a
// drag container among the parents the button only clicks.
void StepDragButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    setMouseCursor (commandKeyHeld() ? juce::MouseCursor::CopyingCursor : juce::MouseCursor::NormalCursor);

    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    auto* container = containerOf (*this);
    if (container == nullptr || container->isDragAndDropActive())
        return;

    hideExtraDataEditor();
    // A single transparent pixel stands in for the drag image, so nothing follows the pointer; the
    // cursor and the frame on the target show the drag instead.
    juce::Image nothing (juce::Image::ARGB, 1, 1, true);
    container->startDragging (description, this, juce::ScaledImage (nothing, 1.0), false);
}

void StepDragButton::mouseUp (const juce::MouseEvent&)
{
    // A press that turned into a drag of this kind is not also a click.
    auto* container = containerOf (*this);
    // This relies on the drag still being active when its source receives the release. The
    // description is compared so that a drag of another kind does not swallow the click.
    const bool dragging = container != nullptr && container->isDragAndDropActive()
                          && container->getCurrentDragDescription().toString() == description;
    if (! dragging)
        triggerClick();

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool StepDragButton::isInterestedInDragSource (const SourceDetails& details)
{
    // Source and target must carry the same description, which keeps the kinds of button apart.
    // The source itself matches too, so the dropFrom methods have to rule it out.
    return details.description.toString() == description;
}

void StepDragButton::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void StepDragButton::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void StepDragButton::itemDropped (const SourceDetails& details)
{
    // The command key decides between copy and move at the moment of the drop, not at the start of
    // the drag. The source may have been deleted meanwhile; the pointer is then null and the cast
    // in dropFrom fails harmlessly.
    dropFrom (details.sourceComponent.get(), commandKeyHeld());
}

void StepDragButton::paintDragOver (juce::Graphics& g)
{
    if (! dragOver)
        return;

    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds(), 2);

    if (commandKeyHeld())
    {
        g.setFont (9.0f);
        g.drawText ("+", juce::Rectangle<int> (3, 3, juce::jmax (0, getWidth() - 6), juce::jmax (0, getHeight() - 6)),
                    juce::Justification::topLeft);
    }
}

//==================================================================================================
void MainButton::paint (juce::Graphics& g)
{
    // The button goes first, so that the drop frame lies on top of it.
    juce::TextButton::paint (g);
    paintDragOver (g);
}

// Copies the whole step, then empties the source unless this is a copy. The order matters: the
// source must be read before it is cleared, and a move binds the editor to the target before the
// source loses its values.
void MainButton::dropFrom (juce::Component* sourceComponent, bool copy)
{
    auto* source = dynamic_cast<MainButton*> (sourceComponent);
    if (source != nullptr && source != this && source->stepData != nullptr && stepData != nullptr)
    {
        stepData->copyDataFromOtherModel (source->stepData);
        stepData->sendGatedMessage (StepMessages::completeChange);

        if (! copy)
        {
            bindExtraDataEditorTo (stepData);
            source->stepData->setAsEmpty();
            source->stepData->clearExtraDataValues();
        }
    }

    // A drop is not followed by itemDragExit, so the highlight has to be cleared here, even when
    // the drop changed nothing.
    dragOver = false;
    repaint();
}

//==================================================================================================
void ExtraDataButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> inner (0.7f, 0.7f, juce::jmax (0.0f, w - 1.4f), juce::jmax (0.0f, h - 1.4f));
    const int n = stepData != nullptr ? stepData->extraData.size() : 0;

    g.setColour (juce::Colour (n > 0 ? 0xff3d3d3d : 0xff454545));
    g.fillRect (inner);

    if (n > 0)
    {
        // Example for a button 40 wide and 17 high with two entries: H is 15 and each slot is 20
        // wide. A first value of 50 gives a bar 7 high starting at y 8; the first bar is 19 wide
        // to leave a gap, the last one 20. A value of 0 still gets 1 pixel.
        const int H = (int) (h - 1.4f);
        const auto& colours = PatternExtraDataComponent::distinctColors;
        const auto keys = stepData->extraDataKeys;
        int k = 0;

        for (int position = 0; position < keys.length(); ++position)
        {
            const juce::String key = keys.substring (position, position + 1);
            // A key without values is passed over before getFirst is called on it. It takes no
            // slot either, as k advances only after a bar is drawn.
            if (! stepData->extraData.contains (key) || stepData->extraData[key].isEmpty())
                continue;

            const int probability = stepData->extraData[key].getFirst();
            const int b = juce::jmax (1, (int) (probability / 100.0 * H));
            const float barWidth = (float) w / (float) n;
            const int width = k == n - 1 ? (int) barWidth : (int) juce::jmax (0.0f, barWidth - 1.0f);

            // The colour follows the key's position in extraDataKeys, not the bar's slot, so a key
            // keeps its colour whichever other keys are in use. Positions beyond the palette start
            // over.
            g.setColour (juce::Colour (colours[(size_t) position % colours.size()]));
            g.fillRect ((int) ((float) k * w / (float) n), (int) ((float) H + 0.7f - (float) b), width, b);
            ++k;
        }
    }

    g.setColour (juce::Colour (0xff1c1c1c));
    g.drawRect (inner, 1.4f);
    paintDragOver (g);
}

void ExtraDataButton::itemDragExit (const SourceDetails& details)
{
    StepDragButton::itemDragExit (details);
    hideExtraDataEditor();
}

void ExtraDataButton::dropFrom (juce::Component* sourceComponent, bool copy)
{
    auto* source = dynamic_cast<ExtraDataButton*> (sourceComponent);
    if (source != nullptr && source != this && source->stepData != nullptr)
    {
        // The source's values are taken as text before anything is cleared, so the move below
        // cannot empty what is being transferred.
        const auto extraData = source->stepData->getExtraDataString();

        if (stepData != nullptr)
        {
            stepData->clearExtraDataValues();
            stepData->setExtraDataValuesFromString (extraData);
            bindExtraDataEditorTo (stepData);
        }

        if (! copy)
            source->stepData->clearExtraDataValues();

        source->repaint();
    }

    dragOver = false;
    repaint();
    // Comes last because the binding above may have created the editor; after a drop it ends up
    // hidden.
    hideExtraDataEditor();
}

//==================================================================================================
OctButton::~OctButton() = default;

// Acts on the press itself and not on a click. Left steps upwards, 0, 1, 2 and back to 0; right
// steps downwards, 0, -1, -2 and back to 0. From a negative shift left climbs towards 0, since -2
// + 1 gives -1 and the remainder keeps its sign.
void OctButton::mouseDown (const juce::MouseEvent& e)
{
    if (stepData == nullptr)
        return;

    const int shift = stepData->octaveShift;
    if (e.mods.isRightButtonDown())
        stepData->setOctaveShift (shift - 1 < -2 ? 0 : shift - 1);
    else
        stepData->setOctaveShift ((shift + 1) % 3);
}

//==================================================================================================
StepComponent::StepComponent (StepData* step, PatternModel* pattern)
    : stepData (step),
      mainButton ("-", pattern != nullptr ? pattern->pluginModel : nullptr),
      extraDataButton ({}, pattern != nullptr ? pattern->pluginModel : nullptr),
      patternModel (pattern)
{
    addAndMakeVisible (plusButton);
    plusButton.onClick = [this]
    {
        if (stepData != nullptr)
            stepData->setNoteValue (stepData->noteValue + 1);
    };

    addAndMakeVisible (minusButton);
    minusButton.onClick = [this]
    {
        if (stepData != nullptr)
            stepData->setNoteValue (stepData->noteValue - 1);
    };

    addAndMakeVisible (mainButton);
    mainButton.onClick = [this]
    {
        if (stepData == nullptr)
            return;

        // Successive clicks lead from empty to note, from note to stop and from stop back to
        // empty.
        if (stepData->isNote)
            stepData->setAsStop();
        else if (stepData->isStop)
            stepData->setAsEmpty();
        else
            stepData->setAsNote();
    };

    addAndMakeVisible (extraDataButton);
    extraDataButton.onClick = [this] { clickExtraDataButton(); };

    addAndMakeVisible (octButton);
    // The octave button gets its step here and in bindToStep; the main and extra-data buttons get
    // theirs in setDisplayFromModel.
    octButton.stepData = step;

    stepLabel.setJustificationType (juce::Justification::centred);
    stepLabel.setFont (stepLabel.getFont().withHeight (stepLabel.getFont().getHeight() * 0.8f));
    addAndMakeVisible (stepLabel);

    for (auto* slider : { &velocitySlider, &strumSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider->setColour (juce::Slider::trackColourId, sliderTrackColour);
        addAndMakeVisible (*slider);
    }

    velocitySlider.setRange (0.0, 100.0, 1.0);
    velocitySlider.onValueChange = [this]
    {
        if (stepData != nullptr)
            stepData->setVelocityI ((int) velocitySlider.getValue());
    };

    strumSlider.setRange (-10.0, 10.0, 1.0);
    // A double click, or a single click with alt held, puts the strum back to 0.
    strumSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    strumSlider.onValueChange = [this]
    {
        if (stepData != nullptr)
            stepData->setStrum ((int) strumSlider.getValue());
    };

    if (stepData != nullptr)
        stepData->addActionListener (this);

    setDisplayFromModel();
}

// The step is still touched here, so it must outlive the cell or the cell must have been bound to
// another step first.
StepComponent::~StepComponent()
{
    if (stepData != nullptr)
        stepData->removeActionListener (this);
}

PluginModel* StepComponent::pluginModelOrNull() const
{
    return patternModel != nullptr ? patternModel->pluginModel : nullptr;
}

// Moves the listener and the pointers but refreshes nothing. The caller has to run
// setDisplayFromModel next, as pageHasChanged does, or the main and extra-data buttons go on
// working with the previous step.
void StepComponent::bindToStep (StepData* step)
{
    if (stepData != nullptr)
        stepData->removeActionListener (this);

    stepData = step;
    octButton.stepData = step;

    if (stepData != nullptr)
        stepData->addActionListener (this);
}

void StepComponent::mouseDown (const juce::MouseEvent&)
{
    PatternExtraDataComponent::hideFor (pluginModelOrNull());
}

void StepComponent::actionListenerCallback (const juce::String& message)
{
    // Light changes come often while the sequencer runs, so they touch the label alone and leave
    // an open editor in place.
    if (message == StepMessages::activityLight)
    {
        displayStepLabel();
        return;
    }

    // A change made in the extra-data editor keeps it open; any other change of the step closes it.
    if (message != StepMessages::extradataChange)
        PatternExtraDataComponent::hideFor (pluginModelOrNull());

    setDisplayFromModel();
}

void StepComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    stepLabel.setBounds (0, 3, w, 10);
    // Plus and minus reach 3 and 4 pixels under the main button, which covers them because it is
    // added to the cell after both.
    plusButton.setBounds ((w - 22) / 2, 20, 22, 18);
    mainButton.setBounds (0, 35, w, 24);
    minusButton.setBounds ((w - 22) / 2, 55, 22, 18);
    extraDataButton.setBounds (1, 78, w - 2, 17);
    octButton.setBounds (0, 99, w, 19);

    if (showStrum)
    {
        // Example for a cell 52 wide: g is 36, e is 17 and f is 8, so velocity covers 8 to 25 and
        // strum 27 to 44, with 8 pixels free on either side.
        const int g = (int) (0.7 * w);
        const int e = (int) (0.33 * w);
        const int f = (w - g) / 2;
        velocitySlider.setBounds (f, 121, e, h - 121);
        strumSlider.setBounds (f + g - e, 121, e, h - 121);
    }
    else
    {
        const int e = (int) (0.45 * w);
        velocitySlider.setBounds ((w - e) / 2, 121, e, h - 121);
    }
}

void StepComponent::setDisplayFromModel()
{
    if (ProductVariant::pageScreensAreInert() || stepData == nullptr)
        return;

    // For a stop or an empty step the octave text and both sliders keep their old values, which is
    // not seen because those controls are hidden below.
    if (stepData->isNote)
    {
        setTextIfChanged (mainButton, juce::String (stepData->noteValue));
        setTextIfChanged (octButton, stepData->octaveShift != 0 ? "O" + juce::String (stepData->octaveShift) : "Oct");
        velocitySlider.setValue ((int) (stepData->velocity * 100.0), juce::dontSendNotification);
        strumSlider.setValue (stepData->strum, juce::dontSendNotification);
    }
    else
    {
        setTextIfChanged (mainButton, stepData->isStop ? "#" : "-");
    }

    extraDataButton.stepData = stepData;
    const auto extraData = stepData->getExtraDataString();
    // The text last seen is kept with the button, so a refresh that leaves the extra data as it
    // was causes no repaint of the bars.
    if (extraData != extraDataButton.lastExtraData)
    {
        extraDataButton.lastExtraData = extraData;
        extraDataButton.repaint();
    }

    if (mainButton.stepData != stepData)
    {
        mainButton.stepData = stepData;
        mainButton.repaint();
    }

    // Pitch, octave, velocity and strum controls exist for notes only; the main and extra-data
    // buttons stay for every kind of step.
    const bool note = stepData->isNote;
    plusButton.setVisible (note);
    minusButton.setVisible (note);
    octButton.setVisible (note);
    velocitySlider.setVisible (note);
    strumSlider.setVisible (note && showStrum);

    displayStepLabel();
}

void StepComponent::displayStepLabel()
{
    if (stepData == nullptr)
        return;

    stepLabel.setText (juce::String (stepData->stepIndex + 1), juce::dontSendNotification);

    // Step indices count from 0 and labels from 1: with 4 steps per beat the steps labelled 1, 5
    // and 9 are bold. The test for a positive value also prevents a remainder by zero.
    bool beat = stepsPerBeat > 0 && stepData->stepIndex % stepsPerBeat == 0;
    auto background = juce::Colours::transparentWhite;

    auto* model = pluginModelOrNull();
    // The light shows only while input notes are held, even if the step's flag is set. A lit step
    // is drawn bold and opaque like a beat.
    if (stepData->activityLight != 0 && model != nullptr && model->heldInputNotes.size() > 0)
    {
        background = juce::Colours::white.withAlpha ((juce::uint8) 0x17);
        beat = true;
    }

    stepLabel.setColour (juce::Label::backgroundColourId, background);
    stepLabel.setAlpha (beat ? 1.0f : 0.7f);
    auto font = stepLabel.getFont();
    font.setBold (beat);
    stepLabel.setFont (font);
}

void StepComponent::clickExtraDataButton()
{
    if (stepData == nullptr)
        return;

    auto* editor = PatternExtraDataComponent::getOrCreate (pluginModelOrNull());
    if (editor == nullptr)
        return;

    // An open editor may still hold input for the step it was bound to, so that is confirmed
    // before bindTo points it at this one.
    if (editor->isVisible())
        editor->confirm();

    editor->bindTo (stepData);

    int x = getX();
    const int W = editor->getParentComponent() != nullptr ? editor->getParentComponent()->getWidth() : 0;
    if (x < 5)
        x = 5;
    // Keeps 5 pixels free at the right: with a parent 600 wide and an editor 200 wide, a cell at
    // 450 gives x = 395. This limit is applied last, so it wins over the left one when there is no
    // room for both.
    if (x + editor->getWidth() > W - 5)
        x = W - editor->getWidth() - 5;

    editor->setTopLeftPosition (x, getY() + 218);
    editor->setVisible (true);
}

//==================================================================================================
StepSequencerComponent::StepSequencerComponent (PatternModel* pattern) : patternModel (pattern)
{
    for (auto* button : { &previousButton, &nextButton })
    {
        button->setColour (juce::TextButton::buttonColourId, pagingButtonColour);
        addAndMakeVisible (*button);
    }

    previousButton.onClick = [this]
    {
        if (patternModel != nullptr)
            patternModel->setDisplayStepOffset (patternModel->displayStepOffset - stepsShown);
    };
    nextButton.onClick = [this]
    {
        if (patternModel != nullptr)
            patternModel->setDisplayStepOffset (patternModel->displayStepOffset + stepsShown);
    };

    // The cells have to exist before the display is set, because setDisplayFromModel refreshes
    // them and hides those beyond the pattern's length.
    createStepDataIfPossibleAndNeeded();
    setDisplayFromModel();

    // The sequencer only marks its light changes on the audio thread; the poll sends each step's
    // "activityLight" from here, which the cells answer.
    if (! ProductVariant::pageScreensAreInert())
        watch->add (*this);
}

StepSequencerComponent::~StepSequencerComponent()
{
    // Also runs when the constructor added nothing, so the watch has to accept the removal of a
    // component it does not hold.
    watch->remove (*this);
}

bool StepSequencerComponent::sendChangedLights()
{
    bool changed = false;
    for (auto* cell : stepComponents)
        if (cell->stepData != nullptr)
            changed = cell->stepData->sendActivityLightMessageIfChanged() || changed;
    return changed;
}

void StepSequencerComponent::lookForNews()
{
    // While the timer runs it does the polling, and the first test keeps this method from sending
    // anything. At rest, one changed light is enough to start the timer.
    if (! isTimerRunning() && sendChangedLights())
    {
        quietPolls = 0;
        startTimer (activityLightPollMs);
    }
}

void StepSequencerComponent::timerCallback()
{
    // The lights rest with the sequencer, and the watch takes over again.
    quietPolls = sendChangedLights() ? 0 : quietPolls + 1;
    if (quietPolls >= quietPollsBeforeRest)
        stopTimer();
}

void StepSequencerComponent::showPattern (PatternModel* pattern)
{
    const bool hadPattern = patternModel != nullptr;
    patternModel = pattern;
    createStepDataIfPossibleAndNeeded();
    pageHasChanged();
    setDisplayFromModel();

    // cells made just now get their bounds
    if (! hadPattern)
        resized();
}

void StepSequencerComponent::createStepDataIfPossibleAndNeeded()
{
    // The cells are made once, as soon as there is a pattern, and kept from then on; a later
    // pattern reaches them through pageHasChanged.
    if (patternModel == nullptr || stepComponents.size() >= 2)
        return;

    // The pattern needs a step for every cell before steps is indexed below. The cells begin with
    // the pattern's first steps.
    patternModel->extendStepDataMemoryIfNeeded (stepsShown);
    for (int i = 0; i < stepsShown; ++i)
        addAndMakeVisible (stepComponents.add (new StepComponent (patternModel->steps[i], patternModel)));
}

void StepSequencerComponent::pageHasChanged()
{
    if (patternModel == nullptr)
        return;

    // The page may reach past the steps held so far: with 16 cells and an offset of 16, there must
    // be 32 steps before the loop indexes them.
    patternModel->extendStepDataMemoryIfNeeded (patternModel->displayStepOffset + stepsShown);

    if (stepComponents.size() >= stepsShown)
    {
        for (int i = 0; i < stepsShown; ++i)
        {
            auto* cell = stepComponents[i];
            cell->patternModel = patternModel;
            cell->bindToStep (patternModel->steps[patternModel->displayStepOffset + i]);
            // Needed after bindToStep, which leaves the controls as they were for the previous
            // step.
            cell->setDisplayFromModel();
        }
    }

    setDisplayFromModel();
}

void StepSequencerComponent::setShowStrum (bool show)
{
    if (stepComponents.size() < stepsShown)
        return;

    for (auto* cell : stepComponents)
    {
        if (cell->showStrum != show)
        {
            cell->showStrum = show;
            // The cell's bounds do not change, so nothing else would trigger a new layout. The
            // strum slider itself appears or disappears with the cell's next setDisplayFromModel.
            cell->resized();
        }
    }
}

void StepSequencerComponent::setStepsPerBeat (int steps)
{
    for (auto* cell : stepComponents)
        cell->stepsPerBeat = steps;
}

void StepSequencerComponent::setDisplayFromModel()
{
    if (patternModel == nullptr || ProductVariant::pageScreensAreInert())
        return;

    const int offset = patternModel->displayStepOffset;
    const int length = patternModel->length;
    // Example with 16 cells and a length of 20: at offset 0 only the next button shows; at offset
    // 16 only the previous one does, and just the first four cells, steps 16 to 19, stay visible.
    nextButton.setVisible (offset + stepsShown < length);
    previousButton.setVisible (offset != 0);

    if (stepComponents.size() == stepsShown)
    {
        for (int i = 0; i < stepsShown; ++i)
        {
            stepComponents[i]->setDisplayFromModel();
            stepComponents[i]->setVisible (offset + i < length);
        }
    }
}

void StepSequencerComponent::mouseDown (const juce::MouseEvent&)
{
    // A click on the background beside the cells closes the editor, as a click on a cell's own
    // background does.
    if (patternModel != nullptr)
        PatternExtraDataComponent::hideFor (patternModel->pluginModel);
}

void StepSequencerComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    g.setColour (juce::Colour (0xff313131));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
    g.setColour (juce::Colour (0xff1c1c1c));
    // The line is centred on its path, so the inset of half its width, 0.7, keeps the whole stroke
    // inside the component.
    g.drawRoundedRectangle (0.7f, 0.7f, juce::jmax (0.0f, w - 1.4f), juce::jmax (0.0f, h - 1.4f), 3.5f, 1.4f);
}

void StepSequencerComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    previousButton.setBounds (0, 0, 25, h);
    nextButton.setBounds (w - 25, 0, 25, h);

    if (stepComponents.size() >= stepsShown)
    {
        // The cells share what the paging buttons and margins leave. With 16 cells and a width of
        // 866, c is 50: the cells are 49 wide, start at 35, 85 and so on, and end at 834, before
        // the next button at 841. Pixels lost in the division stay free at the right.
        const int c = (w - 66) / stepsShown;
        for (int i = 0; i < stepsShown; ++i)
            stepComponents[i]->setBounds (35 + i * c, 7, c - 1, h - 14);
    }
}
