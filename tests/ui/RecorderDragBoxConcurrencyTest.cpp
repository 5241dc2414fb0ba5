#include "UiTestSupport.h"
#include "../generator/RenderTestSupport.h"
#include "RecordingPlatformServices.h"
#include "foundation/MidiFileRecorder.h"
#include "ui/MidiDragDropComponent.h"

#include <atomic>
#include <thread>

using namespace rendertest;

namespace
{
    class RecorderDragBoxConcurrencyTest : public RenderFixture
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        testsupport::RecordingPlatformServices platform;
    };

    juce::StringArray notesOf (const juce::MidiFile& file)
    {
        juce::StringArray notes;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (auto* holder : *file.getTrack (t))
                if (holder->message.isNoteOnOrOff())
                    notes.add (holder->message.getDescription() + "@" + juce::String (holder->message.getTimeStamp()));
        return notes;
    }
}

// Renders record into the plug-in model's recorder and hand its file over to the rendered patch,
// while the recorder's drag box on the message thread paints the recorder's state and, pressed,
// writes the finished take into a file. The sanitizer reports any read of the recorder that a
// render writes; once the renders are over, a press writes the last rendered clip whole.
TEST_F (RecorderDragBoxConcurrencyTest, TheRecorderBoxIsPressedWhileRendersRecord)
{
    ASSERT_TRUE (uitest::screenAvailable);
    auto arpeggio = makePatch ("Name: arpeggio\nNumberOfBeats: 16", { "0|1|2|1", "0|-|0|#" });
    const auto chords = progression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });

    MidiDragDropComponent box (plugin.midiFileRecorder.get(), plugin.clipFolder, plugin.renderLock);
    box.setSize (89, 26);

    // Each side goes on until the other has done its share, so that presses and renders overlap
    // however the threads are scheduled.
    constexpr int share = 25;
    std::atomic<int> renders { 0 }, presses { 0 };
    std::thread renderer ([&]
    {
        while (renders.load() < share || presses.load() < share)
        {
            arpeggio->hasGeneratedData = false;
            generator.generateMidiDataForPatch (arpeggio.get(), chords.file, chords.sequence);
            ++renders;
        }
    });

    while (renders.load() < share || presses.load() < share)
    {
        uitest::paint (box);
        box.mouseDown (uitest::mouseEvent (box, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
        ++presses;
        testsupport::flushMessages();
    }
    renderer.join();

    const int draggedDuringRenders = platform.draggedFiles.size();
    box.mouseDown (uitest::mouseEvent (box, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
    ASSERT_EQ (platform.draggedFiles.size(), draggedDuringRenders + 1) << "the last take is finished and no render runs";

    juce::FileInputStream in (platform.draggedFiles.getLast());
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (in));
    const auto notes = notesOf (written);
    EXPECT_FALSE (notes.isEmpty());
    EXPECT_EQ (notes, notesOf (arpeggio->getClip()->midiFile)) << "the file holds the last rendered clip";
}

namespace
{
    // The live engine as an audio thread runs it: blocks of a host that starts at the song's start
    // with one key held and stops a while later, which ends the take.
    class LiveTakes
    {
    public:
        explicit LiveTakes (PluginModel& modelToUse) : model (modelToUse)
        {
            model.sampleRate = rate;
            model.synthAudioSource.prepareToPlay (blockSize, rate);
            for (auto* page : model.pages)
                page->muteMessages = true;
            if (auto* pattern = model.getPatternModelForId (model.pages[0]->patternIds[0]))
                pattern->setFromPatternString ("0|1|2|1");
            model.prepareLiveEngine (blockSize);
            model.setLiveBlockProcessing (true);
        }

        ~LiveTakes() { model.setLiveBlockProcessing (false); }

        // One take on note; returns once the block that ends it has run.
        void play (int note)
        {
            juce::MidiBuffer midi;
            double ppq = 0.0;
            for (int b = 0; b < blocksPerTake; ++b)
            {
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                block (midi, true, ppq);
                ppq += blockSize * model.quartersPerSample;
            }

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            block (midi, false, ppq);
        }

    private:
        void block (juce::MidiBuffer& midi, bool playing, double ppq)
        {
            model.hostPosition.isPlaying = playing;
            model.hostPosition.ppqPosition = ppq;
            model.hostPosition.bpm = 120.0;
            model.calculateTickAdder (true);
            model.processBlock (blockSize, midi, nullptr, nullptr, nullptr);
        }

        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 512;
        // About three quarters of a beat: a few steps of the pattern.
        static constexpr int blocksPerTake = 40;
        PluginModel& model;
    };

    // Note-on times and pitch classes of a written file.
    std::vector<std::pair<double, int>> noteOnsOf (const juce::File& written)
    {
        std::vector<std::pair<double, int>> noteOns;
        juce::FileInputStream in (written);
        juce::MidiFile file;
        if (! in.openedOk() || ! file.readFrom (in))
            return noteOns;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (auto* holder : *file.getTrack (t))
                if (holder->message.isNoteOn())
                    noteOns.emplace_back (holder->message.getTimeStamp(), holder->message.getNoteNumber() % 12);
        return noteOns;
    }
}

// Live takes start and end on an audio thread while the recorder's drag box on the message thread
// is pressed over and over, as its poll runs between presses. After each take's end the audio
// thread waits only until a press has begun whose poll came after that end, and then starts the
// next take at once, so that the press and the take's start overlap. The sanitizer reports any read
// of a file that a take start changes. Every file written holds one take whole (the note that was
// held, on the same steps as every take), each take at most once and in their order; a press may
// come too late for its take, but not for the last one, which no take start follows: it is written.
TEST (RecorderDragBoxLiveConcurrency, PressesRacingTheStartOfTheNextTakeWriteTheTakeThatWasRecorded)
{
    ASSERT_TRUE (uitest::screenAvailable);
    testsupport::RecordingPlatformServices platform;
    PluginModel model;
    LiveTakes live (model);
    auto& recorder = *model.midiFileRecorder;
    MidiDragDropComponent box (&recorder, model.clipFolder, model.renderLock);
    box.setSize (89, 26);

    // Twelve takes, one pitch class each; the last one is not raced.
    constexpr int takes = 12;
    const auto noteOfTake = [] (int take) { return 40 + take; };

    std::atomic<int> pollsBegun { 0 }, pressing { 0 };
    std::atomic<bool> audioDone { false };
    std::thread audio ([&]
    {
        for (int take = 0; take < takes; ++take)
        {
            live.play (noteOfTake (take));
            if (take == takes - 1)
                break;

            // A poll that begins from here on sees the end of the take.
            const int after = pollsBegun.load();
            while (pressing.load() <= after)
                std::this_thread::yield();
        }
        audioDone = true;
    });

    const auto press = [&] { box.mouseDown (uitest::mouseEvent (box, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false)); };
    while (! audioDone.load())
    {
        const int poll = pollsBegun.fetch_add (1) + 1;
        box.timerCallback();
        pressing = poll;
        press();
        uitest::paint (box);
    }
    audio.join();
    box.timerCallback();
    press();
    ASSERT_TRUE (testsupport::flushMessages());

    const auto written = recorder.temporaryFiles;
    ASSERT_FALSE (written.isEmpty());
    const auto last = noteOnsOf (written.getLast());
    ASSERT_GE (last.size(), 2u);
    EXPECT_EQ (last.front().second, noteOfTake (takes - 1) % 12) << "the last take is written";

    int takeBefore = -1;
    for (int w = 0; w < written.size(); ++w)
    {
        const auto noteOns = noteOnsOf (written[w]);
        ASSERT_EQ (noteOns.size(), last.size()) << "file " << w;
        const int take = (noteOns.front().second - noteOfTake (0) % 12 + 12) % 12;
        EXPECT_GT (take, takeBefore) << "file " << w << ": each take once, in order";
        takeBefore = take;
        for (size_t n = 0; n < noteOns.size(); ++n)
        {
            EXPECT_EQ (noteOns[n].first, last[n].first) << "file " << w << ", note " << n;
            EXPECT_EQ (noteOns[n].second, noteOfTake (take) % 12) << "file " << w << ", note " << n;
        }
    }
}
