#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{

    juce::MidiBuffer chordEvents (const std::array<int, 3>& chord, bool on)
    {
        juce::MidiBuffer midi;
        for (int note : chord)
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), 3);
        return midi;
    }

    // Pages 0 and 1 each play two groups: an arpeggio with a child pattern on another channel, and
    // a chord rhythm with hold and stop steps.
    void preparePages (PluginModel& model)
    {
        for (auto* page : model.pages)
            page->muteMessages = true;

        for (int p = 0; p < 2; ++p)
        {
            auto* page = model.pages[p];
            const std::array<const char*, 3> strings { "0|1|2|1|0|1|2|3", "0|-|2|#", "0|0|-|1|#|2" };
            for (int k = 0; k < (int) strings.size(); ++k)
            {
                auto* pattern = model.getPatternModelForId (page->patternIds[k]);
                pattern->setFromPatternString (strings[(size_t) k]);
                pattern->setActive (1, true);
                pattern->setChannel (k + 1);
                pattern->setNoteLength (k == 1 ? 12 : 24);
            }
            model.getPatternModelForId (page->patternIds[1])->setInputSource (-1);
        }
    }
}

// The editor, a host restore or a patch script changes the page that the engine plays while blocks
// run on the audio thread. The changes must reach the engine only between blocks: stopping
// sequencers and clearing held notes in the middle of a block that deletes sequencers crashed.
TEST (EngineCommandConcurrency, PageAndPatternChangesWhileBlocksRunNeitherCrashNorRace)
{
    PluginModel model;
    model.synthAudioSource.prepareToPlay (512, 44100.0);
    preparePages (model);
    // As the audio processor's prepareToPlay does: from now on changes wait for the next block.
    model.setLiveBlockProcessing (true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> changes { 0 };
    std::array<int, 128> sounding {};
    int strayNoteOffs = 0;
    int noteOns = 0;

    // A fixed amount of work on each side, started together: the audio thread runs its blocks until
    // the editor has made all its changes, so every change meets running blocks.
    constexpr int changesToMake = 3000, leastBlocks = 2000;
    testsupport::ThreadBarrier start (2);

    std::thread audio ([&]
    {
        const std::array<std::array<int, 3>, 3> chords { { { 60, 64, 67 }, { 62, 65, 69 }, { 57, 60, 64 } } };
        int chord = 0;

        start.arriveAndWait();
        for (int b = 0; ! stop.load() || b < leastBlocks; ++b)
        {
            // A chord is held for 12 blocks, then released for 3.
            juce::MidiBuffer midi;
            if (b % 15 == 0)
                midi = chordEvents (chords[(size_t) chord], true);
            else if (b % 15 == 12)
                midi = chordEvents (chords[(size_t) chord], false);
            if (b % 15 == 12)
                chord = (chord + 1) % (int) chords.size();

            const auto output = model.processBlock (512, midi, nullptr, nullptr, nullptr);
            for (const auto metadata : output)
            {
                const auto message = metadata.getMessage();
                const auto note = (size_t) message.getNoteNumber();
                if (message.isNoteOn())
                {
                    ++noteOns;
                    ++sounding[note];
                }
                else if (message.isNoteOff() && sounding[note]-- <= 0)
                {
                    ++strayNoteOffs;
                    sounding[note] = 0;
                }
            }
            ++blocks;
        }
    });

    std::thread editor ([&]
    {
        juce::Random random (33);
        std::atomic<int> spun { 0 };
        start.arriveAndWait();
        for (int n = 0; n < changesToMake; ++n)
        {
            auto* page = model.pages[random.nextInt (2)];
            switch (random.nextInt (5))
            {
                case 0: page->setArpType (random.nextInt (2)); break;
                case 1: page->setSwingType (random.nextBool() ? 8 : 16); break;
                case 2: page->setPatternTriggerType (random.nextInt (3)); break;
                case 3: model.setCurrentPageNumber (page->index, false); break;
                default:
                    model.getPatternModelForId (page->patternIds[random.nextInt (3)])->setLength (1 + random.nextInt (16));
                    break;
            }
            ++changes;
            // A short pause now and then, so that changes also come one at a time between blocks.
            // Spun, not yielded: on a loaded core each yield hands a whole time slice to another
            // process, and 3000 changes of them took minutes.
            for (int pause = random.nextInt (64) * 64; pause > 0; --pause)
                spun.fetch_add (1, std::memory_order_relaxed);
        }
        stop = true;
    });

    editor.join();
    audio.join();
    model.setLiveBlockProcessing (false);

    EXPECT_GE (blocks.load(), leastBlocks);
    EXPECT_EQ (changes.load(), changesToMake);
    EXPECT_GT (noteOns, 100) << "the held chords played";
    EXPECT_EQ (strayNoteOffs, 0) << "a note-off went out for a note that was not sounding";
}
