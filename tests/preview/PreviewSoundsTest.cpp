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
