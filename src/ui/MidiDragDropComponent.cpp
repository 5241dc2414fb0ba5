#include "ui/MidiDragDropComponent.h"

#include "foundation/MidiFileRecorder.h"
#include "foundation/MidiTools.h"
#include "foundation/PlatformServices.h"
#include "foundation/TemporaryClipFolder.h"
#include "foundation/MidiFileRecorderMessages.h"
#include "plugin/RenderLock.h"

namespace
{
    const juce::Colour outlineColour (0xff1c1c1c);
    const juce::Colour recordingColour (0xff313131);
    const juce::Colour finishedColour (0xffb44567);
    constexpr float outlineThickness = 1.4f;
    constexpr float cornerSize = 3.5f;

    // An 11 x 11 file symbol with a folded corner and a note, drawn beside "MIDI".
    void drawClipIcon (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto box = area.withSizeKeepingCentre (11.0f, 11.0f);
        juce::Path sheet;
        sheet.startNewSubPath (box.getX() + 1.5f, box.getY());
        sheet.lineTo (box.getX() + 7.0f, box.getY());
        sheet.lineTo (box.getRight() - 1.5f, box.getY() + 3.5f);
        sheet.lineTo (box.getRight() - 1.5f, box.getBottom());
        sheet.lineTo (box.getX() + 1.5f, box.getBottom());
        sheet.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (sheet);
        g.setColour (finishedColour);
        g.fillEllipse (box.getX() + 3.0f, box.getY() + 6.5f, 3.0f, 2.5f);
        g.fillRect (box.getX() + 5.2f, box.getY() + 3.0f, 0.9f, 5.0f);
    }
}

MidiDragDropComponent::MidiDragDropComponent (MidiFileRecorder* midiRecorder, TemporaryClipFolder& clipFolder,
                                              RenderLock& modelRenderLock)
    : recorder (midiRecorder), folder (clipFolder), renderLock (modelRenderLock)
{
    recorder->addActionListener (this);
    // A take that starts on the audio thread is only heard of through a poll.
    watch->add (*this);
    if (! recorder->hasFinishedTake())
        dragFilePath.clear();
    repaint();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

MidiDragDropComponent::~MidiDragDropComponent()
{
    watch->remove (*this);
    recorder->removeActionListener (this);
}

void MidiDragDropComponent::lookForNews()
{
    // What it sends arrives as messages, which start the box's own poll.
    if (! isTimerRunning())
        recorder->sendPendingMessages();
}

juce::String MidiDragDropComponent::getRecorderPath() const
{
    const auto finished = recorder->getFinishedTake();
    return finished && finished.number == recorder->lastWrittenTake ? recorder->lastWrittenPath : juce::String();
}

bool MidiDragDropComponent::writeRecording (const MidiFileRecorder::FinishedTake& finished)
{
    const auto file = folder.createClipFile();
    if (file == juce::File())
        return false;

    // The take as it was published: a take that starts meanwhile records elsewhere.
    const bool written = MidiTools::writeMidiFile (*finished.file, file).wasOk();

    if (! written)
    {
        // the name was new, so whatever stands there now is our own partial write
        file.deleteFile();
        juce::Logger::writeToLog ("The recorded MIDI could not be written for dragging: " + file.getFullPathName());
        return false;
    }

    recorder->temporaryFiles.add (file);
    recorder->lastWrittenPath = file.getFullPathName();
    recorder->lastWrittenTake = finished.number;
    return true;
}

void MidiDragDropComponent::mouseDown (const juce::MouseEvent&)
{
    juce::int64 lostEvents = 0;
    {
        // A render finishes its take in the recorder's own file before it hands the file over:
        // while one runs, its take is neither finished nor its file to be read.
        const RenderLock::TryScope noRender (renderLock);
        if (noRender.isLocked())
            if (const auto finished = recorder->getFinishedTake(); finished && finished.number != recorder->lastWrittenTake)
                if (writeRecording (finished))
                    lostEvents = finished.lostEvents;
    }

    dragFilePath = getRecorderPath();
    repaint();

    // A take with a gap is told of before it goes anywhere; the next press drags it.
    if (lostEvents > 0)
    {
        const auto text = juce::String (MidiFileRecorderMessages::lostEvents).replace ("<count>", juce::String (lostEvents));
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Attention", text, "OK", this);
        return;
    }

    if (dragFilePath.isNotEmpty())
        PlatformServices::get().dragFileOut (juce::File (dragFilePath), this);
}

void MidiDragDropComponent::actionListenerCallback (const juce::String& message)
{
    // The recorder is busy: its news come through the box's own poll until it goes quiet.
    heardSinceLastPoll = true;
    if (! isTimerRunning())
    {
        quietPolls = 0;
        startTimer (recorderPollMs);
    }

    if (message == MidiFileRecorderMessages::noteChange)
    {
        if (showHeldNotes)
            repaint();
        return;
    }

    if (message.isEmpty())
        return;

    if (! recorder->hasFinishedTake())
        dragFilePath.clear();
    repaint();
}

void MidiDragDropComponent::timerCallback()
{
    recorder->sendPendingMessages();

    quietPolls = heardSinceLastPoll ? 0 : quietPolls + 1;
    heardSinceLastPoll = false;
    if (quietPolls >= quietPollsBeforeRest)
        stopTimer();
}

void MidiDragDropComponent::paint (juce::Graphics& g)
{
    const bool recording = recorder->recording;
    const bool finished = recorder->hasFinishedTake();
    if (! recording && ! finished)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> frame (0.7f, 0.7f, juce::jmax (w - 1.4f, 0.0f), juce::jmax (h - 1.4f, 0.0f));

    g.setColour (finished ? finishedColour : recordingColour);
    g.fillRoundedRectangle (frame, cornerSize);

    if (! finished && showHeldNotes)
    {
        g.setColour (finishedColour);
        for (int pitch = 0; pitch < 128; ++pitch)
            if (recorder->heldCounts[(size_t) pitch] > 0)
                g.fillRect ((int) (pitch * w / 128.0f), (int) ((h - 0.9f * h) * 0.5f),
                            (int) juce::jmax (w / 128.0f, 2.0f), (int) (0.9f * h));
    }

    g.setColour (outlineColour);
    g.drawRoundedRectangle (frame, cornerSize, outlineThickness);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    if (! finished)
    {
        g.drawText ("[Recording]", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
        return;
    }

    const float a = (w - 46.0f) / 2.0f;
    drawClipIcon (g, juce::Rectangle<float> ((float) (int) a, 0.0f, 11.0f, (float) (int) h));
    g.setColour (juce::Colours::white);
    g.drawText ("MIDI", juce::Rectangle<float> (a, 0.0f, juce::jmax (w - 2.0f * a, 0.0f), juce::jmax (h, 0.0f)),
                juce::Justification::centredRight, true);
}
