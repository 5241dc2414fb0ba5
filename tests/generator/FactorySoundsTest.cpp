#include "BuiltInLibraryTestSupport.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "../../tools/patchlibrary/LibraryRenderSupport.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"

#include <algorithm>
#include <fluidsynth.h>
#include <set>

namespace
{
    // The plug-in model as a user's first start builds it: no data folder, so its construction
    // installs the factory data; nothing below fills a list of its own.
    class FactorySounds : public instancetest::FreshDataFolder
    {
    protected:
        PatchModel& patchNamed (PluginModel& plugin, const juce::String& name)
        {
            for (auto* patch : plugin.generatorModel->patchModels)
                if (patch->name == name)
                    return *patch;
            ADD_FAILURE() << "no patch " << name;
            return *plugin.generatorModel->patchModels.getFirst();
        }
    };

    // The SoundFont name and the program of a sound name ("Name" or "Name_instrumentN").
    std::pair<juce::String, int> fileAndProgram (const juce::String& soundName)
    {
        if (! soundName.contains ("_instrument"))
            return { soundName, 0 };
        return { soundName.upToLastOccurrenceOf ("_instrument", false, false),
                 soundName.fromLastOccurrenceOf ("_instrument", false, false).getIntValue() };
    }

    // Whether FluidSynth finds the program in bank 0 of the file.
    bool soundFontHasProgram (const juce::File& file, int program)
    {
        auto* settings = new_fluid_settings();
        auto* synth = new_fluid_synth (settings);
        bool found = false;
        const int id = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);
        if (id != FLUID_FAILED)
            if (auto* font = fluid_synth_get_sfont_by_id (synth, id))
                found = fluid_sfont_get_preset (font, 0, program) != nullptr;
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
        return found;
    }

    // Power spectrum of the left channel, averaged over windows of 4096 samples and normalised to a
    // sum of 1, so that two sounds compare by the shape of their spectra, not their loudness.
    std::vector<double> spectrumShape (const juce::AudioBuffer<float>& audio)
    {
        constexpr int order = 12;
        constexpr int size = 1 << order;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann);
        std::vector<double> power (size / 2, 0.0);
        std::vector<float> frame (2 * size);

        for (int start = 0; start + size <= audio.getNumSamples(); start += size)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (audio.getReadPointer (0, start), size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int bin = 0; bin < size / 2; ++bin)
                power[(size_t) bin] += (double) frame[(size_t) bin] * frame[(size_t) bin];
        }

        double total = 0.0;
        for (auto p : power)
            total += p;
        for (auto& p : power)
            p = total > 0.0 ? p / total : 0.0;
        return power;
    }

    // The events of the clip's first seconds at sample positions, as the preview receives them.
    juce::MidiBuffer clipEvents (const juce::MidiFile& clip, double sampleRate, int totalSamples)
    {
        auto timed = clip;
        timed.convertTimestampTicksToSeconds();
        juce::MidiBuffer events;
        for (int t = 0; t < timed.getNumTracks(); ++t)
            for (const auto* holder : *timed.getTrack (t))
            {
                const auto position = (int) std::lround (holder->message.getTimeStamp() * sampleRate);
                if (position < totalSamples && (holder->message.isNoteOnOrOff() || holder->message.isController()))
                    events.addEvent (holder->message, position);
            }
        return events;
    }
}

TEST_F (FactorySounds, TheModelOffersTheFactoryNamesAndEveryPatchAnInstalledSound)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    const auto userSounds = SynthAudioSource::getUserSoundsFolder();
    ASSERT_TRUE (userSounds.getChildFile ("names.txt").existsAsFile()) << "the factory data was not installed";
    // "names.txt" comes with the list of the sounds, which the sound menu's opening brings in
    previewtest::awaitSoundList();
    generator.refreshSoundChoices();

    // the display names of the factory names.txt, in its order
    EXPECT_EQ (generator.soundNames,
               juce::StringArray ({ "Automatic", "----", "Grand Piano", "Acid Bass", "Synth Bass", "Psy Lead", "Supersaw",
                                    "Pluck", "Trance Piano", "Synth Strings", "Nylon Guitar", "Percussive Organ" }));
    const std::pair<const char*, const char*> fonts[] = {
        { "Grand Piano", "Grand Piano" }, { "Acid Bass", "qor_303_5" }, { "Psy Lead", "qor_psylead02" },
        { "Nylon Guitar", "msg_nylon_string_guitar" }, { "Percussive Organ", "gu_percussive_organ" },
    };
    for (auto& [display, font] : fonts)
        EXPECT_EQ (generator.soundFontForSoundName[display], juce::String (font)) << display;

    // the first start previews through the SoundFonts it has just installed, not the sine sound
    EXPECT_EQ (plugin.synthAudioSource.soundType.load(), SynthAudioSource::soundFontSound);

    // a sample of the families, as the rules give them
    const std::pair<const char*, const char*> expected[] = {
        { "acid 002", "qor_303_5" },
        { "basic bass offbeat", "qor_bass_1" },
        { "psy minimal melody 004", "qor_psylead02_instrument1" },
        { "psy sequence on scale root", "qor_psylead02" },
        { "simple large chords 2", "msg_synth_strings_2" },
        { "plucks melody 2oct", "qor_pluck_4" },
        { "piano melody", "qor_trancepiano_3" },
        { "arpeggio on more octaves", "qor_supersaw_2" },
        { "rhythmic chords with bass 003", "qor_supersaw_2" },
        { "ostinato 002", "qor_supersaw_2" },
    };
    for (auto& [name, sound] : expected)
        EXPECT_EQ (patchNamed (plugin, name).automaticSoundName, juce::String (sound)) << name;

    // every patch has a sound, and every sound is an installed SoundFont with the program it names
    ASSERT_EQ (generator.patchModels.size(), 467);
    std::set<juce::String> sounds;
    for (auto* patch : generator.patchModels)
    {
        EXPECT_TRUE (patch->automaticSoundName.isNotEmpty()) << patch->name;
        sounds.insert (patch->automaticSoundName);
    }

    previewtest::awaitSoundList();
    const auto installed = plugin.synthAudioSource.getAvailableSoundFontNames();
    for (const auto& sound : sounds)
    {
        const auto [name, program] = fileAndProgram (sound);
        EXPECT_TRUE (installed.contains (name)) << sound;
        EXPECT_TRUE (soundFontHasProgram (userSounds.getChildFile (name + ".sf2"), program)) << sound;
    }
    // the library's names reach eight of them; the guitar and the organ wait for patches of theirs
    EXPECT_EQ (sounds, (std::set<juce::String> { "qor_303_5", "qor_bass_1", "qor_psylead02", "qor_psylead02_instrument1",
                                                 "qor_supersaw_2", "qor_pluck_4", "qor_trancepiano_3", "msg_synth_strings_2" }));
}

// What a user hears: the preview of "acid 002" under "Automatic" sounds, and not like the piano.
TEST_F (FactorySounds, AcidPreviewSoundsAndDiffersFromGrandPiano)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    auto& synth = plugin.synthAudioSource;
    constexpr double sampleRate = 44100.0;
    constexpr int twoSeconds = (int) (2 * sampleRate);
    synth.prepareToPlay (512, sampleRate);

    auto& acid = patchNamed (plugin, "acid 002");
    patchlibraryrender::renderToMidiBytes (generator, acid, patchlibraryrender::libraryProgressions()[0]);
    const auto events = clipEvents (generator.getClipOf (&acid), sampleRate, twoSeconds);
    ASSERT_GT (events.getNumEvents(), 4);

    ASSERT_EQ (generator.getSoundName(), "Automatic");
    // the switch is made on the synthesizer's loader thread
    generator.setActivePatchModel (&acid);
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    ASSERT_EQ (synth.soundName, "qor_303_5");
    const auto withAcid = previewtest::renderEvents (synth, events, twoSeconds);

    generator.setSoundName ("Grand Piano");
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    ASSERT_EQ (synth.soundName, "Grand Piano");
    const auto withPiano = previewtest::renderEvents (synth, events, twoSeconds);

    const double acidLevel = previewtest::rms (withAcid, 0, 0, twoSeconds);
    const double pianoLevel = previewtest::rms (withPiano, 0, 0, twoSeconds);
    EXPECT_GT (acidLevel, 1.0e-3);
    EXPECT_GT (pianoLevel, 1.0e-3);

    // total variation distance of the two spectrum shapes: 0 for the same sound, 1 for disjoint ones
    const auto acidShape = spectrumShape (withAcid);
    const auto pianoShape = spectrumShape (withPiano);
    double distance = 0.0;
    for (size_t bin = 0; bin < acidShape.size(); ++bin)
        distance += std::abs (acidShape[bin] - pianoShape[bin]);
    distance *= 0.5;
    EXPECT_GT (distance, 0.2) << "acid " << acidLevel << ", piano " << pianoLevel;
    RecordProperty ("acidRms", juce::String (acidLevel).toStdString());
    RecordProperty ("pianoRms", juce::String (pianoLevel).toStdString());
    RecordProperty ("spectrumDistance", juce::String (distance).toStdString());
}

// A model built while the sound list is still being made (a sounds folder with many subfolders):
// "names.txt" comes with the list of the sounds, which a walk that does not answer holds back: the
// constructor reads nothing, and until the list is there the menu offers "Automatic" alone. A line
// counts when the list holds its SoundFont, so the later line of a display name whose SoundFont is
// nowhere neither replaces the installed one nor is offered; the choices arrive without a sound
// menu opening, and the active patch's clip then plays the sound chosen.
TEST_F (FactorySounds, ChoicesComeWithTheSoundListAndOfferAndPlayOnlyInstalledSounds)
{
    const auto shared = SynthAudioSource::getSharedSoundsFolder();
    const auto saw = previewtest::writeDummy (shared.getChildFile ("Lead Saw.sf2"));
    ASSERT_TRUE (shared.getChildFile ("names.txt").replaceWithText ("Lead = Lead Saw\n"
                                                                    "Lead = Not Installed Saw\n"
                                                                    "Ghost = Nowhere\n"
                                                                    "Deep = Deep Pad\n"));

    previewtest::HeldWalks held;
    const auto number = SoundList::shared().refresh();
    ASSERT_TRUE (held.awaitBegin());
    const auto pad = previewtest::writeDummy (shared.getChildFile ("pads/Deep Pad.sf2"));

    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    EXPECT_EQ (generator.getSoundNames(), juce::StringArray ({ "Automatic" }));

    plugin.synthAudioSource.startLoading();
    generator.setCurrentPageIndex (2);
    generator.setActivePatchModel (generator.patchModels.getFirst());
    held.release();
    ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return generator.getSoundNames().contains ("Deep"); }));
    EXPECT_EQ (generator.getSoundNames(), juce::StringArray ({ "Automatic", "----", "Lead", "Deep" }));

    generator.setSoundName ("Lead");
    ASSERT_TRUE (plugin.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (plugin.synthAudioSource.soundfontSource.getSoundFontPath(), saw.getFullPathName());

    generator.setSoundName ("Deep");
    ASSERT_TRUE (testsupport::pumpUntil ([&]
    {
        return plugin.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds)
               && plugin.synthAudioSource.soundfontSource.getSoundFontPath() == pad.getFullPathName();
    }));
}
