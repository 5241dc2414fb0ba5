#pragma once

// The messages of the MIDI file recorder.
namespace MidiFileRecorderMessages
{
    inline constexpr const char* reset = "midiFileRecorderReset";
    inline constexpr const char* noteChange = "noteChange";
    inline constexpr const char* addMessage = "addMessage";
    inline constexpr const char* finalize = "midiFileRecorderFinalize";

    // What the drag box tells of a take that lost events, before that take is first dragged.
    inline constexpr const char* lostEvents = "<count> MIDI events of this recording were lost: the plug-in's window was kept waiting "
                                              "for too long while it recorded. Notes that sounded when the loss began end there. "
                                              "Drag again to use the recording.";
}
