/*
 * Checks the rhythm generator, first its static building blocks against tables, then whole
 * generations. generateWith reads the parameters, draws from the Random it is given and writes
 * lengths, steps and settings into the patterns of the current page; a fixed seed makes those runs
 * repeatable. generate takes no Random from the caller and records the parameter checksum, and
 * setPageNumber generates a page that was not generated before.
 */
#include "SubProjectTestSupport.h"
#include "subprojects/SubProjectVorrel.h"

using namespace subprojecttest;

namespace
{
    class RhythmGenerator : public ::testing::Test
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        PageModel& page() { return *model.pages[model.currentPageNumber]; }

        PluginModel model;
        SubProjectVorrel vorrel { &model };
    };

    bool isHold (StepData* s) { return ! s->isNote && ! s->isStop; }
}

TEST (RhythmShape, HitsAreSpreadEvenlyAndTheTextStartsOnAHit)
{
    struct Case { int length, hits; const char* text; };
    // The gaps between hits, counted round the loop, differ by at most one step: 3 hits in 8 steps
    // fall on 0, 3 and 5, which gives gaps of 3, 2 and 3.
    const Case cases[] = {
        { 8, 3, "0|-|-|0|-|0|-|-" },
        { 5, 2, "0|-|0|-|-" },
        { 4, 1, "0|-|-|-" },
        { 4, 3, "0|0|0|-" },
        { 3, 2, "0|0|-" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SubProjectVorrel::getRhythmText (c.length, c.hits), c.text) << c.length << "/" << c.hits;
    }
}

TEST (RhythmShape, PatternLengthsFollowTheLengthOption)
{
    struct Case { int n, maximum; const char* type; bool triplet; int length; };
    // Only even rounds up, even past the maximum: n=3 with maximum 3 gives 4. The straight
    // four-to-the-floor rows fit a pick from 4, 8 and 16, cut at the maximum, by n modulo the
    // number of lengths left: with maximum 16, 9 gives 4, 10 gives 8 and 11 gives 16. The triplet
    // rows fit rounding up to 3, 6 or 12.
    const Case cases[] = {
        { 7, 12, "All", false, 7 },
        { 7, 12, "Only even", false, 8 },
        { 8, 12, "Only even", false, 8 },
        { 3, 3, "Only even", false, 4 },
        { 7, 12, "Only four to the floor", false, 8 },
        { 6, 12, "Only four to the floor", false, 4 },
        { 9, 16, "Only four to the floor", false, 4 },
        { 10, 16, "Only four to the floor", false, 8 },
        { 11, 16, "Only four to the floor", false, 16 },
        { 5, 7, "Only four to the floor", false, 4 },
        { 3, 12, "Only four to the floor", true, 3 },
        { 6, 12, "Only four to the floor", true, 6 },
        { 7, 12, "Only four to the floor", true, 12 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SubProjectVorrel::getPatternLength (c.n, c.maximum, c.type, c.triplet), c.length)
            << c.type << " n=" << c.n << " M=" << c.maximum;
    }

    // the lengths each maximum can give under "four to the floor"
    const auto lengthsFor = [] (int maximum, bool triplet)
    {
        std::set<int> lengths;
        for (int n = 3; n <= juce::jmax (3, maximum); ++n)
            lengths.insert (SubProjectVorrel::getPatternLength (n, maximum, "Only four to the floor", triplet));
        return lengths;
    };
    EXPECT_EQ (lengthsFor (12, false), (std::set<int> { 4, 8 }));
    EXPECT_EQ (lengthsFor (16, false), (std::set<int> { 4, 8, 16 }));
    EXPECT_EQ (lengthsFor (7, false), (std::set<int> { 4 }));
    EXPECT_EQ (lengthsFor (12, true), (std::set<int> { 3, 6, 12 }));
}

TEST (RhythmShape, NoteTypesGiveStepLengthAndOffbeatShift)
{
    struct Case { const char* type; int ticks; int shift; };
    // A triplet step lasts two thirds of the straight one, 32 ticks against 48, but takes the same
    // shift in steps. For 1/16 the shift of one eighth is 2 steps of 24 ticks. An unknown type
    // counts as 1/16.
    const Case cases[] = { { "1/8", 48, 1 }, { "1/8 T", 32, 1 }, { "1/16", 24, 2 }, { "1/16 T", 16, 2 },
                           { "1/32", 12, 4 }, { "1/32 T", 8, 4 }, { "whatever", 24, 2 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SubProjectVorrel::getStepLengthForNoteType (c.type), c.ticks) << c.type;
        EXPECT_EQ (SubProjectVorrel::getOffbeatShiftInSteps (c.type), c.shift) << c.type;
    }
}

TEST (RhythmShape, ThinningNeedsOneNoteToRemoveAndOneToKeep)
{
    // The number m of notes to remove is the product rounded down, so 3 notes at 0.3 give 0.9 and
    // thus none. Thinning needs m to be at least 1 and at most k - 1, which keeps one note.
    EXPECT_FALSE (SubProjectVorrel::thinsOut (1, 0.5));   // m = 0
    EXPECT_TRUE (SubProjectVorrel::thinsOut (4, 0.5));    // m = 2, k - 1 = 3
    EXPECT_TRUE (SubProjectVorrel::thinsOut (2, 0.5));    // m = 1, k - 1 = 1
    EXPECT_FALSE (SubProjectVorrel::thinsOut (3, 0.3));   // m = 0
}

TEST (RhythmShape, ABoundBelowOneDrawsButGivesZero)
{
    juce::Random random (99), reference (99);
    EXPECT_EQ (SubProjectVorrel::drawBelow (random, 0), 0);
    EXPECT_EQ (SubProjectVorrel::drawBelow (random, -4), 0);
    // Each of the two calls above must use up one draw although its result is fixed; otherwise the
    // generators would be out of step below and later draws would depend on the bound.
    reference.nextInt();
    reference.nextInt();
    EXPECT_EQ (random.nextInt(), reference.nextInt());
}

TEST_F (RhythmGenerator, DefaultsFillEveryPatternWithALoopingRhythm)
{
    juce::Random random (2024);
    vorrel.generateWith (random);

    EXPECT_EQ (page().patternTriggerType, 0);
    EXPECT_EQ (page().deterministicFactor, 1234);
    EXPECT_EQ (page().arpType, 0);

    const auto patterns = page().getPatternModels();
    ASSERT_EQ (patterns.size(), 30);
    // The first pattern takes the maximum length itself, here the default 12; the others may be
    // shorter.
    EXPECT_EQ (patterns[0]->length, 12);

    for (int i = 0; i < patterns.size(); ++i)
    {
        auto* p = patterns[i];
        SCOPED_TRACE (i);
        EXPECT_GE (p->length, 3);
        EXPECT_LE (p->length, 12);
        EXPECT_EQ (p->active, 1);
        EXPECT_EQ (p->noteLength, 24);
        EXPECT_EQ (p->mode, PatternModel::modeInput);
        EXPECT_EQ (p->repeat, -2);
        EXPECT_TRUE (p->steps[0]->isNote);

        // note duration 2: a note sounds two steps unless the next note comes first
        for (int s = 0; s < p->length; ++s)
        {
            if (! p->steps[s]->isNote)
                continue;
            // Looks for the step that ends this note. If the holds run to the end of the pattern,
            // neither check below applies.
            int next = s + 1;
            while (next < p->length && isHold (p->steps[next]))
                ++next;
            if (next < p->length && p->steps[next]->isStop)
            {
                // A stop sits exactly two steps after its note, while another note may cut it
                // short after one.
                EXPECT_EQ (next - s, 2) << "note at " << s;
            }
            if (next < p->length && p->steps[next]->isNote)
            {
                EXPECT_LE (next - s, 2) << "note at " << s;
            }
        }

        // no velocity change without a velocity range
        for (int s = 0; s < p->length; ++s)
            if (p->steps[s]->isNote)
            {
                EXPECT_DOUBLE_EQ (p->steps[s]->velocity, 1.0);
            }
    }
}

TEST_F (RhythmGenerator, OptionsReachThePatterns)
{
    vorrel.noteLength.setValue ("1/8", -1, false);
    vorrel.lengthType.setValue ("Only four to the floor", -1, false);
    vorrel.deterministic.setValue ("Randomize output each time", -1, false);
    vorrel.noteDuration.setValue (1, -1, false);

    juce::Random random (5);
    vorrel.generateWith (random);

    EXPECT_EQ (page().deterministicFactor, -1);
    for (auto* p : page().getPatternModels())
    {
        EXPECT_EQ (p->noteLength, 48);
        // 16 cannot occur because the maximum length is still 12.
        EXPECT_TRUE (p->length == 4 || p->length == 8) << p->length;
        // duration 1: every note is followed by a stop or another note
        for (int s = 0; s + 1 < p->length; ++s)
            if (p->steps[s]->isNote)
            {
                EXPECT_FALSE (isHold (p->steps[s + 1])) << s;
            }
    }

    // an offbeat probability of 1 shifts every pattern by one eighth: the first hit moves to step 1
    vorrel.offBeatProbability.setValue (1.0, -1, false);
    vorrel.lengthType.setValue ("All", -1, false);
    juce::Random again (5);
    vorrel.generateWith (again);
    for (auto* p : page().getPatternModels())
    {
        // noteLength is still 1/8, where the shift is one step; with 1/16 the first hit would land
        // on step 2.
        EXPECT_TRUE (p->steps[1]->isNote) << p->getPatternStringForArea (0, p->length);
    }
}

TEST_F (RhythmGenerator, EveryGenerationDrawsAnewAndRecordsTheChecksum)
{
    vorrel.generate();
    const auto first = patternStrings (page());
    vorrel.generate();
    EXPECT_NE (patternStrings (page()), first);
    // The checksum is kept per slot and must match the one worked out from the present values, -1
    // being that same slot.
    EXPECT_EQ (vorrel.getRecordedChecksum (vorrel.currentSlot), vorrel.getChecksumForParameters (-1));
    EXPECT_FALSE (vorrel.isGenerating);
}

TEST_F (RhythmGenerator, FirstPageChangeGeneratesOnlyPagesNeverGenerated)
{
    model.pages[0]->subProjectGeneratedDataBefore = false;
    vorrel.setPageNumber (0, true);
    EXPECT_TRUE (model.pages[0]->subProjectGeneratedDataBefore);
    const auto generated = patternStrings (*model.pages[0]);
    EXPECT_EQ (model.pages[0]->getPatternModels()[0]->length, 12);

    // The flag is now set, so the same call must leave the patterns as they are; a second
    // generation would draw other rhythms.
    vorrel.setPageNumber (0, true);
    EXPECT_EQ (patternStrings (*model.pages[0]), generated);
}
