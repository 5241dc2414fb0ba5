/*
 * Pins down how a step turns into text and back, which change messages it sends and what a copy of
 * it carries. Two tables of tokens and extra-data texts run through the reader and are compared
 * with what the step then writes; the other tests call the setters and copies directly. Steps made
 * with true as the last argument send no messages. The message tests pass false and attach their
 * recorder after construction, so what they expect starts with the first call on the finished
 * step.
 */
#include "TestSupport.h"
#include "patterns/StepData.h"

#include <vector>

namespace
{
    enum class Kind { hold, stop, note };

    // isEmpty is asked first, so a step with both flags set counts as a hold.
    Kind kindOf (const StepData& step)
    {
        if (step.isEmpty)
            return Kind::hold;
        return step.isStop ? Kind::stop : Kind::note;
    }

    // One token, the fields it must set and the text the step writes afterwards. For holds and
    // stops the numbers are fillers that the test does not compare.
    struct TokenCase
    {
        const char* token;
        Kind kind;
        int noteValue;
        int octaveShift;
        double velocity;
        int strum;
        int marker;
        const char* written;
    };

    // GoogleTest prints the parameter of a failing case through this, so the failure names the
    // token.
    std::ostream& operator<< (std::ostream& os, const TokenCase& c) { return os << "\"" << c.token << "\""; }

    class StepTokenTest : public testing::TestWithParam<TokenCase> {};
}

TEST_P (StepTokenTest, ReadsFieldsAndWritesTheNormalisedToken)
{
    const auto& c = GetParam();
    // The step starts as a hold, so a token for a note or a stop has to change the kind itself.
    StepData step ("-", 0, nullptr, true);
    step.setFromString (c.token);

    EXPECT_EQ (kindOf (step), c.kind);
    // stepType must agree with the two flags: 0 for a hold, 1 for a stop, 2 for a note.
    EXPECT_EQ (step.stepType, c.kind == Kind::hold ? 0 : (c.kind == Kind::stop ? 1 : 2));

    // A hold or stop may still carry the values of an earlier note, so they are compared for notes
    // alone.
    if (c.kind == Kind::note)
    {
        EXPECT_EQ (step.noteValue, c.noteValue);
        EXPECT_EQ (step.octaveShift, c.octaveShift);
        EXPECT_DOUBLE_EQ (step.velocity, c.velocity);
        EXPECT_EQ (step.strum, c.strum);
        EXPECT_EQ (step.marker, c.marker);
    }

    EXPECT_EQ (step.getString(), juce::String (c.written));
}

// The written column is the normalised form, which need not equal the token. "4V3" gives 42 / 127
// = 0.3307, rounded to 33 per cent, while "4V()" reads as 0 and not as the default. A bare B
// shifts by 1; "5B(3)" loses its note number and comes out as "0B". The space inside "1 V(50)"
// costs the note number but not the velocity, a missing closing brace leaves a plain "0", and a
// number too big for int stops at its maximum.
INSTANTIATE_TEST_SUITE_P (Tokens, StepTokenTest, testing::Values (
    TokenCase { "-",            Kind::hold, 0, 0, 1.0, 0, 0, "-" },
    TokenCase { "#",            Kind::stop, 0, 0, 1.0, 0, 0, "#" },
    TokenCase { "",             Kind::note, 0, 0, 1.0, 0, 0, "0" },
    TokenCase { "0",            Kind::note, 0, 0, 1.0, 0, 0, "0" },
    TokenCase { "-3",           Kind::note, -3, 0, 1.0, 0, 0, "-3" },
    TokenCase { "  7B(2)  ",    Kind::note, 7, 2, 1.0, 0, 0, "7B(2)" },
    TokenCase { "5B",           Kind::note, 5, 1, 1.0, 0, 0, "5B" },
    TokenCase { "5B(-1)",       Kind::note, 5, -1, 1.0, 0, 0, "5B(-1)" },
    TokenCase { "5B(-2)",       Kind::note, 5, -2, 1.0, 0, 0, "5B(-2)" },
    TokenCase { "5B(3)",        Kind::note, 0, 1, 1.0, 0, 0, "0B" },
    TokenCase { "4V(80)",       Kind::note, 4, 0, 0.8, 0, 0, "4V(80)" },
    TokenCase { "4V3",          Kind::note, 4, 0, 42.0 / 127.0, 0, 0, "4V(33)" },
    TokenCase { "4V(-5)",       Kind::note, 4, 0, 1.0, 0, 0, "4" },
    TokenCase { "4V()",         Kind::note, 4, 0, 0.0, 0, 0, "4V(0)" },
    TokenCase { "4V1V9",        Kind::note, 4, 0, 1.0, 0, 0, "4" },
    TokenCase { "4V(29)",       Kind::note, 4, 0, 0.29, 0, 0, "4V(29)" },
    TokenCase { "4V(57)",       Kind::note, 4, 0, 0.57, 0, 0, "4V(57)" },
    // Above 100 % is no velocity a step can play: read as unreadable, the step keeps 100 %.
    TokenCase { "4V(116)",      Kind::note, 4, 0, 1.0, 0, 0, "4" },
    TokenCase { "4V(99999999999)", Kind::note, 4, 0, 1.0, 0, 0, "4" },
    TokenCase { "1S(-10)M(3)",  Kind::note, 1, 0, 1.0, -10, 3, "1S(-10)M(3)" },
    TokenCase { "2BV(50)S(-3)", Kind::note, 2, 1, 0.5, -3, 0, "2BV(50)S(-3)" },
    TokenCase { "1 V(50)",      Kind::note, 0, 0, 0.5, 0, 0, "0V(50)" },
    TokenCase { "3S(x)",        Kind::note, 3, 0, 1.0, 0, 0, "3" },
    TokenCase { "#{r(50)}",     Kind::stop, 0, 0, 1.0, 0, 0, "#{r(50)}" },
    TokenCase { "-{r(50)}",     Kind::hold, 0, 0, 1.0, 0, 0, "-{r(50)}" },
    TokenCase { "{r(50)}",      Kind::note, 0, 0, 1.0, 0, 0, "0{r(50)}" },
    TokenCase { "3{r(50)",      Kind::note, 0, 0, 1.0, 0, 0, "0" },
    TokenCase { "99999999999",  Kind::note, std::numeric_limits<int>::max(), 0, 1.0, 0, 0, "2147483647" }));

TEST (StepData, AWrittenNoteReadsBackToTheSameStep)
{
    // Each part gets a value other than its default, because defaults are left out of the text and
    // could not show that the part was read back.
    StepData step ("-", 0, nullptr, true);
    step.setAsNote();
    step.setNoteValue (2);
    step.setOctaveShift (1);
    step.setVelocityI (50);
    step.setStrum (-3);
    step.marker = 4;
    step.setExtraDataValue ("r", { 50 });
    // Stops the test here if the text is wrong, since the copy below is read from it.
    ASSERT_EQ (step.getString(), "2BV(50)S(-3)M(4){r(50)}");

    StepData copy ("-", 0, nullptr, true);
    copy.setFromString (step.getString());
    EXPECT_EQ (copy.noteValue, 2);
    EXPECT_EQ (copy.octaveShift, 1);
    EXPECT_DOUBLE_EQ (copy.velocity, 0.5);
    EXPECT_EQ (copy.strum, -3);
    EXPECT_EQ (copy.marker, 4);
    EXPECT_EQ (copy.extraData["r"], juce::Array<int> ({ 50 }));
}

TEST (StepData, EveryWrittenPercentageSurvivesRepeatedSaves)
{
    // p / 100 is not exact in binary; cutting p / 100 * 100 towards zero used to lose a point per save
    for (int percent = 0; percent <= 200; ++percent)
    {
        // 0.29 * 100 comes out just below 29, so cutting it off would write 28. Going through all
        // whole percentages finds each such value, and the token is read and written twice so that
        // a loss in either pass shows.
        const auto token = "4V(" + juce::String (percent) + ")";
        StepData step ("-", 0, nullptr, true);
        step.setFromString (token);
        const auto written = step.getString();
        step.setFromString (written);
        // 100 % is the default and not written; above it the step keeps 100 %.
        EXPECT_EQ (step.getString(), percent >= 100 ? juce::String ("4") : token) << token;
    }
}

TEST (StepData, HoldAndStopKeepTheirNoteValuesUnwrittenUntilSetAsNote)
{
    StepData step ("7B(2)V(40)S(2)M(5)", 0, nullptr, true);
    // Changing the kind to hold or stop changes what is written, not the stored note: 7 and the
    // shift of 2 are still there while the text is "-" or "#".
    step.setAsEmpty();
    EXPECT_EQ (step.getString(), "-");
    EXPECT_EQ (step.noteValue, 7);

    step.setAsStop();
    EXPECT_EQ (step.getString(), "#");
    EXPECT_EQ (step.octaveShift, 2);

    // Going back to a note does not bring the old one back: note, octave, velocity and strum
    // return to 0, 0, 100 % and 0.
    step.setAsNote();
    EXPECT_EQ (step.getString(), "0M(5)") << "setAsNote resets the values but keeps the marker";
}

TEST (StepData, ReadingANoteTokenSendsItsChangesThenCompleteChange)
{
    StepData step ("-", 0, nullptr, false);
    testsupport::ActionRecorder recorder (step);

    step.setFromString ("2BV(50)");
    // The kind comes first and completeChange last, so a listener that waits for completeChange
    // sees the whole step. The token has no S part, hence no strum message.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "setNoteChange", "octaveShiftChange", "velocityChange",
                                                        "noteValueChange", "completeChange" }));

    recorder.clear();
    // The first of these reads turns a note into a hold, the second changes nothing, yet both send
    // the same pair.
    step.setFromString ("-");
    step.setFromString ("-");
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "setEmptyChange", "completeChange",
                                                        "setEmptyChange", "completeChange" }))
        << "kind setters and the end of a read send on every call";
}

TEST (StepData, ValueSettersSendOnlyOnChange)
{
    StepData step ("3", 0, nullptr, false);
    testsupport::ActionRecorder recorder (step);

    // These four repeat what "3" already holds, with 100 per cent being the default velocity of
    // 1.0, and must stay silent. The four after them change one value each.
    step.setNoteValue (3);
    step.setOctaveShift (0);
    step.setVelocityI (100);
    step.setStrum (0);
    step.setNoteValue (4);
    step.setVelocityD (0.5);
    step.setStrum (-2);
    step.setOctaveShift (1);

    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "noteValueChange", "velocityChange", "strumChange",
                                                        "octaveShiftChange" }));
}

TEST (StepData, ActivityLightCountsAndNeverGoesBelowZero)
{
    StepData step ("0", 0, nullptr, false);

    // This call would take the count to -1 if it were not held at zero, and the calls below would
    // then end at 0. Held at zero they give 1, 2, 1.
    step.setActivityLight (0);
    EXPECT_EQ (step.activityLight, 0);
    step.setActivityLight (1);
    step.setActivityLight (1);
    step.setActivityLight (0);
    EXPECT_EQ (step.activityLight, 1);
}

// The sequencer changes lights on the audio thread, where no message may be built: the changes are
// marked, and a poll on the message thread sends one "activityLight" for all of them.
TEST (StepData, LightChangesAreAnnouncedOnceWhenPolled)
{
    StepData step ("0", 0, nullptr, false);
    testsupport::ActionRecorder recorder (step);

    EXPECT_FALSE (step.sendActivityLightMessageIfChanged()) << "nothing changed yet";
    step.setActivityLight (1);
    step.setActivityLight (0);
    step.setActivityLight (1);
    EXPECT_TRUE (recorder.collect().isEmpty()) << "nothing is sent where the light changes";

    EXPECT_TRUE (step.sendActivityLightMessageIfChanged());
    // The poll before this one took the mark away, so there is nothing left to announce until the
    // light changes again.
    EXPECT_FALSE (step.sendActivityLightMessageIfChanged());
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "activityLight" }));

    step.setActivityLight (0);
    EXPECT_TRUE (step.sendActivityLightMessageIfChanged());
    // The recorder was not cleared, so the list holds the message of the first poll and one new
    // one.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "activityLight", "activityLight" }));
}

TEST (StepData, AStepWithoutMessagesSendsNothing)
{
    StepData step ("-", 0, nullptr, true);
    testsupport::ActionRecorder recorder (step);

    // The token brings extra data so that the clear below has something to remove; clearing an
    // empty step sends nothing in any case and would prove nothing.
    step.setFromString ("4V(20){r(50)}");
    step.setActivityLight (1);
    step.clearExtraDataValues();
    step.setAsStop();

    EXPECT_TRUE (recorder.collect().isEmpty());
}

TEST (StepData, CopyTakesKindValuesAndExtraDataButKeepsIdentity)
{
    StepData source ("5B(-1)V(30)S(4)M(2){m(30,2)}", 3, nullptr, true);
    // The target differs in kind, index and light. The kind must come over with the values, while
    // index 9 and the light count of 1 belong to the target and must stay.
    StepData target ("#", 9, nullptr, true);
    target.setActivityLight (1);

    target.copyDataFromOtherModel (&source);

    EXPECT_EQ (target.getString(), "5B(-1)V(30)S(4)M(2){m(30,2)}");
    EXPECT_EQ (target.stepIndex, 9);
    EXPECT_EQ (target.activityLight, 1);
    EXPECT_TRUE (target.noMessages);
}

//==================================================================================================
namespace
{
    // An extra-data text and the form in which the step writes it back; an empty written text
    // means that nothing was left to write.
    struct ExtraDataCase
    {
        const char* text;
        const char* written;
    };

    std::ostream& operator<< (std::ostream& os, const ExtraDataCase& c) { return os << "\"" << c.text << "\""; }

    class ExtraDataStringTest : public testing::TestWithParam<ExtraDataCase> {};
}

TEST_P (ExtraDataStringTest, ReadsAndWritesInSlotOrder)
{
    // The step already holds a(10), so the cases that expect an empty text also show that reading
    // replaces the old values and does not add to them.
    StepData step ("0{a(10)}", 0, nullptr, true);
    step.setExtraDataValuesFromString (GetParam().text);
    EXPECT_EQ (step.getExtraDataString(), juce::String (GetParam().written));
}

// The last row shows the whole order: n, o, p, r, then the slot shared by "-", "#" and "s", then
// a, v and m. Outer braces are optional and a missing closing bracket is accepted, but "r50" has
// no opening one and is dropped. A first value of 0 drops the key: o(-5,...) is raised to 0 by its
// range and vanishes, while n(250,...) comes down to 100 and stays. An unreadable later value
// reads as 0, as in v(20,x).
INSTANTIATE_TEST_SUITE_P (Texts, ExtraDataStringTest, testing::Values (
    ExtraDataCase { "", "" },
    ExtraDataCase { "{}", "" },
    ExtraDataCase { "{r(0)}", "" },
    ExtraDataCase { "{v(20, 5)}", "{v(20,5)}" },
    ExtraDataCase { "{v(20,x)}", "{v(20,0)}" },
    ExtraDataCase { "{x(50)}", "" },
    // "-", "#" and "s" share a slot: written newest first, so reading reverses them.
    ExtraDataCase { "{m(10)#(5)s(1)a(50,4)}", "{s(1)#(5)a(50,4)m(10)}" },
    ExtraDataCase { "{s(1)-(3)#(5)}", "{#(5)-(3)s(1)}" },
    // Unknown keys make the map grow; the order stays the same.
    ExtraDataCase { "{m(10)#(5)s(1)a(50,4)b(1)c(1)d(1)e(1)f(1)g(1)h(1)i(1)j(1)k(1)l(1)q(1)t(1)u(1)w(1)x(1)}",
                    "{s(1)#(5)a(50,4)m(10)}" },
    ExtraDataCase { "{m(30,2)r(50)}", "{r(50)m(30,2)}" },
    ExtraDataCase { "-(40)s(20)", "{s(20)-(40)}" },
    ExtraDataCase { "{s(20)-(40)}", "{-(40)s(20)}" },
    ExtraDataCase { "r(50", "{r(50)}" },
    ExtraDataCase { "r50", "" },
    ExtraDataCase { "{p(50,20,1,101,-1)}", "{p(50,20,1,101,-1)}" },
    // Read values stay in their ranges: chances and the pitch-bend depth 0..100, options -1000..1000.
    ExtraDataCase { "{n(250,2147483647)o(-5,-99999999999)}", "{n(100,1000)}" },
    ExtraDataCase { "{p(500,500,99999,-99999,7)m(100,-2147483648)}", "{p(100,100,1000,-1000,7)m(100,-1000)}" },
    ExtraDataCase { "{m(1)v(1)a(1)s(1)#(1)-(1)r(1)p(1)o(1)n(1)}",
                    "{n(1)o(1)p(1)r(1)-(1)#(1)s(1)a(1)v(1)m(1)}" }));

TEST (StepExtraData, UnknownKeysAreStoredButNeverWritten)
{
    StepData step ("0", 0, nullptr, true);
    // The unknown key stands first, so r(10) also shows that reading goes on behind it.
    step.setExtraDataValuesFromString ("{x(50)r(10)}");
    EXPECT_TRUE (step.extraData.contains ("x"));
    EXPECT_EQ (step.extraData["x"], juce::Array<int> ({ 50 }));
    EXPECT_EQ (step.getExtraDataString(), "{r(10)}");
}

TEST (StepExtraData, MessagesOfSetClearAndRead)
{
    StepData step ("0", 0, nullptr, false);
    testsupport::ActionRecorder recorder (step);

    step.clearExtraDataValues();
    EXPECT_TRUE (recorder.collect().isEmpty()) << "clearing nothing sends nothing";

    step.setExtraDataValuesFromString ("{r(0)}");
    EXPECT_EQ (recorder.collect().size(), 1) << "the removal attempt sends even when nothing was there";

    step.setExtraDataValue ("m", { 30, 2 });
    // Takes in and drops the message of setting m, so that the count below starts from nothing.
    recorder.collect();
    recorder.clear();
    step.setExtraDataValuesFromString ("{r(0)}");
    EXPECT_EQ (recorder.collect().size(), 2) << "clear with data present, then the removal attempt";
    EXPECT_EQ (step.getExtraDataString(), "");
}

// A key keeps its place in its slot while its values change; removed and set again it is the newest.
TEST (StepExtraData, KeysOfASharedSlotAreWrittenNewestFirst)
{
    // Runs the same steps with and without kept slots, because both ways of storing must write the
    // same text.
    for (const bool kept : { false, true })
    {
        StepData step ("0", 0, nullptr, true);
        if (kept)
            step.keepExtraDataSlots();
        step.setExtraDataValue ("-", { 40 });
        step.setExtraDataValue ("r", { 10 });
        step.setExtraDataValue ("s", { 20, 1 });
        EXPECT_EQ (step.getExtraDataString(), "{r(10)s(20,1)-(40)}") << kept;

        step.setExtraDataValue ("-", { 45 });
        EXPECT_EQ (step.getExtraDataString(), "{r(10)s(20,1)-(45)}") << kept;

        // A first value of 0 removes "-", which gives up its place as the oldest key. "#" is then
        // set after "s", and "-" after both, so the shared slot reads "-", "#", "s".
        step.setExtraDataValue ("-", { 0 });
        step.setExtraDataValue ("#", { 5 });
        step.setExtraDataValue ("-", { 45 });
        EXPECT_EQ (step.getExtraDataString(), "{r(10)-(45)#(5)s(20,1)}") << kept;
    }
}

TEST (StepExtraData, SettingValuesStoresRemovesAndIgnoresRepeats)
{
    StepData step ("0", 0, nullptr, false);
    testsupport::ActionRecorder recorder (step);

    step.setExtraDataValue ("m", { 30, 2 });
    step.setExtraDataValue ("m", { 30, 2 });
    EXPECT_EQ (recorder.collect().size(), 1);
    EXPECT_EQ (step.getExtraDataString(), "{m(30,2)}");

    // The first value decides: 0 removes the key whatever follows it, here the 2.
    step.setExtraDataValue ("m", { 0, 2 });
    EXPECT_FALSE (step.extraData.contains ("m"));

    step.setExtraDataValue ("r", {});
    EXPECT_TRUE (step.extraData.contains ("r")) << "an empty list is stored";
    EXPECT_EQ (step.getExtraDataString(), "") << "but never written";
}

// The step that the sequencer copies every played step into keeps an entry per key, so that the
// copy allocates nothing; what it holds must be what the copy through the text form gives.
TEST (StepData, ACopyIntoKeptSlotsHoldsWhatTheTextFormCarries)
{
    // Values given through setExtraDataValue and not through a token, so they skip the ranges that
    // the reader applies.
    struct Extra
    {
        const char* key;
        juce::Array<int> values;
    };
    struct Case
    {
        const char* token;
        std::vector<Extra> extra;
    };
    // The cases run in this order into one kept step, so each must also clear what the one before
    // left there. The last, a plain "-", has to drop all the extra data that the case above it
    // brought.
    const Case cases[] = {
        { "3", {} },
        { "5B(-1)V(30)S(4){m(30,2)}", {} },
        { "#{-(40)#(20)}", {} },
        { "4{s(10,2)-(40)#(20)}", {} },
        { "0{p(100,40,2,0,6)r(50)}", {} },
        // set by a script: out of the text form's ranges, a chance below 1, a key it does not know
        { "2", { { "v", { 250, 7000 } }, { "n", { -5, 2 } }, { "z", { 50, 1 } }, { "o", { 30, -4000 } } } },
        { "-", {} },
    };

    StepData kept ("-", 0, nullptr, true);
    kept.keepExtraDataSlots();

    for (const auto& c : cases)
    {
        StepData source (c.token, 1, nullptr, true);
        for (const auto& e : c.extra)
            source.setExtraDataValue (e.key, e.values);

        // The expected result: a new step without kept slots in each round, so nothing from an
        // earlier case can reach it. By the reader's ranges, v { 250, 7000 } arrives as { 100,
        // 1000 } and o { 30, -4000 } as { 30, -1000 }.
        StepData viaText ("-", 2, nullptr, true);
        viaText.copyDataFromOtherModel (&source);
        kept.copyDataFromOtherModel (&source);

        // The whole text, the order of the keys that share a slot included; then key by key.
        EXPECT_EQ (kept.getString(), viaText.getString()) << c.token;
        // Each character of extraDataKeys is one key, so the loop walks the string character by
        // character.
        for (auto p = kept.extraDataKeys.getCharPointer(); ! p.isEmpty();)
        {
            const auto key = juce::String::charToString (p.getAndAdvance());
            // The kept step has an entry even for a key without values, where the other has none.
            // Reading a missing key as an empty list makes the two compare as equal.
            const auto keptValues = kept.extraData.contains (key) ? kept.extraData[key] : juce::Array<int>();
            const auto textValues = viaText.extraData.contains (key) ? viaText.extraData[key] : juce::Array<int>();
            EXPECT_EQ (keptValues, textValues) << c.token << " key " << key;
        }
    }
}

// The live engine carries each pattern's chord-change step from one copy of the page into the next:
// kept slots into kept slots, which may skip the slots only while both sides hold nothing. Carried
// from a step filled as the engine fills it and from one that held values before its slots were
// kept, into a new step and into one that must drop what the case before left in it.
TEST (StepData, KeptSlotsCarriedIntoKeptSlotsHoldWhatTheyHeld)
{
    // Lives through all the rounds, unlike fresh below, so it meets each step with the contents of
    // the previous one still in it.
    StepData target ("-", 0, nullptr, true);
    target.keepExtraDataSlots();

    // Tokens with and without extra data take turns, so the target is filled, emptied and filled
    // again.
    for (const char* token : { "4{s(10,2)-(40)#(20)}", "-", "0{p(100,40,2,0,6)r(50)}", "3", "5B(-1)V(30)S(4){m(30,2)}" })
    {
        StepData source (token, 1, nullptr, true);

        // The slots are kept while the step is empty and filled by a copy afterwards.
        StepData played ("-", 2, nullptr, true);
        played.keepExtraDataSlots();
        played.copyDataFromOtherModel (&source);

        // The other order: the values are there first, and keeping the slots must not lose them or
        // hide them from a later copy.
        StepData keptAfterValues (token, 3, nullptr, true);
        keptAfterValues.keepExtraDataSlots();

        for (auto* carried : { &played, &keptAfterValues })
        {
            StepData viaText ("-", 4, nullptr, true);
            viaText.copyDataFromOtherModel (carried);
            // Tokens with a brace must still have extra data here. Without this check, values lost
            // before the copy would leave both sides empty and the comparisons below would pass.
            ASSERT_EQ (viaText.extraData.size() == 0, juce::String (token).containsChar ('{') == false) << token;

            StepData fresh ("-", 5, nullptr, true);
            fresh.keepExtraDataSlots();
            fresh.copyDataFromOtherModel (carried);
            EXPECT_EQ (fresh.getString(), viaText.getString()) << token;

            // For "-" the first carried step finds the values of the previous token in the target
            // and must drop them; the second finds both sides empty, where the slots may be
            // skipped.
            target.copyDataFromOtherModel (carried);
            EXPECT_EQ (target.getString(), viaText.getString()) << token;
        }
    }
}
