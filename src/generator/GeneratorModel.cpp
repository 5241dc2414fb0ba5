/*
 * Holds the generator's settings and patch list, turns between its pages and saves and restores
 * all of it as XML. The constructor builds the library once; afterwards messages from the chord
 * progression and calls from the views drive filtering, page changes and clip hand-overs. A
 * restore may run on a thread other than the message thread: it sets the defaults, reads the XML,
 * renders, and leaves the page, search text and tags for the message thread to apply. stateLock
 * keeps save and restore apart, settingsLock guards the sound and scale settings, and
 * viewStateLock guards the copy of the view state that a save reads.
 */
#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "generator/PatchLibraryReader.h"
#include "generator/PatchSoundNames.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "chords/ChordProgressionMessages.h"
#include "generator/GeneratorMessages.h"

#include <cmath>
#include <set>

namespace
{
    // The host state is outside input (a damaged or hand-edited project): every value is read with
    // the prefix rule and falls back to its default when it is unusable.
    constexpr double lowestSpeedModificator = 1.0 / 64.0;
    constexpr double highestSpeedModificator = 64.0;
    constexpr int widestOctaveShift = 10;
    constexpr float highestOutputGain = 16.0f;
    constexpr int longestJumpArray = 12;

    int readInt (const juce::XmlElement& element, const char* name)
    {
        return StringTools::readSaturatedInt (element.getStringAttribute (name));
    }

    double readDouble (const juce::XmlElement& element, const char* name)
    {
        // Text without a number reads as 0, which the caller's range test then judges: a
        // speedModificator of "abc" becomes 0, lies below 1/64 and falls back to the default.
        return element.getStringAttribute (name).getDoubleValue();
    }

    bool isFiniteWithin (double value, double lowest, double highest)
    {
        return std::isfinite (value) && value >= lowest && value <= highest;
    }

    // Digits only, starting with the 0 of the root, no longer than the chromatic scale.
    bool isUsableJumpArray (const juce::String& text)
    {
        // "0221" passes; "221" is refused for its missing 0, and thirteen digits are refused for
        // their length. A refused text leaves the scale as the scale number set it.
        return text.isNotEmpty() && text.length() <= longestJumpArray && text[0] == '0'
               && text.containsOnly ("0123456789");
    }

    juce::String getStringVariable (PluginModel* pluginModel, const char* key, const juce::String& defaultValue)
    {
        // A key that is present wins even when its value is empty; the default stands in only for
        // a missing key or a missing plug-in model.
        if (pluginModel == nullptr || ! pluginModel->stringVariables.contains (key))
            return defaultValue;
        return pluginModel->stringVariables[key];
    }
}

GeneratorModel::GeneratorModel (PluginModel* owner)
    : chordProgressionModel (std::make_unique<ChordProgressionModel> (owner)),
      pluginModel (owner),
      patchFilterHost (patchModels, this, [this] (const juce::String& message)
      {
          // Published before the message goes out, so a save made in answer to it already finds
          // the new search text and tags.
          publishViewState();
          sendGatedMessage (message);
      })
{
    loadSoundNames();
    if (pluginModel != nullptr)
        pluginModel->synthAudioSource.setSoundListListener (this);
    chordProgressionModel->addActionListener (this);
    generatorMidiPlayer = std::make_unique<GeneratorMidiPlayer> (owner, this, chordProgressionModel.get());
    generatorTaskInvisible = std::make_unique<GeneratorTaskInvisible> (this);
    generatorTaskTimer = std::make_unique<GeneratorTaskTimer> (generatorTaskInvisible.get());
    setDefaults();

    // The back pointer is set before init runs, so the progression can reach this model from
    // there.
    chordProgressionModel->generatorModel = this;
    chordProgressionModel->init();

    loadFullListOfPatches();
    chordsPatch = std::make_unique<PatchModel> (pluginModel, getPatchScriptServices());
    chordsPatch->setModelFromScript (getChordsPatchScript());
    chordsPatch->setName ("Chords");
    // Tags and automatic sounds are worked out from the patches in patchModels, so both steps come
    // after the library is loaded. The chords patch is kept outside that list and is passed over
    // by both.
    prepareTags();
    giveEveryPatchItsAutomaticSound();

    // The plug-in model does not know this model yet, so the host tempo is used.
    if (pluginModel != nullptr)
        pluginModel->calculateTickAdder (false);
}

GeneratorModel::~GeneratorModel()
{
    // An export still running works on the patches: it ends before they go.
    if (exportTask != nullptr)
    {
        exportTask->signalThreadShouldExit();
        // A timeout of -1 waits for as long as the export needs. With a positive one JUCE would
        // kill the thread by force when the time ran out, possibly while it held a lock or a
        // half-written file.
        exportTask->stopThread (-1);
        exportTask.reset();
    }
    // Taken off the list before the members go, since a change of the sound list would otherwise
    // call into a model that is being destroyed.
    if (pluginModel != nullptr)
        pluginModel->synthAudioSource.setSoundListListener (nullptr);
    stopBackgroundJob();
    chordProgressionModel->removeActionListener (this);
    // The active patch is a plain pointer to one of the patches freed below, so it is cleared
    // first.
    activePatchModel = nullptr;
    patchModels.clear();
    chordsPatch.reset();
}

juce::String GeneratorModel::getChordsPatchScript()
{
    return "simple: " + Tools::getResourceAsText ("chords_datastring").trim();
}

// Runs in the constructor and at the start of each restore, so an attribute missing from the XML
// ends up at its default. The output gain and the view state are not reset here: a restore without
// an outputGain attribute keeps the gain that was set before.
void GeneratorModel::setDefaults()
{
    bpm = defaultBpm;
    swing = defaultSwing;
    swingType = defaultSwingType;
    octaveShift = 0;
    speedModificator = defaultSpeedModificator;
    hashCodeForChordsAndScale = 0;
    {
        const juce::ScopedLock lock (settingsLock);
        soundName = automaticSoundName;
        scaleModel.init();
    }
    activePatchModel = nullptr;
}

void GeneratorModel::publishViewState()
{
    // The copy is made before the lock is taken, and the swap hands the old strings to this local,
    // which is destroyed after the lock is released. A saving thread therefore waits only for the
    // swap. The caller must be on the thread that may read the live search text and tags.
    ViewState view { searchString, selectedTags, currentPageIndex.load() };
    const juce::ScopedLock lock (viewStateLock);
    std::swap (savedViewState, view);
}

GeneratorModel::ViewState GeneratorModel::getViewStateForSaving() const
{
    const juce::ScopedLock lock (viewStateLock);
    return pendingRestoredView != nullptr ? *pendingRestoredView : savedViewState;
}

bool GeneratorModel::areMessagesEnabled() const
{
    // A default-made thread id stands for no thread. With both empty, the normal case, every
    // thread may send.
    const auto restoring = restoreThread.load();
    const auto filtering = filterThread.load();
    if (restoring == std::thread::id() && filtering == std::thread::id())
        return true;

    // The thread that restores or filters is held back even when it is the message thread; this
    // test must come before the message thread's exemption below.
    const auto here = std::this_thread::get_id();
    if (restoring == here || filtering == here)
        return false;

    // A restore's messages and those of render jobs meanwhile are dropped; the message thread's
    // own belong to its user, who may go on while a restore runs on the host's thread.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

void GeneratorModel::sendGatedMessage (const juce::String& message)
{
    // The gate is judged when the message is sent, not when it is delivered: an action message is
    // posted and arrives later, and one that was posted before a restore began still arrives.
    if (areMessagesEnabled())
        sendActionMessage (message);
}

const juce::StringArray* GeneratorModel::findCollection (const juce::String& name) const
{
    // Null tells an unknown name from an empty collection. The pointer returned leads into the map
    // itself, so it must not be kept past a change of that entry.
    if (! patternCollections.contains (name))
        return nullptr;
    // getReference only inserts for a missing key, which was just ruled out.
    return &const_cast<juce::HashMap<juce::String, juce::StringArray>&> (patternCollections).getReference (name);
}

bool GeneratorModel::findDeveloperInfo (const juce::String& patternString, juce::String& lineNumbers) const
{
    // On false, lineNumbers keeps whatever the caller had in it.
    if (! patternStringLineNumbers.contains (patternString))
        return false;
    lineNumbers = patternStringLineNumbers[patternString];
    return true;
}

int GeneratorModel::countPatchWithBaseName (const juce::String& baseName)
{
    // Counts the calls per name, this one included: three calls with "Bass" return 1, 2 and 3. The
    // count is kept in the model, so asking has an effect and must happen once per patch.
    const int count = patchCountForName.contains (baseName) ? patchCountForName[baseName] + 1 : 1;
    patchCountForName.set (baseName, count);
    return count;
}

//==================================================================================================
void GeneratorModel::actionListenerCallback (const juce::String& message)
{
    if (message == ChordProgressionMessages::chordProgressionAvailable)
    {
        setCurrentPageIndex (1);
    }
    else if (message == ChordProgressionMessages::transformedChordProgressionIsOK)
    {
        // The order matters: setCurrentPageIndex hands over the active patch's clip, so the
        // renders made for the former chords are marked as outdated before the page turns.
        filterPatches();
        invalidateRenderedPatches();
        setCurrentPageIndex (2);
    }
}

void GeneratorModel::invalidateRenderedPatches()
{
    for (auto* patch : patchModels)
    {
        // Patches without a render are passed over, so a second call in a row sends no further
        // messages.
        if (patch->hasGeneratedData)
        {
            patch->hasGeneratedData = false;
            if (areMessagesEnabled())
                patch->sendActionMessage (PatchMessages::generatedDataChanged);
        }

        // The active patch keeps its showing flag, whatever page or filter result it is on; the
        // others must be shown again to get it back.
        if (patch != activePatchModel.load())
            patch->setIsShowing (false);
    }
}

void GeneratorModel::newTickHasHappened (long long, long long, bool, juce::MidiBuffer*, double, int,
                                         juce::Array<juce::MidiMessage>&)
{
}

void GeneratorModel::loopRestartHasHappened()
{
}

//==================================================================================================
void GeneratorModel::cleanUpPlayback()
{
    // Both ways of playing are silenced: the preview player is stopped, and the host-synced player
    // gets a file without tracks.
    generatorMidiPlayer->stop();
    dawSyncedMidiFilePlayer.setMidiFileForDawPlay (juce::MidiFile(), -1);
}

void GeneratorModel::setCurrentPageIndex (int index)
{
    // Asking for the page that is already open must not interrupt playback, so this test stands
    // before the clean-up.
    if (index == currentPageIndex)
        return;

    // Stopping notifies the preview's listeners at once, so they still read the old page index
    // while they react.
    cleanUpPlayback();
    currentPageIndex = index;
    publishViewState();

    // Page 2 gives the host-synced player the active patch's clip, if there is one, and page 1 the
    // chord progression's file. Page 0 hands over nothing and stays silent after the clean-up.
    if (index == 2)
    {
        if (auto* active = activePatchModel.load())
            handOverClipOf (*active);
    }
    else if (index == 1)
    {
        setMidiFileForDawPlay (chordProgressionModel->getProgressions()->currentFile, -1, {}, 1.0f);
    }

    sendGatedMessage (GeneratorMessages::pageIndex);
}

void GeneratorModel::signalThatUiOpens()
{
    sendGatedMessage (GeneratorMessages::scrollToCurrentPatchIfPossible);
}

void GeneratorModel::loadSoundNames()
{
    // In a plug-in "names.txt" comes with the sound list: a host waits for this constructor, and a
    // sounds folder may lie on a mount that stopped answering.
    if (pluginModel == nullptr)
        soundChoices.readSoundChoices (PatchSoundNames::namesFileCandidates(), [] (const juce::String&) { return true; });
    refreshSoundChoices();
}

void GeneratorModel::refreshSoundChoices()
{
    // Whatever thread asks (the sound list's or the message thread), one after the other.
    const juce::ScopedLock lock (settingsLock);
    if (pluginModel != nullptr)
    {
        // The lines of the list's "names.txt", each looked up in the list: no folder is looked at.
        const auto listing = SoundList::shared().latest();
        // Until a sound list has arrived, no sound counts as installed.
        const auto installed = [&listing] (const juce::String& name) { return listing != nullptr && listing->fileOf (name) != juce::File(); };
        // The lines are taken over only when the listing is another one than last time. A refresh
        // with the same listing just tests the known lines again, which is why the listing is
        // remembered below.
        if (listing != soundChoicesListing && listing != nullptr)
            soundChoices.readSoundChoicesFrom (listing->namesFile, listing->namesFileRead, listing->namesFileContent, installed);
        else
            soundChoices.chooseInstalled (installed);
        soundChoicesListing = listing;
    }
    else
    {
        soundChoices.chooseInstalled ([] (const juce::String&) { return true; });
    }

    // Emptied first, so that a sound that is gone from the new choices does not linger in the map.
    soundFontForSoundName.clear();
    for (juce::HashMap<juce::String, juce::String>::Iterator entry (soundChoices.soundFontForSoundName); entry.next();)
        soundFontForSoundName.set (entry.getKey(), entry.getValue());
    soundNames = soundChoices.soundNames;
}

juce::String GeneratorModel::displayNameOfSound (const juce::String& soundFontName) const
{
    const juce::ScopedLock lock (settingsLock);
    // The first line with this sound font decides; a sound without a line is shown under its own
    // name.
    for (const auto& line : soundChoices.lines)
        if (line.soundFontName == soundFontName)
            return line.displayName;
    return soundFontName;
}

bool GeneratorModel::isChosenSoundMissing() const
{
    const juce::ScopedLock lock (settingsLock);
    // The automatic choice never counts as missing, whether or not the list of names holds it.
    return soundName != automaticSoundName && ! soundNames.contains (soundName);
}

void GeneratorModel::giveEveryPatchItsAutomaticSound()
{
    const auto rules = PatchSoundNames::parseAutomaticSoundRules (getStringVariable (pluginModel, "automaticSoundsFromNames", {}));

    for (auto* patch : patchModels)
        if (const auto sound = PatchSoundNames::automaticSoundFor (patch->name, rules))
            patch->automaticSoundName = *sound;
}

//==================================================================================================
void GeneratorModel::loadFullListOfPatches()
{
    PatchLibrarySettings settings;
    settings.tagGenerationMode = pluginModel != nullptr ? pluginModel->getIntVariable ("generateTagsAndWriteThemToFile", 0) : 0;
    settings.developerMode = pluginModel != nullptr && pluginModel->developerMode;
    settings.developerFolder = getStringVariable (pluginModel, "loadPatchesInQorDirectory", {});
    settings.baseDirectory = LoadSave::baseDirectory;

    // Deriving tags from the rendered pages (the tag generation mode) comes with the page tags; until
    // then that mode only leaves out the tags given by name.
    PatchModelLibraryHost host (patchModels, pluginModel, this, {});
    PatchLibraryReader reader ({ patternCollections, tagsForName, patternStringLineNumbers }, settings, host);
    reader.loadFullListOfPatches();

    // The mark is set on the whole list, so it is made only when the reader reports that the
    // patches came from the built-in library.
    if (reader.madeBuiltInPatches())
        for (auto* patch : patchModels)
            patch->fromBuiltInLibrary = true;
}

void GeneratorModel::prepareTags()
{
    PatchTagSettings settings;
    settings.automaticTagsFromNames = getStringVariable (pluginModel, "automaticTagsFromNames", {});
    settings.tagClusters = getStringVariable (pluginModel, "tagClusters", {});
    settings.generalTagName = getStringVariable (pluginModel, "generalTagName", "General");
    settings.tagGenerationMode = pluginModel != nullptr ? pluginModel->getIntVariable ("generateTagsAndWriteThemToFile", 0) : 0;
    settings.dataDirectory = LoadSave::dataDirectory;

    PatchModelLibrary::prepareTags (patchModels, patchTags, settings);
    availableTags = allTags;
}

juce::String GeneratorModel::getTagClusterKeyForTag (const juce::String& tag) const
{
    return patchTags.getTagClusterKeyForTag (tag);
}

bool GeneratorModel::isTagPartOfCluster (const juce::String& tag, const juce::String& clusterName) const
{
    return patchTags.isTagPartOfCluster (tag, clusterName);
}

juce::Colour GeneratorModel::getTagColour (const juce::String& tag) const
{
    return patchTags.getTagColour (tag);
}

juce::Colour GeneratorModel::getTagTextColour (const juce::String& tag) const
{
    return patchTags.getTagTextColour (tag);
}

void GeneratorModel::filterPatches()
{
    patchFilter.filterPatches();
}

void GeneratorModel::setSearchString (const juce::String& text)
{
    patchFilter.setSearchString (text);
}

void GeneratorModel::selectTag (const juce::String& tag, bool select)
{
    patchFilter.selectTag (tag, select);
}

void GeneratorModel::clearSelectedTags()
{
    patchFilter.clearSelectedTags();
}

juce::Array<PatchModel*> GeneratorModel::getAvailablePatchModels() const
{
    return PatchModelLibrary::getAvailablePatchModels (patchModels);
}

juce::StringArray GeneratorModel::getBasicPatchNames() const
{
    return PatchModelLibrary::getBasicPatchNames (patchModels);
}

//==================================================================================================
float GeneratorModel::getPreviewOutputGain() const
{
    // With a plug-in the audio source owns the gain, and the model's own field is neither read nor
    // written; that field serves only a model without a plug-in.
    return pluginModel != nullptr ? pluginModel->synthAudioSource.outputGain.load() : previewOutputGain;
}

void GeneratorModel::setPreviewOutputGain (float gain)
{
    if (pluginModel != nullptr)
        pluginModel->synthAudioSource.setOutputGain (gain);
    else
        previewOutputGain = gain;
}

std::unique_ptr<juce::XmlElement> GeneratorModel::getXmlFromModel()
{
    // Shared with setModelFromXml, so a save waits for a running restore and never writes half of
    // one.
    const juce::ScopedLock lock (stateLock);

    auto xml = std::make_unique<juce::XmlElement> ("Generator");

    auto* general = xml->createNewChildElement ("general");
    // The message thread's part as last published, or as restored when it is not applied yet.
    const auto view = getViewStateForSaving();
    general->setAttribute ("currentPageIndex", view.currentPageIndex);
    general->setAttribute ("bpm", bpm.load());
    general->setAttribute ("swing", swing);
    general->setAttribute ("swingType", swingType);
    general->setAttribute ("speedModificator", speedModificator);
    ScaleModel scale;
    // Copied once, so that the root note, number and jump array written below belong to the same
    // scale even if another thread changes it meanwhile.
    copyScaleInto (scale);
    general->setAttribute ("soundName", getSoundName());
    general->setAttribute ("hashCodeForChordsAndScale", hashCodeForChordsAndScale);
    general->setAttribute ("octaveShift", octaveShift);
    general->setAttribute ("scaleRootNote", scale.rootNote);
    general->setAttribute ("scaleNumber", scale.scaleNumber);
    general->setAttribute ("scaleNoteJumpArray", scale.getScaleNoteJumpArrayAsString());
    general->setAttribute ("searchString", view.searchString);
    general->setAttribute ("selectedTags", view.selectedTags.joinIntoString (tagSeparator));
    auto* active = activePatchModel.load();
    // The patch is saved by name, not by position, so it is found again after the library's order
    // has changed. An empty name means that none was active.
    general->setAttribute ("activePatchModelName", active != nullptr ? active->name : juce::String());
    general->setAttribute ("outputGain", (double) getPreviewOutputGain());

    xml->addChildElement (chordProgressionModel->getXmlFromModel().release());
    return xml;
}

void GeneratorModel::setModelFromXml (const juce::XmlElement* xml)
{
    // XML of another kind is ignored before anything is reset, so the present state survives it.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Generator"))
        return;

    const juce::ScopedLock lock (stateLock);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // A process without a message manager has no message thread to wait for, so the view state is
    // applied here as well.
    const bool onMessageThread = messageManager == nullptr || messageManager->isThisTheMessageThread();

    // Set before the first change, so that the messages caused by the defaults and by the reading
    // below are held back.
    restoreThread = std::this_thread::get_id();
    setDefaults();
    ViewState view;

    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("general"))
            readGeneralElement (*child, view);
        else if (child->getTagName().equalsIgnoreCase ("chordProgression"))
            chordProgressionModel->setModelFromXml (child);
    }

    // What the views read changes only on the message thread: here at once, else once the restore
    // has rendered; until then a save writes it as restored.
    if (onMessageThread)
    {
        // an earlier restore's part still waiting for the message thread is outdated now
        std::unique_ptr<ViewState> outdated;
        {
            const juce::ScopedLock viewLock (viewStateLock);
            // The outdated view is swapped into a local declared outside this block, so its
            // strings are freed after the lock is released.
            std::swap (pendingRestoredView, outdated);
        }
        applyRestoredFilter (view);
    }
    else
    {
        auto pending = std::make_unique<ViewState> (view);
        const juce::ScopedLock viewLock (viewStateLock);
        std::swap (pendingRestoredView, pending);
    }

    // The restored active patch is rendered afresh, with the other waiting patches, on this thread.
    if (auto* active = activePatchModel.load())
    {
        active->hasGeneratedData = false;
        active->setIsShowing (true);
    }
    generatePatchesOutput (false, true, false, {});

    // The render jobs take only the library's patches; the chords patch is rendered here against
    // the restored progression so that the clip that played before the save plays again.
    if (auto* active = activePatchModel.load(); active != nullptr && active == chordsPatch.get())
    {
        renderPatch (active);
        handOverForDawPlay (getClipOf (active), getProgressionEndInTicks(), choosePreviewSound(), active->velocityBoost);
    }

    // Cleared after the last render and before the page opens: openRestoredPage sends messages
    // that must get through the gate.
    restoreThread = std::thread::id();

    if (onMessageThread)
        openRestoredPage (view.currentPageIndex);
    else
        restoredViewApplier.triggerAsyncUpdate();
}

void GeneratorModel::applyRestoredFilter (const ViewState& view)
{
    // Gates this thread's messages while the selection is rebuilt. The former value is kept and
    // put back at the end, so a call made within another filter run does not open that run's gate
    // early.
    const auto gated = filterThread.exchange (std::this_thread::get_id());
    // Set directly, without stopping playback or sending a message. Starting from page 0 also lets
    // openRestoredPage turn to page 1 or 2 without being stopped by the same-page test in
    // setCurrentPageIndex.
    currentPageIndex = 0;
    searchString = view.searchString;
    selectedTags.clear();
    selectedTagsByCluster.clear();

    bool added = false;
    // The call stands on the left of the ||, so it runs for each tag; the other way round, the
    // first tag added would end the adding.
    for (const auto& tag : view.selectedTags)
        added = patchFilter.addToSelection (tag) || added;

    if (added)
    {
        filterPatches();
        sendGatedMessage (PatchFilterMessages::selectTag);
    }
    publishViewState();
    filterThread = gated;
}

void GeneratorModel::openRestoredPage (int pageToOpen)
{
    if (pageToOpen == 2)
    {
        // The page opens only when the message below is delivered; a save before then writes the
        // page that was restored, not the first page the filter left.
        {
            const juce::ScopedLock lock (viewStateLock);
            savedViewState.currentPageIndex = pageToOpen;
        }
        // The message this leads to comes back through actionListenerCallback, which filters,
        // marks the renders as outdated and turns to page 2.
        chordProgressionModel->transformedChordProgressionIsOK();
    }
    else
        setCurrentPageIndex (pageToOpen);

    sendGatedMessage (GeneratorMessages::setModelFromXml);
}

void GeneratorModel::applyPendingRestoredView()
{
    std::unique_ptr<ViewState> view;
    {
        const juce::ScopedLock lock (viewStateLock);
        // Taken out under the lock, so a view is applied once. When two restores end before the
        // message thread gets here, the later one has replaced the view of the earlier, and only
        // that one is applied.
        view = std::move (pendingRestoredView);
    }
    // A later restore on the message thread applied its own state already.
    if (view == nullptr)
        return;

    applyRestoredFilter (*view);
    openRestoredPage (view->currentPageIndex);
}

void GeneratorModel::readGeneralElement (const juce::XmlElement& general, ViewState& view)
{
    if (general.hasAttribute ("currentPageIndex"))
    {
        const int page = readInt (general, "currentPageIndex");
        // A page outside 0 to 2 opens the first page: a stored 7 becomes 0, not 2.
        view.currentPageIndex = page >= 0 && page <= 2 ? page : 0;
    }

    if (general.hasAttribute ("bpm"))
    {
        const double value = readDouble (general, "bpm");
        bpm = isFiniteWithin (value, PluginModel::lowestUsableBpm, PluginModel::highestUsableBpm) ? value : defaultBpm;
    }

    if (general.hasAttribute ("swing"))
    {
        const double value = readDouble (general, "swing");
        swing = isFiniteWithin (value, 0.0, 1.0) ? value : defaultSwing;
    }

    {
        const juce::ScopedLock lock (settingsLock);
        // The name is taken as stored, without a look at the installed sounds, so a project keeps
        // its choice where the sound is absent; isChosenSoundMissing reports that case.
        soundName = general.hasAttribute ("soundName") ? general.getStringAttribute ("soundName")
                                                       : juce::String (automaticSoundName);
    }

    if (general.hasAttribute ("swingType"))
    {
        const int value = readInt (general, "swingType");
        swingType = value == 8 || value == 16 ? value : defaultSwingType;
    }

    if (general.hasAttribute ("speedModificator"))
    {
        const double value = readDouble (general, "speedModificator");
        // A value out of range is replaced, not clamped: 100 gives the default, not 64.
        speedModificator = isFiniteWithin (value, lowestSpeedModificator, highestSpeedModificator) ? value
                                                                                                 : defaultSpeedModificator;
    }

    if (general.hasAttribute ("octaveShift"))
    {
        const int value = readInt (general, "octaveShift");
        octaveShift = std::abs (value) <= widestOctaveShift ? value : 0;
    }

    if (general.hasAttribute ("hashCodeForChordsAndScale"))
        hashCodeForChordsAndScale = readInt (general, "hashCodeForChordsAndScale");

    // Held to the end of the method, so whatever is added below runs under settingsLock too.
    const juce::ScopedLock scaleLock (settingsLock);
    auto& scale = scaleModel;
    if (general.hasAttribute ("scaleRootNote"))
    {
        const int value = readInt (general, "scaleRootNote");
        scale.setRootNote (value >= 0 && value < 12 ? value : 0);
    }

    if (general.hasAttribute ("scaleNumber"))
    {
        const int value = readInt (general, "scaleNumber");
        // The number is used as an index into the scale table, so it is tested against the size of
        // the table.
        scale.setScaleNumber (value >= 0 && value < scale.scaleTable->size() ? value : defaultScaleNumber);
    }

    // Applied last, so a stored jump array wins over the table entry of the scale number.
    if (general.hasAttribute ("scaleNoteJumpArray"))
    {
        const auto text = general.getStringAttribute ("scaleNoteJumpArray");
        if (isUsableJumpArray (text))
            scale.setScaleNoteJumpArrayFromString (text);
    }

    // The search text and the tags go into view and not into the model's live fields, because this
    // may run off the message thread; applyRestoredFilter carries them over.
    if (general.hasAttribute ("searchString"))
        view.searchString = general.getStringAttribute ("searchString");

    if (general.hasAttribute ("selectedTags"))
        selectRestoredTags (general.getStringAttribute ("selectedTags"), view);

    if (general.hasAttribute ("activePatchModelName"))
    {
        const auto patchName = general.getStringAttribute ("activePatchModelName");
        if (patchName.isNotEmpty())
        {
            // The first patch with the name wins. The chords patch is tried only when no library
            // patch matched, and a name found in neither leaves no patch active, as setDefaults
            // cleared it.
            for (auto* patch : patchModels)
            {
                if (patch->name == patchName)
                {
                    activePatchModel = patch;
                    break;
                }
            }
            if (activePatchModel.load() == nullptr && chordsPatch != nullptr && chordsPatch->name == patchName)
                activePatchModel = chordsPatch.get();
        }
    }

    if (general.hasAttribute ("outputGain"))
    {
        const double value = readDouble (general, "outputGain");
        // An unusable gain is skipped without a fallback, so the present one stays.
        if (isFiniteWithin (value, 0.0, highestOutputGain))
            setPreviewOutputGain ((float) value);
    }
}

// Keeps the stored order and drops what is empty, unknown to the library or repeated: with "Bass"
// and "Lead" in the library, a stored "Bass", "Old", "Bass" selects "Bass" once. Only view is
// changed, so this needs no lock of its own.
void GeneratorModel::selectRestoredTags (const juce::String& text, ViewState& view) const
{
    // The library's tags never change after it is built, so any thread may test against them.
    for (const auto& tag : StringTools::getStringArrayFromString (text, tagSeparator, false))
        if (tag.isNotEmpty() && allTags.contains (tag) && ! view.selectedTags.contains (tag))
            view.selectedTags.add (tag);
}
