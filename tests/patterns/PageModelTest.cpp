/*
 * Checks how a page and its patterns store settings, announce changes, form groups, report scale
 * needs and go back to new. Each test gets a new PluginModel through the fixture and works on its
 * pages, or on extra pages built on the same model. Broadcast messages arrive through JUCE's
 * message queue, so a test first attaches a recorder or MessageLog, then makes the change, then
 * calls collect, which pumps the queue. The later tests on edits made aside and on resetting a
 * page spell out few expected values: they take two patterns or pages along different routes and
 * compare the results.
 */
#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PageScale.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <functional>
#include <set>

namespace
{
    // Records the messages of several broadcasters in delivery order, each with a prefix naming
    // its sender, so that the order between two senders can be checked.
    class MessageLog
    {
    public:
        // One registration with one broadcaster. Sources write into the same log, and because JUCE
        // posts action messages to a queue, entries from different senders line up in the order
        // they were sent.
        struct Source : public juce::ActionListener
        {
            Source (MessageLog& l, juce::ActionBroadcaster& b, juce::String p) : log (l), broadcaster (b), prefix (p)
            {
                broadcaster.addActionListener (this);
            }
            // The broadcaster keeps a plain pointer to its listener, so the registration must end
            // here. It also means the broadcaster has to outlive the MessageLog that listens to
            // it.
            ~Source() override { broadcaster.removeActionListener (this); }
            void actionListenerCallback (const juce::String& m) override { log.messages.add (prefix + ":" + m); }

            MessageLog& log;
            juce::ActionBroadcaster& broadcaster;
            juce::String prefix;
        };

        void listen (juce::ActionBroadcaster& b, const juce::String& prefix) { sources.add (new Source (*this, b, prefix)); }

        // Returns everything logged since construction, not just what is new: the log is not
        // cleared, so a second call repeats the earlier entries. A test that needs a clean slate
        // makes a new MessageLog.
        juce::StringArray collect()
        {
            // No log has this size, so the loop pumps at least once even when nothing has been
            // recorded yet.
            int last = -1;
            // Delivering a message can cause another to be posted, so pumping goes on until a
            // round adds nothing. With two messages waiting, the size goes from 0 to 2, the next
            // round leaves it at 2, and the loop ends.
            while (last != messages.size())
            {
                last = messages.size();
                testsupport::pumpMessages();
            }
            return messages;
        }

        // Declared before the sources and so destroyed after them: a listener that is still
        // registered has a list to write to.
        juce::StringArray messages;
        juce::OwnedArray<Source> sources;
    };

    // A page setter bound to a fixed value, with the message that its change must send, written
    // without the sender prefix that MessageLog adds.
    struct PageSetter
    {
        const char* message;
        std::function<void (PageModel&)> call;
    };

    // Each value differs from the one a new page starts with, because a setter given the current
    // value sends nothing. The calls are independent of one another, so a test can run them in
    // turn on the same page. A new setter that announces itself belongs in this list to be covered
    // by the tests that loop over it.
    std::vector<PageSetter> pageSetters()
    {
        return {
            { "swingChange",               [] (PageModel& p) { p.setSwing (0.6); } },
            { "swingTypeChange",           [] (PageModel& p) { p.setSwingType (8); } },
            { "speedModificatorChange",    [] (PageModel& p) { p.setSpeedModificator (2.0); } },
            { "octShiftChange",            [] (PageModel& p) { p.setOctaveShift (-1); } },
            { "presetNameChange",          [] (PageModel& p) { p.setPresetName ("Bass/Walk"); } },
            { "deterministicFactorChange", [] (PageModel& p) { p.setDeterministicFactor (3); } },
            { "tagsChange",                [] (PageModel& p) { p.setTags ("bass,dark"); } },
            { "arpTypeChange",             [] (PageModel& p) { p.setArpType (1); } },
            { "patternTriggerTypeChange",  [] (PageModel& p) { p.setPatternTriggerType (0); } },
        };
    }

    // Sets up the patterns at the first positions of a page: 'T' toplevel or 'C' child, active or not.
    void arrangeGroups (PluginModel& model, PageModel& page, std::vector<std::pair<char, bool>> layout)
    {
        // The layout must not be longer than the page's thirty patterns. Positions after its end
        // keep the state they had.
        for (size_t i = 0; i < layout.size(); ++i)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[(int) i]);
            // The input source decides the role: 0 makes a toplevel pattern, and -1 makes a child
            // of the toplevel pattern before it.
            pattern->setInputSource (layout[i].first == 'T' ? 0 : -1);
            pattern->setActive (layout[i].second ? 1 : 0, true);
        }
    }

    class PageModelTest : public testing::Test
    {
    protected:
        // Must stay above the page references, which are bound from it during construction.
        PluginModel model;
        PageModel& page0 = *model.pages[0];
        PageModel& page3 = *model.pages[3];

        PatternModel& patternOf (PageModel& page, int position) { return *model.getPatternModelForId (page.patternIds[position]); }

        juce::String documentOf (PageModel& page)
        {
            // The caller owns the element returned by getXmlForPageModel, hence the unique_ptr.
            std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (&page, 0, true));
            return element->toString();
        }

        // What a patch script's run leaves in three patterns: steps, a marker and a channel, and
        // steps beyond the length it ends with. `alsoBeforeShortening` leaves more.
        void leaveStepsBehind (PageModel& page, const std::function<void (PatternModel&)>& alsoBeforeShortening = {})
        {
            // The first position, one in the middle and the last. The preset read in the last test
            // lists positions 0 and 5 but not 29, so listed and unlisted patterns both start with
            // leftovers.
            for (int position : { 0, 5, 29 })
            {
                auto& pattern = patternOf (page, position);
                pattern.setActive (1, true);
                pattern.setFromPatternString ("5B(2)V(10)S(-3){r(50)}|#|7{n(30,1)}|-|3|2|1|0|5|5|5|5|5|5|5|5|5");
                // The string above has 17 steps, so this makes room up to index 39 and step 20,
                // marked next, lies beyond what the string wrote.
                pattern.setLength (40);
                pattern.steps[20]->marker = 4;
                pattern.setChannel (7);
                pattern.setNoteLength (12);
                // Runs while the pattern is still 40 steps long, so the callback can also write to
                // steps that the shortening then hides.
                if (alsoBeforeShortening)
                    alsoBeforeShortening (pattern);
                // Shortening hides the later steps but keeps their storage. The values from index
                // 3 on, such as the marker at 20, are what a reset has to clear although the
                // pattern's length no longer covers them.
                pattern.setLength (3);
            }
        }
    };
}

TEST_F (PageModelTest, ANewPageRegistersThirtyFreshPatterns)
{
    PageModel page (&model, PageModel::patchPageIndex);

    ASSERT_EQ (page.patternIds.size(), 30);
    // A set drops duplicates, so a size of 30 proves that no two patterns share an id.
    std::set<int> ids (page.patternIds.begin(), page.patternIds.end());
    EXPECT_EQ (ids.size(), 30u);

    for (auto id : page.patternIds)
    {
        auto* pattern = model.getPatternModelForId (id);
        ASSERT_NE (pattern, nullptr);
        EXPECT_EQ (pattern->id, id);
        EXPECT_EQ (pattern->pageModel, &page);
        EXPECT_EQ (pattern->getPatternStringForArea (0, pattern->length), "0|-|-|-");
    }

    EXPECT_EQ (page.pluginModelMarker, PageModel::pluginModelMarkerValue);
    // None of the new patterns is active, so there is no toplevel pattern to start from.
    EXPECT_TRUE (page.getActiveToplevelPatternIDs (true).isEmpty());
}

TEST_F (PageModelTest, ASetterTellsTheHostBeforeItsMessageAndOnlyOnChange)
{
    // Without this the model would not count changes until its waiting time since construction has
    // passed, and the host message would be missing.
    model.changeReportingArmed = true;

    for (const auto& setter : pageSetters())
    {
        model.internalChangeNumber = 0;
        MessageLog log;
        log.listen (model, "host");
        log.listen (page3, "page");

        setter.call (page3);
        // The same value again: the expected log has one pair of messages and the counter stands
        // at 1, so the repeated call must neither announce nor count.
        setter.call (page3);

        EXPECT_EQ (log.collect(), juce::StringArray ("host:internalChangeNumberChange", juce::String ("page:") + setter.message))
            << setter.message;
        EXPECT_EQ (model.internalChangeNumber, 1) << setter.message;
    }
}

// Arming delays the host's change count, not the page's own messages: the first swing change
// reaches the page's listeners while the model stays quiet and its counter stays at 0.
TEST_F (PageModelTest, ChangesAreNotCountedBeforeReportingIsArmed)
{
    testsupport::ActionRecorder host (model);
    testsupport::ActionRecorder page (page3);

    page3.setSwing (0.7);
    EXPECT_EQ (page.collect(), juce::StringArray ("swingChange"));
    EXPECT_TRUE (host.collect().isEmpty());
    EXPECT_EQ (model.internalChangeNumber, 0);

    // Armed once the waiting time has passed since construction; the counter wraps after 997.
    model.startTimeMs -= PluginModel::changeReportingDelayMs + 1.0;
    // Start at the last value, so that the next counted change shows the wrap: 997 goes to 0, not
    // to 998. The same call also arms the reporting, as the start time now lies far enough back.
    model.internalChangeNumber = 997;
    page3.setSwing (0.8);
    EXPECT_EQ (model.internalChangeNumber, 0);
    EXPECT_TRUE (model.changeReportingArmed);
}

// Pages with these indexes keep their values but tell nobody: not listeners of the page, its
// patterns or its steps, nor the host, even with reporting armed.
TEST_F (PageModelTest, PagesAboveThirtyStoreSilently)
{
    model.changeReportingArmed = true;

    for (int index : { PageModel::clipboardPageIndex, PageModel::patchPageIndex, PageModel::temporaryPageIndex, 31 })
    {
        PageModel page (&model, index);
        auto* pattern = model.getPatternModelForId (page.patternIds[0]);
        testsupport::ActionRecorder pageMessages (page);
        testsupport::ActionRecorder patternMessages (*pattern);
        testsupport::ActionRecorder stepMessages (*pattern->steps[0]);
        testsupport::ActionRecorder hostMessages (model);

        for (const auto& setter : pageSetters())
            setter.call (page);

        pattern->setFromPatternString ("1|2|3");
        pattern->setActive (1, true);
        page.inputTransformer.setFxValue (0, 8);
        pattern->inputTransformer.setFxValue (0, 8);

        EXPECT_TRUE (pageMessages.collect().isEmpty()) << index;
        EXPECT_TRUE (patternMessages.collect().isEmpty()) << index;
        EXPECT_TRUE (stepMessages.collect().isEmpty()) << index;
        EXPECT_TRUE (hostMessages.collect().isEmpty()) << index;
        // Silence must not mean that the setters did nothing, so some stored values are checked as
        // well.
        EXPECT_EQ (page.swing, 0.6);
        EXPECT_EQ (page.presetName, "Bass/Walk");
        EXPECT_EQ (page.patternTriggerType, 0);
        EXPECT_EQ (pattern->length, 3);
    }
}

// Tries two switches that silence a page: a patch being rendered, which is set on the whole model,
// and muteMessages, which belongs to the page.
TEST_F (PageModelTest, NothingIsAnnouncedWhileAPatchRendersOrThePageIsMuted)
{
    model.changeReportingArmed = true;
    auto* pattern = model.getPatternModelForId (page3.patternIds[0]);

    for (auto silence : std::vector<std::function<void (bool)>> {
             [this] (bool on) { model.renderingPatch = on ? 1 : 0; },
             [this] (bool on) { page3.muteMessages = on; } })
    {
        testsupport::ActionRecorder pageMessages (page3);
        testsupport::ActionRecorder patternMessages (*pattern);
        testsupport::ActionRecorder stepMessages (*pattern->steps[1]);

        silence (true);
        // Changes are relative to the current value because the loop runs twice on the same page.
        // A fixed value would be no change in the second round and would send nothing.
        page3.setOctaveShift (page3.octaveShift + 1);
        pattern->setWeight (pattern->weight + 1);
        pattern->steps[1]->setFromString ("4");
        EXPECT_TRUE (pageMessages.collect().isEmpty());
        EXPECT_TRUE (patternMessages.collect().isEmpty());
        EXPECT_TRUE (stepMessages.collect().isEmpty());

        // Changes made while silent are not sent later: the octave shift moves twice in a round,
        // but just the second move is announced.
        silence (false);
        page3.setOctaveShift (page3.octaveShift + 1);
        pattern->setWeight (pattern->weight + 1);
        // Puts the step back to empty, so that setting it to 4 is a real change again in the
        // second round.
        pattern->steps[1]->setFromString ("-");
        EXPECT_EQ (pageMessages.collect(), juce::StringArray ("octShiftChange"));
        EXPECT_EQ (patternMessages.collect(), juce::StringArray ("weightChange"));
        EXPECT_EQ (stepMessages.collect(), juce::StringArray ({ "setEmptyChange", "completeChange" }));
    }
}

TEST_F (PageModelTest, ForwardsItsTransformerAndSendsToAllPatterns)
{
    model.changeReportingArmed = true;
    MessageLog log;
    log.listen (model, "host");
    log.listen (page3, "page");

    page3.inputTransformer.setChordChangeValue (1000);
    EXPECT_EQ (log.collect(), juce::StringArray ({ "host:internalChangeNumberChange", "page:setInputTransformerValues" }));

    auto patterns = page3.getPatternModels();
    ASSERT_EQ (patterns.size(), 30);
    testsupport::ActionRecorder first (*patterns.getFirst());
    testsupport::ActionRecorder last (*patterns.getLast());
    page3.sendNewMessageToAllPatterns ("refresh");
    EXPECT_EQ (first.collect(), juce::StringArray ("refresh"));
    EXPECT_EQ (last.collect(), juce::StringArray ("refresh"));
    // The log still holds the two messages from the transformer change, so a size of 2 means that
    // forwarding to the patterns added none.
    EXPECT_EQ (log.collect().size(), 2) << "the page itself sends nothing";
}

// The first flag of init resets the page's settings and the second its patterns. The trigger type
// survives both calls, so code that needs a page with a known trigger type has to set it itself.
TEST_F (PageModelTest, InitResetsSettingsOnlyWhenAsked)
{
    auto* pattern = model.getPatternModelForId (page3.patternIds[2]);

    const auto change = [&]
    {
        page3.setSwing (0.6);
        page3.setSwingType (8);
        page3.setSpeedModificator (2.0);
        page3.setOctaveShift (1);
        page3.setPresetName ("x");
        page3.setDeterministicFactor (2);
        page3.scaleModel.setRootNote (4);
        page3.setTags ("t");
        page3.setArpType (1);
        page3.setPatternTriggerType (2);
        page3.inputTransformer.setFxValue (0, 1);
        pattern->setFromPatternString ("1|2");
        pattern->setChannel (4);
    };

    // With the settings flag off, swing, key, tags and the like stay, yet the arpeggiator type and
    // the input transformer are still reset along with the patterns.
    change();
    page3.init (false, true);
    EXPECT_EQ (page3.swing, 0.6);
    EXPECT_EQ (page3.swingType, 8);
    EXPECT_EQ (page3.speedModificator, 2.0);
    EXPECT_EQ (page3.octaveShift, 1);
    EXPECT_EQ (page3.presetName, "x");
    EXPECT_EQ (page3.deterministicFactor, 2);
    EXPECT_EQ (page3.scaleModel.rootNote, 4);
    EXPECT_EQ (page3.tags, "t");
    EXPECT_EQ (page3.arpType, 0);
    EXPECT_TRUE (page3.inputTransformer.dataString.isEmpty());
    // Ten steps are asked for but four come back: the text stops at the end of the reset pattern.
    EXPECT_EQ (pattern->getPatternStringForArea (0, 10), "0|-|-|-");
    EXPECT_EQ (pattern->channel, 1);
    EXPECT_EQ (page3.patternTriggerType, 2);

    // The call before has reset part of the state, so everything is changed again before the other
    // flag is tried.
    change();
    page3.init (true, false);
    EXPECT_EQ (page3.swing, 0.5);
    EXPECT_EQ (page3.swingType, 16);
    EXPECT_EQ (page3.speedModificator, 1.0);
    EXPECT_EQ (page3.octaveShift, 0);
    EXPECT_EQ (page3.presetName, "");
    EXPECT_EQ (page3.deterministicFactor, -1);
    EXPECT_EQ (page3.scaleModel.rootNote, 0);
    EXPECT_EQ (page3.tags, "");
    EXPECT_EQ (pattern->channel, 4);
    EXPECT_EQ (page3.patternTriggerType, 2);
}

TEST_F (PageModelTest, FreeRunningTriggerTypeRestartsThePlaybackClock)
{
    // Values that differ from those after a restart, so that a field the restart forgets shows up.
    model.sampleCounter = 5000;
    model.currentTick = 77;
    model.ticksSinceInputNote = 9;
    model.nextTickSample = 123.0;
    model.startPpq = 4.0;
    model.outputSampleCounter = 300;
    model.outputNextTickSample = 12.0;

    page3.setPatternTriggerType (0);
    EXPECT_EQ (model.currentTick, 77) << "only the free-running type restarts";

    page3.setPatternTriggerType (2);
    EXPECT_EQ (model.sampleCounter, 0u);
    EXPECT_EQ (model.currentTick, -1);
    EXPECT_EQ (model.ticksSinceInputNote, -1);
    EXPECT_EQ (model.nextTickSample, 0.0);
    EXPECT_EQ (model.startPpq, -1.0);
    // the output clock is the audio thread's: it restarts at the next output block
    EXPECT_TRUE (model.outputClockRestartRequested.load());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, 16);
    model.processBlockOutput (16, midi, audio);
    EXPECT_FALSE (model.outputClockRestartRequested.load());
    // The block restarts the counter from 0 and then adds its 16 samples. Without the restart it
    // would stand at 316.
    EXPECT_EQ (model.outputSampleCounter, 16u);
}

//==================================================================================================
TEST_F (PageModelTest, GroupsAreFormedByActiveToplevelPatternsAndTheirChildren)
{
    // Positions 0, 1 and 3 form the first group, since the inactive child at 2 is left out without
    // ending it. The active toplevel pattern at 4 starts a second group that has no children.
    arrangeGroups (model, page3, { { 'T', true }, { 'C', true }, { 'C', false }, { 'C', true }, { 'T', true } });
    const auto& ids = page3.patternIds;

    EXPECT_EQ (page3.getAllAssociatedPatternIDsForID (ids[0]), juce::Array<int> ({ ids[0], ids[1], ids[3] }));
    EXPECT_EQ (page3.getAllAssociatedPatternIDsForID (ids[4]), juce::Array<int> ({ ids[4] }));
    // An id from another page belongs to no group here and gives an empty list.
    EXPECT_TRUE (page3.getAllAssociatedPatternIDsForID (page0.patternIds[0]).isEmpty());

    // The argument counts groups, not pattern positions: group 0 ends at position 3, group 1 at
    // position 4, and a group that does not exist gives -1.
    EXPECT_EQ (page3.getLastPositionOfToplevelPattern (0), 3);
    EXPECT_EQ (page3.getLastPositionOfToplevelPattern (1), 4);
    EXPECT_EQ (page3.getLastPositionOfToplevelPattern (2), -1);

    EXPECT_EQ (page3.getActiveToplevelPatternIDs (false), juce::Array<int> ({ ids[0], ids[4] }));
    // With the flag true, a pattern marked startHere narrows the result to itself. The toplevel
    // pattern at position 0 is dropped although it is still active.
    model.getPatternModelForId (ids[4])->setStartHere (1);
    EXPECT_EQ (page3.getActiveToplevelPatternIDs (true), juce::Array<int> ({ ids[4] }));
}

TEST_F (PageModelTest, ActivePatternsThatDoNotFitAreNotCopied)
{
    PageModel source (&model, PageModel::temporaryPageIndex);
    for (int i = 0; i < 6; ++i)
        model.getPatternModelForId (source.patternIds[i])->setActive (1, true);

    // Six patterns from position 25 would need positions 25 to 30, but the last one is 29. The
    // copy is refused as a whole instead of filling the five free places.
    EXPECT_TRUE (page3.addActivePatternsFromSecondPage (&source, 25, false).isEmpty());
    for (auto* pattern : page3.getPatternModels())
        EXPECT_EQ (pattern->active, 0);
}

// With trigger type 0 the transformers of the page and of the plug-in model no longer ask for a
// scale. What remains is the content of the patterns, here the m entry in a step's extra data.
TEST_F (PageModelTest, ScaleNeedsOfATriggerTypeZeroPageComeOnlyFromItsPatterns)
{
    page3.inputTransformer.setFxValue (0, 4);
    EXPECT_TRUE (page3.needsAScale());

    page3.setPatternTriggerType (0);
    EXPECT_FALSE (page3.needsAScale());

    model.inputTransformer.setFxValue (0, 4);
    EXPECT_FALSE (page3.needsAScale());

    model.getPatternModelForId (page3.patternIds[7])->setFromPatternString ("0{m(50,33)}");
    EXPECT_TRUE (page3.needsAScale());
}

// The pattern's own transformer follows the same rule: its need for a scale counts until the page
// switches to trigger type 0.
TEST_F (PageModelTest, PatternScaleNeedFromItsTransformerDependsOnThePageTriggerType)
{
    auto* pattern = model.getPatternModelForId (page3.patternIds[0]);
    pattern->inputTransformer.setFxValue (0, 4);
    EXPECT_TRUE (pattern->needsAScale());

    page3.setPatternTriggerType (0);
    EXPECT_FALSE (pattern->needsAScale());
}

// A chord change value of 0 means not set, and the search moves on. The pattern has none, so the
// page's 1000 gives the # step first. Once the page is back at 0, the model's 1001 gives the 0
// step.
TEST_F (PageModelTest, SpecialChordChangeStepFallsBackToPageThenPluginModel)
{
    auto* pattern = model.getPatternModelForId (page3.patternIds[0]);

    model.inputTransformer.setChordChangeValue (1001);
    page3.inputTransformer.setChordChangeValue (1000);
    EXPECT_EQ (pattern->getStepDataForSpecialChordChanges()->getString(), "#");

    page3.inputTransformer.setChordChangeValue (0);
    EXPECT_EQ (pattern->getStepDataForSpecialChordChanges()->getString(), "0");
}

// The model's map keeps the patterns after their page is gone, so the page's destructor has to
// clear their back pointers. Otherwise the next setter would ask a destroyed page whether it may
// announce.
TEST_F (PageModelTest, PatternsOutlivingTheirPageNoLongerPointToIt)
{
    auto page = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
    auto* pattern = model.getPatternModelForId (page->patternIds[0]);
    page.reset();

    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->pageModel, nullptr);

    testsupport::ActionRecorder recorder (*pattern);
    pattern->setWeight (2);
    EXPECT_EQ (recorder.collect(), juce::StringArray ("weightChange")) << "a pattern without a page announces";
}

TEST_F (PageModelTest, AKeyChangeThroughThePageIsMadeUnderTheEngineGateAndAnnouncedAfterIt)
{
    MessageLog log;
    log.listen (page0.scaleModel, "scale");

    // Starts as false, so the test also fails if the callback is not run at all.
    bool gateHeldDuringChange = false;
    PageScale::change (page0, [&] (ScaleModel& key)
    {
        gateHeldDuringChange = page0.engineGate()->isHeldByCurrentThread();
        key.setRootNote (7);
        key.setScaleNumber (0);
    });

    EXPECT_TRUE (gateHeldDuringChange);
    EXPECT_FALSE (page0.engineGate()->isHeldByCurrentThread());
    EXPECT_EQ (page0.scaleModel.rootNote, 7);
    EXPECT_EQ (page0.scaleModel.scaleNumber, 0);
    // Setting the scale number changes the note jumps as well, and their message comes before that
    // of the number.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "scale:rootNoteChange", "scale:scaleNoteJumpArrayChange", "scale:scaleNumberChange" }));
}

namespace
{
    // An edit to be run on two patterns that both start from the string in before. The name labels
    // the failures.
    struct AsideEdit
    {
        const char* name;
        const char* before;
        std::function<void (PatternModel&)> edit;
    };

    // Covers edits of whole patterns and of single steps. Growing from 4 to 12 steps is an exact
    // multiple, which copies the steps. The text written from position 2 has six steps for a
    // pattern of six, so it runs two positions past the end.
    std::vector<AsideEdit> asideEdits()
    {
        return {
            { "pattern string over a pattern with extra data", "1{r(50)}|2|#|-|4{n(50,2)}|5",
              [] (PatternModel& p) { p.setFromPatternString ("MODE_FULL_CHORD 1|2{r(50)}|#|-|3B(2)V(50)S(2)M(1)"); } },
            { "shrinking drops steps with extra data", "1|2{r(30)}|3{v(50,2)}|4|5|6|7|8",
              [] (PatternModel& p) { p.setLength (3); } },
            { "growing by a multiple copies the steps", "1{r(30)}|-|#|2V3",
              [] (PatternModel& p) { p.setLength (12); } },
            { "writing from a position", "1|2|3|4|5|6",
              [] (PatternModel& p) { p.setToPositionFromPatternString (2, "[[ticksPerStep12]]5|6{n(50,2)}|#|9|9|9", true); } },
            { "init", "1{r(30)}|2|3",
              [] (PatternModel& p) { p.setChannel (4); p.setWeight (3); p.init (false, true); } },
            { "one step's token", "1|2|3",
              [] (PatternModel& p) { p.steps[1]->setFromString ("7B(-1)V(40){r(20)m(60,31)}"); } },
            { "one step's extra data", "1|2{r(50)}|3",
              [] (PatternModel& p) { p.steps[1]->setExtraDataValuesFromString ("{n(50,2)p(100,40,2,0,6)}"); } },
            { "one step copied from another", "1|2{r(50)}|3",
              [] (PatternModel& p) { p.steps[0]->copyDataFromOtherModel (p.steps[1]); } },
        };
    }

    // Filled by position in editAndListen. The five numbers share a type, so swapping two of them
    // here would compile and mix up the values.
    struct Outcome
    {
        juce::StringArray messages;
        juce::String steps;
        int length, mode, noteLength, channel, weight;
    };

    Outcome editAndListen (PatternModel& pattern, const AsideEdit& edit)
    {
        // Creates the step objects up front: the listeners are attached per step below, and a step
        // created during the edit would go unheard.
        pattern.extendStepDataMemoryIfNeeded (PatternModel::maximumLength);
        pattern.setFromPatternString (edit.before);
        // Delivers what the starting string caused before anyone listens, so that the log holds
        // the messages of the edit alone.
        testsupport::flushMessages();

        MessageLog log;
        log.listen (pattern, "pattern");
        // The step index in the prefix shows which step spoke, so the comparison covers the order
        // between steps and between a step and its pattern.
        for (auto* step : pattern.steps)
            log.listen (*step, "step" + juce::String (step->stepIndex));

        edit.edit (pattern);
        // A braced list is evaluated from left to right, so the messages are delivered before the
        // pattern's state is read.
        return { log.collect(), pattern.getPatternStringForArea (0, PatternModel::maximumLength),
                 pattern.length, pattern.mode, pattern.noteLength, pattern.channel, pattern.weight };
    }
}

// A pattern that an engine plays is changed on a copy aside that lands whole; what it then holds
// and what it and its steps announce, in which order, is what the same change made directly on a
// pattern of no engine gives.
TEST_F (PageModelTest, AChangeMadeAsideEndsAndAnnouncesAsTheSameChangeMadeDirectly)
{
    for (const auto& edit : asideEdits())
    {
        // One pattern without a plug-in model, and so without an engine, and one from the model's
        // map. Both are new for each edit, so nothing carries over.
        PatternModel direct (nullptr);
        auto& played = *model.createNewPatternModelAndAddItToTheMap ("0|-|-|-");
        ASSERT_NE (played.engineGate(), nullptr);

        const auto expected = editAndListen (direct, edit);
        const auto landed = editAndListen (played, edit);

        // Two empty logs would also be equal, so the direct edit must have announced something for
        // the comparison to mean anything.
        EXPECT_FALSE (expected.messages.isEmpty()) << edit.name;
        EXPECT_EQ (landed.messages, expected.messages) << edit.name;
        EXPECT_EQ (landed.steps, expected.steps) << edit.name;
        EXPECT_EQ (landed.length, expected.length) << edit.name;
        EXPECT_EQ (landed.mode, expected.mode) << edit.name;
        EXPECT_EQ (landed.noteLength, expected.noteLength) << edit.name;
        EXPECT_EQ (landed.channel, expected.channel) << edit.name;
        EXPECT_EQ (landed.weight, expected.weight) << edit.name;
        // The gate must be free again after each edit, or the thread would go on holding it.
        EXPECT_FALSE (played.engineGate()->isHeldByCurrentThread()) << edit.name;
    }
}

// Patch scripts run one after another on one page, set back to new in between: whatever a run
// left, in the settings, the key or steps beyond every pattern's length, must not reach the next.
TEST_F (PageModelTest, APageSetBackToNewIsANewPageUpToItsStepStorage)
{
    // Both pages have the same index, so a difference between them can come just from what was
    // done to the used one.
    PageModel fresh (&model, PageModel::patchPageIndex);
    PageModel used (&model, PageModel::patchPageIndex);

    used.setPatternTriggerType (2);
    used.setArpType (1);
    used.setSwing (0.7);
    used.setSwingType (8);
    used.setSpeedModificator (2.0);
    used.setOctaveShift (3);
    used.setPresetName ("left over");
    used.setDeterministicFactor (9);
    used.setTags ("x");
    used.muteMessages = true;
    used.subProjectGeneratedDataBefore = true;
    used.scaleModel.setRootNote (5);
    used.scaleModel.setScaleNumber (3);
    used.scaleModel.setScaleNumber (2);
    // Overwrites the jumps that the scale number set, so a reset that restored the number but not
    // the jumps would be noticed.
    used.scaleModel.setScaleNoteJumpArray ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    used.inputTransformer.setValuesFromString ("1,0,4,0,0,0,0_1001");
    leaveStepsBehind (used, [] (PatternModel& pattern)
    {
        pattern.setGate (0.25);
        pattern.inputTransformer.setValuesFromString ("0,0,0,2,0,0,0_0");
    });

    used.returnToNew();

    // These fields are compared one by one, so the check does not depend on what the page's
    // document contains.
    EXPECT_EQ (used.patternTriggerType, fresh.patternTriggerType);
    EXPECT_EQ (used.muteMessages, fresh.muteMessages);
    EXPECT_EQ (used.subProjectGeneratedDataBefore, fresh.subProjectGeneratedDataBefore);
    EXPECT_EQ (used.scaleModel.rootNote, fresh.scaleModel.rootNote);
    EXPECT_EQ (used.scaleModel.scaleNumber, fresh.scaleModel.scaleNumber);
    EXPECT_EQ (used.scaleModel.scaleNoteJumpArray, fresh.scaleModel.scaleNoteJumpArray);
    EXPECT_EQ (used.scaleModel.stringID, fresh.scaleModel.stringID);

    EXPECT_EQ (documentOf (used), documentOf (fresh));

    for (int position = 0; position < PageModel::numPatterns; ++position)
    {
        SCOPED_TRACE (position);
        auto& a = patternOf (fresh, position);
        auto& b = patternOf (used, position);
        EXPECT_EQ (b.channel, a.channel);
        EXPECT_EQ (b.hasBeenTouched, a.hasBeenTouched);
        EXPECT_EQ (b.inputTransformer.dataString, a.inputTransformer.dataString);
        EXPECT_EQ (b.displayStepOffset, a.displayStepOffset);

        // Longer than both lengths and no multiple of them: the steps beyond show as they stand.
        a.setLength (41);
        b.setLength (41);
        EXPECT_EQ (b.getPatternStringForArea (0, 41), a.getPatternStringForArea (0, 41));
        // Markers are compared on the steps themselves: leaveStepsBehind put a 4 at step 20 of
        // three patterns, which lies within these 41 steps.
        for (int i = 0; i < 41; ++i)
            EXPECT_EQ (b.steps[i]->marker, a.steps[i]->marker) << i;
    }
}

// A script's page is set back to new and then given its starting preset, which initialises every
// pattern again: the patterns' own reset is left to that reading, and the page must come out as
// setting it back and then reading gives, the steps beyond every length and the channels included.
TEST_F (PageModelTest, APageSetBackWhileAPresetIsReadIsThePageSetBackAndThenRead)
{

    // Leaves the same leftovers on both pages, so that the two ways of resetting start from equal
    // states.
    const auto use = [&] (PageModel& page)
    {
        page.setTags ("x");
        page.setSwing (0.7);
        page.inputTransformer.setValuesFromString ("1,0,4,0,0,0,0_1001");
        leaveStepsBehind (page);
    };

    // Pattern 0 has a length of 4 but describes one step, pattern 5 has nothing but its index, and
    // the others are absent. The reading thus has to deal with full, nearly empty and missing
    // entries over old data.
    std::unique_ptr<juce::XmlElement> preset (juce::parseXML (
        "<page versionCode=\"3.0\" index=\"0\" patternTriggerType=\"1\" arpType=\"0\" tags=\"\">"
        "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" hasBeenTouched=\"1\" length=\"4\" weight=\"10\">"
        "<patternsteps length=\"4\"><step index=\"0\" stepType=\"2\" noteValue=\"0\"/></patternsteps></pattern>"
        "<pattern versionCode=\"1.0\" index=\"5\"/></page>"));
    ASSERT_NE (preset, nullptr);

    struct Read
    {
        const char* name;
        std::function<bool (PageModel&)> read;
    };
    // The second reader does nothing and returns false. Then no reading initialises the patterns,
    // and returnToNewAndRead has to reset them itself to match a plain returnToNew.
    const Read reads[] = {
        { "a page read", [&] (PageModel& page) { return model.loadSave->setPageModelFromXml (&page, preset.get(), false, false); } },
        { "nothing read", [] (PageModel&) { return false; } },
    };

    for (const auto& r : reads)
    {
        SCOPED_TRACE (r.name);
        PageModel setBackThenRead (&model, PageModel::patchPageIndex);
        PageModel setBackWhileRead (&model, PageModel::patchPageIndex);
        use (setBackThenRead);
        use (setBackWhileRead);

        // The reference: a complete reset first, then the reading. The other page gets the reader
        // passed in and must end up the same. Both read the same preset element, so a reading must
        // leave it unchanged.
        setBackThenRead.returnToNew();
        const bool readFirst = r.read (setBackThenRead);
        bool readSecond = false;
        // The assignment yields the reader's result, so it is both kept for the check below and
        // handed back to returnToNewAndRead, which learns from it whether a page was read.
        setBackWhileRead.returnToNewAndRead ([&] (PageModel& page) { return readSecond = r.read (page); });
        EXPECT_EQ (readSecond, readFirst);

        EXPECT_EQ (documentOf (setBackWhileRead), documentOf (setBackThenRead));
        EXPECT_EQ (setBackWhileRead.swing, setBackThenRead.swing);

        for (int position = 0; position < PageModel::numPatterns; ++position)
        {
            SCOPED_TRACE (position);
            auto& a = patternOf (setBackThenRead, position);
            auto& b = patternOf (setBackWhileRead, position);
            EXPECT_EQ (b.channel, a.channel);
            EXPECT_EQ (b.length, a.length);
            EXPECT_EQ (b.noteLength, a.noteLength);
            EXPECT_EQ (b.hasBeenTouched, a.hasBeenTouched);
            EXPECT_EQ (b.inputTransformer.dataString, a.inputTransformer.dataString);

            // Longer than every length and no multiple of them: the steps beyond show as they stand.
            a.setLength (41);
            b.setLength (41);
            EXPECT_EQ (b.getPatternStringForArea (0, 41), a.getPatternStringForArea (0, 41));
            for (int i = 0; i < 41; ++i)
            {
                // Compared field by field over the full 41 steps, so a leftover note, velocity or
                // marker is reported with its step index and not as a difference between two long
                // strings.
                EXPECT_EQ (b.steps[i]->marker, a.steps[i]->marker) << i;
                EXPECT_EQ (b.steps[i]->noteValue, a.steps[i]->noteValue) << i;
                EXPECT_EQ (b.steps[i]->velocity, a.steps[i]->velocity) << i;
            }
        }
    }
}
