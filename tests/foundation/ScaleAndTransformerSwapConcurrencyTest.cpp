// The live engine transforms chords through a page's input transformer and scale on the audio
// thread while the editor rewrites both on another. A transform must read either the whole old
// chain and scale or the whole new ones: never a freed jump array, never the reset with which
// reading a data string starts.
#include "TestSupport.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/ScaleModel.h"

#include <atomic>
#include <thread>

namespace
{
    using Chord = juce::Array<int>;

    juce::String chordText (const Chord& chord)
    {
        juce::StringArray notes;
        for (auto note : chord)
            notes.add (juce::String (note));
        return notes.joinIntoString (" ");
    }

    struct Outcome
    {
        int transforms = 0;
        juce::String firstWrong; // empty when every result was expected
    };

    // Runs write on one thread at least writes times, and on until the calling thread, which
    // transforms chords in turn (the transformer answers a repeated chord from memory without
    // reading its codes), has made as many transforms; each result must be what the old or the
    // new version gives: expected[v][c] for chord c.
    template <typename Write>
    Outcome transformWhileWriting (InputTransformer& transformer, ScaleModel& scale, const std::vector<Chord>& chords,
                                   const std::vector<Chord> (&expected)[2], int writes, Write write)
    {
        testsupport::ThreadBarrier start (2);
        std::atomic<bool> writing { true };
        std::atomic<int> transforms { 0 };

        std::thread writer ([&]
        {
            start.arriveAndWait();
            for (int i = 0; writing.load() && (i < writes || transforms.load() < writes); ++i)
                write (i);
            writing = false;
        });

        InputTransformer::Workspace workspace;
        workspace.reserve (128);
        Chord out;
        out.ensureStorageAllocated (128);

        Outcome outcome;
        start.arriveAndWait();
        while (writing.load() && outcome.firstWrong.isEmpty())
        {
            const auto c = (size_t) (outcome.transforms++ % (int) chords.size());
            transformer.transformChordInto (chords[c], &scale, out, workspace);
            if (out != expected[0][c] && out != expected[1][c])
                outcome.firstWrong = chordText (chords[c]) + " became " + chordText (out);
            transforms.store (outcome.transforms);
        }
        writing = false;
        writer.join();
        return outcome;
    }
}

TEST (ScaleAndTransformerSwapConcurrency, TransformsSeeTheWholeOldOrTheWholeNewChain)
{
    // Both chains change every chord; the reset between them would leave it as it is.
    const juce::String chains[] { "22,0,0,0,0,0,0_1", "10,1,0,0,0,0,0_1" };
    const std::vector<Chord> chords { { 48, 52, 55, 60 }, { 45, 57, 60, 64, 67 } };

    ScaleModel scale;
    std::vector<Chord> expected[2];
    for (int c = 0; c < 2; ++c)
    {
        InputTransformer alone;
        alone.setValuesFromString (chains[c]);
        for (const auto& chord : chords)
        {
            expected[c].push_back (alone.transformChord (chord, &scale));
            ASSERT_NE (expected[c].back(), chord) << chains[c];
        }
    }

    InputTransformer transformer;
    transformer.setValuesFromString (chains[0]);

    const auto outcome = transformWhileWriting (transformer, scale, chords, expected, 20000,
        [&] (int i) { transformer.setValuesFromString (chains[(i + 1) % 2]); });

    EXPECT_GE (outcome.transforms, 20000);
    EXPECT_TRUE (outcome.firstWrong.isEmpty()) << outcome.firstWrong;
}

TEST (ScaleAndTransformerSwapConcurrency, ScaleJumpArraysReplacedWhileTransformsReadThem)
{
    // The scale's notes in the chord's octave: the result shows which jump array a transform read.
    const juce::String jumps[] { "0221222", "011111111111" };
    const std::vector<Chord> chords { { 48, 52, 55 }, { 50, 53, 57, 60 } };

    std::vector<Chord> expected[2];
    for (int j = 0; j < 2; ++j)
    {
        ScaleModel alone;
        alone.setScaleNoteJumpArrayFromString (jumps[j]);
        InputTransformer transformer;
        transformer.setValuesFromString ("24,0,0,0,0,0,0_1");
        for (const auto& chord : chords)
            expected[j].push_back (transformer.transformChord (chord, &alone));
    }
    ASSERT_NE (expected[0][0], expected[1][0]);

    ScaleModel scale;
    scale.setScaleNoteJumpArrayFromString (jumps[0]);
    InputTransformer transformer;
    transformer.setValuesFromString ("24,0,0,0,0,0,0_1");

    const auto outcome = transformWhileWriting (transformer, scale, chords, expected, 20000,
        [&] (int i) { scale.setScaleNoteJumpArrayFromString (jumps[(i + 1) % 2]); });

    EXPECT_GE (outcome.transforms, 20000);
    EXPECT_TRUE (outcome.firstWrong.isEmpty()) << outcome.firstWrong;
}
