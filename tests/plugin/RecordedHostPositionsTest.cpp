#include "ClipJudgeSupport.h"
#include "plugin/TimePositionReader.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

// What real LV2 hosts sent, block by block (host_positions/README.md), replayed through the reading
// the LV2 wrapper makes of each time:Position and through the shipped processor. Every note the
// clip plays is judged against the host's own position at its sample.

namespace
{
    using namespace clipjudge;

    struct Block
    {
        int length = 0;
        bool hasPosition = false;
        TimePositionReader::Fields fields;
    };

    struct Recording
    {
        double rate = 0.0;
        std::vector<Block> blocks;   // every block of the take, those without a position too
    };

    // -1e9 marks a field the host did not send.
    template <typename T>
    juce::Optional<T> field (double value)
    {
        if (value <= -1.0e9 + 1.0)
            return {};
        return (T) value;
    }

    Recording load (const std::string& name)
    {
        Recording recording;
        std::ifstream in (std::string (HALVORSINE_SOURCE_DIR) + "/tests/plugin/host_positions/" + name);
        std::string line;
        int lastBlock = 0, lastLength = 0;

        while (std::getline (in, line))
        {
            std::istringstream words (line);
            std::string word;
            words >> word;
            if (word == "RATE")
            {
                words >> recording.rate;
                continue;
            }
            if (word != "P")
                continue;

            std::map<std::string, double> values;
            std::string key;
            double value = 0.0;
            while (words >> key >> value)
                values[key] = value;

            const int number = (int) values["block"];
            const int length = (int) values["n"];
            // The block numbers show the blocks that came without a position.
            for (int missing = lastBlock + 1; lastBlock > 0 && missing < number; ++missing)
                recording.blocks.push_back ({ lastLength, false, {} });
            lastBlock = number;
            lastLength = length;

            Block block;
            block.length = length;
            block.hasPosition = true;
            block.fields.frame = field<std::int64_t> (values["frame"]);
            block.fields.speed = field<float> (values["speed"]);
            block.fields.bar = field<std::int64_t> (values["bar"]);
            block.fields.barBeat = field<double> (values["barBeat"]);
            block.fields.beat = field<double> (values["beat"]);
            block.fields.beatsPerMinute = field<double> (values["bpm"]);
            block.fields.beatUnit = field<std::int32_t> (values["unit"]);
            block.fields.beatsPerBar = field<float> (values["perbar"]);
            recording.blocks.push_back (block);
        }
        return recording;
    }

    // Hands the processor what the patched LV2 wrapper's play head holds for the block: the
    // reader's position when the host sent one, nothing otherwise.
    class ReplayedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        juce::Optional<PositionInfo> info;
    };

    struct Replay
    {
        const char* file;
        // The host's true song position in quarter notes at a block's start, from what it sent:
        // known to the test from how the take was set up (host_positions/README.md), not to the
        // plug-in.
        std::function<double (const TimePositionReader::Fields&)> truth;
    };

    Take replay (const Replay& what, int& notesWhileStopped)
    {
        const auto recording = load (what.file);
        Take take;
        PentaloomAudioProcessor processor;
        processortest::ProbeSynth synth;
        processortest::attach (processor, synth);
        clocktest::RecordingSubscriber restarts;
        processor.clockTickManager->addClockTickSubscriber (&restarts);
        ReplayedPlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (recording.rate, recording.blocks.empty() ? 1024 : recording.blocks.front().length);
        processor.pluginModel.generatorModel->setMidiFileForDawPlay (sixteenthsClip(), -1, "Automatic", 1.0f);

        TimePositionReader reader;
        std::vector<double> startPositions;   // the true position at each rolling block's start
        std::vector<int> lengths;
        std::vector<std::vector<std::pair<int, int>>> notes;   // per rolling block: sample, note
        bool rolling = false;

        for (const auto& block : recording.blocks)
        {
            reader.blockStarts ((std::uint32_t) block.length);
            head.info = block.hasPosition ? juce::Optional<juce::AudioPlayHead::PositionInfo> (reader.read (block.fields, recording.rate))
                                          : juce::Optional<juce::AudioPlayHead::PositionInfo>();
            if (block.hasPosition)
                rolling = block.fields.speed.orFallback (0.0f) != 0.0f;

            juce::AudioBuffer<float> audio (2, block.length);
            juce::MidiBuffer midi;
            processor.processBlock (audio, midi);
            const auto played = processortest::noteOns (midi);

            if (! rolling)
            {
                notesWhileStopped += (int) played.size();
                continue;
            }
            // Every rolling block of these takes carries its position.
            EXPECT_TRUE (block.hasPosition) << what.file;
            startPositions.push_back (what.truth (block.fields));
            lengths.push_back (block.length);
            notes.emplace_back();
            for (const auto& note : played)
                notes.back().emplace_back (note.sample, note.note);
        }

        // Between two blocks' starts the host's position runs straight: these takes' tempo changes
        // so slowly that a block's curve lies far below a tick from its chord.
        for (size_t b = 0; b + 1 < startPositions.size(); ++b)
        {
            const double rate = (startPositions[b + 1] - startPositions[b]) / lengths[b];
            take.blockStart.push_back ((juce::int64) take.truth.size());
            take.blockRate.push_back (rate);
            for (const auto& [sample, note] : notes[b])
                take.played.emplace_back ((juce::int64) take.truth.size() + sample, note);
            for (int i = 0; i < lengths[b]; ++i)
                take.truth.push_back (startPositions[b] + i * rate);
        }
        take.heard.assign (take.truth.size(), 1);
        take.tail = lengths.empty() ? 0 : 2 * lengths.front();
        for (const auto& record : restarts.records)
            take.restarts += record.loopRestart ? 1 : 0;
        return take;
    }
}

TEST (RecordedHostPositions, EveryNoteOnceOnTheHostsGrid)
{
    const std::vector<Replay> replays {
        // 4/4 with a plain beat within the bar; the stated tempo stays the ramp's first.
        { "ardour-lv2-ramp-120-to-90-buffer-1024.txt",
          [] (const TimePositionReader::Fields& f) { return (double) *f.bar * 4.0 + *f.barBeat; } },
        // 3/2 whose beat within the bar cannot be read alone (its fraction runs in quarter notes up
        // to almost 2); the take runs at 120 quarter notes a minute from frame 0.
        { "ardour-lv2-3-2-buffer-1024.txt",
          [] (const TimePositionReader::Fields& f) { return (double) *f.frame * 120.0 / 60.0 / 48000.0; } },
        // 6/8 with bar and beat exact in eighths, and a time:beat that counts the beat within the bar.
        { "carla-lv2-6-8-jack-master-period-256.txt",
          [] (const TimePositionReader::Fields& f) { return ((double) *f.bar * 6.0 + *f.barBeat) * 0.5; } },
    };

    for (const auto& what : replays)
    {
        int notesWhileStopped = 0;
        const auto take = replay (what, notesWhileStopped);
        ASSERT_GT (take.truth.size(), 0u) << what.file;
        const double quarters = take.truth.back() - take.truth.front();
        // Two notes a quarter note over the take: too few means the clip hardly played.
        EXPECT_GT ((double) take.played.size(), 3.5 * quarters) << what.file;
        EXPECT_EQ (notesWhileStopped, 0) << what.file;
        EXPECT_EQ (take.restarts, 0) << what.file << ": restarts where the host did not jump";
        EXPECT_EQ (faults (take), "") << what.file;
    }
}
