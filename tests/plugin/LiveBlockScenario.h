#pragma once

// The plug-in model's own block processing as the sibling products run it live: the audio
// processor calls it once per audio block while chords are held at the input. Shared by the
// allocation tests of the product and of every variant build that runs this path.
#include "ClockTestSupport.h"
#include "foundation/MidiFileRecorder.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace liveblock
{
    // Listens to every step of a page, as the open editor's step views do, and to the recorder,
    // as its drag source does.
    class Listeners : public juce::ActionListener
    {
    public:
        Listeners (PluginModel& modelToUse) : model (modelToUse)
        {
            for (auto id : model.pages[0]->patternIds)
                if (auto* pattern = model.getPatternModelForId (id))
                    for (auto* step : pattern->steps)
                    {
                        step->addActionListener (this);
                        steps.add (step);
                    }

            model.midiFileRecorder->addActionListener (this);
        }

        ~Listeners() override
        {
            for (auto* step : steps)
                step->removeActionListener (this);
            model.midiFileRecorder->removeActionListener (this);
        }

        void actionListenerCallback (const juce::String&) override {}

        PluginModel& model;
        juce::Array<StepData*> steps;
    };

    // Page 0 as a patch would build it: an arpeggio leading a group with a strummed chord rhythm
    // whose steps roll hold and stop dice, and a line that bends, resumes and moves its notes.
    inline void buildPage (PluginModel& model, int triggerType, const char* inputTransformer = nullptr)
    {
        auto& page = *model.pages[0];

        auto use = [&] (int position, const char* text, int mode, int channel, int inputSource)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[position]);
            pattern->setFromPatternString (text);
            pattern->setMode (mode);
            pattern->setChannel (channel);
            pattern->setInputSource (inputSource);
            pattern->setActive (1, true);
        };

        use (0, "0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3", PatternModel::modeInput, 1, 0);
        use (1, "0|-|#|0{-(30)#(20)}|-|#|0S(4)|#", PatternModel::modeFullChord, 2, -1);
        use (2, "3{p(100,40,2,0,6)}|-|1{r(50)n(50,2)}|-|2{m(60,31)v(50,2)}|#", PatternModel::modeInput, 3, -1);
        page.setPatternTriggerType (triggerType);
        if (inputTransformer != nullptr)
            page.inputTransformer.setValuesFromString (inputTransformer);
    }

    // A chord of 3 to 6 notes that no earlier call in this process gave: the note tables and the
    // transformed chords that the engine keeps across instances cannot hold it yet.
    inline std::vector<int> unseenChord()
    {
        static std::set<std::vector<int>> given;
        static juce::Random random (4711);

        for (;;)
        {
            std::set<int> notes;
            const int size = 3 + random.nextInt (4);
            while ((int) notes.size() < size)
                notes.insert (36 + random.nextInt (48));

            std::vector<int> chord (notes.begin(), notes.end());
            if (given.insert (chord).second)
                return chord;
        }
    }

    struct Case
    {
        int triggerType;
        bool hostPlaying;
        bool recording;
        // The page's input transformer, when it has one.
        const char* inputTransformer = nullptr;

        std::string name() const
        {
            return "trigger type " + std::to_string (triggerType) + (hostPlaying ? ", host playing" : ", keys only")
                   + (recording ? ", recording" : ", not recording")
                   + (inputTransformer != nullptr ? std::string (", input transformer ") + inputTransformer : std::string());
        }
    };

    inline std::vector<Case> allCases()
    {
        std::vector<Case> cases;
        for (int triggerType : { 0, 1, 2 })
            for (bool hostPlaying : { true, false })
                for (bool recording : { true, false })
                    cases.push_back ({ triggerType, hostPlaying, recording });
        // Chords through a page's input transformer (drop the lowest note, move the chord near the
        // key's fourth octave) with a chord-change code. Trigger type 0 plays no transformed chord.
        for (int triggerType : { 1, 2 })
            cases.push_back ({ triggerType, triggerType == 1, triggerType == 1, "1,0,4,0,0,0,0_1001" });
        // Codes that depend on the chord before (a root or fifth bass, the bass near the last one,
        // voices led towards the last chord): no cache can hold them, so they run on every change.
        for (int triggerType : { 1, 2 })
            cases.push_back ({ triggerType, triggerType == 2, triggerType == 2, "18,20,15,0,0,0,0_1001" });
        // Every code, in every trigger type, each behind codes that leave it a chord to work on.
        for (const char* chain : { "6,7,8,9,10,11,12_1001", "13,14,15,16,17,18,19_1001", "20,21,22,23,24,2,4_1001",
                                   "5,1,3,0,0,0,0_1001", "4,9,20,0,0,0,0_1001" })
            for (int triggerType : { 0, 1, 2 })
                cases.push_back ({ triggerType, triggerType != 1, triggerType == 1, chain });
        return cases;
    }

    struct Result
    {
        int allocations = 0;      // in the counted blocks
        int eventsToHost = 0;     // in the counted blocks
        int sequencersRunning = 0;
        bool recorderRecording = false;
    };

    // Holds chords through the processor's blocks: a warm-up that plays a few chords, then counted
    // blocks that keep a chord held and change it now and then to one never played before (the new
    // chord's sequencers start while the old ones end in the same tick). countBlock runs one block
    // and returns the number of allocations it made.
    inline Result run (PentaloomAudioProcessor& processor, const Case& c,
                       const std::function<int (const std::function<void()>&)>& countBlock)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        auto& model = processor.pluginModel;

        clocktest::FakePlayHead head;
        head.bpm = 120.0;
        head.playing = c.hostPlaying;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, blockSize);
        buildPage (model, c.triggerType, c.inputTransformer);

        Listeners listeners (model);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8 * 1024);

        const std::vector<std::vector<int>> chords {
            { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60, 65 }, { 43, 55, 59, 62 },
        };
        std::vector<std::vector<int>> unseen;
        for (int i = 0; i < 4; ++i)
            unseen.push_back (unseenChord());

        const std::vector<int>* held = nullptr;
        int nextChord = 0;

        Result result;

        const auto runBlocks = [&] (int count, bool counted)
        {
            const auto& played = counted ? unseen : chords;
            for (int b = 0; b < count; ++b)
            {
                midi.clear();
                // A chord change every 150 blocks (1.6 s), the old chord released as the new one
                // is struck.
                if (b % 150 == 0)
                {
                    if (held != nullptr)
                        for (auto note : *held)
                            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                    held = &played[(size_t) (nextChord++ % (int) played.size())];
                    for (auto note : *held)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                }
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b & 0x7f), blockSize / 2);

                // An edit of the playing pattern between two counted blocks: the next block takes
                // the engine's new copy of the pages over, and must neither allocate nor free.
                if (counted && b % 100 == 50)
                    model.getPatternModelForId (model.pages[0]->patternIds[0])->setGate (b % 200 == 50 ? 0.8 : 1.0);

                const int allocations = countBlock ([&] { processor.processBlock (audio, midi); });
                if (counted)
                {
                    result.allocations += allocations;
                    result.eventsToHost += midi.getNumEvents();
                }
                head.advance (blockSize, rate);
            }
        };

        runBlocks (600, false);
        if (! c.recording)
            model.midiFileRecorder->recording = false;
        // From the keys alone, a pause longer than the stop detection waits before the first
        // counted chord: that chord starts a new take on the audio thread.
        if (! c.hostPlaying && c.recording)
            model.lastInputEventMs = -1.0e12;
        runBlocks (600, true);

        result.sequencersRunning = model.runningSequencers.size();
        result.recorderRecording = model.midiFileRecorder->recording;

        processor.setPlayHead (nullptr);
        return result;
    }

    // Runs every case on a fresh processor from makeProcessor and expects no allocation in the
    // counted blocks, events to the host, running sequencers and the recorder in the case's state.
    inline void expectNoAllocationInAnyCase (const std::function<std::unique_ptr<PentaloomAudioProcessor>()>& makeProcessor,
                                             const std::function<int (const std::function<void()>&)>& countBlock)
    {
        for (const auto& c : allCases())
        {
            auto processor = makeProcessor();
            const auto result = run (*processor, c, countBlock);
            EXPECT_EQ (result.allocations, 0) << c.name();
            EXPECT_GT (result.eventsToHost, 400) << c.name();
            EXPECT_GT (result.sequencersRunning, 0) << c.name();
            EXPECT_EQ (result.recorderRecording, c.recording) << c.name();
        }
    }
}
