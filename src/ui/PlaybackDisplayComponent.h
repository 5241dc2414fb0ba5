#pragma once

#include "JuceIncludes.h"
#include "ui/PlaybackWatch.h"

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;
class DawSyncedMidiFilePlayer;

// The thin bar under the side panels that shows how far the host-synced player has come through
// its loop while the host plays. It polls the player every 35 ms while it plays; while it stands
// still the bar's own poll rests and the shared slow watch wakes it when playback starts. A stop
// clears the bar only when the player is still stopped 100 ms later, so a quick stop and restart
// leaves the bar as it was.
class PlaybackDisplayComponent : public juce::Component,
                                 private juce::Timer,
                                 private PlaybackWatch::Follower
{
public:
    // The player of the model's generator; the model must have one.
    explicit PlaybackDisplayComponent (PluginModel* model);
    // Any player (the views use the generator's).
    explicit PlaybackDisplayComponent (DawSyncedMidiFilePlayer& player);
    ~PlaybackDisplayComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    // One poll of the player, as the timer does it.
    void timerCallback() override;

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

    static constexpr int playingInterval = 35;
    static constexpr int stopConfirmDelay = 100;

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    double progress = -1.0;  // fraction of the loop played; not above 0: nothing drawn
    bool wasPlaying = false;

private:
    void lookForNews() override;

    DawSyncedMidiFilePlayer& player;
    juce::SharedResourcePointer<PlaybackWatch> watch;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlaybackDisplayComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackDisplayComponent)
};
