#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "foundation/MidiFileRecorder.h"
#include "foundation/TemporaryClipFolder.h"
#include "plugin/RenderLock.h"
#include "ui/MidiDragDropComponent.h"
#include "ui/PlaybackWatch.h"

#include <future>
#include <thread>

namespace
{
    class RecorderDragBox : public ::testing::Test
    {
    protected:
        RecorderDragBox()
        {
            box.setSize (89, 26);
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
            track.addEvent (juce::MidiMessage::noteOff (1, 64), 48);
            track.updateMatchedPairs();
            clip.setTicksPerQuarterNote (96);
            clip.addTrack (track);
        }

        void TearDown() override { testsupport::pumpMessages(); }

        void click() { box.mouseDown (uitest::mouseEvent (box, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false)); }

        // A take of note 64 from tick 0 to 48, finished where it was recorded.
        void finishRecording()
        {
            recorder.startRecording (false);
            recorder.newTick (0, 4, 4);
            recorder.recordNoteOn (1, 64, 90, 0.0);
            recorder.newTick (48, 4, 4);
            recorder.addNoteOff (1, 64, 0.0);
            recorder.finalize();
        }

        testsupport::RecordingPlatformServices platform;
        testsupport::TemporaryFolder parent;
        TemporaryClipFolder folder { parent.get() };
        MidiFileRecorder recorder;
        RenderLock renderLock;
        MidiDragDropComponent box { &recorder, folder, renderLock };
        juce::MidiFile clip;
    };

    bool fullyTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
}

TEST_F (RecorderDragBox, PaintsNothingWhenIdleTheHeldNotesWhileRecordingAndRoseWhenFinished)
{
    EXPECT_TRUE (fullyTransparent (uitest::paint (box))) << "not even the outline";

    recorder.recording = true;
    recorder.heldCounts[64] = 1;
    const auto recording = uitest::paint (box);
    // pitch 64 of 128 across 89 pixels: a strip from x = 44, 2 pixels wide, over 90 % of the height
    EXPECT_TRUE (uitest::coloursMatch (recording.getPixelAt (44, 2), juce::Colour (0xffb44567)));
    EXPECT_TRUE (uitest::coloursMatch (recording.getPixelAt (30, 2), juce::Colour (0xff313131)));

    recorder.recording = false;
    finishRecording();
    const auto finished = uitest::paint (box);
    EXPECT_TRUE (uitest::coloursMatch (finished.getPixelAt (5, 3), juce::Colour (0xffb44567)));
    EXPECT_TRUE (uitest::coloursMatch (finished.getPixelAt (0, 13), juce::Colour (0xff1c1c1c), 40)) << "the outline";
}

TEST_F (RecorderDragBox, TheFirstClickWritesTheRecordingOnceAndAResetEndsTheDrags)
{
    click();
    EXPECT_TRUE (platform.draggedFiles.isEmpty()) << "nothing recorded, nothing dragged";

    finishRecording();
    // the folder cannot be made: no file, no drag, nothing the recorder would delete later
    ASSERT_TRUE (folder.getFolder().replaceWithText ("in the way"));
    click();
    EXPECT_TRUE (platform.draggedFiles.isEmpty());
    EXPECT_TRUE (recorder.temporaryFiles.isEmpty());
    EXPECT_TRUE (box.getRecorderPath().isEmpty());
    ASSERT_TRUE (folder.getFolder().deleteFile());

    click();
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    const auto written = platform.draggedFiles[0];
    EXPECT_EQ (written.getParentDirectory(), folder.getFolder());
    EXPECT_EQ (box.dragFilePath, written.getFullPathName());
    EXPECT_EQ (recorder.temporaryFiles, juce::Array<juce::File> ({ written }));

    juce::FileInputStream in (written);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    EXPECT_EQ (read.getTimeFormat(), 96);
    ASSERT_EQ (read.getNumTracks(), 1);
    EXPECT_EQ (read.getTrack (0)->getNumEvents(), 2 + 1 + 1) << "the note, the track name and the end of track";

    // later clicks hand over the same file
    click();
    ASSERT_EQ (platform.draggedFiles.size(), 2);
    EXPECT_EQ (platform.draggedFiles[1], written);
    EXPECT_EQ (recorder.temporaryFiles.size(), 1);

    recorder.reset();
    box.actionListenerCallback ("midiFileRecorderReset");
    EXPECT_TRUE (box.dragFilePath.isEmpty());
    click();
    EXPECT_EQ (platform.draggedFiles.size(), 2);
}

// A take whose file went to whoever keeps it (a rendered patch) is still the one that the box
// writes; the recorder's own file then only holds storage for the next take.
TEST_F (RecorderDragBox, TheBoxWritesATakeWhoseFileWasHandedOver)
{
    recorder.startRecording (false);
    for (juce::int64 tick = 0; tick <= 100; ++tick)
    {
        recorder.newTick (tick, 4, 4);
        if (tick == 0)
            recorder.recordNoteOn (1, 60, 100, 0.0);
        if (tick == 48)
            recorder.addNoteOff (1, 60, 0.0);
    }
    recorder.finalize();

    // What the keeper held before: the recorder takes it over as its storage.
    auto kept = std::make_shared<juce::MidiFile> (clip);
    recorder.handFileOver (kept);
    ASSERT_EQ (kept->getNumTracks(), 1);
    ASSERT_EQ (kept->getTrack (0)->getNumEvents(), 3) << "the note and the track name";

    click();
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    juce::FileInputStream in (platform.draggedFiles[0]);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    ASSERT_EQ (read.getNumTracks(), 1);
    juce::StringArray notes;
    for (auto* holder : *read.getTrack (0))
        if (holder->message.isNoteOnOrOff())
            notes.add (juce::String (holder->message.getNoteNumber()) + "@" + juce::String (holder->message.getTimeStamp()));
    EXPECT_EQ (notes.joinIntoString (" "), "60@0 60@48") << "the take's note, not the 64 that the keeper held";
}

// A render records into the same recorder and hands its file over as it ends: a press while one
// holds the render lock writes nothing and drags nothing; the next press after it writes the take.
TEST_F (RecorderDragBox, APressWhileARenderRunsLeavesTheTakeAlone)
{
    finishRecording();

    std::promise<void> held, done;
    auto doneFuture = done.get_future();
    std::thread render ([&]
    {
        const RenderLock::Scope scope (renderLock);
        held.set_value();
        doneFuture.wait();
    });
    held.get_future().wait();

    click();
    EXPECT_TRUE (platform.draggedFiles.isEmpty());
    EXPECT_TRUE (box.getRecorderPath().isEmpty());
    EXPECT_TRUE (recorder.temporaryFiles.isEmpty());

    done.set_value();
    render.join();

    click();
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    EXPECT_EQ (box.getRecorderPath(), recorder.lastWrittenPath);
    EXPECT_EQ (platform.draggedFiles[0].getFullPathName(), recorder.lastWrittenPath);
}

TEST (RecorderFiles, TheRecorderDeletesOnlyTheFilesItWrote)
{
    testsupport::RecordingPlatformServices platform;
    testsupport::TemporaryFolder parent;
    TemporaryClipFolder folder (parent.get());
    ASSERT_TRUE (folder.getFolder().createDirectory().wasOk());
    const auto foreign = folder.getFolder().getChildFile ("midi-abc.mid");
    ASSERT_TRUE (foreign.replaceWithText ("someone else's"));

    juce::File written;
    {
        MidiFileRecorder recorder;
        RenderLock renderLock;
        MidiDragDropComponent box (&recorder, folder, renderLock);
        recorder.startRecording (false);
        recorder.finalize();
        box.mouseDown (uitest::mouseEvent (box, {}, {}, false));
        ASSERT_EQ (platform.draggedFiles.size(), 1);
        written = platform.draggedFiles[0];
        EXPECT_NE (written, foreign);
    }
    EXPECT_FALSE (written.exists());
    EXPECT_TRUE (foreign.existsAsFile());
}

// A take starts on the audio thread, which may not post: the idle box has no poll of its own, the
// shared watch hands the recorder's news on, and the box's poll rests again once the take goes quiet.
TEST_F (RecorderDragBox, PollsTheRecorderOnlyWhileATakeLeavesNews)
{
    juce::SharedResourcePointer<PlaybackWatch> watch;
    testsupport::ActionRecorder heard (recorder);
    recorder.reserveLiveStorage (64);
    EXPECT_FALSE (box.isTimerRunning());

    watch->poll();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_FALSE (box.isTimerRunning()) << "an idle recorder wakes nothing";

    recorder.startRecording (false);
    recorder.newTick (0, 4, 4);
    recorder.recordNoteOn (1, 64, 90, 0.0);
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_FALSE (heard.messages.contains ("noteChange")) << "the audio thread's side only marks it";
    watch->poll();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_TRUE (heard.messages.contains ("noteChange"));
    EXPECT_TRUE (box.isTimerRunning());
    EXPECT_EQ (box.getTimerInterval(), MidiDragDropComponent::recorderPollMs);

    // a pause in the take shorter than the rest keeps polling; a longer one hands the recorder
    // back to the watch, which the next note wakes again
    for (int i = 0; i < MidiDragDropComponent::quietPollsBeforeRest - 2; ++i)
        box.timerCallback();
    EXPECT_TRUE (box.isTimerRunning());
    for (int i = 0; i < MidiDragDropComponent::quietPollsBeforeRest; ++i)
        box.timerCallback();
    EXPECT_FALSE (box.isTimerRunning());

    recorder.addNoteOff (1, 64, 0.0);
    watch->poll();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_TRUE (box.isTimerRunning());
}

// A live take that lost events: the first press says how many, naming the count the recorder
// kept, and drags nothing; the next press drags the take. A whole take drags at once, silently.
TEST_F (RecorderDragBox, ATakeThatLostEventsSaysHowManyBeforeItIsDragged)
{
    recorder.reserveLiveStorage (64);
    const auto recordTake = [this] (int notes)
    {
        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick < notes; ++tick)
        {
            recorder.newTick (tick * 4, 4, 4);
            recorder.recordNoteOn (1, 60, 100, 0.0);
            recorder.addNoteOff (1, 60, -3.0);
        }
        recorder.handTakeOver();
        recorder.sendPendingMessages();
    };

    // The buffer and two spare chunks hold 3 x 4,096 events; 50 notes more are lost.
    recordTake (3 * MidiFileRecorder::reservedTakeEvents / 2 + 50);
    ASSERT_EQ (recorder.getFinishedTake().lostEvents, 100);
    click();
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].kind, "message");
    EXPECT_TRUE (platform.boxes[0].message.startsWith ("100 MIDI events of this recording were lost")) << platform.boxes[0].message;
    EXPECT_EQ (platform.boxes[0].associatedComponent, &box);
    EXPECT_TRUE (platform.draggedFiles.isEmpty());

    click();
    EXPECT_EQ (platform.boxes.size(), 1u);
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    EXPECT_EQ (platform.draggedFiles[0].getFullPathName(), box.getRecorderPath());

    recordTake (10);
    click();
    EXPECT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.draggedFiles.size(), 2);
}
