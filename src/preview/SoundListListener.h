#pragma once

// Told that a new list of the installed sounds has been made, on the sound list's own thread: keep
// it short, and read no SoundFont from it. What depends on which sounds are installed (the sound
// choices of the generator) is brought up to date here.
class SoundListListener
{
public:
    virtual ~SoundListListener() = default;
    virtual void soundListArrived() = 0;
};
