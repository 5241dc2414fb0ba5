#pragma once

#include "JuceIncludes.h"
#include "foundation/ScaleModel.h"
#include "patches/PatchScriptServices.h"
#include "generator/PatchFilter.h"
#include "generator/PatchInput.h"
#include "generator/PatchModelLibrary.h"
#include "generator/PatchTags.h"
#include "plugin/ClockTickManager.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

#include <atomic>
#include <memory>

class PluginModel;
class PatchModel;
class ChordProgressionModel;
class PatchScriptServices;

// The model of the pattern generator: its settings (tempo, swing, speed, octave shift, key and
// scale, preview sound, random-seed hash), the chord-progression model, the patch library with its
// tags and filter state, and the host-synced player. Its element "Generator" is the plug-in state
// the host stores with a project.
//
// Message gate: every "gm" message, every "cpm" message of the chord-progression model and every
// patch message is sent only while messagesEnabled is set; it is cleared only while a restore
// runs, and messages that fall into a restore are dropped, not sent later.
//
// Threads: the constructor runs on the thread that creates the plug-in instance, save and restore
// on the host's state threads (one at a time, through stateLock), everything else on the message
// thread. The audio thread reads only bpm and the host-synced player.
class GeneratorModel : public juce::ActionBroadcaster,
                       public juce::ActionListener,
                       public ClockTickSubscriber,
                       public PatchScriptServices
{
public:
    static constexpr double defaultBpm = 120.0;
    static constexpr double defaultSwing = 0.5;
    static constexpr int defaultSwingType = 16;
    static constexpr double defaultSpeedModificator = 1.0;
    static constexpr int defaultScaleNumber = 2;
    static constexpr const char* automaticSoundName = "Automatic";
    // Joins the selected tags in the host state.
    static constexpr const char* tagSeparator = "|";

    explicit GeneratorModel (PluginModel* owner);
    ~GeneratorModel() override;

    // "cpmChordProgressionAvailable" opens the edit page; "cpmTransformedChordProgressionIsOK"
    // filters, invalidates the rendered patches and opens the main page. Message thread.
    void actionListenerCallback (const juce::String& message) override;

    // Clock hooks: the generator itself plays nothing on the host's ticks.
    void newTickHasHappened (long long tick, long long tickCounter, bool isPlaying, juce::MidiBuffer* outputBuffer,
                             double samplePosition, int, juce::Array<juce::MidiMessage>& tickMessages) override;
    void loopRestartHasHappened() override;

    //==============================================================================================
    // Host state
    // The element "Generator" with "general" (every setting) and "chordProgression".
    std::unique_ptr<juce::XmlElement> getXmlFromModel();
    // Ignores an element not named "Generator" (any case). Everything is rebuilt from validated
    // values: an attribute that is missing, unreadable or out of range gives the default. No message
    // is sent until the restore is complete; "gmSetModelFromXml" is the last one. The element stays
    // the caller's.
    void setModelFromXml (const juce::XmlElement* xml);

    //==============================================================================================
    // What patches and their page scripts read of the generator.
    const juce::StringArray* findCollection (const juce::String& name) const override;
    bool findDeveloperInfo (const juce::String& patternString, juce::String& lineNumbers) const override;
    int countPatchWithBaseName (const juce::String& baseName) override;
    int getHashCodeForChordsAndScale() const override { return hashCodeForChordsAndScale; }
    bool arePatchMessagesEnabled() const override { return areMessagesEnabled(); }
    bool areMessagesEnabled() const { return messagesEnabled.load(); }

    //==============================================================================================
    // Hands a copy of the clip to the host-synced player. Message thread or rendering thread.
    void setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String soundName, float gain);
    // The random seed of the patches, derived from the chord progression; an unchanged value does
    // nothing.
    void setHashCodeForChordsAndScale (int hash);
    // Stops the host-synced playback: an empty clip.
    void cleanUpPlayback();
    // Stores the page (0 choose, 1 edit, 2 main) and sends "gmPageIndex" when it changes; page 1
    // plays the current chord progression in the host-synced player.
    void setCurrentPageIndex (int index);

    // Sends "gmScrollToCurrentPatchIfPossible" while a scroll is pending.
    void signalThatUiOpens();

    // Sounds and rendering: built with the sound names and the render jobs.
    void loadSoundNames();
    void giveEveryPatchItsAutomaticSound();
    void generatePatchesOutput (bool onThread, bool onlyWaitingPatches, bool allPatches, juce::String exportDirectory);

    // Settings of the left column and the export: built with the render jobs, which bring their
    // invalidation and messages. Until then each only stores its value.
    void setSwing (double newSwing);
    void setSwingType (int newSwingType);
    void setSpeedModificator (double factor);
    void setOctaveShift (int shift);
    void setSoundName (juce::String name);
    void exportAllPatchesToDirectory (juce::String directory);

    //==============================================================================================
    // Rendering one patch. Renders the patch against the given copies of the chord progression:
    // builds its pages, turns the progression into the patch input, runs the plug-in model's engine
    // once over the whole clip and stores the clip (patch->midiFile, one track per channel, named
    // after the patch), its length (totalTicks), ticksPerQuarter and the chord changes in the patch;
    // sends "pmNewMidiFile", and "pmGeneratedDataChanged" when the patch had no clip before.
    // Runs on the calling thread under the plug-in model's render lock (see plugin/RenderLock.h),
    // waiting while another thread renders. A frame-based (SMPTE) file changes nothing. The clip
    // covers the whole bars of the progression, at most getLongestRenderInTicks.
    void generateMidiDataForPatch (PatchModel* patch, juce::MidiFile chordFile, juce::MidiMessageSequence chordSequence);
    // The same against the current progression as last published.
    void renderPatch (PatchModel* patch);
    // The patch input for the one input mode of inputModes (see PatchInput.h), from this model's
    // key and scale.
    juce::MidiMessageSequence transformSeqInput (juce::MidiMessageSequence sequence, juce::Array<PositionStringPair> inputModes,
                                                 int clipLengthInTicks);
    // The longest clip a render makes: the longest progression, 128 bars of the metre (at least
    // 4/4 bars), repeats of a short progression included.
    static int getLongestRenderInTicks (int barLengthInTicks);

    //==============================================================================================
    // The patch library. Reads the built-in patch-script text (or the developer folder) into
    // patchModels, sorted by name; once, from the constructor.
    void loadFullListOfPatches();
    // Automatic tags, tag clusters, colours and allTags; once, after the library is loaded.
    void prepareTags();
    juce::String getTagClusterKeyForTag (const juce::String& tag) const;
    bool isTagPartOfCluster (const juce::String& tag, const juce::String& clusterName) const;
    juce::Colour getTagColour (const juce::String& tag) const;
    juce::Colour getTagTextColour (const juce::String& tag) const;

    // Filter and search (message thread): each setter does nothing, and sends nothing, when the
    // value is unchanged.
    void filterPatches();
    void setSearchString (const juce::String& text);
    void selectTag (const juce::String& tag, bool select);
    void clearSelectedTags();
    juce::Array<PatchModel*> getAvailablePatchModels() const;
    juce::StringArray getBasicPatchNames() const;

    // What patches and their page scripts use of this model.
    PatchScriptServices* getPatchScriptServices() { return this; }

    //==============================================================================================
    // Members, in the order they are built.
    juce::HashMap<juce::String, juce::StringArray> patternCollections { 101 };
    juce::HashMap<juce::String, juce::String> patternStringLineNumbers { 101 };
    std::unique_ptr<ChordProgressionModel> chordProgressionModel;
    juce::OwnedArray<PatchModel> patchModels;
    DawSyncedMidiFilePlayer dawSyncedMidiFilePlayer;
    PatchModel* activePatchModel = nullptr;
    bool exportIntoSubfolders = true;
    std::atomic<bool> messagesEnabled { true };
    int currentPageIndex = 0;
    // Read by the audio thread's tick arithmetic; written only by the constructor and the restore.
    std::atomic<double> bpm { defaultBpm };
    double swing = defaultSwing;
    juce::String soundName { automaticSoundName };
    double speedModificator = defaultSpeedModificator;
    int swingType = defaultSwingType;
    int octaveShift = 0;
    ScaleModel scaleModel;
    int hashCodeForChordsAndScale = 0;
    PluginModel* pluginModel = nullptr;
    bool isGenerating = false;
    // The tags and the filter keep their state in these objects; the references below name it as
    // the rest of the model does.
    PatchTags patchTags;
    PatchModelFilterHost patchFilterHost;
    PatchFilter patchFilter { patchFilterHost, patchTags };
    juce::String& searchString = patchFilter.searchString;
    juce::StringArray& allTags = patchTags.allTags;
    juce::StringArray& availableTags = patchFilter.availableTags;
    juce::StringArray& selectedTags = patchFilter.selectedTags;
    juce::HashMap<juce::String, juce::StringArray>& selectedTagsByCluster = patchFilter.selectedTagsByCluster;
    juce::StringPairArray& tagClusters = patchTags.tagClusters;
    juce::HashMap<juce::String, juce::Colour>& tagColours = patchTags.tagColours;
    juce::HashMap<juce::String, juce::Colour>& tagTextColours = patchTags.tagTextColours;
    juce::HashMap<juce::String, int> patchCountForName { 101 };
    juce::HashMap<juce::String, juce::String> soundFontForSoundName { 101 };
    juce::StringArray soundNames;
    juce::HashMap<juce::String, juce::StringArray> tagsForName { 101 };

    bool scrollToCurrentPatchPending = false;
    // The chord-progression data string when the edit page was opened from the main page; the edit
    // page's confirmation compares against it and empties it.
    juce::String chordProgressionDataStringBeforeEdit;

private:
    void setDefaults();
    void readGeneralElement (const juce::XmlElement& general, int& pageToOpen);
    // Clears every patch's rendered clip and hides all but the active patch.
    void invalidateRenderedPatches();
    void selectRestoredTags (const juce::String& text);

    // The preview synthesizer's output gain, which the host state carries (and the left column's
    // gain knob sets); kept here only for a model without a plug-in model.
    float getPreviewOutputGain() const;
    void setPreviewOutputGain (float gain);
    float previewOutputGain = 1.0f;

    void sendGatedMessage (const juce::String& message);

    // One save or restore at a time.
    juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorModel)
};
