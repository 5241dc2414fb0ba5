#include "OutsideFixtures.h"
#include "PreviewTestSupport.h"
#include "preview/SynthMessages.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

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

        // A switch to a name that the sound list lacks is finished on the loader thread, once the
        // folders have been looked through again.
        static void switchTo (SynthAudioSource& synth, const juce::String& name)
        {
            synth.startLoading();
            synth.soundName = name;
            synth.setUsingSoundFontSound();
            ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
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
    awaitSoundList();
    switchTo (synth, "Missing");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
    EXPECT_EQ (synth.soundName, "Missing");

    // with "Grand Piano" in the user folder it plays under its own name
    writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    awaitSoundList();
    switchTo (synth, "Missing_instrument7");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    EXPECT_EQ (synth.soundName, "Grand Piano");
    EXPECT_EQ (askedFor (synth), userSounds().getChildFile ("Grand Piano.sf2").getFullPathName());

    // no SoundFont anywhere: the sine sound
    clearSoundsFolders();
    awaitSoundList();
    switchTo (synth, "Strings");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
    EXPECT_FALSE (synth.isMuted.load());

    // each of the five switches says so
    juce::StringArray expected;
    for (int i = 0; i < 5; ++i)
        expected.add ("synthChange");
    // (the sound list announces each new list of its own)
    auto collected = messages.collect();
    collected.removeString (SynthMessages::soundListChange);
    EXPECT_EQ (collected, expected);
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

    awaitSoundList();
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
    awaitSoundList();
    auto names = synth.getAvailableSoundFontNames();
    ASSERT_EQ (names.size(), 4) << names.joinIntoString (",").toStdString();
    EXPECT_EQ (names[0], "Alpha");
    EXPECT_TRUE ((names[1] == "bass" && names[2] == "Bass") || (names[1] == "Bass" && names[2] == "bass"))
        << names.joinIntoString (",").toStdString();
    EXPECT_EQ (names[3], "Electric");

    // made again when asked (as a sound menu opens)
    writeDummy (userSounds().getChildFile ("keys/Zither.sf2"));
    awaitSoundList();
    names.add ("Zither");
    EXPECT_EQ (synth.getAvailableSoundFontNames(), names);
}

// What the sound menu lists plays: a SoundFont in a real subfolder plays from where the list found
// it, with its program and gain file, and a sound found directly keeps its place first.
TEST_F (PreviewSounds, AListedSoundInASubfolderPlaysFromThere)
{
    writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    const auto organ = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("sub/Organ.sf2"));
    ASSERT_TRUE (userSounds().getChildFile ("sub/Organgain.txt").replaceWithText ("0.25"));

    SynthAudioSource synth;
    awaitSoundList();
    ASSERT_TRUE (synth.getAvailableSoundFontNames().contains ("Organ"));

    switchTo (synth, "Organ_instrument3");
    EXPECT_EQ (askedFor (synth), organ.getFullPathName());
    EXPECT_EQ (synth.soundName, "Organ_instrument3");
    EXPECT_DOUBLE_EQ (synth.soundFontGain.load(), 0.25);
    int font = -1, bank = -1, preset = -1;
    fluid_synth_get_program (synth.soundfontSource.getCurrentSynth(), SoundfontAudioSource::channel, &font, &bank, &preset);
    EXPECT_EQ (preset, 3);

    // the same name directly in a sounds folder comes first, found without the list
    const auto direct = writeDummy (sharedSounds().getChildFile ("Organ_.sf3"));
    switchTo (synth, "Organ");
    EXPECT_EQ (askedFor (synth), direct.getFullPathName());
}

// A name found in several places plays from the first in a fixed order: fewer subfolders first,
// then the shared sounds folder before the user's, then the subfolder's path, then the ending.
TEST_F (PreviewSounds, ANameFoundInSeveralPlacesPlaysTheFirstInTheLookupOrder)
{
    struct Case
    {
        const char* what;
        std::vector<juce::File> files;   // the first is the one that plays
    };
    const Case cases[] = {
        { "directly before a subfolder",   { userSounds().getChildFile ("X.sf2"), sharedSounds().getChildFile ("a/X.sf2") } },
        { "the shallower subfolder",       { userSounds().getChildFile ("z/X.sf2"), userSounds().getChildFile ("a/b/X.sf2") } },
        { "shared before user",            { sharedSounds().getChildFile ("z/X.sf3"), userSounds().getChildFile ("a/X.sf2") } },
        { "the subfolder's path",          { userSounds().getChildFile ("B/X.sf2"), userSounds().getChildFile ("a/X.sf2"),
                                             userSounds().getChildFile ("b/X.sf2") } },
        { "the endings in order",          { userSounds().getChildFile ("a/X_.sf2"), userSounds().getChildFile ("a/X.sf3"),
                                             userSounds().getChildFile ("a/X_.sf3") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearSoundsFolders();
        // written last first, so that the order the folders give them in does not decide
        for (auto file = c.files.rbegin(); file != c.files.rend(); ++file)
            writeDummy (*file);

        const auto listing = SoundList::makeListing ({ sharedSounds(), userSounds() });
        EXPECT_EQ (listing->names, juce::StringArray ("X"));
        EXPECT_EQ (listing->fileOf ("X"), c.files.front());
    }

    // the walk goes SoundList::maximumDepth levels of subfolders deep
    clearSoundsFolders();
    writeDummy (userSounds().getChildFile ("1/2/3/Deep.sf2"));
    writeDummy (userSounds().getChildFile ("1/2/3/4/Deeper.sf2"));
    static_assert (SoundList::maximumDepth == 3, "the fixture's depth");
    EXPECT_EQ (SoundList::makeListing ({ sharedSounds(), userSounds() })->names, juce::StringArray ("Deep"));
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
// every listing walk the whole tree: 35 s linked to "/". The walk does not enter a linked folder
// inside a sounds folder. Real subfolders are still searched, a linked sounds folder is listed, and
// so is a link to a SoundFont file.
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
    awaitSoundList();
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

    const auto names = testsupport::withinHangGuard ("constructing the synthesizer and listing the sounds", []
    {
        SynthAudioSource synth;
        EXPECT_TRUE (SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds));
        return synth.getAvailableSoundFontNames();
    });
    EXPECT_EQ (names, juce::StringArray ({ "Electric", "Organ" }));

    EXPECT_EQ (testsupport::withinHangGuard ("reading the gain file", [&] { return SynthAudioSource::readGainFile (pipe); }), 1.0);
}

// A sound restored from a host's state that lies in a subfolder, asked for while the sound list is
// still being made: the preview stays as it was, and the sound plays from its subfolder once the
// list is there. A later switch replaces the waiting one.
TEST_F (PreviewSounds, ASoundInASubfolderAskedForBeforeTheListIsMadePlaysOnceItIs)
{
    const auto piano = writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    const auto organ = userSounds().getChildFile ("sub/Held Organ.sf2");
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    switchTo (synth, "Grand Piano");
    ASSERT_EQ (askedFor (synth), piano.getFullPathName());

    {
        HeldWalks held;
        const auto number = SoundList::shared().refresh();
        ASSERT_TRUE (held.awaitBegin());
        // written once the walk that is held has begun, so that no list made before holds it
        writeDummy (organ);

        synth.changeSound ("Held Organ");
        EXPECT_EQ (askedFor (synth), piano.getFullPathName());
        EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);

        held.release();
        ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (askedFor (synth), organ.getFullPathName());
        EXPECT_EQ (synth.soundName, "Held Organ");
    }

    // not installed at all: once the list is there, "Grand Piano" as before
    {
        HeldWalks held;
        const auto number = SoundList::shared().refresh();
        ASSERT_TRUE (held.awaitBegin());
        synth.changeSound ("Nowhere");
        EXPECT_EQ (askedFor (synth), organ.getFullPathName());

        held.release();
        ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (askedFor (synth), piano.getFullPathName());
        EXPECT_EQ (synth.soundName, "Grand Piano");
    }

    // the waiting switch gives way to one made after it
    {
        HeldWalks held;
        const auto number = SoundList::shared().refresh();
        ASSERT_TRUE (held.awaitBegin());
        writeDummy (userSounds().getChildFile ("sub/Later Organ.sf2"));
        synth.changeSound ("Later Organ");
        synth.setUsingSineWaveSound();

        held.release();
        ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);
        EXPECT_EQ (askedFor (synth), piano.getFullPathName());
    }
}

// A sound asked for right after the start, while the starting sound is still read, that the sound
// list does not hold yet (put into a subfolder since it was made) fell back to "Grand Piano", the
// very file being read, and the ask was dropped as if it had been for that: the instance played
// "Grand Piano", marked it as chosen, and said nothing. It is looked for again and played, or said.
TEST_F (PreviewSounds, ASoundAskedForWhileTheStartingSoundIsReadIsNotDropped)
{
    const auto piano = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    ASSERT_TRUE (userSounds().getChildFile ("pads").createDirectory().wasOk());
    awaitSoundList();

    struct Case { const char* asked; const char* plays; bool said; };
    for (const auto& c : { Case { "Late Pad", "pads/Late Pad.sf2", false }, Case { "Nowhere", "Grand Piano.sf2", true } })
    {
        SCOPED_TRACE (c.asked);
        SynthAudioSource synth;
        synth.prepareToPlay (512, 44100.0);
        FirstReadHold hold;
        hold.install (synth);

        synth.setUsingSoundFontSoundInBackground();
        ASSERT_TRUE (hold.reading.wait (testsupport::hangGuardMilliseconds));
        // changes no stamp of the sounds folders: the list made before still counts as up to date
        linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("pads/Late Pad.sf2"));
        synth.changeSound (c.asked);
        EXPECT_EQ (synth.chosenSoundName(), c.asked);
        hold.release.signal();

        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        synth.soundfontSource.loadedCheckpoint = nullptr;
        EXPECT_EQ (askedFor (synth), userSounds().getChildFile (c.plays).getFullPathName());
        EXPECT_EQ (synth.getSoundNotice().contains (c.asked), c.said) << synth.getSoundNotice();
        userSounds().getChildFile ("pads/Late Pad.sf2").deleteFile();
    }
    juce::ignoreUnused (piano);
}

// An instance that found its starting sound nowhere directly starts on the sine sound, and plays
// the SoundFont once the list has found it in a subfolder.
TEST_F (PreviewSounds, AStartingSoundOnlyASubfolderHoldsPlaysOnceListed)
{
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    HeldWalks held;
    const auto number = SoundList::shared().refresh();
    ASSERT_TRUE (held.awaitBegin());
    const auto piano = writeDummy (userSounds().getChildFile ("keys/Grand Piano.sf2"));

    EXPECT_FALSE (synth.findsSoundFontWithoutWaiting());
    synth.setUsingSineWaveSoundUntilListed();
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::sineSound);

    held.release();
    ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    EXPECT_EQ (askedFor (synth), piano.getFullPathName());
}

// A walk that does not answer (a subfolder on a mount that went away) holds the list back for good:
// a sound that only the list can find is said to be looked for, what plays goes on, and a start,
// which plays nothing yet, plays the default sound meanwhile.
TEST_F (PreviewSounds, ASoundAHeldListMustFindIsSaidAndAStartPlaysTheDefaultMeanwhile)
{
    const auto piano = writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    HeldWalks held;
    const auto number = SoundList::shared().refresh();
    ASSERT_TRUE (held.awaitBegin());
    writeDummy (userSounds().getChildFile ("sub/Held Organ.sf2"));
    const auto flute = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("sub/Held Flute.sf2"));

    SynthAudioSource synth;
    synth.soundName = "Held Organ";
    synth.setUsingSoundFontSoundInBackground();
    synth.prepareToPlay (512, 44100.0);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! synth.isMuted.load(); })) << "the start plays nothing";
    EXPECT_EQ (askedFor (synth), piano.getFullPathName());
    EXPECT_TRUE (synth.getSoundNotice().contains ("\"Held Organ\"")) << synth.getSoundNotice();

    synth.changeSound ("Held Flute");
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return synth.getSoundNotice().contains ("\"Held Flute\""); })) << synth.getSoundNotice();
    EXPECT_EQ (askedFor (synth), piano.getFullPathName());
    EXPECT_FALSE (synth.isMuted.load());

    held.release();
    ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (askedFor (synth), flute.getFullPathName());
    EXPECT_EQ (synth.getSoundNotice(), juce::String());
}

TEST_F (PreviewSounds, TheSharedSoundsFolderLiesInTheUsersDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (sharedSounds(), documents.getChildFile ("Lanternfold/Shared/Halvorsine/data/sounds"));
    EXPECT_EQ (userSounds(), documents.getChildFile ("Lanternfold/Halvorsine/data/sounds"));
}

// A SoundFont put into a subfolder after the process's sound list was made changes no stamp of the
// sounds folders: an instance that asks for it (a restored session, a switch) has the folders
// looked through again before the default sound plays in its place. A sound that is nowhere,
// also then, plays the default sound, and the user is told so until a sound that is there plays.
TEST_F (PreviewSounds, ASoundAddedToASubfolderAfterTheListPlaysAndAMissingOneIsSaid)
{
    const auto piano = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    ASSERT_TRUE (userSounds().getChildFile ("pads").createDirectory().wasOk());
    awaitSoundList();
    const auto pad = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("pads/Late Pad.sf2"));

    SynthAudioSource synth;
    synth.startLoading();
    synth.soundName = "Late Pad";
    synth.setUsingSoundFontSoundInBackground();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (askedFor (synth), pad.getFullPathName());
    EXPECT_EQ (synth.getSoundNotice(), juce::String());

    synth.changeSound ("Nowhere");
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (askedFor (synth), piano.getFullPathName());
    EXPECT_EQ (synth.soundName, "Grand Piano");
    EXPECT_EQ (synth.getSoundNotice(),
               juce::String (SoundNotices::notInstalled).replace ("<sound>", "Nowhere").replace ("<fallback>", "Grand Piano"));

    synth.changeSound ("Late Pad");
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (askedFor (synth), pad.getFullPathName());
    EXPECT_EQ (synth.getSoundNotice(), juce::String());
}

// The walk gives way to the threads that a host and a user wait for.
TEST_F (PreviewSounds, TheListIsMadeBelowTheAskingThreadsPriority)
{
    testsupport::TemporaryFolder folder;
    SoundList list ([&folder] { return juce::Array<juce::File> { folder.get() }; });
    std::atomic<int> walkNice { -100 };
    list.setBeforeWalk ([&walkNice] { walkNice = ::getpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid)); });
    ASSERT_TRUE (list.refreshAndWait (testsupport::hangGuardMilliseconds));

    const int mine = ::getpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid));
    EXPECT_EQ (walkNice.load(), std::min (19, mine + SoundList::walkNiceness));
}
