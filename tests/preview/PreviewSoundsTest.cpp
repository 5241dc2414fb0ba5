#include "OutsideFixtures.h"
#include "PreviewTestSupport.h"

using namespace previewtest;

namespace
{
    class PreviewSounds : public ::testing::Test
    {
    protected:
        void SetUp() override { clearSoundsFolders(); }
        void TearDown() override { clearSoundsFolders(); }

        // The file the synthesizer asked its SoundFont source for.
        static juce::String askedFor (SynthAudioSource& synth) { return synth.soundfontSource.getSoundFontPath(); }

        static void switchTo (SynthAudioSource& synth, const juce::String& name)
        {
            synth.soundName = name;
            synth.setUsingSoundFontSound();
        }
    };
}

TEST_F (PreviewSounds, TheSharedFolderComesFirstThenTheUserFolderThenGrandPianoThenSine)
{
    writeDummy (sharedSounds().getChildFile ("Strings_.sf2"));
    writeDummy (userSounds().getChildFile ("Strings.sf2"));
    writeDummy (userSounds().getChildFile ("Bass_.sf3"));
    writeDummy (sharedSounds().getChildFile ("Lead.sf2"));   // only the shared folder has it

    SynthAudioSource synth;
    testsupport::ActionRecorder messages (synth);

    switchTo (synth, "Strings");
    EXPECT_EQ (askedFor (synth), sharedSounds().getChildFile ("Strings_.sf2").getFullPathName());
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    EXPECT_FALSE (synth.isMuted.load());

    switchTo (synth, "Bass");
    EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Bass_.sf3").getFullPathName());

    // not installed, and "Grand Piano" only in the shared folder: the fallback does not look there
    writeDummy (sharedSounds().getChildFile ("Grand Piano.sf2"));
    switchTo (synth, "Missing");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
    EXPECT_EQ (synth.soundName, "Missing");

    // with "Grand Piano" in the user folder it plays under its own name
    writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    switchTo (synth, "Missing_instrument7");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    EXPECT_EQ (synth.soundName, "Grand Piano");
    EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Grand Piano.sf2").getFullPathName());

    // no SoundFont anywhere: the sine sound
    clearSoundsFolders();
    switchTo (synth, "Strings");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
    EXPECT_FALSE (synth.isMuted.load());

    // each of the five switches says so
    juce::StringArray expected;
    for (int i = 0; i < 5; ++i)
        expected.add ("synthChange");
    EXPECT_EQ (messages.collect(), expected);
}

TEST_F (PreviewSounds, InstrumentSuffixSelectsTheProgramAndKeepsTheSynthesizer)
{
    linkSoundFont (generalMidiSf2(), sharedSounds().getChildFile ("Piano.sf3"));
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);

    const auto program = [&]
    {
        int font = -1, bank = -1, preset = -1;
        fluid_synth_get_program (synth.soundfontSource.getCurrentSynth(), SoundfontAudioSource::channel, &font, &bank, &preset);
        return preset;
    };

    switchTo (synth, "Piano_instrument5");
    EXPECT_EQ (askedFor (synth), sharedSounds().getChildFile ("Piano.sf3").getFullPathName());
    EXPECT_EQ (program(), 5);
    auto* fluid = synth.soundfontSource.getCurrentSynth();

    // A sounding note goes on when only the program changes.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> block (2, 512);
    synth.renderBlock (block, midi);
    switchTo (synth, "Piano_instrument1");
    EXPECT_EQ (program(), 1);
    EXPECT_EQ (synth.soundfontSource.getCurrentSynth(), fluid);
    midi.clear();
    synth.renderBlock (block, midi);
    EXPECT_GT (fluid_synth_get_active_voice_count (fluid), 0);

    struct Case { const char* name; int program; };
    for (const auto& c : { Case { "Piano", 0 }, Case { "Piano_instrument 12", 12 }, Case { "Piano_instrumentx", 0 },
                           Case { "Piano_instrument1_instrument3", -1 } })
    {
        switchTo (synth, c.name);
        if (c.program >= 0)
        {
            EXPECT_EQ (program(), c.program) << c.name;
        }
    }
    // the name before the last "_instrument" is "Piano_instrument1", which is not installed
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
}

TEST_F (PreviewSounds, GainFiles)
{
    // the file next to each SoundFont, the extension replaced only at the end of the file name
    const auto folder = userSounds().getChildFile ("my.sf2 sounds");
    EXPECT_EQ (SynthAudioSource::getGainFile (folder.getChildFile ("Grand Piano.sf2")), folder.getChildFile ("Grand Pianogain.txt"));
    EXPECT_EQ (SynthAudioSource::getGainFile (folder.getChildFile ("Strings_.sf3")), folder.getChildFile ("Strings_gain.txt"));

    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    const auto gainFile = userSounds().getChildFile ("Grand Pianogain.txt");

    struct Case { const char* text; double gain; };
    const Case cases[] = {
        { nullptr,      1.0 },   // no file
        { "",           1.0 },
        { "0.5\n",      0.5 },
        { "  2.25 dB",  2.25 },
        { "loud",       0.0 },
    };

    SynthAudioSource synth;
    for (const auto& c : cases)
    {
        if (c.text == nullptr)
            gainFile.deleteFile();
        else
            ASSERT_TRUE (gainFile.replaceWithText (c.text));

        // read again on every switch, also when the SoundFont stays the same
        switchTo (synth, "Grand Piano");
        EXPECT_DOUBLE_EQ (synth.soundFontGain.load(), c.gain) << (c.text == nullptr ? "(none)" : c.text);
        EXPECT_FLOAT_EQ (fluid_synth_get_gain (synth.soundfontSource.getCurrentSynth()), (float) c.gain)
            << (c.text == nullptr ? "(none)" : c.text);
    }
}

TEST_F (PreviewSounds, AvailableNamesAreSortedAndKeepCase)
{
    writeDummy (userSounds().getChildFile ("bass.sf2"));
    writeDummy (sharedSounds().getChildFile ("Bass.sf2"));
    writeDummy (sharedSounds().getChildFile ("Bass_.sf3"));
    writeDummy (userSounds().getChildFile ("keys/Electric.sf3"));   // subfolders are searched too
    writeDummy (userSounds().getChildFile ("Alpha_.sf2"));
    writeDummy (userSounds().getChildFile ("notes.txt"));

    SynthAudioSource synth;
    auto names = synth.availableSoundFontNames;
    ASSERT_EQ (names.size(), 4) << names.joinIntoString (",").toStdString();
    EXPECT_EQ (names[0], "Alpha");
    EXPECT_TRUE ((names[1] == "bass" && names[2] == "Bass") || (names[1] == "Bass" && names[2] == "bass"))
        << names.joinIntoString (",").toStdString();
    EXPECT_EQ (names[3], "Electric");

    // fixed for the instance's life once found
    writeDummy (userSounds().getChildFile ("Zither.sf2"));
    EXPECT_EQ (synth.getAvailableSoundFontNames(), names);
}

// A sounds folder as some users keep it: tens of thousands of SoundFonts. Every instance makes the
// list while it is constructed, so the work must grow like n log n: the list was made by looking
// each name up in the names found before it, some 200 million comparisons for these 22,000 files
// (28 s for 100,000 files).
TEST_F (PreviewSounds, TwentyThousandSoundFontsAreListedInNLogNComparisons)
{
    constexpr int distinct = 20000;
    ASSERT_TRUE (userSounds().createDirectory());
    ASSERT_TRUE (sharedSounds().createDirectory());
    for (int i = 0; i < distinct; ++i)
        ASSERT_TRUE (userSounds().getChildFile ("Sound " + juce::String (i).paddedLeft ('0', 5) + ".sf2").create().wasOk());
    // the same names again in the other folder, under the other endings
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE (sharedSounds().getChildFile ("Sound " + juce::String (i * 10).paddedLeft ('0', 5) + (i % 2 == 0 ? "_.sf3" : ".sf2")).create().wasOk());

    SynthAudioSource::NameListWork work;
    const auto names = SynthAudioSource::findSoundFontNames ({ userSounds(), sharedSounds() }, &work);
    ASSERT_EQ (names.size(), distinct);
    for (int i = 0; i < distinct; ++i)
        ASSERT_EQ (names[i], "Sound " + juce::String (i).paddedLeft ('0', 5));

    const double files = 22000.0;
    EXPECT_LE ((double) work.comparisons, 4.0 * files * std::ceil (std::log2 (files))) << work.comparisons;
    EXPECT_EQ (work.entriesVisited, (juce::uint64) files);
}

// A link in a sounds folder to a big tree (a linked sample library, a network folder, "/") made
// every construction walk the whole tree: 35 s linked to "/". A sound is looked for in the sounds
// folders themselves, so nothing behind a linked folder could be played: the walk does not enter
// it. Real subfolders are still searched, a linked sounds folder is listed, and so is a link to a
// SoundFont file.
TEST_F (PreviewSounds, ALinkToABigTreeIsNotWalked)
{
    testsupport::TemporaryFolder elsewhere;
    const auto library = elsewhere.get().getChildFile ("library");
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 50; ++file)
            ASSERT_TRUE (library.getChildFile ("f" + juce::String (folder)).getChildFile ("Deep " + juce::String (file) + ".sf2").create().wasOk());
    const auto piano = writeDummy (elsewhere.get().getChildFile ("piano on another disk.sf2"));
    const auto linkedSounds = elsewhere.get().getChildFile ("shared sounds");
    writeDummy (linkedSounds.getChildFile ("Shared One.sf2"));

    writeDummy (userSounds().getChildFile ("Organ.sf2"));
    writeDummy (userSounds().getChildFile ("keys/Electric.sf3"));
    testsupport::makeLink (userSounds().getChildFile ("library"), library.getFullPathName());
    testsupport::makeLink (userSounds().getChildFile ("keys/root"), "/");
    testsupport::makeLink (userSounds().getChildFile ("keys/up"), "..");
    testsupport::makeLink (userSounds().getChildFile ("Piano.sf2"), piano.getFullPathName());
    sharedSounds().getParentDirectory().createDirectory();
    testsupport::makeLink (sharedSounds(), linkedSounds.getFullPathName());

    SynthAudioSource::NameListWork work;
    const auto names = testsupport::withinHangGuard ("listing the sounds", [&]
    {
        return SynthAudioSource::findSoundFontNames ({ userSounds(), sharedSounds() }, &work);
    });
    EXPECT_EQ (names, juce::StringArray ({ "Electric", "Organ", "Piano", "Shared One" }));
    // Organ, keys, library, Piano; Electric, root, up; Shared One
    EXPECT_EQ (work.entriesVisited, 8u);

    SynthAudioSource synth;
    EXPECT_EQ (synth.availableSoundFontNames, names);
}

// A link loop in the user sounds folder once stopped every instance from being constructed (the
// listing never ended), and a named pipe under a gain file's name blocked the switch that reads it.
TEST_F (PreviewSounds, LinkLoopsAndPipesInTheSoundsFolders)
{
    writeDummy (userSounds().getChildFile ("keys/Electric.sf3"));
    writeDummy (userSounds().getChildFile ("Organ.sf2"));
    testsupport::makeLink (userSounds().getChildFile ("keys/again"), "..");
    testsupport::makeLink (userSounds().getChildFile ("self"), "self");
    const auto pipe = userSounds().getChildFile ("Organgain.txt");
    testsupport::makeNamedPipe (pipe);

    const auto names = testsupport::withinHangGuard ("constructing the synthesizer", []
    {
        SynthAudioSource synth;
        return synth.availableSoundFontNames;
    });
    EXPECT_EQ (names, juce::StringArray ({ "Electric", "Organ" }));

    EXPECT_EQ (testsupport::withinHangGuard ("reading the gain file", [&] { return SynthAudioSource::readGainFile (pipe); }), 1.0);
}

TEST_F (PreviewSounds, TheSharedSoundsFolderLiesInTheUsersDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (sharedSounds(), documents.getChildFile ("Lanternfold/Shared/Halvorsine/data/sounds"));
    EXPECT_EQ (userSounds(), documents.getChildFile ("Lanternfold/Halvorsine/data/sounds"));
}
