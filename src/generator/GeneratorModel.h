#pragma once

#include "JuceIncludes.h"
#include "plugin/ClockTickManager.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

class PluginModel;
class ChordProgressionModel;
class PatchModel;

// Stand-in for the pattern generator until it is built: the tempo that the plug-in model's tick
// arithmetic uses, the chord-progression model, the host-synced player with its clock hooks, the
// host state and the editor's opening signal. It renders nothing; the host state it cannot
// interpret yet is kept as given, so that a save after a restore gives it back.
class GeneratorModel : public juce::ActionBroadcaster,
                       public ClockTickSubscriber
{
public:
    explicit GeneratorModel (PluginModel* owner);
    ~GeneratorModel() override;

    // Clock hooks: the generator itself plays nothing on the host's ticks.
    void newTickHasHappened (long long tick, long long tickCounter, bool isPlaying, juce::MidiBuffer* outputBuffer,
                             double samplePosition, int, juce::Array<juce::MidiMessage>& tickMessages) override;
    void loopRestartHasHappened() override;

    // Hands a copy of the clip to the host-synced player. Message thread or rendering thread.
    void setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String soundName, float gain);
    // Stops the host-synced playback: an empty clip.
    void cleanUpPlayback();

    // The host state: an element "Generator" with a "general" and a "chordProgression" child.
    std::unique_ptr<juce::XmlElement> getXmlFromModel();
    // Ignores an element not named "Generator" (any case); sends "gmSetModelFromXml" after a
    // restore. The element stays the caller's.
    void setModelFromXml (juce::XmlElement* xml);

    // Sends "gmScrollToCurrentPatchIfPossible" while a scroll is pending.
    void signalThatUiOpens();

    // The page the generator's view shows: 0 choose, 1 edit, 2 main. Sends "gmPageIndex" when it
    // changes.
    void setCurrentPageIndex (int page);
    // The patches that pass the current filter, in library order (none yet).
    juce::Array<PatchModel*> getAvailablePatchModels() { return {}; }

    PluginModel* pluginModel = nullptr;
    std::unique_ptr<ChordProgressionModel> chordProgressionModel;
    DawSyncedMidiFilePlayer dawSyncedMidiFilePlayer;
    double bpm = 120.0;
    int currentPageIndex = 0;
    bool scrollToCurrentPatchPending = false;

private:
    // The last restored "general" and "chordProgression" elements, written back as they came.
    std::unique_ptr<juce::XmlElement> restoredGeneral;
    std::unique_ptr<juce::XmlElement> restoredChordProgression;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorModel)
};
