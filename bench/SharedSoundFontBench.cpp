// Resident memory of the process as one, two and three preview synthesizers (one per plug-in
// instance) play the same big SoundFont, each loading it as an instance does. The bank is made
// here: a valid SoundFont whose sample chunk is mostly a hole in the file, so it costs no disk
// space, while a synthesizer that reads it still holds every sample byte in memory. The baseline is
// the first instance, measured in the same run: each further instance may add at most a twentieth
// of the bank's size.
#include "preview/SynthAudioSource.h"
#include "BenchSupport.h"
#include "SoundFontWriter.h"

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr double allowedShare = 0.05;

    juce::int64 residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : -1;
    }

    double megabytes (juce::int64 bytes) { return (double) bytes / (1024.0 * 1024.0); }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    return bench::runInTemporaryHome ([&] (const juce::File&) {
        const auto sounds = SynthAudioSource::getUserSoundsFolder();
        sounds.createDirectory();
        const auto bank = sounds.getChildFile ("Big Bank.sf2");
        const juce::int64 silentBytes = smoke ? (16LL << 20) : (300LL << 20);
        if (! soundfontwriter::writeWithSilence (bank, { 16, 16, 16, 4096 }, silentBytes))
        {
            std::printf ("the bank could not be written: %s\n", bank.getFullPathName().toRawUTF8());
            return 1;
        }
        const auto bankBytes = bank.getSize();

        std::vector<std::unique_ptr<SynthAudioSource>> instances;
        std::vector<juce::int64> resident { residentBytes() };
        for (int i = 0; i < 3; ++i)
        {
            auto synth = std::make_unique<SynthAudioSource>();
            synth->prepareToPlay (512, sampleRate);
            synth->soundName = "Big Bank";
            synth->setUsingSoundFontSound();
            if (synth->soundType.load() != SynthAudioSource::soundFontSound)
            {
                std::printf ("the bank was not taken as the sound\n");
                return 1;
            }

            // A few blocks with notes, as an instance plays.
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            synth->renderBlock (audio, midi);
            midi.clear();
            for (int b = 0; b < 20; ++b)
                synth->renderBlock (audio, midi);

            instances.push_back (std::move (synth));
            resident.push_back (residentBytes());
        }

        const auto added = [&] (int i) { return resident[(size_t) i] - resident[(size_t) i - 1]; };
        std::printf ("bank %.1f MB; resident before %.1f MB, after 1 instance %.1f MB, 2 instances %.1f MB, "
                     "3 instances %.1f MB\n",
                     megabytes (bankBytes), megabytes (resident[0]), megabytes (resident[1]), megabytes (resident[2]),
                     megabytes (resident[3]));

        const auto allowed = (juce::int64) (allowedShare * (double) bankBytes);
        const bool firstHoldsTheBank = added (1) > bankBytes / 2;
        std::printf ("shared SoundFont: the first instance adds %.1f MB, the second %.1f MB (%.1f%% of the bank), the third %.1f MB "
                     "(%.1f%% of the bank); target for each further one at most %.0f%%\n",
                     megabytes (added (1)), megabytes (added (2)), 100.0 * (double) added (2) / (double) bankBytes,
                     megabytes (added (3)), 100.0 * (double) added (3) / (double) bankBytes, 100.0 * allowedShare);

        if (! firstHoldsTheBank)
        {
            std::printf ("the first instance did not hold the bank: the measure is broken\n");
            return 1;
        }
        return ! smoke && (added (2) >= allowed || added (3) >= allowed) ? 1 : 0;
    });
}
