#include "OutsideFixtures.h"
#include "PreviewTestSupport.h"
#include "SoundFontWriter.h"
#include "preview/SynthMessages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

using namespace previewtest;

// Sound files are outside input: whatever lies in the sounds folders under a SoundFont's or a gain
// file's name must neither block the switch, nor take minutes or gigabytes, nor reach the audio as
// something that is no signal.
namespace
{
    class OutsideSoundFiles : public ::testing::Test
    {
    protected:
        void SetUp() override { clearSoundsFolders(); }
        void TearDown() override { clearSoundsFolders(); }

        static void switchTo (SynthAudioSource& synth, const juce::String& name)
        {
            // A name that the sound list lacks is finished on the loader thread, once the folders
            // have been looked through again.
            synth.startLoading();
            testsupport::withinHangGuard ("a sound switch", [&]
            {
                synth.soundName = name;
                synth.setUsingSoundFontSound();
                return synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds);
            });
        }

        static juce::String askedFor (SynthAudioSource& synth) { return synth.soundfontSource.getSoundFontPath(); }
    };

    // A sparse file: its size costs no disk space.
    bool makeSparse (const juce::File& file, const juce::MemoryBlock& head, juce::int64 size)
    {
        if (! file.replaceWithData (head.getData(), head.getSize()))
            return false;
        return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
    }
}

// What is found under a SoundFont's name but is no regular file is passed over like a missing file
// (the next folder, then "Grand Piano", then the sine sound); given to the SoundFont source directly
// it is refused unopened, with a message naming it. A named pipe blocked the switch forever.
TEST_F (OutsideSoundFiles, OnlyRegularFilesAreSoundFonts)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case kinds[] = {
        { "a named pipe",           [] (const juce::File& f) { testsupport::makeNamedPipe (f); } },
        { "a link to a named pipe", [] (const juce::File& f)
          {
              const auto pipe = f.getSiblingFile (f.getFileNameWithoutExtension() + ".pipe");
              testsupport::makeNamedPipe (pipe);
              testsupport::makeLink (f, pipe.getFullPathName());
          } },
        { "a link to /dev/zero",    [] (const juce::File& f) { testsupport::makeLink (f, "/dev/zero"); } },
        { "a folder",               [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); } },
    };

    for (const auto& kind : kinds)
    {
        for (const bool shared : { true, false })
        {
            SCOPED_TRACE (juce::String (kind.what) + (shared ? " in the shared folder" : " in the user folder"));
            clearSoundsFolders();
            ASSERT_TRUE (sharedSounds().createDirectory());
            ASSERT_TRUE (userSounds().createDirectory());
            const auto folder = shared ? sharedSounds() : userSounds();
            kind.make (folder.getChildFile ("Grand Piano.sf2"));
            kind.make (folder.getChildFile ("Strings.sf2"));
            awaitSoundList();

            SynthAudioSource synth;

            // Nothing else installed: the sine sound.
            switchTo (synth, "Strings");
            EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
            EXPECT_TRUE (askedFor (synth).isEmpty());

            // A regular "Grand Piano" in the user folder (under the other ending when the odd one is
            // there): the fallback plays it.
            const auto piano = userSounds().getChildFile (shared ? "Grand Piano.sf2" : "Grand Piano_.sf2");
            linkSoundFont (generalMidiSf2(), piano);
            awaitSoundList();
            switchTo (synth, "Strings");
            EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
            EXPECT_EQ (askedFor (synth), piano.getFullPathName());
            EXPECT_NE (synth.soundfontSource.getCurrentSynth(), nullptr);

            // Asked for directly: refused, and the message names the file.
            const auto odd = folder.getChildFile ("Strings.sf2");
            testsupport::withinHangGuard ("a direct load", [&] { synth.soundfontSource.loadSoundfont (odd); });
            if (odd.isDirectory())
            {
                EXPECT_TRUE (synth.soundfontSource.getLoadProblem().isEmpty());
            }
            else
            {
                EXPECT_EQ (synth.soundfontSource.getLoadProblem(),
                           SoundFontCheck::describeRefusal (odd.getFullPathName(), SoundFontRefusals::notRegular));
                EXPECT_EQ (fluid_synth_sfcount (synth.soundfontSource.getCurrentSynth()), 0);
            }
        }
    }
}

// Limits on size and counts, checked from the file's chunk headers before FluidSynth reads
// anything. The first cases are a file that took minutes and one larger than a SoundFont can be;
// the others sit just beyond lowered limits, next to files just within them, which load.
TEST_F (OutsideSoundFiles, SoundFontsBeyondTheLimitsAreRefusedWithTheirName)
{
    using soundfontwriter::Counts;
    const auto folder = userSounds();
    ASSERT_TRUE (folder.createDirectory());

    SoundFontCheck::Limits small;
    small.maximumPresets = 8;
    small.maximumInstruments = 6;
    small.maximumSamples = 4;
    small.maximumZones = 10;
    small.maximumGenerators = 12;

    const auto tooMany = [] (int count, const char* what, int limit)
    {
        return juce::String (SoundFontRefusals::tooMany).replace ("<count>", juce::String (count))
            .replace ("<what>", what).replace ("<limit>", juce::String (limit));
    };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool defaultLimits;
        juce::String reason;   // empty: loads
    };

    const Case cases[] = {
        { "65535 presets", [] (const juce::File& f) { return soundfontwriter::write (f, { 65535, 1, 1, 16 }); }, true,
          tooMany (65535, "presets", SoundFontCheck::Limits().maximumPresets) },
        { "beyond 4 GiB", [] (const juce::File& f) { return makeSparse (f, soundfontwriter::make ({}), 0xffffffffLL + 9); }, true,
          juce::String (SoundFontRefusals::tooLarge).replace ("<megabytes>", "4096") },
        { "not RIFF", [] (const juce::File& f) { return f.replaceWithText ("not a SoundFont at all"); }, true,
          SoundFontRefusals::notASoundFont },
        { "empty", [] (const juce::File& f) { return f.replaceWithText ({}); }, true, SoundFontRefusals::notASoundFont },
        { "within", [] (const juce::File& f) { return soundfontwriter::write (f, { 4, 3, 2 }); }, false, {} },
        { "presets", [] (const juce::File& f) { return soundfontwriter::write (f, { 9, 1, 1 }); }, false, tooMany (9, "presets", 8) },
        { "instruments", [] (const juce::File& f) { return soundfontwriter::write (f, { 1, 7, 1 }); }, false, tooMany (7, "instruments", 6) },
        { "samples", [] (const juce::File& f) { return soundfontwriter::write (f, { 1, 1, 5, 16 }); }, false, tooMany (5, "samples", 4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".sf2");
        ASSERT_TRUE (c.make (file));

        SoundfontAudioSource source;
        if (! c.defaultLimits)
            source.limits = small;
        testsupport::withinHangGuard ("a SoundFont load", [&] { source.loadSoundfont (file); });

        if (c.reason.isEmpty())
        {
            EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
            EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 1);
        }
        else
        {
            EXPECT_EQ (source.getLoadProblem(), SoundFontCheck::describeRefusal (file.getFullPathName(), c.reason));
            // silent: a synthesizer without a SoundFont
            ASSERT_NE (source.getCurrentSynth(), nullptr);
            EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 0);
        }
    }

    // the zone and generator lists are counted too
    const auto zones = folder.getChildFile ("zones.sf2");
    ASSERT_TRUE (soundfontwriter::write (zones, { 8, 6, 4 }));
    small.maximumZones = 7;
    EXPECT_EQ (SoundFontCheck::check (zones.getSize(), [&] (juce::int64 at, void* to, int n)
    {
        juce::FileInputStream in (zones);
        return in.setPosition (at) && in.read (to, n) == n;
    }, small), tooMany (8, "preset zones", 7));
}

// SoundFonts as users own them: General MIDI and piano banks of several hundred megabytes, and large
// banks with more samples and instruments than the limits had (16,384 and 8,192; the format's 16-bit
// indices reach 65,536). A 280 MB bank was refused for its size.
TEST_F (OutsideSoundFiles, BigSoundFontsLoadInTheBackgroundAndPlay)
{
    // Larger than 256 MB, the size refused before; the silence after the sample is a hole in the file.
    const auto big = userSounds().getChildFile ("Grand Piano.sf2");
    ASSERT_TRUE (soundfontwriter::writeWithSilence (big, { 1, 1, 1, 4096 }, 260LL * 1024 * 1024));
    ASSERT_GT (big.getSize(), 256LL * 1024 * 1024);

    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    synth.setUsingSoundFontSoundInBackground();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_TRUE (synth.soundfontSource.getLoadProblem().isEmpty()) << synth.soundfontSource.getLoadProblem();
    EXPECT_EQ (askedFor (synth), big.getFullPathName());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_GT (peak (renderEvents (synth, midi, 8192), 0, 0, 8192), 0.01f);

    const auto many = userSounds().getChildFile ("Many.sf2");
    ASSERT_TRUE (soundfontwriter::write (many, { 4, 8193, 16385, 64 }));
    SoundfontAudioSource source;
    testsupport::withinHangGuard ("a SoundFont load", [&] { source.loadSoundfont (many); });
    EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
    EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 1);
}

// FluidSynth refuses a SoundFont whose preset plays an instrument that refers to a sample the file
// lacks, but loses the instrument's memory each time (found by the fuzzer): such a file is refused
// before FluidSynth reads it. An instrument that no preset plays is never loaded, and its file
// still loads as before.
TEST_F (OutsideSoundFiles, APresetThatPlaysAMissingSampleIsRefusedBeforeFluidSynthReadsIt)
{
    const auto folder = userSounds();
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        soundfontwriter::Counts counts;
        bool refused;
    };
    const Case cases[] = {
        { "played", { 1, 1, 1, 64, 0 }, true },
        { "played by the second preset", { 2, 2, 1, 64, 1 }, true },
        { "shared by two presets", { 3, 2, 2, 64, 0 }, true },
        { "played by no preset", { 1, 2, 1, 64, 1 }, false },
        { "none missing", { 2, 2, 1, 64 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".sf2");
        ASSERT_TRUE (soundfontwriter::write (file, c.counts));

        SoundfontAudioSource source;
        testsupport::withinHangGuard ("a SoundFont load", [&] { source.loadSoundfont (file); });
        ASSERT_NE (source.getCurrentSynth(), nullptr);
        if (c.refused)
        {
            EXPECT_EQ (source.getLoadProblem(), SoundFontCheck::describeRefusal (file.getFullPathName(), SoundFontRefusals::missingSample));
            EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 0);
        }
        else
        {
            EXPECT_TRUE (source.getLoadProblem().isEmpty()) << source.getLoadProblem();
            EXPECT_EQ (fluid_synth_sfcount (source.getCurrentSynth()), 1);
        }
    }
}

// The starting sound is read on the synthesizer's own thread: the call returns while the file is
// still being read, the preview stays silent meanwhile, and the sound plays once it is ready. A
// switch asked for later wins over it.
TEST_F (OutsideSoundFiles, TheStartingSoundIsReadOffTheCallersThread)
{
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));

    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    juce::WaitableEvent release, reached;
    synth.soundfontSource.loadedCheckpoint = [&]
    {
        reached.signal();
        release.wait (testsupport::hangGuardMilliseconds);
    };

    // Held inside the load until this thread lets it go: a call that read the file itself would
    // never return.
    testsupport::withinHangGuard ("the background switch", [&] { synth.setUsingSoundFontSoundInBackground(); });
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    ASSERT_TRUE (reached.wait (testsupport::hangGuardMilliseconds));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> block (2, 512);
    synth.renderBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    release.signal();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    synth.soundfontSource.loadedCheckpoint = nullptr;
    EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Grand Piano.sf2").getFullPathName());
    const auto played = renderEvents (synth, midi, 8192);
    EXPECT_GT (peak (played, 0, 0, 8192), 0.01f);

    // A switch made after the background one wins, whether the load had not begun, was being read
    // (it stops) or was done.
    SynthAudioSource other;
    other.setUsingSoundFontSoundInBackground();
    other.setUsingSineWaveSound();
    ASSERT_TRUE (other.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (other.soundType.load(), SynthAudioSource::sineSound);
}

// The host restores its state before it prepares the plug-in for playing. The starting sound the
// constructor chose gave way to the restored one only once it was being read, and the reading ended
// with FluidSynth's error line at every start whose saved sound was another one. Now the restored
// sound is the only one read, and a host that only constructs and destroys (a scan) reads none.
TEST_F (OutsideSoundFiles, AStartThatRestoresASoundReadsOnlyThatSound)
{
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Saved.sf2"));
    FluidSynthLog log;

    std::atomic<int> reads { 0 };
    {
        SynthAudioSource scanned;
        scanned.soundfontSource.loadedCheckpoint = [&] { ++reads; };
        scanned.setUsingSoundFontSoundInBackground();
    }
    EXPECT_EQ (reads.load(), 0) << "a scan";

    SynthAudioSource synth;
    synth.soundfontSource.loadedCheckpoint = [&] { ++reads; };
    synth.setUsingSoundFontSoundInBackground();   // the constructor
    synth.changeSound ("Saved");                   // the restore
    synth.prepareToPlay (512, 44100.0);            // the host starts
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    synth.soundfontSource.loadedCheckpoint = nullptr;

    EXPECT_EQ (reads.load(), 1);
    EXPECT_EQ (synth.soundfontSource.getNumSynthesizers(), 1);
    EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Saved.sf2").getFullPathName());
    EXPECT_EQ (log.heard(), juce::StringArray());
}

// The gain file is text from outside: what is no number gives 0, and every gain stays within
// 0..10 (FluidSynth's own range), so the preview's samples stay finite whatever the file says.
TEST_F (OutsideSoundFiles, GainFilesThatAreNoSensibleNumberNeverReachTheAudio)
{
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    const auto gainFile = userSounds().getChildFile ("Grand Pianogain.txt");

    struct Case { const char* text; double gain; };
    const Case cases[] = {
        { "nan",     0.0 },
        { "NaN\n",   0.0 },
        { "-nan",    0.0 },
        { "inf",     0.0 },
        { "-inf",    0.0 },
        { "-0.5",    0.0 },
        { "1e300",   10.0 },
        { "12",      10.0 },
        { "10",      10.0 },
        { "0.75",    0.75 },
    };

    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (gainFile.replaceWithText (c.text));
        switchTo (synth, "Grand Piano");
        EXPECT_DOUBLE_EQ (synth.soundFontGain.load(), c.gain);
        EXPECT_FLOAT_EQ (fluid_synth_get_gain (synth.soundfontSource.getCurrentSynth()), (float) c.gain);

        const auto audio = renderEvents (synth, midi, 4096);
        bool finite = true;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                finite = finite && std::isfinite (audio.getSample (channel, i));
        EXPECT_TRUE (finite);
    }

    // The gain stage takes no gain that is no number either.
    ASSERT_TRUE (gainFile.replaceWithText ("1"));
    switchTo (synth, "Grand Piano");
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        synth.setPatchGain (bad);
        const auto audio = renderEvents (synth, midi, 4096);
        EXPECT_TRUE (std::isfinite (audio.getSample (0, 4095)));
        EXPECT_EQ (audio.getMagnitude (0, 0, 4096), 0.0f);
    }
    synth.setPatchGain (1.0f);
    synth.setOutputGain (1.0e30f);
    const auto loud = renderEvents (synth, midi, 4096);
    EXPECT_TRUE (std::isfinite (loud.getSample (0, 4095)));
}

// A sound name is a name inside the sounds folders: one that leads elsewhere names nothing
// installed, so "Grand Piano" plays (or the sine sound without it), and no file outside is opened.
TEST_F (OutsideSoundFiles, SoundNamesNeverLeaveTheSoundsFolders)
{
    testsupport::TemporaryFolder elsewhere;
    linkSoundFont (generalMidiSf2(), elsewhere.get().getChildFile ("Evil.sf2"));
    testsupport::makeNamedPipe (elsewhere.get().getChildFile ("Pipe.sf2"));
    ASSERT_TRUE (userSounds().createDirectory());
    ASSERT_TRUE (sharedSounds().createDirectory());
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));

    // from the user sounds folder to the temporary folder
    const auto up = elsewhere.get().getRelativePathFrom (userSounds());
    ASSERT_TRUE (up.startsWith ("..")) << up;

    const juce::String names[] = {
        up + "/Evil",
        up + "/Pipe",
        up + "/Evil_instrument3",
        elsewhere.get().getChildFile ("Evil").getFullPathName(),
        "../sounds/Grand Piano",
        "..",
        ".",
        "sub\\..\\Evil",
    };

    SynthAudioSource synth;
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        switchTo (synth, name);
        EXPECT_EQ (synth.soundName, "Grand Piano");
        EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Grand Piano.sf2").getFullPathName());
    }

    EXPECT_FALSE (SynthAudioSource::isSoundName (""));
    EXPECT_TRUE (SynthAudioSource::isSoundName ("Grand Piano"));
    EXPECT_TRUE (SynthAudioSource::isSoundName ("..Piano"));
}
