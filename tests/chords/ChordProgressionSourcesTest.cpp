/*
 * Drives the chord progression model along the roads by which chords reach and leave it: data
 * strings, ".tvs" files, clipboard, saved state, MIDI files, the generator, the history folder and
 * the generator menu. The fixture runs a real PluginModel against recording platform services, so
 * a test queues the answers to menus and dialogs first and afterwards reads the boxes and requests
 * that were recorded. Refused loads are judged by comparing the data string before and after.
 * Where an independent result is needed, a Python script computes hashes, unpacks containers and
 * writes MIDI fixtures; those tests are skipped without it.
 */
#include "OutsideFixtures.h"
#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "chords/ChordProgressionImport.h"
#include "chords/ChordProgressionModel.h"
#include "chords/GeneratorMenu.h"
#include "foundation/MidiDataModel.h"
#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <vector>

namespace
{
    using Chords = std::map<int, std::vector<int>>;

    // Sounding notes by start tick, ascending; each note's end is checked against ends.
    Chords chordsOf (const juce::MidiMessageSequence& sequence, std::map<std::pair<int, int>, int>* ends = nullptr)
    {
        Chords chords;
        testsupport::forEachNote (sequence, [&] (const juce::MidiMessage& on, double off)
        {
            // With false as its argument, isNoteOn rejects note-ons of velocity 0, so these never
            // count as notes that sound.
            if (! on.isNoteOn (false))
                return;
            const int tick = (int) on.getTimeStamp();
            chords[tick].push_back (on.getNoteNumber());
            // The map is filled here, and the comparison is left to the caller. The key is start
            // tick and note number, so two equal notes struck at the same tick would leave only
            // the end of the later one.
            if (ends != nullptr)
                (*ends)[{ tick, on.getNoteNumber() }] = (int) off;
        });
        // Sorting makes the comparison independent of the order in which the notes of a chord
        // stand in the sequence.
        for (auto& entry : chords)
            std::sort (entry.second.begin(), entry.second.end());
        return chords;
    }

    // Builds one record. A full data string is two of them joined by "^", the original progression
    // first and the current one second. Tests compare the model's own output with strings built
    // here, so the order of the entries and the closing ";" must match what the model writes.
    juce::String record (const juce::String& data, const juce::String& metre = "mt:4;mb:4;", const juce::String& bpm = "120",
                         const juce::String& scale = "sRoot:0;sScale:2;")
    {
        return "bpm:" + bpm + ";" + metre + "tpq:96;" + scale + "data:" + data + ";";
    }

    // "N36,100:0" is note 36 struck with velocity 100 at tick 0, and "n36:384" is its end. The
    // first chord has a bass an octave below the rest, the second is a plain triad; the bass
    // treatment test depends on this difference.
    const juce::String cMajorThenAMinor = "N36,100:0|N48,100:0|N52,100:0|N55,100:0|n36:384|n48:384|n52:384|n55:384|"
                                          "N57,100:384|N60,100:384|N64,100:384|n57:768|n60:768|n64:768|";

    juce::File script() { return juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/chords/progression_sources.py"); }

    // The reference's output for one command, or a skip when Python with mido is missing.
    juce::String runReference (const juce::String& command, const juce::File& argument)
    {
        // Without Python the result is an empty string. The skip itself is left to the tests,
        // which ask havePython() before they use the reference or a fixture file.
        const auto python = testsupport::findPythonWithMido();
        if (python.isEmpty())
            return {};
        const auto result = testsupport::runProcess ({ python, script().getFullPathName(), command, argument.getFullPathName() });
        EXPECT_TRUE (result.started);
        // The script's output becomes the failure text, so an error on the Python side can be read
        // in the test log.
        EXPECT_EQ (result.exitCode, 0u) << result.output;
        return result.output;
    }

    // The order of the members matters. The platform services are declared before the plugin, so
    // they are built first and destroyed last, and the two references reach into the plugin and so
    // must follow it.
    class ChordProgressionSourcesTest : public ::testing::Test
    {
    protected:
        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        ChordProgressionModel& model = *plugin.generatorModel->chordProgressionModel;
        testsupport::TemporaryFolder temp;

        // The snapshot is fetched anew at each call, so a test sees the progressions as they are
        // after its last step. The returned pointer keeps the snapshot alive until the end of the
        // expression that uses it; hold the pointer itself if a sequence is needed longer.
        std::shared_ptr<const ChordProgressionSnapshot> now() const { return model.getProgressions(); }

        juce::String lastBoxMessage() const { return platform.boxes.empty() ? juce::String() : platform.boxes.back().message; }

        // The first call has the script write its fixture files into the temporary folder, and
        // "tpq480.mid" serves as the sign that this has happened. The path is returned without
        // checking that the file exists, so a misspelt name shows up as a failed load.
        juce::File fixture (const juce::String& name)
        {
            if (! temp.get().getChildFile ("tpq480.mid").existsAsFile())
                runReference ("fixtures", temp.get());
            return temp.get().getChildFile (name);
        }

        bool havePython() const { return testsupport::findPythonWithMido().isNotEmpty(); }
    };
}

//==================================================================================================
// Seed hash

TEST_F (ChordProgressionSourcesTest, SeedHashEqualsAnIndependentReproductionOfTheStringHash)
{
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";

    // The texts are written one per line and hashed line by line, so none of them may contain a
    // line break. The repeated one has 2800 characters, enough for the value to outgrow 32 bits
    // many times over, so both sides must treat the excess alike. An empty text in the middle
    // checks that its line isn't lost.
    juce::StringArray texts { "abc", "", record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor),
                              juce::String::repeatedString ("zZ9^|:;", 400), "N36,100:0|" };
    const auto file = temp.get().getChildFile ("texts.txt");
    // Fixed "\n" line ends and no byte-order mark: other bytes would become part of the hashed
    // text and change the result.
    ASSERT_TRUE (file.replaceWithText (texts.joinIntoString ("\n"), false, false, "\n"));

    auto expected = juce::StringArray::fromLines (runReference ("hash", file).trim());
    // The count must agree first, as the loop takes the two lists position by position.
    ASSERT_EQ (expected.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (juce::String (ChordProgressionModel::calculateHashCodeForDataString (texts[i])), expected[i]) << texts[i];

    // The hash multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105 for "ab", then
    // 3105 * 31 + 99 = 96354. These two values also hold the rule down without the script.
    EXPECT_EQ (ChordProgressionModel::calculateHashCodeForDataString ("abc"), 96354);
    EXPECT_EQ (ChordProgressionModel::calculateHashCodeForDataString (""), 0);
}

TEST_F (ChordProgressionSourcesTest, ConfirmedDataStringHashesTheTextAsTheModelWritesIt)
{
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";

    // Written at 90 bpm in 3/4: the model keeps 4/4 and the generator's 120 bpm, and those are what
    // the hash sees.
    const auto loaded = record (cMajorThenAMinor, "mt:3;mb:4;", "90", "sRoot:9;sScale:1;");
    // The record's root and scale are taken over, while its metre and tempo are not. The second
    // argument is true here, for the confirmed load after which the generator's hash is read; the
    // tests of loading for editing pass false.
    ASSERT_TRUE (model.loadChordProgressionFromDataString (loaded + "^" + loaded, true));

    const auto rewritten = record (cMajorThenAMinor, "mt:4;mb:4;", "120", "sRoot:9;sScale:1;");
    EXPECT_EQ (model.getChordProgressionDataString(), rewritten + "^" + rewritten);
    EXPECT_EQ (generator.bpm.load(), 120.0);

    const auto file = temp.get().getChildFile ("texts.txt");
    ASSERT_TRUE (file.replaceWithText (rewritten + "^" + rewritten, false, false, "\n"));
    // The hash covers the whole rewritten text, both records and the "^" between them. Hashing the
    // loaded text instead would give another number, since "mt:3" and "bpm:90" differ.
    EXPECT_EQ (juce::String (generator.hashCodeForChordsAndScale), runReference ("hash", file).trim());
}

//==================================================================================================
// Data strings and the clipboard form

TEST_F (ChordProgressionSourcesTest, MalformedDataStringsChangeNothingAndSendNoMessage)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto before = model.getChordProgressionDataString();
    testsupport::ActionRecorder messages (model);
    // Collecting and clearing drops the messages of the load above. The check at the end then sees
    // only what the refused loads sent, which must be nothing.
    messages.collect();
    messages.clear();

    // Nothing at all is no load to refuse; half a record is refused with its box.
    EXPECT_FALSE (model.loadChordProgressionFromDataString ({}, false));
    EXPECT_TRUE (platform.boxes.empty());
    // One record without a "^", then a "^" with nothing before it, then one with nothing after it.
    // Each gets exactly one box.
    for (const auto& text : { record (cMajorThenAMinor), "^" + record (cMajorThenAMinor), record (cMajorThenAMinor) + "^" })
    {
        platform.boxes.clear();
        EXPECT_FALSE (model.loadChordProgressionFromDataString (text, false)) << text;
        EXPECT_EQ (model.getChordProgressionDataString(), before) << text;
        EXPECT_EQ (platform.countBoxes ("message"), 1) << text;
    }
    EXPECT_TRUE (messages.collect().isEmpty());
}

TEST_F (ChordProgressionSourcesTest, DataStringLoadTakesTwoHalvesAndTheScaleOfTheFirst)
{
    testsupport::ActionRecorder messages (model);
    // The three records hold different notes and scales, so the result shows where each part came
    // from: 60 is the original, 62 the current progression, and 64 must not turn up anywhere.
    const auto first = record ("N60,100:0|n60:384|", "mt:4;mb:4;", "120", "sRoot:2;sScale:1;");
    const auto second = record ("N62,100:0|n62:384|", "mt:4;mb:4;", "120", "sRoot:7;sScale:0;");
    const auto third = record ("N64,100:0|n64:384|");

    ASSERT_TRUE (model.loadChordProgressionFromDataString (first + "^" + second + "^" + third, false));
    EXPECT_EQ (chordsOf (now()->originalSequence), (Chords { { 0, { 60 } } }));
    EXPECT_EQ (chordsOf (now()->currentSequence), (Chords { { 0, { 62 } } }));
    // Root 2 with scale 1 in the first record gives D Minor. The second record's root 7 and scale
    // 0 have no effect.
    EXPECT_EQ (generator.scaleModel.getScaleNameIncludingRoot(), "D Minor");
    // The order is part of the check: the update comes first, and only then is the progression
    // announced as available.
    EXPECT_EQ (messages.collect(), (juce::StringArray { "cpmChordProgressionUpdate", "cpmChordProgressionAvailable" }));
    // The edit page plays the chords.
    EXPECT_TRUE (generator.dawSyncedMidiFilePlayer.isNewClipPending());
}

TEST_F (ChordProgressionSourcesTest, DamagedDataStringsAndFilesAreRefusedWithTheirFaultNamed)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto before = model.getChordProgressionDataString();
    const auto oneNote = record ("N60,100:0|n60:384|");
    const juce::String tooLong = "It is longer than 128 bars.";
    const juce::String beforeStart = "It has notes before its start.";
    const juce::String noChords = "It doesn't contain any chords.";
    const juce::String cutShort = "It is cut short: a record ends in the middle of its data.";
    const juce::String unknownEntry = "A record has no \"data:\" entry with its notes, and an entry of a name no record has:";

    // A factory progression of 4 bars, cut where a full disk or a broken copy may cut it.
    const auto factory = juce::File (HALVORSINE_SOURCE_DIR)
                             .getChildFile ("src/resources/factorydata/data/chord progressions/4 bars Minor journey 01.tvs")
                             .loadFileAsString().trim();
    // The uncut factory text must load, which shows that the refusals below come from the cuts and
    // not from the file itself.
    ASSERT_TRUE (model.loadChordProgressionFromDataString (factory, false));
    // The factory load replaced the progression, so the one that "before" was taken from is loaded
    // again. Without this step the comparisons below would fail for no fault of the cases.
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    // If there were no "^", indexOfChar would give -1 and this would become 0, which the first
    // assertion below catches. The second assertion makes sure that the searched note was found
    // behind the start of the second record.
    const int second = factory.indexOfChar ('^') + 1;
    const int secondBar = factory.indexOf (second, "N41,100:384|");
    ASSERT_GT (second, 0);
    ASSERT_GT (secondBar, second);

    struct Case { const char* what; juce::String text; juce::String message; };
    // One bad record refuses both, whichever half it is in. The cuts are counted in characters:
    // "N41,100:384|" has 12, so + 6 stops inside the velocity and + 12 right after a complete
    // event, and "data:" + 7 leaves two characters of the first note. A record that just stops is
    // reported as cut short, while a finished record with a misspelt key has that key named, in
    // the spelling it was found in. A note-on of velocity 0 makes no chord.
    const Case cases[] = {
        { "a tick past the longest progression", oneNote + "^" + record ("N60,100:0|n60:2147483647|"), tooLong },
        { "a note-on one tick too late", oneNote + "^" + record ("N60,100:" + juce::String (ChordProgressionModel::maximumLoadedTicks + 1) + "|"), tooLong },
        { "a note before the start", oneNote + "^" + record ("N60,100:-384|n60:0|"), beforeStart },
        { "a note-off before the start in the original", record ("N60,100:0|n60:-1|") + "^" + oneNote, beforeStart },
        { "no record at all", "abc^def", noChords },
        { "a record cut off before its notes", oneNote + "^bpm:120;mt:4;mb:4;tp", cutShort },
        { "a record cut off after its scale", oneNote + "^bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;", cutShort },
        { "a file cut inside a note of its second record", factory.substring (0, secondBar + 6), cutShort },
        { "a file cut after a note of its second record", factory.substring (0, secondBar + 12), cutShort },
        { "a file cut before any note of its second record", factory.substring (0, factory.indexOf (second, "data:") + 7), cutShort },
        { "a file cut inside its first record", factory.substring (0, second - 40), cutShort },
        // whole records, edited by hand
        { "a record whose notes key is misspelt", oneNote + "^" + record (cMajorThenAMinor).replace ("data:", "dta:"),
          unknownEntry + " \"dta:\"." },
        { "an original whose notes key is in capitals", record (cMajorThenAMinor).replace ("data:", "Data:") + "^" + oneNote,
          unknownEntry + " \"Data:\"." },
        { "records in 4/4 and 3/4", record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor, "mt:3;mb:4;"),
          "Its two records don't agree: the first is in 4/4 at 96 ticks per quarter note, the second in 3/4 at 96." },
        { "an original without notes", record ("") + "^" + oneNote, noChords },
        { "only note-offs and silent note-ons", oneNote + "^" + record ("N60,0:0|n60:384|"), noChords },
        { "a record without its partner after the \"^\"", oneNote, noChords },
        { "a record and a \"^\" with nothing after it", oneNote + "^", noChords },
    };

    testsupport::ActionRecorder messages (model);
    messages.collect();
    messages.clear();
    for (const auto& c : cases)
    {
        // Clearing for each case lets the count of one box, and the last box, belong to this case
        // alone.
        platform.boxes.clear();
        EXPECT_FALSE (model.loadChordProgressionFromDataString (c.text, false)) << c.what;
        EXPECT_EQ (model.getChordProgressionDataString(), before) << c.what;
        // An assertion rather than an expectation, because back() on an empty list of boxes is
        // undefined.
        ASSERT_EQ (platform.countBoxes ("message"), 1) << c.what;
        EXPECT_EQ (platform.boxes.back().title, "Error") << c.what;
        EXPECT_EQ (lastBoxMessage(), "The chord progression couldn't be loaded. " + c.message) << c.what;

        // A ".tvs" file goes the same way, and its name is said.
        platform.boxes.clear();
        const auto file = temp.get().getChildFile ("damaged.tvs");
        // The file is written with the damage in it, as writing doesn't check the text. The load
        // must then give the same reason as the data string did, with the file's name added.
        ASSERT_TRUE (ChordProgressionModel::writeChordProgressionFile (file, c.text));
        EXPECT_FALSE (model.loadChordProgressionFromFile (file, false)) << c.what;
        EXPECT_EQ (model.getChordProgressionDataString(), before) << c.what;
        ASSERT_EQ (platform.countBoxes ("message"), 1) << c.what;
        EXPECT_EQ (lastBoxMessage(), "The chord progression \"damaged.tvs\" couldn't be loaded. " + c.message) << c.what;
    }
    // After refusals by text and by file, still no message may have been sent, so listeners are
    // not made to redraw or replay a progression that didn't change.
    EXPECT_TRUE (messages.collect().isEmpty());

    // Files that give no text at all say why, naming the file.
    struct FileCase { const char* what; std::function<bool (const juce::File&)> write; const char* reason; };
    const FileCase fileCases[] = {
        { "an empty file", [] (const juce::File& f) { return f.replaceWithText ({}); }, "The file is empty." },
        { "2,000 bytes that are not UTF-8", [] (const juce::File& f)
          {
              // The formula gives values from 0x80 to 0xfe, so no byte is plain ASCII. The first
              // is 0x80, a continuation byte with nothing before it, which already breaks UTF-8.
              juce::MemoryBlock bytes (2000);
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = (char) (0x80 + (i * 37) % 0x7f);
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          }, "it is not text." },
        { "a 10 MB file", [] (const juce::File& f)
          {
              // Filled with the letter N, the content is valid text, so the size alone is what
              // gets this file refused.
              juce::MemoryBlock bytes (10 * 1024 * 1024, true);
              bytes.fillWith ('N');
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          }, "larger than 2 MB" },
        { "white space only", [] (const juce::File& f) { return f.replaceWithText ("  \r\n\t "); }, "only white space" },
    };
    for (const auto& c : fileCases)
    {
        platform.boxes.clear();
        // The same name serves for all the cases, and each write replaces the content of the one
        // before.
        const auto file = temp.get().getChildFile ("unreadable.tvs");
        ASSERT_TRUE (c.write (file)) << c.what;
        EXPECT_FALSE (model.loadChordProgressionFromFile (file, false)) << c.what;
        EXPECT_EQ (model.getChordProgressionDataString(), before) << c.what;
        ASSERT_EQ (platform.countBoxes ("message"), 1) << c.what;
        EXPECT_TRUE (lastBoxMessage().contains ("\"unreadable.tvs\"")) << c.what << ": " << lastBoxMessage();
        EXPECT_TRUE (lastBoxMessage().contains (c.reason)) << c.what << ": " << lastBoxMessage();
    }

    // The longest allowed progression still loads.
    const auto longest = record ("N60,100:0|n60:" + juce::String (ChordProgressionModel::maximumLoadedTicks) + "|");
    EXPECT_TRUE (model.loadChordProgressionFromDataString (longest + "^" + longest, false));
}

TEST_F (ChordProgressionSourcesTest, CopiedContainerDecodesToTheDataStringInPython)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));

    // The answer has to be queued before the call, since the menu takes it from the platform
    // services while the call runs. The flags false and true give a menu without algorithms but
    // with the save and copy options.
    platform.menuAnswers.push_back (GeneratorMenu::copyNumber);
    model.letUserChooseChordProgressionGeneratorAlgorithm (false, true);

    const auto copied = platform.clipboard;
    // The tag "tvs1" stands at both ends of the container and marks a chord progression. Reading
    // it back tolerates white space around the text, but with the tag changed to "tvp1" the result
    // is an empty string.
    EXPECT_TRUE (copied.startsWith ("qorstvs1_")) << copied;
    EXPECT_TRUE (copied.endsWith ("_tvs1qore")) << copied;
    EXPECT_EQ (ChordProgressionModel::getDataStringFromClipboardText ("  " + copied + "\n"), model.getChordProgressionDataString());
    EXPECT_TRUE (ChordProgressionModel::getDataStringFromClipboardText (copied.replace ("tvs1", "tvp1")).isEmpty());

    // The skip stands this late so that the checks above, which need no Python, run on every
    // machine.
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";
    const auto file = temp.get().getChildFile ("container.txt");
    ASSERT_TRUE (file.replaceWithText (copied, false, false, "\n"));
    // Compared without trimming, so the script must print the unpacked text and nothing else, not
    // even a line break at the end.
    EXPECT_EQ (runReference ("decode", file), model.getChordProgressionDataString());
}

TEST_F (ChordProgressionSourcesTest, ClipboardAndFactoryProgressionsLoad)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto before = model.getChordProgressionDataString();

    // Nothing usable on the clipboard: said, and nothing changes.
    for (const auto& text : { juce::String(), juce::String ("hello"), LoadSave::convertStringToDatastring ("x", "tvp1") })
    {
        platform.boxes.clear();
        platform.clipboard = text;
        EXPECT_FALSE (model.loadChordProgressionFromClipboard());
        ASSERT_EQ (platform.boxes.size(), 1u);
        EXPECT_EQ (platform.boxes[0].message, "The clipboard doesn't hold a chord progression.");
        EXPECT_EQ (model.getChordProgressionDataString(), before);
    }

    // The factory data brings progressions; each loads for editing.
    const auto factory = ChordProgressionModel::getFactoryChordProgressionFiles();
    // Without this assertion an empty folder would let the loop below pass without testing
    // anything.
    ASSERT_FALSE (factory.isEmpty());
    for (const auto& file : factory)
    {
        EXPECT_TRUE (model.loadChordProgressionFromFile (file, false)) << file.getFileName();
        EXPECT_FALSE (chordsOf (now()->currentSequence).empty()) << file.getFileName();

        // and travels through the clipboard unchanged
        platform.clipboard = LoadSave::convertStringToDatastring (model.getChordProgressionDataString(), "tvs1");
        const auto loaded = model.getChordProgressionDataString();
        // Emptying the model first means that the equal data string afterwards can only have come
        // from the clipboard. The text to compare with was saved just before.
        model.init();
        EXPECT_TRUE (model.loadChordProgressionFromClipboard());
        EXPECT_EQ (model.getChordProgressionDataString(), loaded);
    }
}

// A record of 60,000 note events (each note's end a tick after its start, spread over the longest
// progression a file holds) listed in the given order: 0 rising, 1 falling, 2 shuffled.
static juce::String recordOfSixtyThousandEvents (int order)
{
    // With 128 bars the last tick is 128 * 384 - 2 = 49150. Spread over 30,000 notes that is about
    // 1.6 ticks a note, so each note starts at a tick of its own: 0, 1, 3, 4 and so on. This is
    // why the test can expect exactly 30,000 chords.
    const int notes = 30000, lastTick = ChordProgressionModel::maximumBars * 4 * 96 - 2;
    std::vector<juce::String> events;
    for (int i = 0; i < notes; ++i)
    {
        const int tick = (int) ((juce::int64) i * lastTick / notes);
        // A pitch comes back only after 24 notes, some 39 ticks later, while a note lasts one
        // tick. Notes of one pitch never meet, so the pairs of start and end are the same in any
        // order of the events.
        events.push_back ("N" + juce::String (48 + i % 24) + ",100:" + juce::String (tick) + "|");
        events.push_back ("n" + juce::String (48 + i % 24) + ":" + juce::String (tick + 1) + "|");
    }
    if (order == 1)
        std::reverse (events.begin(), events.end());
    else if (order == 2)
        std::shuffle (events.begin(), events.end(), std::mt19937 (60000));

    juce::MemoryOutputStream data;
    for (const auto& event : events)
        data << event;
    return record (data.toString());
}

// Reading a record inserted each event on its own: 60,000 events in random order took a ".tvs"
// load past a minute and a restore past two. Whatever their order, such progressions load within
// the hang guard on each road a text comes by (file, clipboard, saved state), and give the chords
// the same events in rising order give.
TEST_F (ChordProgressionSourcesTest, LongProgressionsInAnyOrderLoadOnEveryRoad)
{
    const auto rising = recordOfSixtyThousandEvents (0);
    // The rising order supplies the expected chords and ends. The falling and shuffled texts hold
    // the same events and must give the same result.
    ASSERT_TRUE (model.loadChordProgressionFromDataString (rising + "^" + rising, false));
    std::map<std::pair<int, int>, int> expectedEnds;
    const auto expected = chordsOf (now()->currentSequence, &expectedEnds);
    ASSERT_EQ (expected.size(), 30000u);

    const auto file = temp.get().getChildFile ("long.tvs");
    for (const int order : { 1, 2 })
    {
        const auto text = recordOfSixtyThousandEvents (order);
        ASSERT_TRUE (file.replaceWithText (text + "^" + text));
        juce::XmlElement state ("chordProgression");
        // The saved state keeps the two progressions in two attributes with one record each, where
        // file and clipboard hold both in one text joined by "^".
        state.setAttribute ("midiFile", text);
        state.setAttribute ("originalMidiFile", text);

        // setModelFromXml reports no success, so this road simply returns true. Whether it loaded
        // anything shows in the chords compared below.
        std::vector<std::pair<const char*, std::function<bool()>>> roads {
            { "file", [&] { return model.loadChordProgressionFromFile (file, false); } },
            { "state", [&] { model.setModelFromXml (&state); return true; } },
        };
        // Packing the text for the clipboard takes most of this test's time: once is enough.
        if (order == 2)
        {
            platform.clipboard = LoadSave::convertStringToDatastring (text + "^" + text, "tvs1");
            roads.push_back ({ "clipboard", [&] { return model.loadChordProgressionFromClipboard(); } });
        }
        for (const auto& [road, load] : roads)
        {
            SCOPED_TRACE (juce::String (road) + (order == 1 ? ", falling" : ", shuffled"));
            // The road before left the very same chords behind. Without emptying the model, a road
            // that loads nothing would still pass.
            model.init();
            ASSERT_TRUE (testsupport::withinHangGuard ("a long progression's load", load));
            std::map<std::pair<int, int>, int> ends;
            EXPECT_EQ (chordsOf (now()->currentSequence, &ends), expected);
            EXPECT_EQ (ends, expectedEnds);
            // Both halves came from the same text, so the original must hold the same chords as
            // the current progression.
            EXPECT_EQ (chordsOf (now()->originalSequence), expected);
        }
    }
    EXPECT_TRUE (platform.boxes.empty()) << lastBoxMessage();
}

//==================================================================================================
// MIDI import

TEST_F (ChordProgressionSourcesTest, MidiImportRescalesTicksAndTakesTheFirstTrackWithNotes)
{
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";

    // 480 ticks per quarter: 240 and 241 both become 48.
    const auto rescaled = ChordProgressionImport::readChordTrack (fixture ("tpq480.mid"), [] (int, int) { return (juce::int64) 1 << 20; });
    ASSERT_EQ (rescaled.error, ChordProgressionImport::Error::none);
    juce::Array<double> onTimes;
    for (const auto* holder : rescaled.events)
        if (holder->message.isNoteOn (false))
            onTimes.add (holder->message.getTimeStamp());
    EXPECT_EQ (onTimes, (juce::Array<double> { 48.0, 48.0 }));

    testsupport::ActionRecorder messages (model);
    // Set beforehand so that the check below can see the import clear it: an imported progression
    // has no algorithm behind it.
    generator.chordProgressionModel->generator.lastAlgorithmName = "4 bars standard [Minor, Major...]";
    ASSERT_TRUE (model.loadChordProgressionFromMidiFile (fixture ("track2.mid").getFullPathName()));
    EXPECT_EQ (chordsOf (now()->originalSequence), (Chords { { 0, { 50, 53, 57 } }, { 384, { 55, 59, 62 } } }));
    EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty());
    EXPECT_EQ (now()->timeSigNumerator, 4);
    const auto received = messages.collect();
    EXPECT_TRUE (received.contains ("cpmChordProgressionUpdate"));
    // Other messages may come in between; what matters is that the availability is announced last,
    // after the new chords are in place.
    EXPECT_EQ (received[received.size() - 1], "cpmChordProgressionAvailable");

    // The import takes over the file's metre, unlike the confirmed data string load above, which
    // stays in 4/4. The second chord at 288 starts the second bar of 3/4.
    ASSERT_TRUE (model.loadChordProgressionFromMidiFile (fixture ("waltz.mid").getFullPathName()));
    EXPECT_EQ (now()->timeSigNumerator, 3);
    EXPECT_EQ (now()->timeSigDenominator, 4);
    EXPECT_EQ (chordsOf (now()->originalSequence), (Chords { { 0, { 48, 52, 55 } }, { 288, { 45, 48, 52 } } }));
}

TEST_F (ChordProgressionSourcesTest, MidiImportErrorsShowTheirTextAndChangeNothing)
{
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";

    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto before = model.getChordProgressionDataString();

    const auto garbage = temp.get().getChildFile ("garbage.mid");
    // The text begins with the four letters of a MIDI header, so the file counts as a MIDI file
    // that is damaged. Without them the message would be that it is not a MIDI file, as a later
    // test shows.
    ASSERT_TRUE (garbage.replaceWithText ("MThd but not really"));

    // "onlyfar.mid" gets the same answer as the silent file. The box must appear once and name the
    // file.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "garbage.mid", "The file is damaged or cut short." },
        { "smpte.mid", "The MIDI file works with a time format that isn't supported." },
        { "silent.mid", "The MIDI file doesn't contain any notes." },
        { "onlyfar.mid", "The MIDI file doesn't contain any notes." },
    };
    for (const auto& [name, message] : cases)
    {
        platform.boxes.clear();
        // The damaged file was written by this test, the others come from the Python script; both
        // end up in the same temporary folder.
        const auto file = name == "garbage.mid" ? garbage : fixture (name);
        EXPECT_FALSE (model.loadChordProgressionFromMidiFile (file.getFullPathName())) << name;
        ASSERT_EQ (platform.boxes.size(), 1u) << name;
        EXPECT_EQ (platform.boxes[0].title, "Error");
        EXPECT_EQ (platform.boxes[0].message, "The MIDI file \"" + name + "\" couldn't be loaded. " + message) << name;
        EXPECT_EQ (model.getChordProgressionDataString(), before) << name;
    }

    // A missing file or a folder is ignored without a message.
    platform.boxes.clear();
    // These two differ from a file that can't be read: the call returns false, but no box opens
    // and nothing changes.
    EXPECT_FALSE (model.loadChordProgressionFromMidiFile (temp.get().getChildFile ("none.mid").getFullPathName()));
    EXPECT_FALSE (model.loadChordProgressionFromMidiFile (temp.get().getFullPathName()));
    EXPECT_TRUE (platform.boxes.empty());
}

// A file whose notes all end in the grid cell they start in leaves no chord once sanitised; it used
// to load as an empty progression without a word. A named pipe blocked the import forever. Both are
// refused with a message and change nothing.
TEST_F (ChordProgressionSourcesTest, MidiFilesThatLeaveNoChordOrAreNoFileAreRefused)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto before = model.getChordProgressionDataString();

    const auto staccato = temp.get().getChildFile ("staccato.mid");
    {
        juce::MidiMessageSequence track;
        for (const int bar : { 0, 1 })
            for (const int note : { 60, 64, 67 })
            {
                track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (bar * 384));
                // Start and end are 10 ticks apart, so both snap to the same grid tick, such as
                // 384 and 394 to 384. No note has a length after that, and no chord is left.
                track.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (bar * 384 + 10));
            }
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        // The stream lives in this block so that it is flushed and closed before the file is read,
        // both by the import and for the shortened copy made below.
        juce::FileOutputStream out (staccato);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (file.writeTo (out));
    }
    const auto pipe = temp.get().getChildFile ("pipe.mid");
    testsupport::makeNamedPipe (pipe);

    // What users import by mistake: a text file, random bytes, a picture; and a MIDI file cut short.
    const auto text = temp.get().getChildFile ("notes.mid");
    ASSERT_TRUE (text.replaceWithText ("C major, then A minor\n"));
    const auto noise = temp.get().getChildFile ("noise.mid");
    {
        // The seed is fixed, so the bytes are the same in every run and can't turn into something
        // that looks like a MIDI file by chance.
        juce::Random random (85);
        juce::MemoryBlock bytes (4096);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (noise.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    const auto picture = temp.get().getChildFile ("picture.mid");
    {
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 16, 16, true), png));
        ASSERT_TRUE (picture.replaceWithData (png.getData(), png.getDataSize()));
    }
    const auto cut = temp.get().getChildFile ("cut.mid");
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (staccato.loadFileAsData (whole));
        // The last 20 bytes are missing while the header is intact, so the file is known as MIDI
        // but its track ends too early.
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), whole.getSize() - 20));
    }

    const juce::String notMidi = "The file is not a MIDI file.";
    // The reasons must stay apart: no chords after sanitising, not a regular file, not a MIDI file
    // at all, or a MIDI file that is damaged.
    const std::pair<juce::File, juce::String> cases[] = {
        { staccato, ChordProgressionModel::noChordsInMidiFileMessage },
        { pipe, "It is not a regular file." },
        { text, notMidi },
        { noise, notMidi },
        { picture, notMidi },
        { cut, "The file is damaged or cut short." },
    };
    for (const auto& [file, message] : cases)
    {
        platform.boxes.clear();
        const auto path = file.getFullPathName();
        // Opening a pipe with no writer waits without end. The guard turns such a wait into a test
        // failure instead of a hanging test run.
        EXPECT_FALSE (testsupport::withinHangGuard ("the import", [&] { return model.loadChordProgressionFromMidiFile (path); })) << path;
        ASSERT_EQ (platform.boxes.size(), 1u) << path;
        EXPECT_EQ (platform.boxes[0].title, "Error");
        EXPECT_EQ (platform.boxes[0].message, "The MIDI file \"" + file.getFileName() + "\" couldn't be loaded. " + message);
        EXPECT_EQ (model.getChordProgressionDataString(), before) << path;
    }
}

TEST_F (ChordProgressionSourcesTest, UnusableTimeSignaturesAndFarTicksAreImportedSafely)
{
    if (! havePython())
        GTEST_SKIP() << "python3 with mido is not installed";

    // Both files carry a metre that can't be used. They still load, with 4/4 in its place, and a
    // box tells the user; so a box here doesn't mean that the import failed.
    for (const auto* name : { "metre00.mid", "metre18.mid" })
    {
        platform.boxes.clear();
        ASSERT_TRUE (model.loadChordProgressionFromMidiFile (fixture (name).getFullPathName())) << name;
        EXPECT_EQ (now()->timeSigNumerator, 4) << name;
        EXPECT_EQ (now()->timeSigDenominator, 4) << name;
        EXPECT_EQ (chordsOf (now()->originalSequence), (Chords { { 0, { 48, 52, 55 } }, { 384, { 53, 57, 60 } } })) << name;
        ASSERT_FALSE (platform.boxes.empty()) << name;
        EXPECT_TRUE (platform.boxes[0].message.contains ("imported in 4/4")) << platform.boxes[0].message;
    }

    // The far chord is left out, the progression stays one bar long, and the user is told.
    platform.boxes.clear();
    ASSERT_TRUE (model.loadChordProgressionFromMidiFile (fixture ("far.mid").getFullPathName()));
    EXPECT_EQ (chordsOf (now()->originalSequence), (Chords { { 0, { 48, 52, 55 } } }));
    // The end is checked as well as the chords, as a far event left in the sequence would stretch
    // the progression without adding a chord.
    EXPECT_LE (now()->originalSequence.getEndTime(), 384.0);
    ASSERT_FALSE (platform.boxes.empty());
    EXPECT_TRUE (platform.boxes[0].message.contains ("longer than 128 bars")) << platform.boxes[0].message;
}

// A valid file of 95,000 bars in 3/4 is read no further than its first 128 bars, which are all it
// gives: the rest was read and made into events (some 400,000) to be dropped, a second with nothing
// shown before the notice. The file's metre says where the cut is, and a note held over it ends
// there.
TEST_F (ChordProgressionSourcesTest, LongMidiFileIsReadNoFurtherThanTheBarsImported)
{
    // A bar of 3/4 at 96 ticks per quarter has 288 ticks, so the cut after 128 bars lies at tick
    // 36864.
    const int bar = 288, bars = 95000, cutBar = ChordProgressionModel::maximumBars;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4));
    for (int b = 0; b < bars; ++b)
        for (const int note : { 48, 55 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (b * bar));
            // Each note ends one tick before the next bar, so a pitch is never struck again while
            // it still sounds.
            track.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp ((b + 1) * bar - 1));
        }
    // This note starts in the last bar that is kept, at 127 * 288 = 36576, and would last until
    // 57600, well past the cut.
    track.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100).withTimeStamp ((cutBar - 1) * bar));
    track.addEvent (juce::MidiMessage::noteOff (1, 36).withTimeStamp (200 * bar));
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);
    const auto file = temp.get().getChildFile ("long.mid");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out));
    }
    // The file has to be long yet below the reader's size limit. Otherwise it would be refused for
    // its size, and the cut would go untested.
    ASSERT_GT (file.getSize(), 1000000);
    ASSERT_LT (file.getSize(), ChordProgressionImport::maximumFileBytes);

    // The reader calls this with the metre from the file. In 3/4 it returns 288 * 128 = 36864; a
    // fixed limit for 4/4 would let 49152 ticks through.
    const auto lastTick = [] (int numerator, int denominator)
    {
        return (juce::int64) ChordProgressionModel::getBarLengthInTicks (numerator, denominator) * ChordProgressionModel::maximumBars;
    };
    const auto imported = ChordProgressionImport::readChordTrack (file, lastTick);
    ASSERT_EQ (imported.error, ChordProgressionImport::Error::none);
    EXPECT_EQ (imported.numerator, 3);
    EXPECT_EQ (imported.denominator, 4);
    EXPECT_TRUE (imported.cutAtLastTick);

    // what was read: the signature, the first 128 bars, and the chord on the last tick
    ASSERT_EQ (imported.file.getNumTracks(), 1);
    // A bar holds four events, two starts and two ends. The lower bound is 1 + 4 * 128 = 513, the
    // signature and the full 128 bars. The upper one is 1 + 4 * 129 + 1 = 518, which leaves room
    // for the long note and the chord on the last tick, and is far below the 380,000 events of the
    // whole file.
    EXPECT_LE (imported.file.getTrack (0)->getNumEvents(), 1 + 4 * (cutBar + 1) + 1);
    EXPECT_GE (imported.file.getTrack (0)->getNumEvents(), 1 + 4 * cutBar);
    EXPECT_LE (imported.events.getEndTime(), (double) cutBar * bar);

    // the note held over the cut ends at it
    int heldEnds = 0;
    // Counts the starts of note 36 whose linked end lies exactly on the cut. One is expected: the
    // note must neither be dropped nor keep its old end.
    for (const auto* holder : imported.events)
        if (holder->message.isNoteOn() && holder->message.getNoteNumber() == 36 && holder->noteOffObject != nullptr)
            heldEnds += holder->noteOffObject->message.getTimeStamp() == (double) cutBar * bar ? 1 : 0;
    EXPECT_EQ (heldEnds, 1);

    // the import takes 128 bars of 3/4, and says the rest was left out
    platform.boxes.clear();
    ASSERT_TRUE (model.loadChordProgressionFromMidiFile (file.getFullPathName()));
    EXPECT_EQ (now()->timeSigNumerator, 3);
    EXPECT_LE (now()->originalSequence.getEndTime(), (double) cutBar * bar);
    // The end must lie inside the last bar kept, behind tick 36576, so an import that stopped a
    // bar early would fail too.
    EXPECT_GT (now()->originalSequence.getEndTime(), (double) (cutBar - 1) * bar);
    ASSERT_FALSE (platform.boxes.empty());
    EXPECT_TRUE (platform.boxes[0].message.contains ("longer than 128 bars")) << platform.boxes[0].message;
}

TEST_F (ChordProgressionSourcesTest, TestProgressionWithAndWithoutHeldNotes)
{
    testsupport::ActionRecorder messages (model);
    for (const bool held : { false, true })
    {
        // Clearing in each round keeps the messages of the first variant out of the exact
        // comparison for the second.
        messages.clear();
        model.loadTestChordProgression (held);
        const auto chords = chordsOf (now()->originalSequence);
        EXPECT_EQ (chords.size(), 4u) << held;
        EXPECT_EQ (chords.begin()->first, 0) << "sanitized to start at 0";
        // No bass treatment: the current progression is the original.
        EXPECT_EQ (chordsOf (now()->currentSequence), chords);
        // The load sends exactly these two messages in this order.
        EXPECT_EQ (messages.collect(), (juce::StringArray { "cpmChordProgressionUpdate", "cpmChordProgressionAvailable" }));
    }
}

//==================================================================================================
// Bass treatment

TEST_F (ChordProgressionSourcesTest, BassTreatmentOfATwoChordProgressionAsWorkedOutByHand)
{
    // C with a separate bass (36 | 48 52 55) and a plain A minor triad (57 60 64).
    const auto text = record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor);
    ASSERT_TRUE (model.loadChordProgressionFromDataString (text, false));
    // Kept to show after the treatment that it worked on a copy and left the original as it was.
    const auto originalBefore = chordsOf (now()->originalSequence);

    testsupport::ActionRecorder messages (model);
    model.transformOriginalWithPotentialMovements();

    // Lift: the smallest whole-octave lift of the notes to 116 or above is 60 (for 57, 60 and 64):
    //   96 108 112 115 | 117 120 124.
    // One chord of two has a separate bass, its bass 96 is the average A. The triad's lowest note 117
    // has pitch class 9; candidates 105 (|96-105| = 9), 117 (21), 93 (3): 93 is added, lasting as
    // long as 117.
    // Placement: basses 96 and 93, a = 94 (pitch class 10); candidates 46 (|42-46| = 4), 58, 34:
    //   46, shift -48: basses 48 and 45.
    // Closing: upper notes 108 over 48 need (108-48-18)/12+1 = 4 octaves, 117 over 45 need 5; the
    //   smaller, 4 octaves, moves every upper note down 48.
    std::map<std::pair<int, int>, int> ends;
    // The bass 36 goes up to 96 and down to 48. The note 48 goes to 108 and, four octaves down, to
    // 60. The added 93 ends up as 45, and the triad 57, 60, 64 as 69, 72, 76.
    EXPECT_EQ (chordsOf (now()->currentSequence, &ends), (Chords { { 0, { 48, 60, 64, 67 } }, { 384, { 45, 69, 72, 76 } } }));
    // The chords are 384 ticks long, and the added bass must last as long as the chord above it.
    for (const auto& [key, end] : ends)
        EXPECT_EQ (end, key.first + 384) << "note " << key.second << " at " << key.first;
    EXPECT_EQ (model.bassTreatmentNotes, juce::StringArray { "Added bass notes to some chords." });

    EXPECT_EQ (chordsOf (now()->originalSequence), originalBefore);
    EXPECT_TRUE (model.getChordProgressionDataString().startsWith (record (cMajorThenAMinor)));
    // Only the update is sent. The message that a progression is available belongs to loading and
    // generating.
    EXPECT_EQ (messages.collect(), juce::StringArray { "cpmChordProgressionUpdate" });
}

TEST_F (ChordProgressionSourcesTest, TriadsGetADedicatedBassNoteUnderEveryChord)
{
    // The preset's container is tagged "tvp1", the tag that the clipboard test sees refused as a
    // chord progression.
    ASSERT_TRUE (ChordProgressionModel::getDedicatedBassPagePreset().startsWith ("qorstvp1_"));

    // C, F, G and A minor as plain triads in the fourth octave: no chord has a bass of its own.
    const auto data = juce::String ("N60,100:0|N64,100:0|N67,100:0|n60:384|n64:384|n67:384|"
                                    "N65,100:384|N69,100:384|N72,100:384|n65:768|n69:768|n72:768|"
                                    "N67,100:768|N71,100:768|N74,100:768|n67:1152|n71:1152|n74:1152|"
                                    "N69,100:1152|N72,100:1152|N76,100:1152|n69:1536|n72:1536|n76:1536|");
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (data) + "^" + record (data), false));
    model.transformOriginalWithPotentialMovements();

    // The note differs from the one in the test above: there only some chords lacked a bass, here
    // none has one.
    EXPECT_EQ (model.bassTreatmentNotes, juce::StringArray { "Added dedicated bass notes." });
    std::map<std::pair<int, int>, int> ends;
    const auto chordsWithEnds = chordsOf (now()->currentSequence, &ends);
    for (const auto& [key, end] : ends)
        EXPECT_EQ (end, key.first + 384) << "note " << key.second << " at " << key.first;
    const auto chords = chordsOf (now()->currentSequence);
    ASSERT_EQ (chords.size(), 4u);
    // Pitch classes of C, F, G and A, the roots in the order of the chords. A bass note modulo 12
    // must give the same number, whatever octave it was placed in.
    const int roots[] = { 0, 5, 7, 9 };
    int i = 0;
    for (const auto& [tick, notes] : chords)
    {
        EXPECT_EQ (tick, i * 384);
        ASSERT_GE (notes.size(), 4u) << "chord at " << tick;
        // a bass of its own: well below the chord's other notes, in the root's pitch class
        EXPECT_GT (notes[1] - notes[0], 5) << "chord at " << tick;
        EXPECT_EQ (notes[0] % 12, roots[i]) << "chord at " << tick;
        ++i;
    }
    int withBass = 0, count = 0, average = 0;
    // The function fills its last three arguments. Equal counts mean that the program's own
    // statistics, too, find a separate bass under every chord.
    MidiTools::getChordProgressionStatistics (now()->currentSequence, count, withBass, average);
    EXPECT_EQ (withBass, count);
    // The expected original is read from the same record by a separate data model, so the
    // comparison doesn't depend on the loaded snapshot.
    EXPECT_EQ (chordsOf (now()->originalSequence), chordsOf ([&] { MidiDataModel r; r.setFromString (record (data)); return r.events; }()));
}

TEST_F (ChordProgressionSourcesTest, EveryChordWithItsOwnBassIsOnlyPlacedAndClosed)
{
    // Both chords have a separate bass: no notes are added; the basses 40 and 43 (a = 41, pitch
    // class 5: candidates 41, 53, 29; 41 wins) lie near 42 already after the lift and placement.
    const auto data = juce::String ("N40,100:0|N52,100:0|N55,100:0|N59,100:0|n40:384|n52:384|n55:384|n59:384|"
                                    "N43,100:384|N55,100:384|N59,100:384|N62,100:384|n43:768|n55:768|n59:768|n62:768|");
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (data) + "^" + record (data), false));
    model.transformOriginalWithPotentialMovements();

    // Lift 60 (for 59 and 62: (116-62+11)/12 = 5), basses 100 and 103, a = 101 -> 41, shift -60;
    // upper notes 112.. over 40 need (112-40-18)/12+1 = 5 octaves, 115 over 43 also 5.
    EXPECT_EQ (chordsOf (now()->currentSequence), (Chords { { 0, { 40, 52, 55, 59 } }, { 384, { 43, 55, 59, 62 } } }));
    EXPECT_TRUE (model.bassTreatmentNotes.isEmpty());
}

TEST_F (ChordProgressionSourcesTest, GeneratingUsesTheAlgorithmAndKeepsTheScaleWhenLocked)
{
    const auto names = model.generator.visibleAlgorithmNames;
    // The test uses the names at positions 0 and 2, so there must be at least three.
    ASSERT_GE (names.size(), 3);

    testsupport::ActionRecorder messages (model);
    model.generateChordProgression (names[2]);
    EXPECT_EQ (model.generator.lastAlgorithmName, names[2]);
    EXPECT_FALSE (chordsOf (now()->originalSequence).empty());
    EXPECT_EQ (now()->timeSigNumerator, 4);
    // The original is in normal form: it starts at 0 and on the 48-tick grid.
    for (const auto& entry : chordsOf (now()->originalSequence))
        EXPECT_EQ (entry.first % 48, 0);
    const auto received = messages.collect();
    ASSERT_FALSE (received.isEmpty());
    EXPECT_EQ (received[received.size() - 1], "cpmChordProgressionAvailable");

    // Locked: the generator scale is kept for a second run, whatever the algorithm would choose.
    plugin.stringVariables.set ("lockGeneratorScale", "1");
    generator.scaleModel.setRootNote (1);
    generator.scaleModel.setScaleNameFromString ("Phrygian");
    // Read back from the scale model instead of written out, so the check doesn't depend on how
    // root 1 is spelled.
    const auto locked = generator.scaleModel.getScaleNameIncludingRoot();
    for (int i = 0; i < 5; ++i)
    {
        model.generateChordProgression (names[0]);
        EXPECT_EQ (generator.scaleModel.getScaleNameIncludingRoot(), locked);
    }
}

//==================================================================================================
// Files and history

namespace
{
    // Adds an empty history folder to the fixture. Storing a progression writes a file there, and
    // listing the folder returns the names in order and also prunes it.
    class ChordProgressionHistoryTest : public ChordProgressionSourcesTest
    {
    protected:
        juce::File recent = ChordProgressionModel::getRecentChordProgressionsDirectory();

        void SetUp() override
        {
            // This must come before the deletion. If the history folder lay outside the test home,
            // deleteRecursively would wipe out a user's own files; a failed assertion leaves SetUp
            // at once.
            ASSERT_TRUE (recent.getFullPathName().startsWith (testsupport::testHome().getFullPathName()));
            recent.deleteRecursively();
            ASSERT_TRUE (recent.createDirectory());
        }

        void load (const juce::String& data, const juce::String& scale = "sRoot:0;sScale:2;")
        {
            const auto half = record (data, "mt:4;mb:4;", "120", scale);
            ASSERT_TRUE (model.loadChordProgressionFromDataString (half + "^" + half, false));
        }

        // Counts what is really on disk, in this folder only and without the pruning that the
        // model's own listing does.
        juce::Array<juce::File> files() const
        {
            return recent.findChildFiles (juce::File::findFiles, false, "*.tvs");
        }
    };
}

TEST_F (ChordProgressionHistoryTest, FileNamesCarryMinuteScaleAndChordCount)
{
    // The loaded text sets the generator scale, A minor here.
    load ("N57,100:0|n57:384|", "sRoot:9;sScale:1;");
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    load (cMajorThenAMinor, "sRoot:9;sScale:1;");
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();

    const auto names = model.getListOfLastChordProgressions();
    ASSERT_EQ (names.size(), 2);
    // Date, hour and minute lead the name, so sorting by name is sorting by time. Two "#" stand
    // between hour and minute. The word is "chord" for one and "chords" for more.
    const std::regex one (R"(\d{4}-\d\d-\d\d \d\d##\d\d A Minor \(1 chord\)\.tvs)");
    const std::regex two (R"(\d{4}-\d\d-\d\d \d\d##\d\d A Minor \(2 chords\)\.tvs)");
    EXPECT_TRUE (std::regex_match (names[0].toStdString(), one)) << names[0];
    EXPECT_TRUE (std::regex_match (names[1].toStdString(), two)) << names[1];

    // The data string alone: no byte-order mark, no line break; it reads back as it was written.
    const auto file = recent.getChildFile (names[1]);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), model.getChordProgressionDataString());
    EXPECT_EQ (ChordProgressionModel::readChordProgressionFile (file), model.getChordProgressionDataString());
    // Spaces and a line break around the text, as an editor may leave them, are dropped on
    // reading.
    ASSERT_TRUE (file.replaceWithText ("  " + bytes.toString() + "\r\n"));
    EXPECT_EQ (ChordProgressionModel::readChordProgressionFile (file), model.getChordProgressionDataString());
}

TEST_F (ChordProgressionHistoryTest, OnlyTheNewestIsComparedAndNothingConfirmedIsReplaced)
{
    const juce::String a ("N60,100:0|n60:384|"), b ("N62,100:0|n62:384|");

    load (a);
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    // Storing the same progression again right away adds no file, because it equals the newest
    // entry.
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    EXPECT_EQ (files().size(), 1);

    // B within the same minute, scale and chord count as A: a name of its own, sorting after A's.
    load (b);
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    // This progression is in the history already, but the newest entry is now the other one, so it
    // is stored a second time.
    load (a);
    model.storeCurrentChordProgressionInLastChordProgressionsDirectory();

    const auto names = model.getListOfLastChordProgressions();
    ASSERT_EQ (names.size(), 3);
    juce::StringArray contents;
    for (const auto& name : names)
        contents.add (ChordProgressionModel::readChordProgressionFile (recent.getChildFile (name)));
    // The contents in name order give the order of storing, even if the three files share minute,
    // scale and chord count. Nothing was overwritten to get there.
    EXPECT_EQ (contents, (juce::StringArray { record (a) + "^" + record (a), record (b) + "^" + record (b),
                                              record (a) + "^" + record (a) }));
}

TEST_F (ChordProgressionHistoryTest, ListingPrunesToThirtyAndLeavesSubfoldersAlone)
{
    // Minutes 00 to 30 make 31 files, one more than are kept. Two digits are needed for the names
    // to sort by age. The content is no progression, which the listing doesn't mind.
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE (recent.getChildFile ("2020-01-01 10##" + juce::String (i).paddedLeft ('0', 2) + " C Major (1 chord).tvs")
                         .replaceWithText ("x^y"));
    // The date in this name is older than all the others, so a pruning that looked into subfolders
    // would delete it first.
    const auto nested = recent.getChildFile ("mine").getChildFile ("2000-01-01 00##00 C Major (1 chord).tvs");
    ASSERT_TRUE (nested.getParentDirectory().createDirectory());
    ASSERT_TRUE (nested.replaceWithText ("x^y"));

    const auto names = model.getListOfLastChordProgressions();
    EXPECT_EQ (names.size(), 30);
    EXPECT_EQ (names[0], "2020-01-01 10##01 C Major (1 chord).tvs");
    EXPECT_FALSE (recent.getChildFile ("2020-01-01 10##00 C Major (1 chord).tvs").exists());
    EXPECT_EQ (files().size(), 30);
    EXPECT_TRUE (nested.existsAsFile());

    // A second listing with 30 files must not remove anything more.
    EXPECT_EQ (model.getListOfLastChordProgressions().size(), 30);
    EXPECT_EQ (files().size(), 30);
}

TEST_F (ChordProgressionHistoryTest, OpenDialogLoadsTheChosenFileForEditing)
{
    const auto file = temp.get().getChildFile ("mine.tvs");
    ASSERT_TRUE (ChordProgressionModel::writeChordProgressionFile (file, record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor)));
    // A value to be cleared: a progression loaded from a file no longer counts as made by an
    // algorithm.
    model.generator.lastAlgorithmName = "something";

    // The queued answer stands for the user's choice in the dialog. The request itself is recorded
    // and checked below.
    platform.fileAnswers.push_back ({ file });
    model.loadChordProgressionFromDirectoryWithFileDialog (temp.get().getChildFile ("missing").getFullPathName());
    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose a chord progression...");
    EXPECT_EQ (platform.fileRequests[0].patterns, "*.tvs");
    EXPECT_EQ (platform.fileRequests[0].startingPoint, juce::File()) << "a missing folder starts at the default place";
    EXPECT_EQ (model.getChordProgressionDataString(), record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor));
    EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty());
}

//==================================================================================================
// Generator menu

namespace
{
    // Turns a menu into lines such as "Lock scale #424242 ticked", so a whole menu can be compared
    // in one go. Separators and headers have no number, as they can't be chosen.
    juce::StringArray describe (const GeneratorMenu& menu)
    {
        juce::StringArray lines;
        for (const auto& e : menu.entries)
        {
            if (e.kind == GeneratorMenu::Kind::separator)
                lines.add ("---");
            else if (e.kind == GeneratorMenu::Kind::sectionHeader)
                lines.add ("[" + e.text + "]");
            else
                lines.add (e.text + " #" + juce::String (e.number) + (e.enabled ? "" : " disabled") + (e.ticked ? " ticked" : ""));
        }
        return lines;
    }
}

TEST_F (ChordProgressionSourcesTest, MenuModelForEachCaller)
{
    // The edit page before anything was generated: the two options only.
    EXPECT_EQ (describe (GeneratorMenu::build (model, false, true)),
               (juce::StringArray { "Save chord progression #424243", "Copy chord progression to clipboard #424244" }));

    // A reference, so the insertion changes the list in the model that the menu is built from. The
    // separator is an ordinary entry "---" in that list.
    auto& names = model.generator.visibleAlgorithmNames;
    ASSERT_EQ (names.size(), 6);
    names.insert (1, "---");
    model.generator.lastAlgorithmName = names[3];
    plugin.stringVariables.set ("lockGeneratorScale", "1");

    // The choose page: algorithms only, nothing ticked; the separator takes number 2.
    const auto choose = describe (GeneratorMenu::build (model, true, false));
    EXPECT_EQ (choose[0], "[Choose your generator algorithm:]");
    EXPECT_EQ (choose[1], names[0] + " #1");
    EXPECT_EQ (choose[2], "---");
    // An item's number is its position in the list plus one, with separators counted. The
    // algorithm at position 2 therefore keeps number 3.
    EXPECT_EQ (choose[3], names[2] + " #3");
    EXPECT_EQ (choose[4], names[3] + " #4");
    // One header and seven list entries: the six algorithms and the inserted separator.
    EXPECT_EQ (choose.size(), 8);

    // The edit page after generating: settings, the last algorithm ticked, then the options.
    const auto edit = describe (GeneratorMenu::build (model, true, true));
    EXPECT_EQ (edit[0], "[Generator settings:]");
    EXPECT_EQ (edit[1], "Lock scale #424242 ticked");
    EXPECT_EQ (edit[2], "[Choose your generator algorithm:]");
    EXPECT_EQ (edit[6], names[3] + " #4 ticked");
    // The first "ticked" in the whole text must be the one of the lock, which stands 19 characters
    // into its line. So nothing before it is ticked.
    EXPECT_EQ (edit.joinIntoString ("\n").indexOf ("ticked"), edit.joinIntoString ("\n").indexOf ("Lock scale #424242 ticked") + 19);
    // The array's last four entries, taken by pointer, whatever the number of algorithms before
    // them.
    EXPECT_EQ (juce::StringArray (edit.strings.getRawDataPointer() + edit.size() - 4, 4),
               (juce::StringArray { "---", "[Other options:]", "Save chord progression #424243",
                                    "Copy chord progression to clipboard #424244" }));

    // Without algorithms.
    names.clear();
    EXPECT_EQ (describe (GeneratorMenu::build (model, true, false)), juce::StringArray { "No options available. #1 disabled" });
    EXPECT_EQ (describe (GeneratorMenu::build (model, true, true)).size(), 3);
}

TEST_F (ChordProgressionSourcesTest, MenuChoicesAreCarriedOut)
{
    auto& names = model.generator.visibleAlgorithmNames;
    // With the separator in front, number 1 names no algorithm and number 3 is the entry at
    // position 2.
    names.insert (0, "---");

    // Shown through the platform services with the numbers of the model.
    platform.menuAnswers.push_back (3);
    model.letUserChooseChordProgressionGeneratorAlgorithm (true, false);
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0][0], "Choose your generator algorithm:");
    EXPECT_EQ (model.generator.lastAlgorithmName, names[2]);

    // A number of no item, or of the separator, does nothing.
    model.generator.lastAlgorithmName.clear();
    // 1 is the separator here, 99 lies past the end, and -5 is below any item. The name was
    // cleared before, so any run of the generator would show.
    for (const int number : { 1, 99, -5 })
    {
        GeneratorMenu::build (model, true, true).perform (model, number);
        EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty()) << number;
    }

    // Lock scale toggles and is saved at once.
    plugin.stringVariables.set ("lockGeneratorScale", "1");
    // The menu is built once and used twice. The toggle goes by the setting at the time of the
    // choice, not by the tick shown: it gives "0" first and then "1".
    const auto menu = GeneratorMenu::build (model, true, true);
    menu.perform (model, GeneratorMenu::lockScaleNumber);
    EXPECT_EQ (plugin.stringVariables["lockGeneratorScale"], "0");
    // The file is read right after the choice, with no other saving step in between.
    EXPECT_TRUE (LoadSave::settingsDirectory.getChildFile ("settings.xml").loadFileAsString().contains ("lockGeneratorScale=\"0\""));
    menu.perform (model, GeneratorMenu::lockScaleNumber);
    EXPECT_EQ (plugin.stringVariables["lockGeneratorScale"], "1");
}

TEST_F (ChordProgressionSourcesTest, SaveActionWritesTvsFilesAndSaysWhenItCannot)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), false));
    const auto own = ChordProgressionModel::getOwnChordProgressionsDirectory();
    ASSERT_TRUE (own.createDirectory());
    // The last folder is static and outlives a single test, so it is reset before use. Otherwise
    // the first dialog could start where another test had saved.
    GeneratorMenu::lastSaveFolder = juce::File();
    const auto menu = GeneratorMenu::build (model, false, true);

    // A name without an extension gets ".tvs" added. One that already ends in it, in capitals as
    // well, is left as it is.
    platform.fileAnswers.push_back ({ temp.get().getChildFile ("mine") });
    platform.fileAnswers.push_back ({ temp.get().getChildFile ("LOUD.TVS") });
    menu.perform (model, GeneratorMenu::saveNumber);
    menu.perform (model, GeneratorMenu::saveNumber);
    ASSERT_EQ (platform.fileRequests.size(), 2u);
    EXPECT_EQ (platform.fileRequests[0].title, "Save chord progression...");
    EXPECT_TRUE (platform.fileRequests[0].save);
    // named after its chords, in the own folder; then in the folder of the last save
    EXPECT_EQ (platform.fileRequests[0].startingPoint, own.getChildFile ("C Am.tvs"));
    // The first save went to the temporary folder, so the second dialog starts there.
    EXPECT_EQ (platform.fileRequests[1].startingPoint, temp.get().getChildFile ("C Am.tvs"));
    EXPECT_EQ (ChordProgressionModel::readChordProgressionFile (temp.get().getChildFile ("mine.tvs")), model.getChordProgressionDataString());
    EXPECT_TRUE (temp.get().getChildFile ("LOUD.TVS").existsAsFile());
    EXPECT_FALSE (temp.get().getChildFile ("LOUD.TVS.tvs").exists());

    // Cancelled: nothing written, nothing said.
    menu.perform (model, GeneratorMenu::saveNumber);
    EXPECT_TRUE (platform.boxes.empty());

    // A folder that cannot be written: the user is told.
    platform.fileAnswers.push_back ({ temp.get().getChildFile ("no such folder").getChildFile ("x.tvs") });
    menu.perform (model, GeneratorMenu::saveNumber);
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_TRUE (platform.boxes[0].message.startsWith ("The chord progression couldn't be saved")) << platform.boxes[0].message;

    // Without the own folder: a message and no dialog.
    own.deleteRecursively();
    platform.boxes.clear();
    menu.perform (model, GeneratorMenu::saveNumber);
    // Still four requests: two saves, one cancelled and one that failed. The missing folder is
    // noticed before a dialog opens.
    EXPECT_EQ (platform.fileRequests.size(), 4u);
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].message, "Chord progression directory not available!");
    // Put back for whatever comes next, as the folder lies outside this test's temporary one.
    own.createDirectory();
}

// The save dialog proposes the progression's chords as its name; chords it cannot name, or too
// many for a name, give "chord progression" and a number. No proposal names a file that exists.
TEST_F (ChordProgressionSourcesTest, SaveDialogProposesANameFromTheChordsThatIsFree)
{
    // Builds chords of 384 ticks that follow each other without a gap. The notes of a chord may be
    // given in any order.
    const auto chords = [] (std::initializer_list<std::initializer_list<int>> list)
    {
        juce::MidiMessageSequence sequence;
        double tick = 0.0;
        for (const auto& chord : list)
        {
            for (const int note : chord)
            {
                sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (tick));
                sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (tick + 384.0));
            }
            tick += 384.0;
        }
        sequence.updateMatchedPairs();
        return sequence;
    };
    // The musical sharp sign, given as its UTF-8 bytes. The explicit pointer type is needed
    // because a plain char string is taken as ASCII by juce::String.
    const juce::String sharp (juce::CharPointer_UTF8 ("\xe2\x99\xaf"));

    // The notes are reduced to pitch classes, so octave and doubling don't matter: 52, 60, 55 is a
    // C. When two names fit the same pitch classes, as for C E G A, the lowest note chooses: 48
    // gives C6 and 45 gives Am7. A single chord without a name empties the whole text, and eight
    // chords are the most a name takes.
    const struct { juce::MidiMessageSequence sequence; juce::String symbols; } cases[] = {
        { chords ({ { 48, 52, 55 }, { 45, 48, 52 }, { 41, 45, 48 }, { 43, 47, 50, 53 } }), "C Am F G7" },
        { chords ({ { 52, 60, 55 } }), "C" },                                  // inverted: still C
        { chords ({ { 49, 52, 56 }, { 54, 58, 61 } }), "C" + sharp + "m F" + sharp },
        { chords ({ { 48, 52, 55, 57 } }), "C6" },                             // C6 and Am7 share notes:
        { chords ({ { 45, 48, 52, 55 } }), "Am7" },                            // the bass decides
        { chords ({ { 48, 52, 55, 57, 62 } }), "C69" },
        { chords ({ { 48, 51, 54 }, { 48, 55, 60 } }), "Cdim C5" },
        { chords ({ { 48, 49, 50 } }), "" },                                   // no chord type
        { chords ({ { 48, 52, 55 }, { 48, 49, 50 } }), "" },
        { chords ({ { 48, 52, 55 }, { 50, 53, 57 }, { 52, 55, 59 }, { 53, 57, 60 },
                    { 55, 59, 62 }, { 57, 60, 64 }, { 59, 62, 65 }, { 48, 52, 55 } }), "C Dm Em F G Am Bdim C" },
        { chords ({ { 48, 52, 55 }, { 50, 53, 57 }, { 52, 55, 59 }, { 53, 57, 60 },
                    { 55, 59, 62 }, { 57, 60, 64 }, { 59, 62, 65 }, { 48, 52, 55 }, { 48, 52, 55 } }), "" },   // 9 chords
        { juce::MidiMessageSequence(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GeneratorMenu::chordSymbolsOf (c.sequence), c.symbols) << c.symbols;

    // A name in use is not proposed again.
    const auto folder = temp.get();
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cMajorThenAMinor) + "^" + record (cMajorThenAMinor), true));
    EXPECT_EQ (GeneratorMenu::proposedFileFor (model, folder), folder.getChildFile ("C Am.tvs"));
    ASSERT_TRUE (folder.getChildFile ("C Am.tvs").create().wasOk());
    // A name made from chords is first offered without a number, and the next free one gets 2.
    EXPECT_EQ (GeneratorMenu::proposedFileFor (model, folder), folder.getChildFile ("C Am 2.tvs"));

    const auto cluster = "N48,100:0|N49,100:0|N50,100:0|n48:384|n49:384|n50:384|";
    ASSERT_TRUE (model.loadChordProgressionFromDataString (record (cluster) + "^" + record (cluster), true));
    // The fallback name always carries a number, so it starts at 1 and goes to 2 when that file
    // exists.
    EXPECT_EQ (GeneratorMenu::proposedFileFor (model, folder), folder.getChildFile ("chord progression 1.tvs"));
    ASSERT_TRUE (folder.getChildFile ("chord progression 1.tvs").create().wasOk());
    EXPECT_EQ (GeneratorMenu::proposedFileFor (model, folder), folder.getChildFile ("chord progression 2.tvs"));

    // the last folder used is the next start only while it exists
    ASSERT_TRUE (ChordProgressionModel::getOwnChordProgressionsDirectory().createDirectory());
    GeneratorMenu::lastSaveFolder = folder.getChildFile ("gone");
    // An empty list of files stands for a cancelled dialog. Only the proposed starting point is of
    // interest.
    platform.fileAnswers.push_back ({});
    GeneratorMenu::build (model, false, true).perform (model, GeneratorMenu::saveNumber);
    ASSERT_FALSE (platform.fileRequests.empty());
    EXPECT_EQ (platform.fileRequests.back().startingPoint.getParentDirectory(), ChordProgressionModel::getOwnChordProgressionsDirectory());
    // Reset so that the path of this test's temporary folder doesn't leak into later tests through
    // the static member.
    GeneratorMenu::lastSaveFolder = juce::File();
}
