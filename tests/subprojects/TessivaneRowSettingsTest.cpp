/*
 * Checks how the settings of one row are written into a pattern. A test makes a pattern from a
 * step string, sets members of a row and calls applyRowSettings, which changes the pattern in
 * place. The braced argument carries the repeat value first, the number of patterns in the concept
 * second and the mute state last. Row members keep their values between calls, so loops set what
 * they vary on each pass and start from a new pattern.
 */
#include "TessivaneTestSupport.h"

using namespace subprojecttest;

namespace
{
    class RowSettings : public TessivaneFixture
    {
    protected:
        SubProjectTessivane t { &model };
    };
}

TEST_F (RowSettings, OnlyTheFirstOfSeveralStopsRemains)
{
    // A stop is dropped when an earlier stop has no note after it; holds between them do not
    // count. The note on step 5 starts afresh, so the stop behind it stays.
    auto* p = makePattern (model, "0|#|-|#|#|1|#");
    SubProjectTessivane::removeRepeatedStops (p);
    EXPECT_EQ (stepKinds (*p), "n#---n#");

    auto* q = makePattern (model, "#|#|0");
    SubProjectTessivane::removeRepeatedStops (q);
    EXPECT_EQ (stepKinds (*q), "#-n");
}

TEST_F (RowSettings, VelocityIsNormalisedThenScaled)
{
    struct Case { double factor; double first, second; };
    // The louder note becomes 1.0 first: 0.4 / 0.8 = 0.5 and 0.8 / 0.8 = 1.0. The factor then
    // scales both, so 0.5 gives 0.25 and 0.5.
    for (const auto& c : { Case { 0.5, 0.25, 0.5 }, Case { 1.0, 0.5, 1.0 }, Case { 0.0, 0.0, 0.0 } })
    {
        auto* p = makePattern (model, "0|-|1|-");
        p->steps[0]->setVelocityD (0.4);
        p->steps[2]->setVelocityD (0.8);
        t.top.velocity->setValue (c.factor, -1, false);
        t.applyRowSettings (p, t.top, { 0, 2, 5, false });
        EXPECT_NEAR (p->steps[0]->velocity, c.first, 1e-9) << c.factor;
        EXPECT_NEAR (p->steps[2]->velocity, c.second, 1e-9) << c.factor;
    }
}

TEST_F (RowSettings, OctaveSpeedAndTriplets)
{
    EXPECT_EQ (t.getOctaveShiftForRow ("Top"), 0);
    t.top.octave->setValue ("+3", -1, false);
    // The row is found whatever the case of its name, and the sign in "+3" is accepted.
    EXPECT_EQ (t.getOctaveShiftForRow ("top"), 3);
    t.bottom.octave->setValue ("-2", -1, false);
    EXPECT_EQ (t.getOctaveShiftForRow ("bottom"), -2);

    auto* p = makePattern (model, "0|-|-|-");
    p->setOctShift (2);
    t.applyRowSettings (p, t.top, { 0, 1, 5, false });
    // The pattern's own shift and the row's are added, but 2 + 3 ends at 4, the upper bound.
    EXPECT_EQ (p->octShift, 4);

    struct Case { int ticks; const char* speed; bool triplets; int result; };
    const Case cases[] = {
        { 3, "2x", false, 2 }, { 256, "0.5x", false, 384 }, { 24, "2x", true, 16 },
        { 24, "1x", true, 32 }, { 24, "0.5x", false, 48 }, { 24, "other", false, 24 },
    };
    // Speed divides the step length and triplets multiply it by 4 / 3: 24 at 2x with triplets is
    // 24 / 2 * 4 / 3 = 16. At the ends, 3 stops at 2 and 256 doubled stops at 384. An unknown
    // speed leaves the length alone.
    for (const auto& c : cases)
    {
        auto* q = makePattern (model, "0|-|-|-|1|-|-|-");
        q->setNoteLength (c.ticks);
        t.extra.speed->setValue (c.speed, -1, false);
        t.tripletize->setValue (c.triplets ? "On" : "Off", -1, false);
        t.applyRowSettings (q, t.extra, { 0, 1, 5, false });
        EXPECT_EQ (q->noteLength, c.result) << c.ticks << " " << c.speed;
    }
}

TEST_F (RowSettings, MutedRowsHoldOnlyStops)
{
    juce::StringArray sixteen;
    for (int s = 0; s < 16; ++s)
        sixteen.add (s % 4 == 0 ? "0" : "-");

    auto* melody = makePattern (model, sixteen.joinIntoString ("|"));
    t.applyRowSettings (melody, t.top, { 0, 1, 5, true });
    // A muted melody pattern shrinks to one stop, while a muted chord pattern below keeps its 16
    // steps.
    EXPECT_EQ (stepKinds (*melody), "#");

    auto* chord = makePattern (model, sixteen.joinIntoString ("|"));
    t.applyRowSettings (chord, t.chords, { 0, 1, 5, true });
    EXPECT_EQ (stepKinds (*chord), juce::String::repeatedString ("#", 16));
}

TEST_F (RowSettings, OwnPatternOnlyForASinglePatternConceptAndChannelsStayInRange)
{
    t.top.ownPattern->setValue ("5|5|5", -1, false);
    auto* single = makePattern (model, "0|-|-|-");
    t.applyRowSettings (single, t.top, { 0, 1, 5, false });
    // The own pattern brings its own length too: four steps become three.
    EXPECT_EQ (single->getPatternStringForArea (0, single->length), "5|5|5");

    auto* ofTwo = makePattern (model, "0|-|-|-");
    // With two patterns in the concept the own pattern is ignored, although it is still set on the
    // row.
    t.applyRowSettings (ofTwo, t.top, { 0, 2, 5, false });
    EXPECT_EQ (ofTwo->getPatternStringForArea (0, ofTwo->length), "0|-|-|-");

    struct Case { const char* text; int channel; };
    // Text that is no number counts as 0 and, like negative values, ends at channel 1. Anything
    // above 16 ends at 16, even a number too large for an int.
    for (const auto& c : { Case { "7", 7 }, Case { "0", 1 }, Case { "99", 16 }, Case { "abc", 1 }, Case { "-3", 1 },
                           Case { "99999999999999", 16 } })
    {
        t.bottom.channel->setValue (c.text, -1, false);
        auto* p = makePattern (model, "0|-");
        t.applyRowSettings (p, t.bottom, { 0, 1, 5, false });
        EXPECT_EQ (p->channel, c.channel) << c.text;
    }

    // repeat value and chord transformation come through as given
    t.top.inputTransformData->setValue ("1,0,0,0,0,0,0_0", -1, false);
    auto* p = makePattern (model, "0|-");
    t.applyRowSettings (p, t.top, { -2, 1, 5, false });
    EXPECT_EQ (p->repeat, -2);
    EXPECT_TRUE (p->inputTransformer.dataString.isNotEmpty());
}
