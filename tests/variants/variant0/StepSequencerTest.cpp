/*
 * Drives a StepSequencerComponent over the fixture's first pattern and compares its sixteen cells
 * with the model in both directions: model changes must show in the cells, and clicks, sliders,
 * drops and paging must reach the steps. Step changes reach the cells through messages, so the
 * tests pump the queue between a change and a check of the display, while a page switch has to be
 * passed on with pageHasChanged. The last tests follow the extra-data editor, which is looked up
 * by model, and the poll that shows activity lights.
 */
#include "StepEditingFixture.h"

#include "ui/PlaybackWatch.h"
#include "ui/StepSequencerComponent.h"

namespace
{
    class StepView : public stepediting::Fixture
    {
    protected:
        std::unique_ptr<StepSequencerComponent> makeView()
        {
            // The view is a local of each test, so it is gone before TearDown resets the model
            // whose pattern it was given.
            auto view = std::make_unique<StepSequencerComponent> (pattern);
            view->setSize (550, 167);
            return view;
        }

        // The view's answer to a page switch of its pattern, as its owner gives it.
        static void pageTo (StepSequencerComponent& view, int offset)
        {
            // The offset has to be in the model first, since pageHasChanged takes no offset of its
            // own.
            view.patternModel->setDisplayStepOffset (offset);
            view.pageHasChanged();
        }

        static int visibleCells (StepSequencerComponent& view)
        {
            int count = 0;
            // Cells past the pattern's end are hidden, not removed, so the list keeps its sixteen
            // entries and visibility is what has to be counted.
            for (auto* cell : view.stepComponents)
                count += cell->isVisible() ? 1 : 0;
            return count;
        }
    };
}

TEST_F (StepView, ShowsSixteenStepsFromTheOffsetWithPagingButtonsWhereThereIsMore)
{
    struct Case
    {
        int length, offset, visible;
        bool previous, next;
        int firstLabel;
    };
    // The visible count is the smaller of 16 and length - offset: 20 - 16 leaves 4. "Next" shows
    // while offset + 16 is below the length, so 496 + 16 = 512 is the last page. Labels count from
    // 1, which makes the first one offset + 1.
    const Case cases[] = {
        { 5, 0, 5, false, false, 1 },
        { 20, 0, 16, false, true, 1 },
        { 20, 16, 4, true, false, 17 },
        { 512, 496, 16, true, false, 497 },
    };

    for (const auto& c : cases)
    {
        // Each view is built on the first page, so the cases with an offset of 16 or 496 test a
        // real switch and not an offset already there at construction. It also keeps one case's
        // offset out of the next case's length.
        pattern->setDisplayStepOffset (0);
        pattern->setLength (c.length);
        auto view = makeView();
        ASSERT_EQ (view->stepComponents.size(), 16);
        pageTo (*view, c.offset);

        const auto where = "length " + std::to_string (c.length) + " offset " + std::to_string (c.offset);
        EXPECT_EQ (visibleCells (*view), c.visible) << where;
        for (int i = 0; i < c.visible; ++i)
            EXPECT_TRUE (view->stepComponents[i]->isVisible()) << where << " cell " << i;
        EXPECT_EQ (view->previousButton.isVisible(), c.previous) << where;
        EXPECT_EQ (view->nextButton.isVisible(), c.next) << where;
        EXPECT_EQ (view->stepComponents[0]->stepLabel.getText(), juce::String (c.firstLabel)) << where;
        EXPECT_EQ (view->stepComponents[0]->stepData, pattern->steps[c.offset]) << where;
    }
}

TEST_F (StepView, PagingButtonsMoveTheOffsetBySixteenWithinThePattern)
{
    // Forty steps give pages at 0, 16 and 32, the last with only 8 steps. That is enough for two
    // moves forward and one back. The handlers are called directly and change the offset at once,
    // so nothing is pumped here.
    pattern->setLength (40);
    auto view = makeView();

    view->nextButton.onClick();
    EXPECT_EQ (pattern->displayStepOffset, 16);
    view->nextButton.onClick();
    EXPECT_EQ (pattern->displayStepOffset, 32);
    view->previousButton.onClick();
    EXPECT_EQ (pattern->displayStepOffset, 16);

    // the cells follow once the owner passes the offset change on, each listening to its new step
    view->pageHasChanged();
    // At offset 16 the fourth cell stands for step 16 + 3 = 19. Step 3, which it showed before, is
    // changed after step 19, so a cell that still followed its old step would not end up with the
    // stop's "#".
    auto* cell = view->stepComponents[3];
    EXPECT_EQ (cell->stepData, pattern->steps[19]);
    EXPECT_EQ (cell->octButton.stepData, pattern->steps[19]);
    pattern->steps[19]->setAsStop();
    pattern->steps[3]->setAsNote();
    testsupport::pumpMessages();
    EXPECT_EQ (cell->mainButton.getButtonText(), "#");
}

TEST_F (StepView, BeatLabelsAreBoldInStraightAndTripletTime)
{
    // The second page is used because its first step tells the two times apart: index 16 is a
    // multiple of 4 but not of 3.
    pattern->setLength (32);
    auto view = makeView();
    pageTo (*view, 16);

    for (int stepsPerBeat : { 4, 3 })
    {
        view->setStepsPerBeat (stepsPerBeat);
        view->setDisplayFromModel();

        juce::StringArray bold;
        for (auto* cell : view->stepComponents)
        {
            const bool isBold = cell->stepLabel.getFont().isBold();
            // JUCE keeps a component's alpha in eight bits, so 0.7 does not come back exactly and
            // needs the tolerance.
            EXPECT_NEAR (cell->stepLabel.getAlpha(), isBold ? 1.0f : 0.7f, 0.01f);
            if (isBold)
                bold.add (cell->stepLabel.getText());
        }

        // Beats count from the start of the pattern, not of the page: a label n is bold when n - 1
        // is a multiple of the steps per beat. In triplet time 17 gives 16, which is none, and 19
        // gives 18, the first bold one.
        EXPECT_EQ (bold.joinIntoString (" "), stepsPerBeat == 4 ? "17 21 25 29" : "19 22 25 28 31");
    }
}

TEST_F (StepView, MainButtonClicksCycleHoldNoteStopHold)
{
    setSteps ("-|-|-|-");
    auto view = makeView();
    auto* cell = view->stepComponents[0];
    auto* step = pattern->steps[0];
    ASSERT_TRUE (step->isEmpty);
    EXPECT_FALSE (cell->velocitySlider.isVisible());

    // The texts after each click, starting from a hold: a new note shows its value 0, a stop shows
    // "#", and the third click is back at the hold's "-".
    const juce::StringArray expected { "0", "#", "-" };
    for (const auto& text : expected)
    {
        // triggerClick posts the click instead of running it, so the pump has to carry both the
        // click and the change messages that follow from it.
        cell->mainButton.triggerClick();
        testsupport::pumpMessages();
        EXPECT_EQ (cell->mainButton.getButtonText(), text);

        if (text == "0")
        {
            EXPECT_TRUE (step->isNote);
            EXPECT_EQ (cell->octButton.getButtonText(), "Oct");
            EXPECT_EQ (cell->velocitySlider.getValue(), 100.0);
            // The controls are of different classes, so the casts give the braced list the single
            // element type it needs.
            for (juce::Component* c : { (juce::Component*) &cell->plusButton, (juce::Component*) &cell->minusButton,
                                        (juce::Component*) &cell->octButton, (juce::Component*) &cell->velocitySlider })
                EXPECT_TRUE (c->isVisible());
        }
        else
        {
            EXPECT_FALSE (cell->plusButton.isVisible());
            EXPECT_FALSE (cell->octButton.isVisible());
        }
    }
    EXPECT_TRUE (step->isEmpty);

    // the note buttons step the note value without bounds
    step->setAsNote();
    // Calling onClick runs the handler at once, so two calls take the value from 0 to -2. Only the
    // button's text has to wait for the pump.
    cell->minusButton.onClick();
    cell->minusButton.onClick();
    testsupport::pumpMessages();
    EXPECT_EQ (step->noteValue, -2);
    EXPECT_EQ (cell->mainButton.getButtonText(), "-2");
}

TEST_F (StepView, OctaveButtonCyclesUpWithTheLeftAndDownWithTheRightButton)
{
    auto view = makeView();
    auto* cell = view->stepComponents[0];
    auto* step = pattern->steps[0];
    step->setAsNote();

    struct Case
    {
        int from;
        bool right;
        int to;
        const char* text;
    };
    // Stepping past either end goes to 0, not to the opposite end: left from 2 gives 0 and not -2,
    // right from -2 gives 0 and not 2. From the other side the same buttons walk back towards 0,
    // as -2 to -1 with the left one.
    const Case cases[] = {
        { 0, false, 1, "O1" }, { 1, false, 2, "O2" }, { 2, false, 0, "Oct" }, { -2, false, -1, "O-1" },
        { 0, true, -1, "O-1" }, { -1, true, -2, "O-2" }, { -2, true, 0, "Oct" }, { 2, true, 1, "O1" },
    };

    for (const auto& c : cases)
    {
        // The start value is set afresh, so no case depends on where the one before it ended.
        step->setOctaveShift (c.from);
        const auto mods = c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        cell->octButton.mouseDown (stepediting::mouseEventWith (cell->octButton, juce::ModifierKeys (mods)));
        testsupport::pumpMessages();
        EXPECT_EQ (step->octaveShift, c.to) << c.from << (c.right ? " right" : " left");
        EXPECT_EQ (cell->octButton.getButtonText(), c.text) << c.from << (c.right ? " right" : " left");
    }
}

TEST_F (StepView, SlidersShowAndWriteVelocityAndStrum)
{
    auto view = makeView();
    auto* cell = view->stepComponents[0];
    auto* step = pattern->steps[0];
    step->setAsNote();
    // 0.555 is 55.5 %, which would show as 56 if it were rounded.
    step->setVelocityD (0.555);
    testsupport::pumpMessages();
    EXPECT_EQ (cell->velocitySlider.getValue(), 55.0) << "the percentage is truncated";

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // step can be read without pumping. The slider works in percent and the step in fractions: 30
    // becomes 0.3.
    cell->velocitySlider.setValue (30.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (step->velocity, 0.3);
    cell->strumSlider.setValue (-4.0, juce::sendNotificationSync);
    EXPECT_EQ (step->strum, -4);

    // without strum the velocity slider is 45 % of the cell wide and centred; with it both are 33 %
    // inside the middle 70 %
    const int w = cell->getWidth();
    EXPECT_FALSE (cell->strumSlider.isVisible());
    EXPECT_EQ (cell->velocitySlider.getBounds(), juce::Rectangle<int> ((w - (int) (0.45 * w)) / 2, 121, (int) (0.45 * w), cell->getHeight() - 121));

    view->setShowStrum (true);
    view->setDisplayFromModel();
    // For a cell 100 wide, g = 70, e = 33 and f = 15: velocity takes x 15 to 48 and strum starts
    // at 15 + 70 - 33 = 52 and ends at 85, the right end of the middle part. The casts cut each
    // product down to whole pixels, so the expected values must be cut in the same places.
    const int g = (int) (0.7 * w), e = (int) (0.33 * w), f = (w - g) / 2;
    EXPECT_TRUE (cell->strumSlider.isVisible());
    EXPECT_EQ (cell->velocitySlider.getBounds(), juce::Rectangle<int> (f, 121, e, cell->getHeight() - 121));
    EXPECT_EQ (cell->strumSlider.getBounds(), juce::Rectangle<int> (f + g - e, 121, e, cell->getHeight() - 121));
}

TEST_F (StepView, DroppingAMainButtonMovesTheStepOrCopiesItWithCommand)
{
    auto view = makeView();
    auto& source = view->stepComponents[0]->mainButton;
    auto& target = view->stepComponents[1]->mainButton;

    // The move has to come first: it leaves an editor behind, and the copy pass then checks that
    // this editor stays unbound.
    for (bool copy : { false, true })
    {
        // Written again for each pass, because a move turns the source into a hold.
        setSteps ("3B(-1)V(40){r(50)}|#|-|-");
        stepediting::Recorder targetMessages;
        // Attached after setSteps has drained its own messages, so the count below covers the drop
        // alone. The target must report one complete change, not one for each value it takes over.
        pattern->steps[1]->addActionListener (&targetMessages);

        target.dropFrom (&source, copy);
        testsupport::pumpMessages();
        // The recorder lives only for this pass and has to leave the step's listeners before it is
        // destroyed.
        pattern->steps[1]->removeActionListener (&targetMessages);

        const auto where = copy ? "copy" : "move";
        EXPECT_EQ (pattern->steps[1]->getString(), "3B(-1)V(40){r(50)}") << where;
        EXPECT_EQ (pattern->steps[0]->getString(), copy ? "3B(-1)V(40){r(50)}" : "-") << where;
        EXPECT_EQ (std::count (targetMessages.messages.begin(), targetMessages.messages.end(), juce::String ("completeChange")), 1) << where;
        EXPECT_EQ (view->stepComponents[1]->mainButton.getButtonText(), "3") << where;
        EXPECT_FALSE (target.dragOver);

        // a move leaves the extra-data editor on the target, as if it had been opened there
        auto* editor = PatternExtraDataComponent::getInstance (model.get());
        if (! copy)
        {
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->editedStep, pattern->steps[1]);
            EXPECT_EQ (editor->extraDataAtOpen, "{r(50)}");
            EXPECT_FALSE (editor->isVisible());
            // Ends the binding to the target, so that the copy pass can expect no edited step.
            editor->confirm();
        }
        else if (editor != nullptr)
        {
            EXPECT_EQ (editor->editedStep, nullptr) << "a copy leaves the editor alone";
        }
    }

    // the framework's drop path reads the keys held at the drop: none held is a move
    setSteps ("5|#|-|-");
    target.itemDropped ({ MainButton::dragDescription, &source, {} });
    EXPECT_EQ (pattern->steps[1]->getString(), "5");
    EXPECT_EQ (pattern->steps[0]->getString(), "-");
}

TEST_F (StepView, ExtraDataDragsCarryOnlyTheExtraDataAndNeverMixWithStepDrags)
{
    auto view = makeView();
    auto& source = view->stepComponents[0]->extraDataButton;
    auto& target = view->stepComponents[1]->extraDataButton;

    // The description decides, not the component: the same source button is accepted under one
    // description and refused under the other.
    EXPECT_TRUE (target.isInterestedInDragSource ({ ExtraDataButton::dragDescription, &source, {} }));
    EXPECT_FALSE (target.isInterestedInDragSource ({ MainButton::dragDescription, &source, {} }));
    EXPECT_FALSE (view->stepComponents[1]->mainButton.isInterestedInDragSource ({ ExtraDataButton::dragDescription, &source, {} }));

    for (bool copy : { false, true })
    {
        // The target starts with extra data of its own, so the result shows that a drop replaces
        // it and does not merge the two. Its "#" stays, and a move takes only the braces from the
        // source, leaving "2".
        setSteps ("2{v(70,1)}|#{n(10,3)}|-|-");
        target.dropFrom (&source, copy);
        testsupport::pumpMessages();
        const auto where = copy ? "copy" : "move";
        EXPECT_EQ (pattern->steps[1]->getString(), "#{v(70,1)}") << where;
        EXPECT_EQ (pattern->steps[0]->getString(), copy ? "2{v(70,1)}" : "2") << where;
    }

    // a drop from a main button changes nothing
    setSteps ("2{v(70,1)}|#|-|-");
    // Calling dropFrom directly goes past isInterestedInDragSource, so the drop itself has to turn
    // down a source of the wrong kind.
    target.dropFrom (&view->stepComponents[0]->mainButton, false);
    EXPECT_EQ (pattern->steps[1]->getString(), "#");
}

TEST_F (StepView, ExtraDataBarsStandSideBySideAsHighAsTheirProbability)
{
    setSteps ("0{r(50)v(100)}|-|-|-");
    auto view = makeView();
    auto& button = view->stepComponents[0]->extraDataButton;
    button.setSize (32, 17);
    const auto image = uitest::paint (button);

    // H = 15: "r" is 7 pixels high in colour entry 2, "v" 15 high in entry 4, each half the width
    const juce::Colour r (PatternExtraDataComponent::distinctColors[2]), v (PatternExtraDataComponent::distinctColors[4]);
    // The two bars split the 32 pixels into halves of 16, with x 8 and x 24 in their middles. The
    // bars stand on the lower edge, so y 12 lies inside both, while y 5 is above the half-high "r"
    // and shows the ground behind it.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (8, 12), r, 0));
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (8, 5), juce::Colour (0xff3d3d3d), 0));
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (24, 5), v, 0));
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (24, 12), v, 0));
    EXPECT_FALSE (uitest::coloursMatch (image.getPixelAt (15, 12), r, 0)) << "a gap of one pixel after the first bar";

    // without extra data the button is plain
    pattern->steps[0]->clearExtraDataValues();
    // The button has to hear of the change before it is painted again.
    testsupport::pumpMessages();
    const auto plain = uitest::paint (button);
    EXPECT_TRUE (uitest::coloursMatch (plain.getPixelAt (8, 12), juce::Colour (0xff454545), 0));
}

TEST_F (StepView, TheExtraDataButtonOpensTheEditorWhichOnlyOtherChangesClose)
{
    juce::Component root;
    root.setSize (1100, 660);
    model->fullScreenComponent = nullptr;
    PatternExtraDataComponent::createInstanceIfNeeded (model.get(), root);

    setSteps ("0{r(50)}|1|-|-");
    auto view = makeView();
    auto* cell = view->stepComponents[1];
    cell->clickExtraDataButton();

    auto* editor = PatternExtraDataComponent::getInstance (model.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->editedStep, pattern->steps[1]);
    EXPECT_EQ (editor->getPosition(), juce::Point<int> (cell->getX(), cell->getY() + 218));

    // opening another step confirms the first binding
    view->stepComponents[0]->clickExtraDataButton();
    EXPECT_EQ (editor->editedStep, pattern->steps[0]);
    EXPECT_EQ (editor->extraDataAtOpen, "{r(50)}");
    EXPECT_EQ (editor->getX(), view->stepComponents[0]->getX());

    // near the right edge of a narrow window it keeps 5 pixels from that edge
    root.setSize (700, 660);
    // Opened again after the resize, so that the placement meets the new width: 700 - 5 = 695.
    view->stepComponents[0]->clickExtraDataButton();
    EXPECT_EQ (editor->getRight(), 695);

    pattern->steps[0]->setExtraDataValue ("v", { 20, 1 });
    testsupport::pumpMessages();
    EXPECT_TRUE (editor->isVisible()) << "its own change keeps it open";

    // This is the same step the editor is bound to, but a note value is not extra data, so the
    // change counts as a foreign one and closes it.
    pattern->steps[0]->setNoteValue (4);
    testsupport::pumpMessages();
    EXPECT_FALSE (editor->isVisible());

    // The editor was created with root, a local of this test, so it is removed while root still
    // exists and not left to TearDown.
    PatternExtraDataComponent::deleteInstance (model.get());
}

// The sequencer marks its lights on the audio thread: an idle view has no poll of its own, the
// shared watch wakes it at a change, and it rests again once its polls find no change for a while.
TEST_F (StepView, LightPollRunsOnlyWhileTheLightsChange)
{
    auto view = makeView();
    // SharedResourcePointer hands out the one shared instance, so polling it here polls the same
    // watch that wakes the view, without waiting for a timer.
    juce::SharedResourcePointer<PlaybackWatch> watch;
    EXPECT_FALSE (view->isTimerRunning());
    watch->poll();
    EXPECT_FALSE (view->isTimerRunning()) << "unchanged lights wake nothing";

    auto* step = view->stepComponents[2]->stepData;
    ASSERT_NE (step, nullptr);
    // Listens from before the light changes, so the single message expected below covers the whole
    // path from the change to its delivery.
    testsupport::ActionRecorder heard (*step);
    step->setActivityLight (1);
    watch->poll();
    EXPECT_TRUE (view->isTimerRunning());
    EXPECT_EQ (view->getTimerInterval(), StepSequencerComponent::activityLightPollMs);
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (heard.messages, juce::StringArray ({ "activityLight" })) << "the watch's look delivers it";

    // lights that pause for less than the rest keep the poll; a longer pause hands them back to
    // the watch, which the next change wakes again
    for (int i = 0; i < StepSequencerComponent::quietPollsBeforeRest - 2; ++i)
        view->timerCallback();
    EXPECT_TRUE (view->isTimerRunning());
    // Quiet polls add up over both loops. With a limit of 10, the first loop makes 8 and stays
    // short of it, and this one brings the total to 18, past the limit.
    for (int i = 0; i < StepSequencerComponent::quietPollsBeforeRest; ++i)
        view->timerCallback();
    EXPECT_FALSE (view->isTimerRunning());

    // A light going out is a change too, and wakes the view just as one coming on does.
    step->setActivityLight (0);
    watch->poll();
    EXPECT_TRUE (view->isTimerRunning());
}
