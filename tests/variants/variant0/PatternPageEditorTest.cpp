/*
 * Drives PatternPageComponent as a sub-project does: prepareToEnter clears the page, steps are
 * loaded into patterns[2], connectWithFirstActivePattern binds the editor to it, and OK or Cancel
 * leaves. SetUp keeps the page as XML, and most tests end by comparing against that text, so a
 * setting that leaks out of an edit shows up. FakeReceiver records what the editor reports back.
 * The fixture's model, page and patterns are shared by the editor and the tests, so edits are
 * checked directly on the patterns.
 */
#include "StepEditingFixture.h"

#include "persistence/LoadSave.h"
#include "subprojects/CallBackReceiver.h"
#include "ui/PatternPageComponent.h"
#include "ui/PluginLookAndFeel.h"

namespace
{
    // Both kinds of call go into one list with a prefix, so a comparison also checks their order:
    // the pattern first, then the final "OK".
    class FakeReceiver : public CallBackReceiver
    {
    public:
        void callback (juce::String text) override { calls.add ("callback:" + text); }
        void finalize (juce::String text) override { calls.add ("finalize:" + text); }
        juce::StringArray calls;
    };

    class PatternPageEditor : public stepediting::Fixture
    {
    protected:
        // The base SetUp comes first because the editor is built on its model. The XML is taken
        // last, after pending messages have run, so that it describes a settled page.
        void SetUp() override
        {
            Fixture::SetUp();
            editor = std::make_unique<PatternPageComponent> (model.get());
            editor->setSize (1100, 660);

            // the page as the user left it before the edit
            page->setArpType (1);
            page->inputTransformer.setValuesFromString ("1,2_3");
            patterns[0]->setFromPatternString ("0|1|2|-");
            patterns[0]->setActive (1, true);
            patterns[5]->setFromPatternString ("4|#|-|-|4");
            patterns[5]->setActive (1, true);
            testsupport::pumpMessages();
            pageBefore = pageXml();
        }

        // The editor holds a raw pointer to the model, so it has to go before the base class tears
        // down.
        void TearDown() override
        {
            editor.reset();
            Fixture::TearDown();
        }

        juce::String pageXml()
        {
            std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (page, 0, true));
            return xml->toString();
        }

        // What a sub-project's Edit button does: open, load the content, connect, show.
        void enterWith (const juce::String& steps, int ticksPerStep = 24)
        {
            // prepareToEnter has to come before the steps are loaded, since it empties the page
            // and would otherwise wipe them. Pattern 2 is then the only active one, although
            // patterns 0 and 5 were active before.
            editor->prepareToEnter (&receiver);
            patterns[2]->setFromPatternString (steps);
            patterns[2]->setNoteLength (ticksPerStep);
            patterns[2]->setActive (1, true);
        }

        // The defaults stand for a caller that changes nothing: with them a 24-tick pattern keeps
        // its length and its steps. Arguments are positional, so a test that sets a later one must
        // spell out those before it.
        void connect (juce::String patternString = {}, int channel = 42, int octave = 0, juce::String speed = "1x",
                      int repeat = 42, double velocity = 1.0, int triggerType = 4242, juce::String transform = {})
        {
            editor->connectWithFirstActivePattern (patternString, channel, octave, speed, repeat, velocity, triggerType, transform);
            editor->setVisible (true);
        }

        // Besides the page content this checks the side effects of entering: page switching, the
        // cached host XML, muted messages and visibility.
        void expectPageRestored()
        {
            EXPECT_EQ (pageXml(), pageBefore);
            EXPECT_EQ (page->arpType, 1);
            EXPECT_EQ (page->inputTransformer.dataString, "1,2_3");
            EXPECT_TRUE (model->pageSwitchingAllowed);
            EXPECT_EQ (model->cachedXml, nullptr);
            EXPECT_FALSE (page->muteMessages);
            EXPECT_FALSE (editor->isVisible());
        }

        std::unique_ptr<PatternPageComponent> editor;
        FakeReceiver receiver;
        juce::String pageBefore;
    };
}

TEST_F (PatternPageEditor, EnteringEmptiesThePageFreezesTheHostStateAndRefusesPageSwitches)
{
    // Taken before entering. The live page is empty by the time of the second getXml, so equal
    // text can only come from the saved state.
    const auto hostStateBefore = model->getXml().toString();
    editor->prepareToEnter (&receiver);

    EXPECT_EQ (page->arpType, 0);
    EXPECT_TRUE (page->inputTransformer.dataString.isEmpty());
    for (auto* p : patterns)
        EXPECT_EQ (p->active, 0);
    ASSERT_NE (model->cachedXml, nullptr);
    EXPECT_EQ (model->getXml().toString(), hostStateBefore) << "the host saves the state from before";

    model->setCurrentPageNumber (4, false);
    EXPECT_EQ (model->currentPageNumber, 0);

    editor->doCancel();
    model->setCurrentPageNumber (4, false);
    EXPECT_EQ (model->currentPageNumber, 4);
}

TEST_F (PatternPageEditor, OkWithoutAnEditReportsTheEmptyStringThenOk)
{
    enterWith ("0|-|3V(50)|#|-|1");
    connect();
    EXPECT_EQ (editor->patternModel, patterns[2]) << "the first active top-level pattern";
    EXPECT_EQ (editor->stepView.patternModel, patterns[2]);
    EXPECT_EQ (editor->lengthSlider.getValue(), 6.0);

    editor->okButton.onClick();
    // An unchanged pattern is reported as an empty string, not as its own text, so the receiver
    // can tell that there is nothing to take over.
    EXPECT_EQ (receiver.calls, juce::StringArray ({ "callback:", "finalize:OK" }));
    expectPageRestored();
}

TEST_F (PatternPageEditor, OkReportsTheEditedPatternAndCancelReportsNothing)
{
    enterWith ("0|1|-|-");
    connect();
    // Clicking the third cell turns its "-" into "0", which gives "0|1|0|-".
    editor->stepView.stepComponents[2]->mainButton.onClick();
    editor->okButton.onClick();
    EXPECT_EQ (receiver.calls, juce::StringArray ({ "callback:0|1|0|-", "finalize:OK" }));
    expectPageRestored();

    receiver.calls.clear();
    enterWith ("0|1|-|-");
    connect();
    // The edit before cancelling matters: without it an empty call list would not show that a
    // change was discarded.
    editor->stepView.stepComponents[3]->mainButton.onClick();
    EXPECT_TRUE (editor->cancelButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor->cancelButton.onClick();
    EXPECT_TRUE (receiver.calls.isEmpty());
    expectPageRestored();
}

TEST_F (PatternPageEditor, ThePageComesBackWhateverHappensToThePageBufferMeanwhile)
{
    enterWith ("0|1|-|-");
    connect();

    // another internal copy of a page while the edit is open
    model->copyPage (model->pages[7], 7, true);
    editor->doCancel();
    expectPageRestored();

    // a second entry while open keeps the page from the first
    enterWith ("0|1|-|-");
    // By now the page is already emptied and holds the loaded steps. Saving it again here would
    // make OK restore that state instead of the user's page.
    editor->prepareToEnter (&receiver);
    connect();
    editor->okButton.onClick();
    expectPageRestored();

    // leaving an editor that was never entered changes no page
    patterns[0]->setFromPatternString ("5|5|5|5");
    // Taken after the pattern change, so a cancel that put back an older copy of the page would
    // fail the comparison.
    const auto changed = pageXml();
    editor->doCancel();
    EXPECT_EQ (pageXml(), changed);
}

TEST_F (PatternPageEditor, RepeatedStopsAreCleanedAndVelocitiesRaisedToFull)
{
    enterWith ("#|-|#|-|0|#|#");
    connect();
    // A stop is dropped when another stop precedes it with no note between: the third step goes,
    // the sixth stays because the 0 comes before it, and the seventh goes again.
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 7), "#|-|-|-|0|#|-");

    enterWith ("0V(50)|1V(25)|-|-");
    connect();
    // The loudest step sets the factor: 50 becomes 100, which is written without a V, and 25
    // becomes 50, so the ratio between the steps is kept.
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 4), "0|1V(50)|-|-");
    editor->doCancel();
}

TEST_F (PatternPageEditor, CallerSettingsAreAppliedWithinTheirLimits)
{
    struct SpeedCase
    {
        int ticks;
        const char* factor;
        int expected;
    };
    // "2x" halves the step length and "0.5x" doubles it. 384 stays 384 instead of reaching 768, 3
    // ends at 2 rather than 1.5, and "3x" leaves the length as it was.
    for (const auto& c : { SpeedCase { 24, "2x", 12 }, SpeedCase { 24, "0.5x", 48 }, SpeedCase { 384, "0.5x", 384 },
                           SpeedCase { 3, "2x", 2 }, SpeedCase { 24, "1x", 24 }, SpeedCase { 24, "3x", 24 } })
    {
        enterWith ("0|1|-|-", c.ticks);
        connect ({}, 42, 0, c.factor);
        EXPECT_EQ (patterns[2]->noteLength, c.expected) << c.ticks << " " << c.factor;
        editor->doCancel();
    }

    enterWith ("0|1V(50)|-|-");
    patterns[2]->setOctShift (2);
    connect ({}, 5, 3, "1x", 1, 0.5, 0, "4,0_0");
    // The shift of 2 plus the caller's 3 would be 5; the result stops at 4.
    EXPECT_EQ (patterns[2]->octShift, 4);
    EXPECT_EQ (patterns[2]->channel, 5);
    // The stored repeat is one less than the caller's: 1 gives 0 here, and 0 gives -1 in the next
    // round, replacing the 3 set beforehand.
    EXPECT_EQ (patterns[2]->repeat, 0);
    EXPECT_EQ (page->patternTriggerType, 0);
    EXPECT_EQ (patterns[2]->inputTransformer.dataString, "4,0_0");
    // Velocity 0.5 halves each step: the full first step drops to 50 and the 50 to 25.
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 4), "0V(50)|1V(25)|-|-");
    editor->doCancel();

    enterWith ("0|1V(60)|-|-");
    patterns[2]->setRepeat (3);
    connect ({}, 42, 42, "1x", 0, 2.0);
    EXPECT_EQ (patterns[2]->repeat, -1);
    // An octave of 42 leaves the shift at 0 instead of running into the upper limit.
    EXPECT_EQ (patterns[2]->octShift, 0);
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 4), "0|1|-|-") << "doubled up to full velocity";
    editor->doCancel();

    // a given pattern string replaces the loaded one
    enterWith ("0|1|-|-");
    connect ("2|2|2");
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 3), "2|2|2");
    editor->okButton.onClick();
    // Index 0 is this round's report because the earlier rounds all ended in doCancel, which
    // reports nothing.
    EXPECT_EQ (receiver.calls[0], "callback:2|2|2") << "compared with the pattern as loaded, before the string was applied";
}

TEST_F (PatternPageEditor, WithoutAnActiveTopLevelPatternNothingIsBound)
{
    // Entered without enterWith, so no pattern is active and the string given to connect has
    // nothing to go to. Reset and OK must then cope with a null patternModel.
    editor->prepareToEnter (&receiver);
    connect ("1|1");
    EXPECT_EQ (editor->patternModel, nullptr);

    editor->resetButton.onClick();
    editor->okButton.onClick();
    EXPECT_EQ (receiver.calls, juce::StringArray ({ "callback:", "finalize:OK" }));
    expectPageRestored();
}

TEST_F (PatternPageEditor, ResetReturnsToTheEntryPatternAndTripletsMarkEveryThirdStep)
{
    enterWith ("0|1|2|3|4|5|6", 8);
    connect();
    editor->stepView.stepComponents[0]->mainButton.onClick();
    editor->resetButton.onClick();
    EXPECT_EQ (patterns[2]->getPatternStringForArea (0, 7), "0|1|2|3|4|5|6");

    juce::StringArray bold;
    for (auto* cell : editor->stepView.stepComponents)
        if (cell->isVisible() && cell->stepLabel.getFont().isBold())
            bold.add (cell->stepLabel.getText());
    // At 8 ticks, three steps fill 24 ticks, so the bold labels are those of cells 0, 3 and 6.
    EXPECT_EQ (bold.joinIntoString (" "), "1 4 7");
    editor->doCancel();
}

TEST_F (PatternPageEditor, DeveloperCopyPutsTheStepLengthAndPatternOnTheClipboard)
{
    model->developerMode = true;
    // The editor from SetUp was built before developerMode was set, so a new one is made with the
    // flag on.
    editor = std::make_unique<PatternPageComponent> (model.get());
    EXPECT_TRUE (editor->importButton.isVisible());

    for (int item : { 1, 2 })
    {
        enterWith ("0V(50)|1|-|-");
        connect();
        // The answer is queued before the click, because the menu asks for it while onClick runs.
        platform.menuAnswers.push_back (item);
        editor->copyButton.onClick();
        EXPECT_EQ (platform.menus.getLast(), juce::StringArray ({ "Pattern with velocity", "Pattern without velocity" }));
        EXPECT_EQ (platform.clipboard, item == 1 ? "[[ticksPerStep24]] 0V(50)|1|-|-" : "[[ticksPerStep24]] 0|1|-|-");
        EXPECT_FALSE (model->patternCopyBuffer.isEmpty()) << "and the pattern goes to the pattern copy buffer";
        editor->doCancel();
    }
}

TEST_F (PatternPageEditor, Screenshot)
{
    PluginLookAndFeel look;
    editor->setLookAndFeel (&look);
    enterWith ("0|-|2{r(50)}|#|0B|1V(60)|-|3{p(80,50,2,1,1)}|#|-|4|-|5S(3)|-|#|-|0|1|2|3");
    connect();
    editor->resized();

    const auto image = uitest::paint (*editor);
    EXPECT_TRUE (uitest::writePngToBuildFolder (image, "pattern-page-editor.png"));
    EXPECT_EQ (editor->stepView.getBounds(), juce::Rectangle<int> (275, 120, 550, 167));
    // The cast drops the fraction, so a product just below 462 gives 461; the expectation keeps
    // the expression instead of a rounded number.
    EXPECT_EQ (editor->okButton.getBounds(), juce::Rectangle<int> (555, (int) (0.7 * 660), 100, 30));
    editor->doCancel();
    // The editor belongs to the fixture and outlives the local look, so it must let go of it here.
    editor->setLookAndFeel (nullptr);
}
