/*
 * Generates many progressions per built-in algorithm, writes them as MIDI files and has a Python
 * script check them in one go. A manifest tells the script which algorithm, root and scale belong
 * to each file. The test is skipped where Python with mido is not found.
 */
#include "ChordTestSupport.h"

#include <fstream>


// Every built-in algorithm, run a few hundred times with real random draws, must give a MIDI file
// that an independent reader accepts and that stays within what the algorithm's records allow.
TEST (ChordProgressionMidiFile, BuiltInAlgorithmsWriteValidFiles)
{
    const auto python = testsupport::findPythonWithMido();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with mido is not installed";

    const juce::String sourceDir (HALVORSINE_SOURCE_DIR);
    const auto algorithmText = sourceDir + "/src/resources/variables/chordProgressionAlgorithms.txt";
    const auto script = sourceDir + "/tests/chords/check_progression_midi.py";

    ChordProgressionGenerator generator;
    chordtest::registerBuiltInAlgorithms (generator);
    // The summary line expected at the end depends on this count: 6 algorithms with 300 runs make
    // 1800 files.
    ASSERT_EQ (generator.visibleAlgorithmNames.size(), 6);

    testsupport::TemporaryFolder folder;
    juce::StringArray manifest;
    constexpr int runsPerAlgorithm = 300;

    for (int a = 0; a < generator.visibleAlgorithmNames.size(); ++a)
    {
        const auto name = generator.visibleAlgorithmNames[a];
        // Shared by all runs of one algorithm, so a run starts with the scale the previous one
        // left.
        ScaleModel scale;

        for (int i = 0; i < runsPerAlgorithm; ++i)
        {
            juce::MidiFile file;
            juce::MidiMessageSequence sequence;
            // A run without output leaves this name alone, so without the reset the name from the
            // previous run would hide the failure.
            generator.lastAlgorithmName.clear();
            generator.generateChordProgression (name, &file, &sequence, &scale, false);
            ASSERT_EQ (generator.lastAlgorithmName, name) << "run " << i << " produced nothing";

            const auto target = folder.get().getChildFile (juce::String (a) + "_" + juce::String (i) + ".mid");
            {
                // written without juce::FileOutputStream, whose flush syncs each file to disk
                juce::MemoryOutputStream data;
                ASSERT_TRUE (file.writeTo (data));
                std::ofstream out (target.getFullPathName().toStdString(), std::ios::binary);
                out.write (static_cast<const char*> (data.getData()), (std::streamsize) data.getDataSize());
                ASSERT_TRUE (out.good());
            }
            // Root and scale are read after the run, because the run may have changed them.
            manifest.add (target.getFullPathName() + "\t" + name + "\t" + ScaleModel::getNoteName (scale.rootNote)
                          + "\t" + (*scale.scaleNames)[scale.scaleNumber]);
        }
    }

    const auto manifestFile = folder.get().getChildFile ("manifest.txt");
    ASSERT_TRUE (manifestFile.replaceWithText (manifest.joinIntoString ("\n") + "\n"));

    const auto checker = testsupport::runProcess ({ python, script, algorithmText, manifestFile.getFullPathName() }, 120000);
    const auto& output = checker.output;
    ASSERT_TRUE (checker.started);
    std::cout << output;
    EXPECT_EQ (checker.exitCode, 0u) << output;
    // The count is checked besides the exit code, so a script that read too few files cannot pass.
    EXPECT_TRUE (output.contains ("checked 1800 files of 6 algorithms, 0 failed")) << output;
}
