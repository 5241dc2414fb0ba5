#pragma once

#include "JuceIncludes.h"

namespace ClipTimes
{
    // The largest time of the last events of the file's tracks; a track without events counts 0,
    // so does a file without tracks.
    inline double lastEventTime (const juce::MidiFile& file)
    {
        double last = 0.0;
        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            const auto* track = file.getTrack (t);
            if (track->getNumEvents() > 0)
                last = juce::jmax (last, track->getEventTime (track->getNumEvents() - 1));
        }
        return last;
    }
}
