/*
 * Checks the state around the chord codes rather than the notes they produce: how the slots and
 * the chord-change code are turned into text and read back, which flags follow from them, and
 * which messages go out. Changes come in through the setters, through a text or through reset, and
 * after them the codes, the strings and the flags must agree. ActionRecorder listens to a
 * transformer and gives the messages it sent, so tests that count them first drop what the setup
 * caused. The last tests cover the remembered chords, which live apart from the codes.
 */
#include "TestSupport.h"
#include "foundation/InputTransformerModel.h"

#include <memory>
#include <set>

using testsupport::ActionRecorder;

namespace
{
    // Loads the atomic codes one by one into a plain vector, which can be compared as a whole with
    // an expected list.
    std::vector<int> codesOf (const InputTransformer& transformer)
    {
        std::vector<int> codes;
        for (const auto& code : transformer.fxValues)
            codes.push_back (code.load());
        return codes;
    }

    // The one message expected in this test file, whatever was changed, so the tests tell changes
    // apart by how many messages arrive.
    const char* const valuesMessage = "setInputTransformerValues";
}

// With no codes the chain depends on neither a scale nor earlier chords, which is why it starts as
// cacheable.
TEST (InputTransformer, NewTransformerIsEmptyAndCacheable)
{
    InputTransformer transformer;
    EXPECT_EQ (codesOf (transformer), std::vector<int> (7, 0));
    EXPECT_EQ (transformer.chordChangeValue, 0);
    EXPECT_TRUE (transformer.dataString.isEmpty());
    EXPECT_TRUE (transformer.fxValuesString.isEmpty());
    EXPECT_TRUE (transformer.chordChangeString.isEmpty());
    EXPECT_FALSE (transformer.needsAScale);
    EXPECT_TRUE (transformer.cacheable);
}

// The text has the form codes, underscore, change code. A part that is zero is left empty, but the
// underscore stays as long as the other part is there.
TEST (InputTransformer, SettersRebuildDataStringAndNotifyOnlyOnChange)
{
    InputTransformer transformer;
    ActionRecorder recorder (transformer);
    recorder.collect();
    recorder.clear();

    transformer.setFxValue (0, 8);
    transformer.setFxValue (1, 13);
    EXPECT_EQ (transformer.dataString, "8,13,0,0,0,0,0_");
    EXPECT_EQ (transformer.fxValuesString, "8,13,0,0,0,0,0");
    EXPECT_TRUE (transformer.chordChangeString.isEmpty());
    EXPECT_TRUE (transformer.needsAScale);
    EXPECT_TRUE (transformer.cacheable);

    // ignored without a message: slots outside 0..6 and unchanged values
    transformer.setFxValue (7, 1);
    transformer.setFxValue (-1, 1);
    transformer.setFxValue (1, 13);
    // The change code is still 0, so this counts as unchanged.
    transformer.setChordChangeValue (0);
    EXPECT_EQ (codesOf (transformer), (std::vector<int> { 8, 13, 0, 0, 0, 0, 0 }));

    transformer.setChordChangeValue (1000);
    EXPECT_EQ (transformer.dataString, "8,13,0,0,0,0,0_1000");
    // Two slot changes and one change code make three messages; the four ignored calls in between
    // add none.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ valuesMessage, valuesMessage, valuesMessage }));

    InputTransformer changeOnly;
    changeOnly.setChordChangeValue (1002);
    EXPECT_EQ (changeOnly.dataString, "_1002");
    EXPECT_EQ (changeOnly.fxValuesString, "");
    EXPECT_EQ (changeOnly.chordChangeString, "1002");

    // any integer is stored as the chord-change code
    changeOnly.setChordChangeValue (-7);
    EXPECT_EQ (changeOnly.dataString, "_-7");
}

// The codes part is written when the sum of the codes is above 0, not when some code is set: -1
// and 1 add up to 0 and write nothing, and a further 2 brings the sum to 2 and the whole list into
// the text.
TEST (InputTransformer, CodesWhoseSumIsNotPositiveWriteAnEmptyCodesPart)
{
    InputTransformer transformer;
    transformer.setFxValue (2, -1);
    transformer.setFxValue (3, 1);
    EXPECT_EQ (codesOf (transformer), (std::vector<int> { 0, 0, -1, 1, 0, 0, 0 }));
    EXPECT_TRUE (transformer.fxValuesString.isEmpty());
    EXPECT_TRUE (transformer.dataString.isEmpty());

    transformer.setFxValue (4, 2);
    EXPECT_EQ (transformer.dataString, "0,0,-1,1,2,0,0_");
}

// Goes beyond both ends of the codes in use, so numbers without a meaning are shown to need no
// scale and to stay cacheable.
TEST (InputTransformer, ScaleNeedAndCacheabilityPerCode)
{
    const std::set<int> readsScale { 4, 5, 6, 8, 9, 13, 14, 18, 19, 20, 24 };
    // These results change with the chords played before, so storing them by chord, chain and
    // scale would return notes led from another progression.
    const std::set<int> dependsOnEarlierChords { 14, 15, 18, 20 };

    for (int code = -1; code <= 26; ++code)
    {
        // The first and the last slot, to catch a scan of the slots that stops short.
        for (int slot : { 0, 6 })
        {
            InputTransformer transformer;
            transformer.setFxValue (slot, code);
            EXPECT_EQ ((bool) transformer.needsAScale, readsScale.count (code) == 1) << "code " << code << " slot " << slot;
            EXPECT_EQ ((bool) transformer.cacheable, dependsOnEarlierChords.count (code) == 0) << "code " << code << " slot " << slot;
        }
    }

    InputTransformer transformer;
    // Replacing 15 must bring the flag back: it is worked out anew from the current codes and does
    // not stay down once it was lowered.
    transformer.setFxValue (3, 15);
    transformer.setFxValue (3, 1);
    EXPECT_TRUE (transformer.cacheable);
}

// Reading keeps the text as given apart from its blanks, while the codes hold just what could be
// read as numbers: the change part 12z gives the value 12, yet the string stays 12z.
TEST (InputTransformer, ReadingDataStrings)
{
    struct Case
    {
        const char* text;
        std::vector<int> codes;
        int change;
        const char* dataString;
        const char* fxValuesString;
        const char* chordChangeString;
        bool needsAScale;
        bool cacheable;
    };

    const std::vector<int> zeros (7, 0);
    const Case cases[] = {
        { "1,0,0,0,0,0,0_1000", { 1, 0, 0, 0, 0, 0, 0 }, 1000, "1,0,0,0,0,0,0_1000", "1,0,0,0,0,0,0", "1000", false, true },
        { "8,13_", { 8, 13, 0, 0, 0, 0, 0 }, 0, "8,13_", "8,13", "", true, true },
        // no "_": nothing is read
        { "1,0,0,0,0,0,0", zeros, 0, "", "", "", false, true },
        // the eighth piece is ignored
        { "0,0,0,0,0,0,15,3_", { 0, 0, 0, 0, 0, 0, 15 }, 0, "0,0,0,0,0,0,15,3_", "0,0,0,0,0,0,15,3", "", false, false },
        // blanks are removed before anything else; the stored text keeps no blank
        { " 8, 13, 0_ 1001 ", { 8, 13, 0, 0, 0, 0, 0 }, 1001, "8,13,0_1001", "8,13,0", "1001", true, true },
        // non-numeric and empty pieces read as 0, signs and leading digits are read
        { "x,,+4,-2,7y_12z", { 0, 0, 4, -2, 7, 0, 0 }, 12, "x,,+4,-2,7y_12z", "x,,+4,-2,7y", "12z", true, true },
        // the parts are taken as they are, not rebuilt; tokens after the second are ignored
        { "0,0,0,0,0,0,0_0_5", zeros, 0, "0,0,0,0,0,0,0_0_5", "0,0,0,0,0,0,0", "0", false, true },
        { "_1002", zeros, 1002, "_1002", "", "1002", false, true },
        { "_", zeros, 0, "_", "", "", false, true },
    };

    for (const auto& c : cases)
    {
        InputTransformer transformer;
        // Starts from a transformer that is already in use. Code 20 needs a scale and rules out
        // caching, so a case that expects zeros and default flags passes only if reading clears
        // the old values first.
        transformer.setFxValue (5, 20);
        transformer.setChordChangeValue (1004);

        transformer.setValuesFromString (c.text);
        EXPECT_EQ (codesOf (transformer), c.codes) << c.text;
        EXPECT_EQ (transformer.chordChangeValue, c.change) << c.text;
        EXPECT_EQ (transformer.dataString, c.dataString) << c.text;
        EXPECT_EQ (transformer.fxValuesString, c.fxValuesString) << c.text;
        EXPECT_EQ (transformer.chordChangeString, c.chordChangeString) << c.text;
        EXPECT_EQ ((bool) transformer.needsAScale, c.needsAScale) << c.text;
        EXPECT_EQ ((bool) transformer.cacheable, c.cacheable) << c.text;
    }
}

// Two messages arrive even when the text holds nothing to read, because the clearing and the
// reading each announce themselves.
TEST (InputTransformer, ReadingSendsResetMessageThenValuesMessage)
{
    for (const char* text : { "", "   ", "1,0,0,0,0,0,0", "3,14,0,0,0,0,0_1000" })
    {
        InputTransformer transformer;
        transformer.setFxValue (0, 5);
        ActionRecorder recorder (transformer);
        // Drops the message from setting code 5, which would otherwise make the count three.
        recorder.collect();
        recorder.clear();

        transformer.setValuesFromString (text);
        EXPECT_EQ (recorder.collect(), juce::StringArray ({ valuesMessage, valuesMessage })) << "\"" << text << "\"";
    }
}

// A text must carry a chain to another transformer without loss, with flags that match those of
// the source.
TEST (InputTransformer, DataStringRoundTrips)
{
    struct Chain
    {
        std::vector<int> codes;
        int change;
    };

    // A chain survives if its codes add up to more than 0 or are all 0, since otherwise the text
    // has no codes: -3 and 40 give 37, so the -3 is written too. Each list needs seven entries, as
    // the loop reads slots 0 to 6.
    const Chain chains[] = {
        { { 0, 0, 0, 0, 0, 0, 0 }, 0 },          // empty text
        { { 0, 0, 0, 0, 0, 0, 0 }, 1000 },
        { { 8, 13, 0, 0, 0, 0, 0 }, 0 },
        { { 0, 0, 20, 0, 0, 0, 0 }, 1004 },      // cannot be cached
        { { 15, 14, 18, 0, 0, 0, 24 }, 1003 },   // cannot be cached
        { { 1, 2, 3, 4, 5, 6, 7 }, 1001 },
        { { -3, 0, 0, 0, 0, 0, 40 }, 2 },
    };

    for (const auto& chain : chains)
    {
        InputTransformer source;
        for (int slot = 0; slot < 7; ++slot)
            source.setFxValue (slot, chain.codes[(size_t) slot]);
        source.setChordChangeValue (chain.change);

        InputTransformer copy;
        ActionRecorder recorder (copy);
        recorder.collect();
        recorder.clear();

        copy.setValuesFromString (source.dataString);
        EXPECT_EQ (copy.dataString, source.dataString);
        EXPECT_EQ (codesOf (copy), chain.codes) << source.dataString;
        EXPECT_EQ (copy.chordChangeValue, chain.change) << source.dataString;
        EXPECT_EQ (copy.needsAScale.load(), source.needsAScale.load()) << source.dataString;
        EXPECT_EQ (copy.cacheable.load(), source.cacheable.load()) << source.dataString;

        // rebuilding from the codes read gives the same text again
        copy.recalculateDataStrings();
        EXPECT_EQ (copy.dataString, source.dataString);
        // The two messages come from reading the text; rebuilding the strings sends none.
        EXPECT_EQ (recorder.collect(), juce::StringArray ({ valuesMessage, valuesMessage })) << source.dataString;
    }
}

// Resetting the codes and forgetting the chords are separate steps, so clearing a chain leaves the
// memory for voice leading in place.
TEST (InputTransformer, ResetClearsCodesButKeepsRememberedChords)
{
    InputTransformer transformer;
    transformer.setValuesFromString ("1,0,0,0,0,0,0_1000");
    // Code 1 reads no scale, so a null pointer will do. The call is there to give the transformer
    // something to remember.
    EXPECT_EQ (transformer.transformChord ({ 60, 64, 67 }, nullptr), juce::Array<int> ({ 64, 67 }));

    ActionRecorder recorder (transformer);
    recorder.collect();
    recorder.clear();
    transformer.reset();
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ valuesMessage }));
    EXPECT_EQ (codesOf (transformer), std::vector<int> (7, 0));
    EXPECT_EQ (transformer.chordChangeValue, 0);
    EXPECT_TRUE (transformer.dataString.isEmpty());
    EXPECT_EQ (transformer.previousInputChord, juce::Array<int> ({ 60, 64, 67 }));
    EXPECT_EQ (transformer.previousOutputChord, juce::Array<int> ({ 64, 67 }));

    // Clears the first chords as well as the previous ones, despite its name.
    transformer.clearPreviousChord();
    EXPECT_TRUE (transformer.previousInputChord.isEmpty());
    EXPECT_TRUE (transformer.firstInputChord.isEmpty());
    EXPECT_TRUE (transformer.previousOutputChord.isEmpty());
    EXPECT_TRUE (transformer.firstOutputChord.isEmpty());
}

// The answer covers the whole process, so a transformer must be counted once while it remembers,
// however many chords it is given, and be taken off when it is cleared or destroyed.
TEST (InputTransformer, SomeTransformerRemembersAChordUntilEachIsClearedOrGone)
{
    // Depends on the tests run earlier: a transformer that outlived its test with a chord in
    // memory would fail this, and the rest would then say nothing.
    ASSERT_FALSE (InputTransformer::anyRemembersChords()) << "no transformer of this process remembers a chord yet";

    auto first = std::make_unique<InputTransformer>();
    InputTransformer second;
    first->transformChord ({ 60, 64, 67 }, nullptr);
    second.transformChord ({ 62, 65, 69 }, nullptr);
    second.transformChord ({ 60, 64, 67 }, nullptr);
    EXPECT_TRUE (InputTransformer::anyRemembersChords());

    // Cleared twice: the second clear finds nothing and must not count it again.
    second.clearPreviousChord();
    second.clearPreviousChord();
    EXPECT_TRUE (InputTransformer::anyRemembersChords()) << "the first still remembers";

    // This is the reset of the unique_ptr, which destroys the transformer. InputTransformer::reset
    // would keep the chords, and the next check would fail.
    first.reset();
    EXPECT_FALSE (InputTransformer::anyRemembersChords()) << "the one that remembered is gone";

    // After a clearing the same transformer has to be counted again with its next chord.
    second.transformChord ({ 60, 64, 67 }, nullptr);
    EXPECT_TRUE (InputTransformer::anyRemembersChords());
    second.clearPreviousChord();
    EXPECT_FALSE (InputTransformer::anyRemembersChords());
}
