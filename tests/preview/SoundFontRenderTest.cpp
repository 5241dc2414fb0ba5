// The SoundFont preview against Debian's fluidsynth command-line program: one MIDI file, both
// SoundFont formats, the same settings (44.1 kHz, gain 1.0, 256 voices, FluidSynth's defaults
// otherwise). The notes are on MIDI channel 2, which the program plays on FluidSynth channel 1, the
// channel that the preview plays everything on.
#include "PreviewTestSupport.h"

using namespace previewtest;

namespace
{
    constexpr double rate = 44100.0;
    // Ticks per quarter note times quarter notes per second, 192 in all. It has to agree with the
    // tempo event and the time format in testClip, because atSamplePositions reads neither of
    // them.
    constexpr double ticksPerSecond = 96.0 * 2.0;   // 120 beats per minute

    juce::MidiFile testClip()
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000));
        const auto note = [&] (int key, int velocity, double start, double length)
        {
            // The cast picks the overload that takes a velocity from 0 to 127; the other one takes
            // a float from 0 to 1.
            track.addEvent (juce::MidiMessage::noteOn (2, key, (juce::uint8) velocity).withTimeStamp (start));
            track.addEvent (juce::MidiMessage::noteOff (2, key).withTimeStamp (start + length));
        };

        // One chord a second, each released 12 ticks before the next. Odd chords lie five
        // semitones higher: 48, 55, 64, 67 become 53, 60, 69, 72.
        for (int chord = 0; chord < 4; ++chord)
            for (int key : { 48, 55, 64, 67 })
                note (key + (chord % 2) * 5, 90, chord * 192.0, 180.0);
        // Four notes a second above the chords, with keys from 72 to 83 and rising velocity: steps
        // 0 to 3 play 72, 79, 74, 81.
        for (int step = 0; step < 16; ++step)
            note (72 + (step * 7) % 12, 70 + step, step * 48.0, 40.0);

        // a last event keeps the program rendering through the release
        track.addEvent (juce::MidiMessage::controllerEvent (2, 20, 0).withTimeStamp (4.0 * 192.0 + 384.0));
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    // Turns tick times into sample positions, as the preview takes a buffer of events and not a
    // file. The second chord, at tick 192, lands on sample 44100, and the melody's second note, at
    // tick 48, on 11025. Meta events are dropped, since the tempo is already part of
    // ticksPerSecond.
    juce::MidiBuffer atSamplePositions (const juce::MidiFile& file)
    {
        juce::MidiBuffer events;
        const auto* track = file.getTrack (0);
        for (const auto* holder : *track)
            if (! holder->message.isMetaEvent())
                events.addEvent (holder->message, juce::roundToInt (holder->message.getTimeStamp() / ticksPerSecond * rate));
        return events;
    }

    // Gives an empty buffer when no reader can be made for the file, which the caller's check on
    // the length then reports.
    juce::AudioBuffer<float> readWave (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }
}

TEST (SoundFontRender, MatchesTheCommandLineProgramForSf2AndSf3)
{
    testsupport::TemporaryFolder folder;
    const auto midiFile = folder.get().getChildFile ("clip.mid");
    {
        // The stream closes at the end of this block, so the whole clip is on disk before the
        // program opens it.
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (out.openedOk());
        testClip().writeTo (out);
    }

    clearSoundsFolders();
    for (const auto& soundFont : { generalMidiSf2(), generalMidiSf3() })
    {
        SCOPED_TRACE (soundFont.getFullPathName().toStdString());
        ASSERT_TRUE (soundFont.existsAsFile());

        const auto reference = folder.get().getChildFile ("reference.wav");
        // Without MIDI input (-n) and shell (-i) the program renders the clip and exits instead of
        // waiting for commands.
        const auto result = testsupport::runProcess ({ "fluidsynth", "-n", "-i", "-q", "-g", "1.0", "-r", "44100",
                                                       "-o", "synth.polyphony=256", "-T", "wav", "-O", "float",
                                                       "-F", reference.getFullPathName(),
                                                       soundFont.getFullPathName(), midiFile.getFullPathName() },
                                                     180000);
        ASSERT_TRUE (result.started) << "the fluidsynth program is missing (Debian package fluidsynth)";
        ASSERT_EQ (result.exitCode, 0u) << result.output;
        const auto expected = readWave (reference);
        // The clip's last event is at tick 1152, six seconds in, so three seconds is a low bar
        // that only an empty or badly cut render misses.
        ASSERT_GT (expected.getNumSamples(), (int) rate * 3);

        // The preview plays the SoundFont as a sound of the user's sounds folder, unfiltered.
        const auto installed = linkSoundFont (soundFont, userSounds().getChildFile ("Reference." + soundFont.getFileExtension().substring (1)));
        SynthAudioSource synth;
        synth.prepareToPlay (512, rate);
        synth.soundName = "Reference";
        synth.setUsingSoundFontSound();
        // Makes sure that the name led to the file linked above; with another SoundFont the levels
        // below would compare two different sounds.
        ASSERT_EQ (synth.soundfontSource.getSoundFontPath(), installed.getFullPathName());
        synth.setHighPass (2.0, 0.42);

        // Both sides are measured over the same length, so trailing silence weighs equally in each
        // RMS.
        const int length = expected.getNumSamples();
        const auto actual = renderEvents (synth, atSamplePositions (testClip()), length);

        for (int channel = 0; channel < 2; ++channel)
        {
            const double wanted = rms (expected, channel, 0, length);
            const double got = rms (actual, channel, 0, length);
            std::printf ("%s channel %d: RMS %.5f, command-line program %.5f\n",
                         soundFont.getFileName().toRawUTF8(), channel, got, wanted);
            EXPECT_GT (got, 0.01);
            // Only the overall level is compared, within 5 percent: for a reference of 0.1,
            // anything from 0.095 to 0.105 passes.
            EXPECT_NEAR (got / wanted, 1.0, 0.05);
        }

        // The next round links its file under the same name with another extension, so this one
        // has to go first.
        installed.deleteFile();
    }
}
