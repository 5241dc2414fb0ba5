#pragma once

#include "JuceIncludes.h"
#include "generator/ChordChangeInfo.h"
#include "patterns/PageXmlFormat.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class PluginModel;
class PageModel;
class PatchModel;
class PatchScriptServices;

// The messages a patch sends through its own broadcaster, each only while the generator lets
// patch messages through (PatchScriptServices::arePatchMessagesEnabled).
namespace PatchMessages
{
    inline const juce::String newScript { "pmNewScript" };
    inline const juce::String newName { "pmNewName" };
    inline const juce::String showingChanged { "pmShowingChanged" };
    // Sent by the generator after a render and by its filter.
    inline const juce::String newMidiFile { "pmNewMidiFile" };
    inline const juce::String generatedDataChanged { "pmGeneratedDataChanged" };
    inline const juce::String availabilityChanged { "pmAvailabilityChanged" };
}

//==================================================================================================
// What one render of a patch left: the clip and what goes with it to the players. A published
// record never changes again, so a tile, the drag file, the players and the export each read the
// record they took, whole, however many renders replace it meanwhile.
struct RenderedClip
{
    // One track per channel, named after the patch; no tracks before the first render.
    juce::MidiFile midiFile;
    // The clip's gain for the host-synced player, from a page's "Velocity: fixed n" line.
    float velocityBoost = 1.0f;
    // The rendered length and the ticks per quarter note of the progression it was rendered from.
    int lengthInTicks = 0;
    int ticksPerQuarter = 96;
};

//==================================================================================================
// One page of a patch: the text of its page script and what running the script produced.
// Created by PatchModel::setModelFromScript and owned by the patch.
class PatchPageModel
{
public:
    PatchPageModel (PatchModel* owner, int indexInPatch, juce::String pageScript);
    ~PatchPageModel();

    // Runs the page script on the plug-in model's page for scripts (index 424242, silent, set back
    // to new first) and stores what it built as `preset` and as `pageXml`. Does nothing while
    // `generated` is set. Takes the render lock.
    void generateQorStringEtcFromOriginalScript();
    // The same for a render, which needs no XML: pageXml is dropped.
    void prepareForRender();
    // Puts the page the script built into target, as reading pageXml into it would (preset, or
    // pageXml when a caller stored only that). False when there is neither.
    bool applyTo (PageModel& target);

    // The page as a preset, applied to the plug-in model's page at every render, with no text to
    // read on the way.
    std::unique_ptr<PageXmlFormat::PagePreset> preset;
    // The same page as XML, for those who read or store the page rather than render it.
    std::unique_ptr<juce::XmlElement> pageXml;
    // Octave shift of the page's "Pitch:" line.
    int pitch = 0;
    juce::String velocity { "fixed 100" };
    // The patch input mode of the page's "Input:" line.
    juce::String input { "chords" };
    // pageXml is current: later renders reuse it.
    bool generated = false;
    // The last run read the render's length or its event positions.
    bool readRenderInputs = false;
    int pageIndex = 0;
    juce::String script;
    PatchModel* patchModel = nullptr;
    PluginModel* pluginModel = nullptr;
    PatchScriptServices* services = nullptr;

private:
    void runScript (bool withXml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPageModel)
};

//==================================================================================================
// One recipe of the generator library: a script with a header (name, tags, settings) and page
// scripts that build pages of the step sequencer, which the generator then renders offline against
// the chord progression. The generator and the editor read and write the public fields directly.
//
// Threads: setModelFromScript, setName and addTags run where the library is built; preparePages
// and the page scripts run on the rendering thread, one patch at a time per plug-in model.
class PatchModel : public juce::ActionBroadcaster
{
public:
    // Both pointers are kept, not owned. Without services the patch has no collections, counts
    // every base name as new and sends no messages.
    explicit PatchModel (PluginModel* owner, PatchScriptServices* generatorServices = nullptr);
    // Deletes the temporary drag files that still exist, and the pages.
    ~PatchModel() override;

    // Reads the header, the unique name, the tags and the pages from a script. The same script
    // again does nothing.
    void setModelFromScript (juce::String newScript);

    // What setModelFromScript read from a script: everything but the unique name, which the list's
    // counter gives at each making. Never changed once taken, so any number of patches, of any
    // instance, can be made from one without sharing anything they may edit.
    struct ScriptReading
    {
        juce::String script;
        // In the order the header was filled.
        std::vector<std::pair<juce::String, juce::String>> header;
        juce::StringArray tags;
        juce::StringArray pageScripts;
        bool autoBeatsAllowed = true;
    };
    // Taken from a patch that was given its script on construction (after at most a setName):
    // the reading then depends on nothing but the script and the name it had before.
    std::shared_ptr<const ScriptReading> takeScriptReading() const;
    // What setModelFromScript (reading.script) does to a patch in the state the reading's patch was
    // in before its script, unique name and messages included, without reading the script again.
    void setModelFromReading (const ScriptReading& reading);
    // Adds the comma-separated, trimmed words that are not yet tags; nothing while acceptsTags
    // is false.
    void addTags (juce::String text);
    // The display name drops the trailing digits of the name.
    void setName (juce::String newName);
    // The "NumberOfBeats" header read like atoi; 1 when the key is missing.
    int getNumberOfBeats() const;
    // Puts the patch's pages into the plug-in model's pages 0, 1, ... for an offline render,
    // running the page scripts whose stored result is not current. Rendering thread.
    void preparePages();
    void setIsShowing (bool showing);

    // The clip as last published; never null (an empty record before the first render). Any thread.
    std::shared_ptr<const RenderedClip> getClip() const;
    // Publishes a new record; the old one lives on for whoever still holds it. Any thread.
    void publishClip (std::shared_ptr<const RenderedClip> clip);
    void publishClip (juce::MidiFile midiFile, float gain = 1.0f);

    // Writes the published clip as a standard MIDI file, replacing the file.
    juce::Result writeMidiFileToFile (juce::File file);
    // Writes the published clip to a new "midi-<hex>.mid" in the plug-in instance's clip folder for dragging;
    // the file is deleted with the patch. False, and nothing kept, when it cannot be written (or the
    // patch has no plug-in model); the last written path then stays as it was.
    bool writeMidiToTempFile();

    // The page seed rule: the text's 32-bit hash seeds a generator whose first int, taken
    // positive, gives 0..99990. Shared by the page seed and the "setRndSource" action.
    static int getSeedFromText (const juce::String& text);
    // The header keys and their defaults, in the order a new header gets them.
    static const juce::StringArray& getHeaderKeys();

    //==============================================================================================
    // Render inputs, set by the generator before each render.
    bool pitchShiftApplied = false;
    // The octave shift every page starts a render from, before its "Pitch:": the generator's
    // setting for its own renders, none for a render of the chords alone.
    int renderOctaveShift = 0;
    int totalTicks = 0;
    int ticksPerQuarter = 96;
    juce::Array<ChordChangeInfo> chordChanges;

    bool acceptsTags = true;
    juce::String script;
    // Unique: the base name, or the base name, a blank and a number of at least three digits.
    juce::String name;
    juce::String displayName;
    juce::StringArray tags;
    juce::HashMap<juce::String, juce::String> header { 101 };
    juce::OwnedArray<PatchPageModel> pages;
    // A page's "Velocity: fixed n" line while its script runs; the render copies it into the clip's
    // record, which is what every other thread reads. Rendering thread (and the library build).
    float velocityBoost = 1.0f;
    // False once any script line contains "IfEvent": the generator may not derive the number of
    // beats from the patterns.
    bool autoBeatsAllowed = true;
    // Made by the generator from its built-in text (not a developer folder), against the tables
    // that text fills: its pages may be taken from the prepared pages (PreparedPages.h).
    bool fromBuiltInLibrary = false;
    // Written on the message thread and read by the render jobs' threads (and the other way round
    // for hasGeneratedData).
    std::atomic<bool> isAvailable { true };
    std::atomic<bool> hasGeneratedData { true };
    std::atomic<bool> isShowing { true };
    juce::Array<juce::File> tempMidiFiles;
    juce::String lastTempMidiFile;
    // The sound the generator's automatic sound rules give the patch.
    juce::String automaticSoundName;

    PluginModel* pluginModel = nullptr;
    PatchScriptServices* services = nullptr;

private:
    std::shared_ptr<const RenderedClip> clip { std::make_shared<const RenderedClip>() };
    // Held only to copy or swap the pointer: the record it replaces is released outside it.
    mutable juce::SpinLock clipLock;

    void sendPatchMessage (const juce::String& message);
    void readHeader (const juce::StringArray& lines);
    void takeUniqueName();
    void cutPages (const juce::StringArray& lines);
    void preparePage (PatchPageModel& patchPage, int pageNumber, bool startFromRenderShift);
    void prepareFromFileScript();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchModel)
};
