#pragma once

// The messages of the MIDI file recorder.
namespace MidiFileRecorderMessages
{
    inline constexpr const char* reset = "midiFileRecorderReset";
    inline constexpr const char* noteChange = "noteChange";
    inline constexpr const char* addMessage = "addMessage";
    inline constexpr const char* finalize = "midiFileRecorderFinalize";
}
