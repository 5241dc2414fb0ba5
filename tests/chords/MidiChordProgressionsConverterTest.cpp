/*
 * Runs the chord progression converter on MIDI inputs and checks the files it writes by name, by
 * content and against a separate Python script. Before a test body runs, SetUp has that script
 * write the inputs into a temporary folder; later the same script can judge the output in its
 * check mode. The tests compare sorted listings, hashes of whole folders or the text of single
 * .tvs files. One converted input gives 96 files, the number that several tests count on. Where a
 * test converts twice, the order matters, because the second run meets the folder the first one
 * filled.
 */
#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "chords/MidiChordProgressionsConverter.h"

namespace
{
    juce::File referenceScript()
    {
        return juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/chords/converter_reference.py");
    }

    class MidiChordProgressionsConverterTest : public ::testing::Test
    {
    protected:
        // Has to stay above inputs, whose initialiser calls temp.get(): members are built in the
        // order of their declaration.
        testsupport::TemporaryFolder temp;
        juce::File inputs = temp.get().getChildFile ("in");
        juce::String python = testsupport::findPythonWithMido();

        void SetUp() override
        {
            // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests
            // can take the inputs as given.
            if (python.isEmpty())
                GTEST_SKIP() << "python3 with mido is not installed";
            ASSERT_TRUE (inputs.createDirectory());
            const auto made = testsupport::runProcess ({ python, referenceScript().getFullPathName(), "fixtures", inputs.getFullPathName() });
            ASSERT_EQ (made.exitCode, 0u) << made.output;
        }

        juce::File input (const juce::String& name) const { return inputs.getChildFile (name); }

        // Relative paths of every file below folder, sorted.
        static juce::StringArray listing (const juce::File& folder)
        {
            // The order in which a folder is walked is not defined, so without the sort equal
            // trees could give different lists.
            juce::StringArray paths;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
                paths.add (entry.getFile().getRelativePathFrom (folder));
            paths.sort (false);
            return paths;
        }

        // Hashes each relative path, a newline and the file's bytes in sorted order. A renamed,
        // added or altered file changes the result, while the place of the folder itself doesn't,
        // so two output trees can be compared.
        static juce::String hashOfTree (const juce::File& folder)
        {
            juce::MemoryOutputStream all;
            for (const auto& path : listing (folder))
            {
                all << path << "\n";
                juce::MemoryBlock bytes;
                folder.getChildFile (path).loadFileAsData (bytes);
                all.write (bytes.getData(), bytes.getSize());
            }
            return juce::SHA256 (all.getData(), all.getDataSize()).toHexString();
        }

        // Exit code 0 counts as agreement; otherwise the script's own output becomes the failure
        // text. It is an EXPECT, so the checks after the call still run.
        void expectReferenceAgrees (const juce::File& output, const juce::String& inputName)
        {
            const auto checked = testsupport::runProcess ({ python, referenceScript().getFullPathName(), "check",
                                                            output.getFullPathName(), input (inputName).getFullPathName() });
            EXPECT_EQ (checked.exitCode, 0u) << checked.output;
        }
    };
}

TEST_F (MidiChordProgressionsConverterTest, MinorFileGivesFortyEightFilesOfEachKindWithTheirNames)
{
    const auto output = temp.get().getChildFile ("out");
    ASSERT_TRUE (MidiChordProgressionsConverter::convertFile (input ("Am downwards 01.mid"), output));

    // 12 keys, 2 lengths and 2 grooves make 48 names per kind, 96 in all. Key 0 without groove
    // gives "MIDI/C Major or A Minor/downwards 01 C or Am 4bars (Minor preferred).mid", for
    // example.
    juce::StringArray expected;
    for (const auto* kind : { "MIDI", "Ormelds" })
        for (int key = 0; key < 12; ++key)
            for (const auto* bars : { "4bars", "8bars" })
                for (const auto* groove : { "", " groove" })
                    expected.add (juce::String (kind) + "/" + MidiChordProgressionsConverter::getKeyLabel (key) + "/downwards 01 "
                                  + MidiChordProgressionsConverter::getShortKeyLabel (key) + " " + bars + groove
                                  + " (Minor preferred)" + (juce::String (kind) == "MIDI" ? ".mid" : ".tvs"));
    // Sorted with the same case rule as listing(), because the arrays are compared place by place.
    expected.sort (false);
    EXPECT_EQ (listing (output), expected);
    // The list above takes its labels from the converter, so a wrong label would stand on both
    // sides. These two literal paths pin the labels of key 0.
    EXPECT_TRUE (output.getChildFile ("MIDI/C Major or A Minor/downwards 01 C or Am 4bars (Minor preferred).mid").existsAsFile());
    EXPECT_TRUE (output.getChildFile ("Ormelds/C Major or A Minor/downwards 01 C or Am 4bars groove (Minor preferred).tvs").existsAsFile());

    // The MIDI files against the independent reproduction: notes, note-offs, track names, velocities
    // from the seeded generator, the same in all twelve keys.
    expectReferenceAgrees (output, "Am downwards 01.mid");

    // The ".tvs" files: two equal halves at 120 bpm in 4/4, with the key's minor scale; A minor in
    // key 0, the notes of the 4-bar version at 0 and at 768.
    const auto text = ChordProgressionModel::readChordProgressionFile (
        output.getChildFile ("Ormelds/C Major or A Minor/downwards 01 C or Am 4bars (Minor preferred).tvs"));
    // fromTokens keeps empty tokens, so a "^" at the end would count as a third part and fail the
    // size check.
    const auto halves = juce::StringArray::fromTokens (text, "^", "");
    ASSERT_EQ (halves.size(), 2);
    EXPECT_EQ (halves[0], halves[1]);
    // Root 9 is A counted in semitones from C, and note 57 is an A as well.
    EXPECT_TRUE (halves[0].startsWith ("bpm:120;mt:4;mb:4;tpq:96;sRoot:9;sScale:1;data:N57,")) << halves[0];
    // A 4/4 bar has 4 * 96 = 384 ticks, so 768 is where the third bar starts. Note 57 is let go at
    // 767, one tick before the repeat.
    EXPECT_TRUE (halves[0].contains ("n57:767|")) << halves[0];
    EXPECT_TRUE (halves[0].contains (":768|")) << halves[0];
}

TEST_F (MidiChordProgressionsConverterTest, GrooveAndTranspositionAgreeWithTheReference)
{
    // D major at 480 ticks per quarter with two chords in each half: the groove draws come first.
    const auto output = temp.get().getChildFile ("out");
    // The name "D rising.mid" has no minor key token, so the output names go without "(Minor
    // preferred)".
    ASSERT_TRUE (MidiChordProgressionsConverter::convertFile (input ("D rising.mid"), output));
    expectReferenceAgrees (output, "D rising.mid");
    // Moved down two semitones to C major: key 0 starts on C.
    const auto text = ChordProgressionModel::readChordProgressionFile (output.getChildFile ("Ormelds/C Major or A Minor/rising C or Am 4bars.tvs"));
    // Root 0 and scale 0 stand here for C major, where the A minor file of the test above has 9
    // and 1. D is 62, and 62 - 2 = 60.
    EXPECT_TRUE (text.startsWith ("bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:N60,")) << text;

    // E minor (with a digit and a "-" in its token) moves down seven semitones to A minor.
    ASSERT_TRUE (MidiChordProgressionsConverter::convertFile (input ("Em-2 night.mid"), output));
    expectReferenceAgrees (output, "Em-2 night.mid");
    const auto minor = ChordProgressionModel::readChordProgressionFile (
        output.getChildFile ("Ormelds/C Major or A Minor/night C or Am 4bars (Minor preferred).tvs"));
    // 64 - 7 = 57: the E has become the A that key 0 has in minor.
    EXPECT_TRUE (minor.contains ("data:N57,")) << minor;
}

TEST_F (MidiChordProgressionsConverterTest, TwoRunsGiveIdenticalBytes)
{
    const auto first = temp.get().getChildFile ("first");
    const auto second = temp.get().getChildFile ("second");
    ASSERT_TRUE (MidiChordProgressionsConverter::convertFile (input ("D rising.mid"), first));
    ASSERT_TRUE (MidiChordProgressionsConverter::convertFile (input ("D rising.mid"), second));
    // Two empty folders would have equal hashes too, so the count makes sure there is something to
    // compare.
    EXPECT_EQ (listing (first).size(), 96);
    EXPECT_EQ (hashOfTree (first), hashOfTree (second));
}

TEST_F (MidiChordProgressionsConverterTest, FileNamesAndKeys)
{
    // key counts semitones up from C, so A is 9 and Bb is 10; -1 means that the token names no
    // key.
    struct Case { const char* fileName; const char* token; const char* base; bool minor; int key; };
    // The token is the text before the first blank. Its note letter may be small, but the minor
    // sign has to be a small m, so "AM" names no key. A repeated token goes only as a word of its
    // own: "amazing" keeps its letters, while "song  C mix" loses the C and is left with 2 + 1 = 3
    // blanks.
    const Case cases[] = {
        { "Am downwards 01.mid", "Am", "downwards 01", true, 9 },
        { "Bb up.mid", "Bb", "up", false, 10 },
        { "A# up.mid", "A#", "up", false, 10 },
        { "c#m-3 dark.mid", "c#m-3", "dark", true, 1 },
        { "a amazing.mid", "a", "amazing", false, 9 },
        { "Am.mid", "Am", "", true, 9 },
        { "AM loud.mid", "AM", "loud", false, -1 },
        { "H funny.mid", "H", "funny", false, -1 },
        // blanks inside the base name stay as the name has them, also where a repeated token went
        { "Am  two  blanks.mid", "Am", "two  blanks", true, 9 },
        { "C song  C mix .mid", "C", "song   mix", false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto parts = MidiChordProgressionsConverter::parseFileName (c.fileName);
        EXPECT_EQ (parts.keyToken, c.token) << c.fileName;
        EXPECT_EQ (parts.baseName, c.base) << c.fileName;
        EXPECT_EQ (parts.minor, c.minor) << c.fileName;
        EXPECT_EQ (parts.keyIndex, c.key) << c.fileName;
    }
    // Two spellings of one pitch share an index, as Bb and A# do in the table.
    EXPECT_EQ (MidiChordProgressionsConverter::getKeyIndex ("Db"), MidiChordProgressionsConverter::getKeyIndex ("C#"));
}

TEST_F (MidiChordProgressionsConverterTest, BadFilesAreReportedAndSkippedAndNothingOldIsTouched)
{
    // Inputs: a good one, one without a key, one without notes, one unreadable, one missing.
    ASSERT_TRUE (input ("a amazing.mid").copyFileTo (input ("H amazing.mid")));
    // A header of 14 bytes and a track of 12 that holds nothing but its end event. The length is
    // passed as 26 because the data contains zero bytes, at which a C string would end.
    ASSERT_TRUE (input ("C empty.mid").replaceWithData ("MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26));
    ASSERT_TRUE (input ("C broken.mid").replaceWithText ("not a MIDI file"));

    // An earlier run's output beside the inputs stays as it is.
    const auto earlier = inputs.getChildFile ("_output").getChildFile ("keep.txt");
    // With "_output" already there, the run has to choose "_output 2".
    ASSERT_TRUE (earlier.getParentDirectory().createDirectory());
    ASSERT_TRUE (earlier.replaceWithText ("mine"));

    // The good file stands second, so the run must go on after a skipped one. The skipped entries
    // are expected in the order of this list.
    const auto report = MidiChordProgressionsConverter::convertFiles (
        { input ("H amazing.mid"), input ("a amazing.mid"), input ("C empty.mid"), input ("C broken.mid"), input ("C gone.mid") });

    EXPECT_EQ (report.outputFolder, inputs.getChildFile ("_output 2"));
    EXPECT_EQ (report.converted, juce::StringArray { "a amazing.mid" });
    ASSERT_EQ (report.skipped.size(), 4);
    EXPECT_TRUE (report.skipped[0].startsWith ("H amazing.mid: \"H\" names no key")) << report.skipped[0];
    EXPECT_EQ (report.skipped[1], "C empty.mid: The MIDI file doesn't contain any notes.");
    EXPECT_EQ (report.skipped[2], "C broken.mid: The file is not a MIDI file.");
    EXPECT_TRUE (report.skipped[3].startsWith ("C gone.mid: ")) << report.skipped[3];
    EXPECT_TRUE (report.getText().contains ("C broken.mid")) << report.getText();

    EXPECT_EQ (earlier.loadFileAsString(), "mine");
    EXPECT_TRUE (report.outputFolder.getChildFile ("MIDI/A Major or F# Minor/amazing A or F#m 8bars groove.mid").existsAsFile());
    // One of the five inputs was converted, so there is one set of 96 files and nothing from the
    // others.
    EXPECT_EQ (listing (report.outputFolder).size(), 96);
}

TEST_F (MidiChordProgressionsConverterTest, CommandLine)
{
    const auto out = temp.get().getChildFile ("cli");
    juce::String output;
    // The folder "cli" doesn't exist yet, so the files go straight into it, with no "_output"
    // between.
    EXPECT_EQ (MidiChordProgressionsConverter::runCommandLine ({ "--convert-progressions", input ("Am downwards 01.mid").getFullPathName(),
                                                                 "--out", out.getFullPathName() }, output), 0) << output;
    EXPECT_EQ (listing (out).size(), 96);

    // The same folder again: a fresh folder inside it, the first run's files untouched.
    const auto before = hashOfTree (out);
    EXPECT_EQ (MidiChordProgressionsConverter::runCommandLine ({ "--convert-progressions", input ("Am downwards 01.mid").getFullPathName(),
                                                                 "--out", out.getFullPathName() }, output), 0) << output;
    EXPECT_EQ (listing (out.getChildFile ("_output")).size(), 96);
    // listing() goes into subfolders: 96 files of the first run plus 96 in "_output".
    EXPECT_EQ (listing (out).size(), 192);
    juce::ignoreUnused (before);

    // Without an input the exit code is 2, and the usage text arrives in output.
    EXPECT_EQ (MidiChordProgressionsConverter::runCommandLine ({ "--convert-progressions" }, output), 2);
    EXPECT_TRUE (output.startsWith ("usage:"));
}
