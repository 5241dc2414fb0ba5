// The sibling products' live engine plays page 0 on the audio thread while the editor changes it on
// another. A block must never read storage that a change freed (a scale's jump array read by the
// note tables and the transforms) nor a transformer chain half set.
#include "TestSupport.h"
#include "foundation/NoteArray.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;

    void prepareLiveModel (PluginModel& model, int blockSize)
    {
        for (auto* page : model.pages)
            page->muteMessages = true;

        model.sampleRate = rate;
        model.synthAudioSource.prepareToPlay (blockSize, rate);
        model.prepareLiveEngine (blockSize);
        model.calculateTickAdder (false);
    }

    // Page 0 as a group of a leading pattern and two children that start a note on every step.
    void buildPlayingPage (PluginModel& model, int steps)
    {
        auto& page = *model.pages[0];
        juce::StringArray tokens;
        for (int s = 0; s < steps; ++s)
            tokens.add (juce::String (s % 3));

        for (int k = 0; k < 3; ++k)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[k]);
            pattern->setFromPatternString (tokens.joinIntoString ("|"));
            pattern->setActive (1, true);
            pattern->setMode (NoteArray::modeScale);
            pattern->setChannel (1 + k);
            pattern->setNoteLength (24);
            pattern->setGate (0.5);
            pattern->setInputSource (k == 0 ? 0 : -1);
        }
        page.setPatternTriggerType (1);
    }
}

// Every scale and transformer change the editor can make to the playing page, each replacing
// storage that a block reads, while blocks with held chords run through transformers whose codes
// read the scale. Under the sanitizers a read of freed storage or a racing store fails the run.
TEST (LiveEditConcurrency, ScaleAndTransformerEditsWhileBlocksRunNeverTouchFreedStorage)
{
    PluginModel model;
    constexpr int blockSize = 256;
    prepareLiveModel (model, blockSize);
    buildPlayingPage (model, 64);
    auto& page = *model.pages[0];
    auto* pattern = model.getPatternModelForId (page.patternIds[1]);
    page.inputTransformer.setValuesFromString ("4,9,20,0,0,0,0_1001");
    model.setLiveBlockProcessing (true);

    constexpr int enoughBlocks = 3000, enoughChanges = 1500;
    std::atomic<int> blocks { 0 }, changes { 0 };
    testsupport::ThreadBarrier start (2);
    int noteOns = 0;

    std::thread audio ([&]
    {
        const std::array<std::array<int, 4>, 3> chords { { { 48, 60, 64, 67 }, { 50, 62, 65, 69 }, { 45, 57, 60, 64 } } };
        juce::MidiBuffer midi;
        start.arriveAndWait();

        for (int b = 0; blocks.load() < enoughBlocks || changes.load() < enoughChanges; ++b)
        {
            midi.clear();
            const auto& chord = chords[(size_t) ((b / 12) % 3)];
            for (int note : chord)
                if (b % 12 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                else if (b % 12 == 11)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            for (const auto metadata : model.processBlock (blockSize, midi, nullptr, nullptr, nullptr))
                noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
            ++blocks;
        }
    });

    juce::Random random (54);
    start.arriveAndWait();
    while (changes.load() < enoughChanges || blocks.load() < enoughBlocks)
    {
        switch (random.nextInt (5))
        {
            case 0: page.scaleModel.setRootNote (random.nextInt (12)); break;
            case 1: page.scaleModel.setScaleNumber (random.nextInt (ScaleModel::numScales)); break;
            case 2:
            {
                // Jump arrays of other lengths: each takes new storage and frees the old.
                juce::String jumps ("0");
                for (int j = random.nextInt (12); --j >= 0;)
                    jumps << juce::String (1 + random.nextInt (3));
                page.scaleModel.setScaleNoteJumpArrayFromString (jumps);
                break;
            }
            case 3:
                page.inputTransformer.setValuesFromString (random.nextBool() ? "4,9,20,0,0,0,0_1001" : "24,6,0,0,0,0,0_1001");
                break;
            default:
                pattern->inputTransformer.setFxValue (random.nextInt (InputTransformer::numSlots), random.nextInt (25));
                model.inputTransformer.setValuesFromString (random.nextBool() ? "8,13,0,0,0,0,0_1" : "");
                break;
        }
        ++changes;
        std::this_thread::yield();
    }

    audio.join();
    model.setLiveBlockProcessing (false);

    EXPECT_GT (noteOns, 100) << "the held chords played";
}
