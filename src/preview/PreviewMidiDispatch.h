#pragma once

#include <cstdint>

// How the SoundFont instrument turns one MIDI message into synthesizer calls, apart from FluidSynth
// so that a test can record the calls. All MIDI plays on the target's one channel; MIDI channel 16
// and messages other than notes, controllers, pitch bend and channel pressure are ignored.
//
// A target provides noteOn (key, velocity), noteOff (key), controller (number, value),
// controllerValue (number) -> int, pitchBend (value) and channelPressure (value); all are called on
// the audio thread and must neither block for long nor allocate.
namespace previewmidi
{
    // The modulation wheel, which every note-on sets before it starts the note.
    constexpr int modulationWheel = 1;

    // nextModulation() gives the wheel position for a note about to start. The wheel is only moved
    // when it stands elsewhere: FluidSynth recomputes the modulators of every sounding voice on each
    // controller message, which costs about half of a dense stream's rendering, while setting the
    // value it already has changes nothing a voice computes from it.
    template <typename Target, typename Modulation>
    void dispatch (Target& target, const std::uint8_t* data, int numBytes, Modulation&& nextModulation) noexcept
    {
        if (numBytes < 1)
            return;

        const int status = data[0];
        if (status >= 0xf0 || (status & 0x0f) == 0x0f)
            return;

        const int data1 = numBytes > 1 ? data[1] : 0;
        const int data2 = numBytes > 2 ? data[2] : 0;

        switch (status & 0xf0)
        {
            case 0x80:
                target.noteOff (data1);
                break;

            case 0x90:
                if (data2 == 0)
                {
                    target.noteOff (data1);
                }
                else
                {
                    const int modulation = nextModulation();
                    if (target.controllerValue (modulationWheel) != modulation)
                        target.controller (modulationWheel, modulation);
                    target.noteOn (data1, data2);
                }
                break;

            case 0xb0:
                target.controller (data1, data2);
                break;

            case 0xe0:
                target.pitchBend (data2 * 128 + data1);
                break;

            case 0xd0:
                target.channelPressure (data1);
                break;

            default:
                break;
        }
    }
}
