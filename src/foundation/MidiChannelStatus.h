#pragma once

// The status byte of a channel message: base (0x80, 0x90, 0xE0, ...) with the channel 1 to 16;
// channels above 16 give 16 and channels below 1 give the bare base (channel 1).
inline int midiStatusForChannel (int base, int channel) noexcept
{
    if (channel <= 0)
        return base;
    if (channel >= 16)
        return base | 15;
    return base | (channel - 1);
}
