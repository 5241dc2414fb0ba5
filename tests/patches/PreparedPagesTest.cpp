#include "PatchTestSupport.h"
#include "PreparedPagesCompare.h"

#include <cmath>
#include <limits>

using namespace patchtest;
using namespace preparedpagestest;

namespace
{
    // A result whose every field differs from its default, with values a text or a narrower
    // number would not keep: the extremes of int, doubles without a short decimal form, negative
    // zero, text beyond ASCII, an empty text and one of a single byte.
    PreparedPages::Result unusualResult()
    {
        PreparedPages::Result result;
        result.pitch = std::numeric_limits<int>::min();
        result.velocity = juce::String::fromUTF8 ("fixed 7\xc3\xa9");
        result.input = juce::String();
        result.velocityBoost = 1.45f;
        result.preset.patternTriggerType = 2;
        result.preset.tags = "bass, onRoot";
        result.preset.inputTransform = "1,0,0,0,0,0,0_3";
        result.preset.arpType = 1;

        Preset::Pattern carried;
        carried.carried = true;
        carried.active = 1;
        carried.hasBeenTouched = 1;
        carried.weight = 7;
        carried.startHere = 1;
        carried.inputSource = 3;
        carried.repeat = 2;
        carried.inputTransform = "0,0,2,0,0,0,0_0";
        carried.octShift = -3;
        carried.gate = 0.1 + 0.2;
        carried.mode = 2;
        carried.noteLength = 12;
        carried.length = 10;
        carried.steps = { { 2, std::numeric_limits<int>::max(), -2, 5, 1.0 / 3.0, "m4242" },
                          { 1, 0, 0, 0, -0.0, "" },
                          { 0, -7, 1, -5, std::nextafter (1.0, 0.0), juce::String::fromUTF8 ("\xe2\x99\xaf") },
                          { 2, 1, 0, 0, 0.5, "r" } };
        // Steps as new ones but for one value each: each value comes back also on its own.
        carried.steps.push_back ({ 1, 0, 0, 0, 1.0, "" });
        carried.steps.push_back ({ 0, 9, 0, 0, 1.0, "" });
        carried.steps.push_back ({ 0, 0, -4, 0, 1.0, "" });
        carried.steps.push_back ({ 0, 0, 0, 6, 1.0, "" });
        carried.steps.push_back ({ 0, 0, 0, 0, 0.25, "" });
        carried.steps.push_back ({ 0, 0, 0, 0, 1.0, "s(2)" });

        result.preset.patterns = { Preset::Pattern(), carried, Preset::Pattern() };
        return result;
    }

}

//==================================================================================================
TEST (PreparedPagesTable, EveryEntryComesBackBitForBitUnderItsKeyAndNoOtherKeyFindsOne)
{
    const auto unusual = unusualResult();
    PreparedPages::Result bare;
    bare.preset.patterns.resize (30);

    // Keys that differ from one another in one part each.
    const auto key = PreparedPages::keyOf ("mid bass 004", 0, "Page 1:\nPitch: -1\n");
    const auto otherPage = PreparedPages::keyOf ("mid bass 004", 1, "Page 1:\nPitch: -1\n");
    const auto otherName = PreparedPages::keyOf ("mid bass 005", 0, "Page 1:\nPitch: -1\n");
    const auto otherScript = PreparedPages::keyOf ("mid bass 004", 0, "Page 1:\nPitch: -2\n");
    const auto missing = PreparedPages::keyOf ("no such patch", 0, "Page 1:\n");

    // Written out of key order: the table sorts them for its search.
    const auto table = PreparedPages::encode ({ { otherScript, bare }, { key, unusual }, { otherName, bare }, { otherPage, bare } });

    const auto found = PreparedPages::find (table.data(), table.size(), key);
    ASSERT_TRUE (found.has_value());
    expectSameResult (*found, unusual);

    for (const auto& other : { otherPage, otherName, otherScript })
    {
        const auto entry = PreparedPages::find (table.data(), table.size(), other);
        ASSERT_TRUE (entry.has_value());
        EXPECT_FALSE (entry->pitch.has_value());
        EXPECT_FALSE (entry->velocityBoost.has_value());
        EXPECT_EQ (entry->preset.patterns.size(), 30u);
    }

    EXPECT_FALSE (PreparedPages::find (table.data(), table.size(), missing).has_value());

    const auto empty = PreparedPages::encode ({});
    EXPECT_FALSE (PreparedPages::find (empty.data(), empty.size(), key).has_value());
}

TEST (PreparedPagesTable, ACutOrDamagedTableFindsNothingInsteadOfReadingPastItsEnd)
{
    const auto key = PreparedPages::keyOf ("acid 003", 0, "Page 1:\n");
    const auto table = PreparedPages::encode ({ { key, unusualResult() } });

    // Every shorter table: the header, the index or the entry runs past the end.
    for (size_t size = 0; size < table.size(); ++size)
    {
        // A copy of exactly that size, so that a read past its end is a read past the buffer.
        const std::vector<std::uint8_t> cut (table.begin(), table.begin() + (std::ptrdiff_t) size);
        EXPECT_FALSE (PreparedPages::find (cut.data(), cut.size(), key).has_value()) << "size " << size;
    }

    // An index whose count or entry place points beyond the table.
    auto countTooBig = table;
    countTooBig[4] = 0xff;
    EXPECT_FALSE (PreparedPages::find (countTooBig.data(), countTooBig.size(), key).has_value());

    auto placeTooFar = table;
    placeTooFar[8 + 24 + 3] = 0x7f;
    EXPECT_FALSE (PreparedPages::find (placeTooFar.data(), placeTooFar.size(), key).has_value());

    auto wrongMagic = table;
    wrongMagic[0] = 'X';
    EXPECT_FALSE (PreparedPages::find (wrongMagic.data(), wrongMagic.size(), key).has_value());
}

//==================================================================================================
class PreparedPagesRun : public PatchFixture
{
};

// The build prepares only pages whose result holds for every render; the rest are left to run.
TEST_F (PreparedPagesRun, PagesThatFollowTheRenderAreNotPrepared)
{
    struct Case
    {
        const char* what;
        const char* body;
    };

    const Case cases[] = {
        { "the render's number of steps", "Action target: 1\nAction multiplyLengthUntilMinimumLength: currentRunNumberOfSteps" },
        { "an event position", "Action target: 1\nAction setEventPosition: 192, 96\nAction shiftSteps: 1" },
        { "the chord changes", "Action target: 1\nIfEventChordChange_(0.0, 1.1, 0.0): Action shiftSteps: 1" },
        { "the chords' seed", "Action target: 1\nAction setRndSource: RND_CHORDS\nAction addSomeNotes: 0.0, 1.0, 2, 0, 4, 0" },
        { "whether chords are set", "Action target: 1\nIfHashCodeForChordsAndScaleIsSet: Action shiftSteps: 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto patch = makePatch ("follows the render", { "0|-|1|-|2|-|3|-" }, c.body);
        patch->totalTicks = 1536;
        EXPECT_FALSE (PreparedPages::prepare (*patch->pages[0]).has_value());
    }

    // The same steps without the render's figures are prepared.
    auto patch = makePatch ("fixed", { "0|-|1|-|2|-|3|-" }, "Action target: 1\nAction multiplyLengthUntilMinimumLength: 16");
    patch->totalTicks = 1536;
    const auto prepared = PreparedPages::prepare (*patch->pages[0]);
    ASSERT_TRUE (prepared.has_value());
    EXPECT_EQ (prepared->preset.patterns.at (0).length, 16);
}

// A statement that runs writes its field even when the value is the field's default; one that
// does not run leaves the field to whatever the page held.
TEST_F (PreparedPagesRun, APreparedPageSaysWhichFieldsItsScriptWrote)
{
    struct Case
    {
        const char* body;
        std::optional<int> pitch;
        std::optional<juce::String> velocity;
        std::optional<juce::String> input;
        std::optional<float> velocityBoost;
    };

    const Case cases[] = {
        { "Action target: 1\nAction shiftSteps: 1", {}, {}, {}, {} },
        { "Pitch: 0\nVelocity: fixed 100\nInput: chords", 0, juce::String ("fixed 100"), juce::String ("chords"), 1.0f },
        { "Pitch: -1\nVelocity: fixed 70", -1, juce::String ("fixed 70"), {}, 1.45f },
        { "Velocity: random", {}, juce::String ("random"), {}, {} },
        { "Input: flatScalePentatonic\nPitch: 2", 2, {}, juce::String ("flatScalePentatonic"), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        auto patch = makePatch ("fields", { "0|-|1|-" }, c.body);
        auto& page = *patch->pages[0];
        page.pitch = 5;
        page.velocity = "before";
        page.input = "before";
        patch->velocityBoost = 3.0f;

        const auto prepared = PreparedPages::prepare (page);
        ASSERT_TRUE (prepared.has_value());
        EXPECT_EQ (prepared->pitch, c.pitch);
        EXPECT_EQ (prepared->velocity, c.velocity);
        EXPECT_EQ (prepared->input, c.input);
        EXPECT_EQ (prepared->velocityBoost, c.velocityBoost);

        // The page is left as one run from those values leaves it.
        EXPECT_EQ (page.pitch, c.pitch.value_or (5));
        EXPECT_EQ (page.velocity, c.velocity.value_or ("before"));
        EXPECT_EQ (page.input, c.input.value_or ("before"));
        EXPECT_EQ (patch->velocityBoost, c.velocityBoost.value_or (3.0f));
        EXPECT_TRUE (page.generated);
    }
}
