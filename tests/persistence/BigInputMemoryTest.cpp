#include "DenseProgression.h"
#include "RecordingPlatformServices.h"
#include "TestSupport.h"
#include "chords/ChordProgressionImport.h"
#include "chords/ChordProgressionModel.h"
#include "converter/MidiConverterModel.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "persistence/PackageImport.h"
#include "plugin/PluginModel.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// The biggest outside files the readers let through, and the archive that inflates far past its
// limit, must not eat the machine: the work on each stays under 200 MB of memory. Each input is
// read by a worker process of its own (this program again, running only the worker test), so the
// peak the kernel reports for it when it ends is that work's peak and nothing else's; the parent
// makes the files. Memory, not time, is measured, so a loaded machine changes nothing.
namespace
{
    constexpr long memoryLimitKilobytes = 200 * 1024;
    const std::string variablePrefix = "HALVORSINE_BIG_INPUT_";
    const std::string workVariable = variablePrefix + "WORK";
    const std::string folderVariable = variablePrefix + "FOLDER";

    testsupport::ChildTestRun runWorker (const juce::String& work, const juce::File& folder)
    {
        return testsupport::runTestInChild ("BigInputMemory.DISABLED_Worker",
                                            { workVariable + "=" + work.toStdString(),
                                              folderVariable + "=" + folder.getFullPathName().toStdString() },
                                            variablePrefix, folder.getChildFile ("worker-" + work + ".log"));
    }

    // A format-0 MIDI file of just under maximumBytes: chords of 16 notes of C major, one chord a
    // tick, each note one tick long, written with running status (six bytes a note).
    void writeDenseMidiFile (const juce::File& file, size_t maximumBytes)
    {
        const int cMajor[] = { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 };
        const int notesPerChord = (int) std::size (cMajor);
        const size_t bytesPerChord = 6 * notesPerChord;
        const size_t chords = (maximumBytes - 14 - 8 - 1 - 4) / bytesPerChord;

        juce::MemoryOutputStream body;
        for (size_t chord = 0; chord < chords; ++chord)
        {
            for (int i = 0; i < notesPerChord; ++i)
            {
                body.writeByte (0);
                if (chord == 0 && i == 0)
                    body.writeByte ((char) 0x90);
                body.writeByte ((char) cMajor[i]);
                body.writeByte (100);
            }
            // One tick later, note-ons with velocity 0 end them.
            for (int i = 0; i < notesPerChord; ++i)
            {
                body.writeByte (i == 0 ? 1 : 0);
                body.writeByte ((char) cMajor[i]);
                body.writeByte (0);
            }
        }
        for (const int byte : { 0, 0xff, 0x2f, 0 })
            body.writeByte ((char) byte);

        juce::MemoryOutputStream out;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (0);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian (96);
        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) body.getDataSize());
        out << body;
        ASSERT_LE (out.getDataSize(), maximumBytes);
        ASSERT_GT (out.getDataSize() + bytesPerChord, maximumBytes);
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    // A stream of zeros of the given length: an entry's content made without holding it.
    class Zeros final : public juce::InputStream
    {
    public:
        explicit Zeros (juce::int64 numBytes) : length (numBytes) {}
        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        int read (void* buffer, int maximum) override
        {
            const auto count = (int) juce::jmin ((juce::int64) maximum, length - position);
            std::memset (buffer, 0, (size_t) count);
            position += count;
            return count;
        }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 newPosition) override { position = newPosition; return true; }

    private:
        juce::int64 length, position = 0;
    };

    // A big archive: an entry stored as it is, then one that inflates far past the per-entry limit.
    void writeBigArchive (const juce::File& file, juce::int64 storedBytes, juce::int64 inflatedBytes)
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new Zeros (storedBytes), 0, "Pack/Big.pge", juce::Time (2026, 0, 1, 0, 0));
        builder.addEntry (new Zeros (inflatedBytes), 9, "Pack/Huge.pge", juce::Time (2026, 0, 1, 0, 0));
        builder.addEntry (new juce::MemoryInputStream ("<page/>", 7, false), 9, "Pack/Small.pge", juce::Time (2026, 0, 1, 0, 0));
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
}

// Each worker does one kind of work and fails when that work does not do what it should, so that
// a worker that refused its input early cannot pass for one that stayed small.
TEST (BigInputMemory, DISABLED_Worker)
{
    const char* work = std::getenv (workVariable.c_str());
    const char* folderPath = std::getenv (folderVariable.c_str());
    ASSERT_NE (work, nullptr);
    ASSERT_NE (folderPath, nullptr);
    const juce::File folder (folderPath);
    const juce::String kind (work);
    testsupport::RecordingPlatformServices platform;

    if (kind == "converter")
    {
        // The largest file the converter reads, then "Select all" and the one refresh it makes.
        MidiConverterModel model (nullptr);
        ASSERT_TRUE (model.loadMidiFile (folder.getChildFile ("converter.mid"))) << model.lastImportError;
        ASSERT_GT (model.notes.size(), 100000);
        model.setCurrentGroupId (2);
        model.selectAllNotes();
        EXPECT_TRUE (model.getPatternStringForGroupId (2).isNotEmpty());
        ASSERT_TRUE (testsupport::flushMessages());
        for (auto* note : model.notes)
            ASSERT_EQ (note->groupId, 2);
    }
    else if (kind == "progressionMidi" || kind == "progressionFile")
    {
        LoadSave::initialiseDirectories();
        PluginModel pluginModel;
        auto& model = *pluginModel.generatorModel->chordProgressionModel;
        const auto before = model.getChordProgressionDataString();
        if (kind == "progressionMidi")
            ASSERT_TRUE (model.loadChordProgressionFromMidiFile (folder.getChildFile ("progression.mid").getFullPathName()));
        else
            ASSERT_TRUE (model.loadChordProgressionFromFile (folder.getChildFile ("progression.tvs"), false));
        EXPECT_NE (model.getChordProgressionDataString(), before);
        for (const auto& box : platform.boxes)
            ADD_FAILURE() << box.title << ": " << box.message;
        ASSERT_TRUE (testsupport::flushMessages());
    }
    else if (kind == "pluginModel")
    {
        // What the progression works start from, for scale.
        LoadSave::initialiseDirectories();
        PluginModel pluginModel;
        ASSERT_TRUE (testsupport::flushMessages());
    }
    else if (kind == "archive")
    {
        const auto presets = folder.getChildFile ("presets");
        const auto result = PackageImport::importArchive (folder.getChildFile ("package.zip"), presets,
                                                          [] (const juce::StringArray&) { return true; });
        EXPECT_EQ (result.status, PackageImport::Status::tooLarge);
        EXPECT_TRUE (result.message.contains ("Pack/Huge.pge")) << result.message;
        EXPECT_FALSE (presets.getChildFile ("Pack/Huge.pge").exists());
        EXPECT_EQ (presets.getChildFile ("Pack/Big.pge").getSize(), 32 * 1024 * 1024);
    }
    else
    {
        FAIL() << "no such work: " << kind;
    }
}

TEST (BigInputMemory, TheBiggestInputsStayUnder200MB)
{
    testsupport::TemporaryFolder temporary;
    const auto folder = temporary.get();
    writeDenseMidiFile (folder.getChildFile ("converter.mid"), MidiConverterImport::maximumFileBytes);
    writeDenseMidiFile (folder.getChildFile ("progression.mid"), (size_t) ChordProgressionImport::maximumFileBytes);
    // Just under the limit of the chord-progression file reader (2 MB).
    ASSERT_TRUE (folder.getChildFile ("progression.tvs").replaceWithText (testsupport::denseProgressionOfBytes (2 * 1024 * 1024 - 4096)));
    // 32 MB, the second entry inflating to four times the per-entry limit from a few hundred kilobytes.
    writeBigArchive (folder.getChildFile ("package.zip"), 32 * 1024 * 1024, 4 * PackageImport::Limits().maximumBytesPerEntry);

    // The worker's program alone, for scale: the worker that fails at once.
    const auto idle = runWorker ("nothing", folder);
    ASSERT_TRUE (idle.exited) << idle.output;
    EXPECT_NE (idle.exitCode, 0) << idle.output;

    for (const auto* work : { "converter", "pluginModel", "progressionMidi", "progressionFile", "archive" })
    {
        SCOPED_TRACE (work);
        const auto run = runWorker (work, folder);
        ASSERT_TRUE (run.exited) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_LT (run.peakKilobytes, memoryLimitKilobytes) << "the program alone peaks at " << idle.peakKilobytes << " kB";
        std::printf ("%s: peak %ld kB (the program alone %ld kB)\n", work, run.peakKilobytes, idle.peakKilobytes);
    }
}
