#include "PreviewTestSupport.h"
#include "SoundFontWriter.h"

#include <sched.h>
#include <algorithm>
#include <set>
#include <optional>
#include <thread>

using namespace previewtest;

namespace
{
    // One block of the source's own rendering, so that queued API calls take effect.
    void renderOnce (SoundfontAudioSource& source, int numSamples = 256)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, numSamples));
    }

    std::vector<int> channelsOfPlayingVoices (fluid_synth_t* synth)
    {
        fluid_voice_t* voices[64] = {};
        fluid_synth_get_voicelist (synth, voices, 64, -1);
        std::vector<int> channels;
        for (auto* voice : voices)
            if (voice != nullptr)
                channels.push_back (fluid_voice_get_channel (voice));
        return channels;
    }

    int controller (fluid_synth_t* synth, int number)
    {
        int value = -1;
        fluid_synth_get_cc (synth, SoundfontAudioSource::channel, number, &value);
        return value;
    }

    // The generated SoundFont with every sample negated: laid out alike, sounding upside down.
    // Empty when it holds no sample chunk.
    juce::MemoryBlock withSamplesNegated (const juce::MemoryBlock& original)
    {
        auto edited = original;
        auto* bytes = static_cast<char*> (edited.getData());
        const auto* end = bytes + edited.getSize();
        const char tag[] = "smpl";
        auto* smpl = std::search (bytes, const_cast<char*> (end), tag, tag + 4);
        if (smpl + 8 >= end)
            return {};
        const auto size = juce::ByteOrder::littleEndianInt (smpl + 4);
        for (juce::uint32 i = 0; i + 1 < size && smpl + 8 + i + 1 < end; i += 2)
        {
            auto* sample = smpl + 8 + i;
            const auto negated = (juce::uint16) -(int) (juce::int16) juce::ByteOrder::littleEndianShort (sample);
            sample[0] = (char) (negated & 0xff);
            sample[1] = (char) (negated >> 8);
        }
        return edited;
    }

    // One block of an A4 struck on a prepared source.
    juce::AudioBuffer<float> playA4 (SoundfontAudioSource& source)
    {
        source.processMidi (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100));
        juce::AudioBuffer<float> audio (2, 512);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, 512));
        return audio;
    }

    // How often a whole load of the file asks whether to stop: before it opens the file, then
    // before every piece it reads.
    int questionsOfALoad (const juce::File& file)
    {
        int questions = 0;
        SoundfontAudioSource source;
        source.loadSoundfont (file, [&] { ++questions; return false; });
        EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
        return questions;
    }

    class SoundfontSourceTest : public ::testing::Test
    {
    protected:
        testsupport::TemporaryFolder folder;
        juce::File link (const juce::String& name) { return linkSoundFont (generalMidiSf2(), folder.get().getChildFile (name)); }
    };
}

TEST_F (SoundfontSourceTest, EveryChannelButSixteenPlaysOnFluidChannelOne)
{
    SoundfontAudioSource source;
    source.prepareToPlay (256, 44100.0);
    source.loadSoundfont (link ("A.sf2"));
    auto* synth = source.getCurrentSynth();
    ASSERT_NE (synth, nullptr);

    struct Case { int midiChannel; bool sounds; };
    for (const auto& c : { Case { 1, true }, Case { 2, true }, Case { 10, true }, Case { 16, false } })
    {
        source.releaseResources();
        renderOnce (source);
        source.processMidi (juce::MidiMessage::noteOn (c.midiChannel, 60, (juce::uint8) 100));
        renderOnce (source);

        const auto channels = channelsOfPlayingVoices (synth);
        EXPECT_EQ (! channels.empty(), c.sounds) << "MIDI channel " << c.midiChannel;
        for (int channel : channels)
            EXPECT_EQ (channel, 1) << "MIDI channel " << c.midiChannel;
    }

    // controllers, pitch bend and pressure arrive on channel 1 too; channel 16 stays ignored
    source.releaseResources();
    source.processMidi (juce::MidiMessage::controllerEvent (3, 7, 99));
    source.processMidi (juce::MidiMessage::controllerEvent (16, 7, 11));
    source.processMidi (juce::MidiMessage::pitchWheel (5, 9000));
    renderOnce (source);
    EXPECT_EQ (controller (synth, 7), 99);
    int bend = -1;
    fluid_synth_get_pitch_bend (synth, 1, &bend);
    EXPECT_EQ (bend, 9000);

    // a note-on always brings the modulation wheel back to 0
    source.processMidi (juce::MidiMessage::controllerEvent (1, 1, 100));
    EXPECT_EQ (controller (synth, 1), 100);
    source.processMidi (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    EXPECT_EQ (controller (synth, 1), 0);

    // a note-on with velocity 0 ends the note
    source.processMidi (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0));
    source.processMidi (juce::MidiMessage::noteOff (1, 60));
    renderOnce (source);
    fluid_voice_t* voices[64] = {};
    fluid_synth_get_voicelist (synth, voices, 64, -1);
    for (auto* voice : voices)
        if (voice != nullptr)
        {
            EXPECT_FALSE (fluid_voice_is_on (voice));
        }
}

TEST_F (SoundfontSourceTest, APsylead01SoundGetsARandomModulationPerNote)
{
    SoundfontAudioSource source;
    source.loadSoundfont (link ("qor_psylead01.sf2"));
    auto* synth = source.getCurrentSynth();
    ASSERT_NE (synth, nullptr);

    std::set<int> values;
    for (int i = 0; i < 24; ++i)
    {
        source.processMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        const int value = controller (synth, 1);
        EXPECT_GE (value, 0);
        EXPECT_LE (value, 63);
        values.insert (value);
        source.processMidi (juce::MidiMessage::noteOff (1, 60));
    }
    EXPECT_GT (values.size(), 1u);
}

TEST_F (SoundfontSourceTest, LoadingAThenBThenAKeepsTwoSynthesizersAndEndsTheNotesOfB)
{
    SoundfontAudioSource source;
    source.prepareToPlay (256, 44100.0);
    const auto a = link ("A.sf2");
    const auto b = link ("B.sf2");

    source.loadSoundfont (a);
    renderOnce (source);
    auto* synthA = source.getCurrentSynth();
    source.loadSoundfont (b);
    renderOnce (source);
    auto* synthB = source.getCurrentSynth();
    ASSERT_NE (synthA, nullptr);
    ASSERT_NE (synthB, synthA);

    source.processMidi (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 120));
    renderOnce (source);
    EXPECT_GT (fluid_synth_get_active_voice_count (synthB), 0);

    source.loadSoundfont (a);
    EXPECT_EQ (source.getCurrentSynth(), synthA);
    EXPECT_EQ (source.getNumSynthesizers(), 2);

    // The first block after the switch ends every note of B: B, played again, is silent.
    renderOnce (source);
    // (FluidSynth keeps a tiny offset in its effects against denormals.)
    juce::AudioBuffer<float> played (2, 512);
    fluid_synth_write_float (synthB, 512, played.getWritePointer (0), 0, 1, played.getWritePointer (1), 0, 1);
    EXPECT_LT (played.getMagnitude (0, 512), 1.0e-6f);

    // asking for the file asked for last does nothing
    source.loadSoundfont (a);
    EXPECT_EQ (source.getNumSynthesizers(), 2);
}

TEST_F (SoundfontSourceTest, NamesThatDifferOnlyByCaseAreTwoFiles)
{
    SoundfontAudioSource source;
    const auto lower = link ("piano.sf2");
    const auto upper = link ("Piano.sf2");

    source.loadSoundfont (lower);
    auto* first = source.getCurrentSynth();
    source.loadSoundfont (upper);

    EXPECT_EQ (source.getSoundFontPath(), upper.getFullPathName());
    EXPECT_NE (source.getCurrentSynth(), first);
    EXPECT_EQ (source.getNumSynthesizers(), 2);
}

TEST_F (SoundfontSourceTest, MissingAndCorruptFiles)
{
    SoundfontAudioSource source;
    source.prepareToPlay (256, 44100.0);

    // missing file and folder: remembered as asked for, nothing else
    source.loadSoundfont (folder.get().getChildFile ("missing.sf2"));
    source.loadSoundfont (folder.get());
    EXPECT_EQ (source.getCurrentSynth(), nullptr);
    EXPECT_EQ (source.getSoundFontPath(), folder.get().getFullPathName());

    source.loadSoundfont (link ("A.sf2"));
    auto* good = source.getCurrentSynth();

    // a corrupt file leaves a silent synthesizer current; so does a second one, which reuses it
    source.loadSoundfont (writeDummy (folder.get().getChildFile ("broken.sf2")));
    auto* silent = source.getCurrentSynth();
    ASSERT_NE (silent, nullptr);
    EXPECT_NE (silent, good);
    source.processMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    juce::AudioBuffer<float> audio (2, 2048);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, 2048));
    EXPECT_LT (audio.getMagnitude (0, 2048), 1.0e-6f);

    source.loadSoundfont (writeDummy (folder.get().getChildFile ("broken2.sf3")));
    EXPECT_EQ (source.getCurrentSynth(), silent);
    EXPECT_EQ (source.getNumSynthesizers(), 2);

    // another good file makes it sound again
    source.loadSoundfont (folder.get().getChildFile ("A.sf2"));
    EXPECT_EQ (source.getCurrentSynth(), good);
    source.processMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, 2048));
    EXPECT_GT (audio.getMagnitude (0, 2048), 0.0f);
}

// FluidSynth reads samples inside an OpenMP region; a team of helper threads that spin while a
// SoundFont loads shows as threads that were not there before and stay parked for the loading
// thread's next region. A load leaves the process with the threads it had.
TEST_F (SoundfontSourceTest, LoadingStartsNoHelperThreads)
{
    cpu_set_t cpus;
    CPU_ZERO (&cpus);
    ASSERT_EQ (sched_getaffinity (0, sizeof (cpus), &cpus), 0);
    if (CPU_COUNT (&cpus) < 2)
        GTEST_SKIP() << "one core: a helper team would be empty anyway";

    const auto countThreads = []
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    };

    // Whatever FluidSynth and its libraries start once per process starts here.
    std::thread ([&] { SoundfontAudioSource warmUp; warmUp.loadSoundfont (link ("warmUp.sf2")); }).join();

    // The counted load runs on a thread of its own that stays alive while the threads are
    // counted, so a team that it left parked is still there.
    SoundfontAudioSource source;
    const auto file = link ("A.sf2");
    testsupport::ThreadBarrier loaded (2), counted (2);
    const int before = countThreads();
    std::thread loader ([&]
    {
        source.loadSoundfont (file);
        loaded.arriveAndWait();
        counted.arriveAndWait();
    });
    loaded.arriveAndWait();
    const int during = countThreads();
    counted.arriveAndWait();
    loader.join();

    ASSERT_NE (source.getCurrentSynth(), nullptr);
    EXPECT_EQ (during, before + 1) << "the loader itself and nothing else";
}

// FluidSynth prints its errors and warnings to stderr, which a host shows in its log. A load that
// goes well says nothing, whether or not the SoundFont has a drum kit; a damaged file or a load
// called off is told by us alone.
TEST_F (SoundfontSourceTest, FluidSynthStaysQuietAboutOurLoads)
{
    previewtest::FluidSynthLog log;

    const auto noDrums = folder.get().getChildFile ("NoDrums.sf2");
    ASSERT_TRUE (soundfontwriter::write (noDrums, {}));

    SoundfontAudioSource source;
    source.prepareToPlay (256, 44100.0);
    source.loadSoundfont (noDrums);
    EXPECT_TRUE (source.getLoadProblem().isEmpty());
    source.loadSoundfont (link ("WithDrums.sf2"));
    EXPECT_TRUE (source.getLoadProblem().isEmpty());
    EXPECT_EQ (log.heard(), juce::StringArray()) << "loads that went well";

    source.loadSoundfont (writeDummy (folder.get().getChildFile ("broken.sf2")));
    EXPECT_TRUE (source.getLoadProblem().isNotEmpty());
    source.loadSoundfont (link ("CalledOff.sf2"), [] { return true; });

    EXPECT_EQ (log.heard(), juce::StringArray());
}

// A load is called off while FluidSynth reads the file when a restore names another sound or the
// instance ends during its starting load. The next read failed, FluidSynth took the file for a
// broken one and printed "Couldn't parse presets from soundfont file", which users read as a
// damaged SoundFont. Called off at each point it asks, the load ends quietly with nothing changed,
// and the file loads in full when it is asked for again.
TEST_F (SoundfontSourceTest, ALoadCalledOffWhileItReadsEndsQuietly)
{
    const auto file = folder.get().getChildFile ("Big.sf2");
    ASSERT_TRUE (soundfontwriter::writeWithSilence (file, { 2, 2, 2, 4096 }, 16LL << 20));

    const int questions = questionsOfALoad (file);
    ASSERT_GT (questions, 4);

    previewtest::FluidSynthLog log;
    for (int calledOffAt = 1; calledOffAt <= questions; ++calledOffAt)
    {
        SCOPED_TRACE (calledOffAt);
        SoundfontAudioSource source;
        source.prepareToPlay (256, 44100.0);
        int asked = 0;
        source.loadSoundfont (file, [&] { return ++asked >= calledOffAt; });
        EXPECT_EQ (source.getCurrentSynth(), nullptr);
        EXPECT_TRUE (source.getSoundFontPath().isEmpty());
        EXPECT_TRUE (source.getLoadProblem().isEmpty());

        source.loadSoundfont (file);
        EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
        EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 1);
    }
    EXPECT_EQ (log.heard(), juce::StringArray()) << log.heard().joinIntoString ("\n");
}

// Two SoundFonts laid out alike whose samples differ, as a SoundFont and the copy a user edited:
// each plays its own samples, also while both are loaded (FluidSynth keeps samples in a cache
// for the whole process).
TEST_F (SoundfontSourceTest, SoundFontsLaidOutAlikePlayTheirOwnSamples)
{
    const auto original = soundfontwriter::make ({});
    const auto edited = withSamplesNegated (original);
    ASSERT_EQ (edited.getSize(), original.getSize());

    const auto a = folder.get().getChildFile ("Original.sf2");
    const auto b = folder.get().getChildFile ("Edited.sf2");
    ASSERT_TRUE (a.replaceWithData (original.getData(), original.getSize()));
    ASSERT_TRUE (b.replaceWithData (edited.getData(), edited.getSize()));

    SoundfontAudioSource first, second;
    first.prepareToPlay (512, 44100.0);
    second.prepareToPlay (512, 44100.0);
    first.loadSoundfont (a);
    second.loadSoundfont (b);
    const auto fromA = playA4 (first);
    const auto fromB = playA4 (second);

    ASSERT_GT (fromA.getMagnitude (0, 0, 512), 0.01f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (fromB.getSample (0, i), -fromA.getSample (0, i), 1.0e-4f) << "sample " << i;
}

namespace
{
    // Resident memory of this process, from /proc.
    juce::int64 residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : -1;
    }
}

// The instances of one process that play the same file hold one copy of its samples between
// them, whichever path leads to the file, for as long as any of them holds it; once none does,
// the copy goes.
TEST_F (SoundfontSourceTest, SourcesOfOneFileShareItsSamplesWhileAnyHoldsThem)
{
    constexpr juce::int64 sampleBytes = 192LL << 20;
    constexpr juce::int64 allowance = sampleBytes / 20;
    const auto file = folder.get().getChildFile ("Bank.sf2");
    ASSERT_TRUE (soundfontwriter::writeWithSilence (file, { 1, 1, 1, 4096 }, sampleBytes));
    const auto otherPath = linkSoundFont (file, folder.get().getChildFile ("sub/Bank link.sf2"));

    const auto loaded = [] (const juce::File& bank)
    {
        auto source = std::make_unique<SoundfontAudioSource>();
        source->prepareToPlay (512, 44100.0);
        source->loadSoundfont (bank);
        EXPECT_TRUE (source->getLoadProblem().isEmpty()) << source->getLoadProblem();
        return source;
    };

    const auto before = residentBytes();
    ASSERT_GT (before, 0);
    auto first = loaded (file);
    const auto afterFirst = residentBytes();
    ASSERT_GT (afterFirst - before, sampleBytes * 9 / 10) << "the measure sees the samples";

    auto second = loaded (otherPath);
    const auto afterSecond = residentBytes();
    auto third = loaded (file);
    const auto afterThird = residentBytes();
    EXPECT_LT (afterSecond - afterFirst, allowance);
    EXPECT_LT (afterThird - afterSecond, allowance);

    // The first one goes: the others keep the samples, and a fourth finds them.
    first.reset();
    auto fourth = loaded (file);
    EXPECT_LT (residentBytes() - afterThird, allowance);

    second.reset();
    third.reset();
    fourth.reset();
    EXPECT_LT (residentBytes() - before, allowance) << "nobody holds the samples any more";
}

namespace
{
    // What a file system whose times are coarser than its writes (FAT or exFAT through FUSE, where
    // the change time is the modification time in whole seconds) tells of a file: a file written
    // again in place, of the same size and with its time set back, looks as it did.
    class CoarseFileTimes
    {
    public:
        CoarseFileTimes()
        {
            SoundfontAudioSource::versionProbe = [] (juce::InputStream& stream)
            {
                auto version = OutsideFile::versionOf (stream);
                if (version.has_value())
                    version->modifiedSeconds = version->modifiedNanoseconds = version->changedSeconds = version->changedNanoseconds = 0;
                return version;
            };
        }
        ~CoarseFileTimes() { SoundfontAudioSource::versionProbe = nullptr; }
    };
}

// A file written anew in place, as a user saves an edited SoundFont over the one an instance plays:
// the next load reads the new samples rather than those the playing instance holds, also where the
// file's times cannot tell the two apart.
TEST_F (SoundfontSourceTest, AFileWrittenAgainInPlaceIsReadAgain)
{
    const auto original = soundfontwriter::make ({});
    const auto edited = withSamplesNegated (original);
    ASSERT_EQ (edited.getSize(), original.getSize());

    for (const bool timesTell : { true, false })
    {
        SCOPED_TRACE (timesTell ? "the file's times changed" : "the file's times look the same");
        std::optional<CoarseFileTimes> coarse;
        if (! timesTell)
            coarse.emplace();

        const auto file = folder.get().getChildFile (timesTell ? "Edited in place.sf2" : "Edited in place on FAT.sf2");
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

        SoundfontAudioSource before, after;
        before.prepareToPlay (512, 44100.0);
        after.prepareToPlay (512, 44100.0);
        before.loadSoundfont (file);
        const auto fromOriginal = playA4 (before);
        ASSERT_GT (fromOriginal.getMagnitude (0, 0, 512), 0.01f);

        {
            // The same file, the same size: only its content and its times differ.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.setPosition (0));
            ASSERT_TRUE (out.write (edited.getData(), edited.getSize()));
        }
        ASSERT_EQ (file.getSize(), (juce::int64) original.getSize());
        ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::minutes (1)));

        after.loadSoundfont (file);
        ASSERT_TRUE (after.getLoadProblem().isEmpty()) << after.getLoadProblem();
        const auto fromEdited = playA4 (after);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (fromEdited.getSample (0, i), -fromOriginal.getSample (0, i), 1.0e-4f) << "sample " << i;
    }
}

// A SoundFont whose times change while it is read but whose bytes stay the same (a backup tool or
// a sync client touching it) loads; touched at any point of the read, on its own or as a second
// instance reads the samples the first one holds.
TEST_F (SoundfontSourceTest, AFileOnlyTouchedWhileItIsReadLoads)
{
    const auto file = folder.get().getChildFile ("Touched.sf2");
    ASSERT_TRUE (soundfontwriter::writeWithSilence (file, { 2, 2, 2, 4096 }, 16LL << 20));

    const int questions = questionsOfALoad (file);
    ASSERT_GT (questions, 2);

    auto time = file.getLastModificationTime();
    for (const bool shared : { false, true })
    {
        // Another instance holding the file's samples: the load reads the lists and takes its samples.
        std::optional<SoundfontAudioSource> holder;
        if (shared)
        {
            holder.emplace();
            holder->loadSoundfont (file);
            ASSERT_TRUE (holder->getLoadProblem().isEmpty()) << holder->getLoadProblem();
        }

        for (int touchedAt = 1; touchedAt <= questions; ++touchedAt)
        {
            SCOPED_TRACE (juce::String (shared ? "samples held elsewhere, " : "alone, ") + "touched at question " + juce::String (touchedAt));
            SoundfontAudioSource source;
            int asked = 0;
            source.loadSoundfont (file, [&]
            {
                if (++asked == touchedAt)
                {
                    time = time + juce::RelativeTime::seconds (7);
                    EXPECT_TRUE (file.setLastModificationTime (time));
                }
                return false;
            });
            EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
            ASSERT_NE (source.getCurrentSynth(), nullptr);
            EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 1);
        }
    }
}
