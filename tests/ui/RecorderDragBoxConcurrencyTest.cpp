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
