#include "ManualClock.h"
#include "SubProjectTestSupport.h"
#include "subprojects/SubProjectVorrel.h"

using namespace subprojecttest;

namespace
{
    class SubProjectFramework : public ::testing::Test
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        PluginModel model;
    };
}

TEST_F (SubProjectFramework, RhythmDefaultsGiveTheChecksumTextAndHashWorkedOutByHand)
{
    SubProjectVorrel vorrel (&model);

    // every parameter takes part also at its default; doubles in their short form
    const juce::String expected = "velocity: 0; maxLength: 12; offBeatProbability: 0; lengthType: All; noteDuration: 2; "
                                  "deterministic: Always same output; noteLength: 1/16; dropOutFactor: 0; ";
    EXPECT_EQ (vorrel.getChecksumText (-1), expected);
    EXPECT_EQ (vorrel.getChecksumForParameters (-1), "64c15ad2b1f17bb58b612ca128c7a481");

    // neither slot nor seed is part of it
    vorrel.rndSeeds.set (7, -5);
    EXPECT_EQ (vorrel.getChecksumForParameters (7), "64c15ad2b1f17bb58b612ca128c7a481");
}

TEST_F (SubProjectFramework, ParametersOutsideTheChecksumOrAtTheirDefaultAddNothing)
{
    SmallSubProject s (&model);
    const auto all = s.getChecksumText (-1);
    EXPECT_EQ (all, "amount: 0.5; count: 4; kind: A; ");

    s.count.inChecksumEvenIfDefault = false;
    EXPECT_EQ (s.getChecksumText (-1), "amount: 0.5; kind: A; ");
    s.count.setValue (5, -1, false);
    EXPECT_EQ (s.getChecksumText (-1), "amount: 0.5; count: 5; kind: A; ");

    s.kind.excludedFromChecksum = true;
    s.kind.setValue ("B", -1, false);
    EXPECT_EQ (s.getChecksumText (-1), "amount: 0.5; count: 5; ");

    // the empty text hashes to MD5's well-known empty digest
    s.amount.excludedFromChecksum = true;
    s.count.excludedFromChecksum = true;
    EXPECT_EQ (s.getChecksumForParameters (-1), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F (SubProjectFramework, ChangeCheckAnswersAsTheRecordedChecksumSays)
{
    SmallSubProject s (&model);
    PanelStandIn panel (s);

    // never generated nor restored: the first check reports changes, and the panel generates
    s.restartCheckTimer (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.messages.size() >= 1; }));
    EXPECT_EQ (panel.messages[0], SubProject::changedParametersMessage);
    EXPECT_EQ (s.generations, 1);
    EXPECT_EQ (s.getRecordedChecksum (0), s.getChecksumForParameters (0));

    // a change undone before the check: nothing to generate
    panel.messages.clear();
    s.count.setValue (9, -1, true);
    s.count.setValue (4, -1, true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.messages.size() >= 1; }));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (panel.messages, juce::StringArray { SubProject::noChangedParametersMessage });
    EXPECT_EQ (s.generations, 1);
}

TEST_F (SubProjectFramework, NumericChangesSettleOnceAfterTheWindowAndTextsCheckAtOnce)
{
    // The settle delays run on a clock the test moves on; its timer may fire at any time meanwhile.
    testsupport::ManualClock clock;
    SmallSubProject s (&model);
    s.clock = &clock;
    s.generate();
    PanelStandIn panel (s);
    ASSERT_TRUE (testsupport::flushMessages());
    panel.messages.clear();

    const auto checkAfter = [&] (double milliseconds)
    {
        clock.advance (milliseconds);
        s.timerCallback();
        return testsupport::flushMessages();
    };

    // five changes 40 ms apart: no check until 400 ms after the last one (one counted from the
    // first change would come 240 ms after the last)
    for (int value = 5; value <= 9; ++value)
    {
        s.count.setValue (value, -1, true);
        // the parameter's change message restarts the check
        ASSERT_TRUE (testsupport::flushMessages());
        ASSERT_TRUE (checkAfter (40.0));
        EXPECT_TRUE (panel.messages.isEmpty()) << value;
    }
    ASSERT_TRUE (checkAfter (399.0 - 40.0));
    EXPECT_TRUE (panel.messages.isEmpty()) << "399 ms after the last change";
    ASSERT_TRUE (checkAfter (1.0));
    EXPECT_EQ (panel.messages, juce::StringArray { SubProject::changedParametersMessage });
    EXPECT_EQ (s.generations, 2);
    EXPECT_FALSE (s.isTimerRunning()) << "one check per settled change";

    // a text change is checked 2 ms after it
    panel.messages.clear();
    s.kind.setValue ("C", -1, true);
    ASSERT_TRUE (testsupport::flushMessages());
    ASSERT_TRUE (checkAfter (1.0));
    EXPECT_TRUE (panel.messages.isEmpty());
    ASSERT_TRUE (checkAfter (1.0));
    EXPECT_EQ (panel.messages, juce::StringArray { SubProject::changedParametersMessage });
    EXPECT_EQ (s.generations, 3);
}

TEST_F (SubProjectFramework, PageNumberMovesParametersOnceAndGeneratesUngeneratedPagesOnce)
{
    SmallSubProject s (&model);
    testsupport::ActionRecorder countMessages (s.count);

    model.pages[3]->subProjectGeneratedDataBefore = false;
    model.currentPageNumber = 3;
    s.rndSeeds.set (3, 777);

    s.setPageNumber (3, false);
    s.setPageNumber (3, false);
    EXPECT_EQ (countMessages.collect(), juce::StringArray { SubProjectParameter::changePageNumberMessage });
    EXPECT_EQ (s.currentSlot, 3);
    EXPECT_EQ (s.rndSeed, 777);
    EXPECT_EQ (s.generations, 1);
    EXPECT_TRUE (model.pages[3]->subProjectGeneratedDataBefore);

    // forced: the steps run again, but parameters already on slot 3 stay silent; the page was
    // generated once and stays as it is
    countMessages.clear();
    s.setPageNumber (3, true);
    EXPECT_TRUE (countMessages.collect().isEmpty());
    EXPECT_EQ (s.generations, 1);

    // a slot outside the seeds reads seed 0
    s.setPageNumber (40, false);
    EXPECT_EQ (s.rndSeed, 0);
}

TEST_F (SubProjectFramework, NewSeedsGoToTheCurrentSlotOnly)
{
    SmallSubProject s (&model);
    s.currentSlot = 2;
    s.createNewRndSeed();
    EXPECT_EQ (s.getSeed (2), s.rndSeed);
    for (int slot : { 0, 1, 3, 11 })
    {
        EXPECT_EQ (s.getSeed (slot), SubProject::initialSeed);
    }
    EXPECT_EQ (s.rndSeeds.size(), SubProject::numSlots);
}

TEST_F (SubProjectFramework, GenerateButtonFollowsTheRandomizeConditions)
{
    SmallSubProject s (&model);
    juce::TextButton button;
    s.generateButton = &button;

    // without conditions the button is never enabled
    s.calculateGenerateButtonActiveState();
    EXPECT_FALSE (button.isEnabled());

    s.addRandomizeCondition (&s.kind, "isNot", "A");
    s.calculateGenerateButtonActiveState();
    EXPECT_FALSE (button.isEnabled());
    s.kind.setValue ("B", -1, false);
    s.calculateGenerateButtonActiveState();
    EXPECT_TRUE (button.isEnabled());

    struct Case { const char* operation; const char* value; const char* current; bool enabled; };
    const Case cases[] = {
        { "contains", "", "A", true },     // an empty value always holds
        { "contains", "B", "ABC", true },
        { "contains", "b", "ABC", false }, // case-sensitive
        { "isNot", "A", "A", false },
        { "equals", "A", "A", false },     // unknown operations never hold
    };
    for (const auto& c : cases)
    {
        s.randomizeConditions.clear();
        s.addRandomizeCondition (&s.kind, c.operation, c.value);
        s.kind.setValue (c.current, -1, false);
        s.calculateGenerateButtonActiveState();
        EXPECT_EQ (button.isEnabled(), c.enabled) << c.operation << " " << c.value << " on " << c.current;
    }
}

TEST_F (SubProjectFramework, PageHeaderBarLiesAlongTheBottomAtMostFiftyHigh)
{
    struct Bar : SubProjectPageHeader
    {
        void setNewPageModel (PageModel* p) override { page = p; }
        PageModel* page = nullptr;
    };

    SmallSubProject s (&model);
    juce::Component panel;
    s.showPageHeader = true;
    s.setMainComponent (&panel, [] (PageModel* page) { auto bar = std::make_unique<Bar>(); bar->page = page; return bar; });
    ASSERT_NE (s.pageHeaderBar, nullptr);
    EXPECT_EQ (s.pageHeaderBar->getParentComponent(), &panel);
    EXPECT_EQ (static_cast<Bar*> (s.pageHeaderBar.get())->page, model.pages[model.currentPageNumber]);

    panel.setSize (900, 465);
    s.mainComponentWasResized();
    EXPECT_EQ (s.pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 415, 900, 50));
    panel.setSize (900, 30);
    s.mainComponentWasResized();
    EXPECT_EQ (s.pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 0, 900, 30));

    s.retargetPageHeaderBar (model.pages[5]);
    EXPECT_EQ (static_cast<Bar*> (s.pageHeaderBar.get())->page, model.pages[5]);

    // editors and captions go where their parameters say
    s.count.showDisplayNameBelowEditor();
    s.mainComponentWasResized();
    EXPECT_EQ (s.count.editor->getBounds(), juce::Rectangle<int> (10, 60, 200, 25));
    EXPECT_EQ (s.count.displayLabel.getBounds(), juce::Rectangle<int> (10, 90, 200, 15));
    s.mainComponent = nullptr;

    // no switch on: no bar
    SmallSubProject plain (&model);
    juce::Component other;
    plain.setMainComponent (&other, [] (PageModel*) { return std::make_unique<Bar>(); });
    EXPECT_EQ (plain.pageHeaderBar, nullptr);
    plain.mainComponent = nullptr;
}
