#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patterns/PageMessages.h"

#include <utility>
#include <vector>

PageModel::PageModel (PageHost* owner, int pageIndex)
    : pluginModel (owner != nullptr ? owner->getPluginModel() : nullptr),
      host (owner),
      pluginModelMarker (pluginModelMarkerValue),
      index (pageIndex)
{
    jassert (host != nullptr);

    for (int i = 0; i < numPatterns; ++i)
    {
        auto* pattern = host->createNewPatternModelAndAddItToTheMap ("0|-|-|-");
        pattern->pageModel = this;
        pattern->page = this;
        patternIds.add (pattern->id);
    }

    inputTransformer.addActionListener (this);
}

PageModel::PageModel (const PageModel& original, AsideCopy)
    : pluginModel (original.pluginModel),
      host (original.host),
      pluginModelMarker (original.pluginModelMarker),
      index (original.index),
      muteMessages (original.muteMessages),
      subProjectGeneratedDataBefore (original.subProjectGeneratedDataBefore),
      patternTriggerType (original.patternTriggerType),
      patternIds (original.patternIds),
      arpType (original.arpType),
      swing (original.swing),
      swingType (original.swingType),
      octaveShift (original.octaveShift),
      presetName (original.presetName),
      deterministicFactor (original.deterministicFactor),
      tags (original.tags),
      speedModificator (original.speedModificator),
      aside (true)
{
    scaleModel.copyKeyFrom (original.scaleModel);
    inputTransformer.copyCodesFrom (original.inputTransformer);

    for (auto patternId : patternIds)
        if (auto* pattern = original.findPattern (patternId))
        {
            asidePatterns.add (new PatternModel (*pattern, this, this));
            asidePatternIds.add (patternId);
        }
}

PageModel::~PageModel()
{
    inputTransformer.removeActionListener (this);

    if (aside)
        return;

    // The patterns stay in the registry after the page is gone; their gate must not follow a
    // pointer to a page that no longer exists.
    for (auto patternId : patternIds)
        if (auto* pattern = findPattern (patternId))
            if (pattern->pageModel == this)
            {
                pattern->pageModel = nullptr;
                pattern->page = nullptr;
            }
}

//==================================================================================================
EngineGate* PageModel::engineGate() const noexcept
{
    return host != nullptr && ! aside ? &host->getEngineGateToChange (this) : nullptr;
}

PatternModel* PageModel::findPattern (int patternId) const noexcept
{
    if (! aside)
        return host->getPatternModelForId (patternId);

    const int position = asidePatternIds.indexOf (patternId);
    return position >= 0 ? asidePatterns.getUnchecked (position) : nullptr;
}

bool PageModel::isMessageGateOpen() const
{
    return index <= highestAnnouncingIndex
        && ! muteMessages
        && (host == nullptr || ! host->isRenderingPatch());
}

void PageModel::sendGatedMessage (const juce::String& message)
{
    if (ChangeRecording::keep (this, -1, message))
        return;

    if (isMessageGateOpen())
        EngineGate::send (engineGate(), *this, message);
}

void PageModel::sendNow (const juce::String& message)
{
    if (host != nullptr)
        host->informHostAboutChanges();

    sendActionMessage (message);
}

void PageModel::postEngineCommand (ChangeRecording::Command command, int value)
{
    if (ChangeRecording::keep (this, command, value))
        return;

    switch (command)
    {
        case ChangeRecording::Command::stopRunningSequencers: host->stopRunningSequencers(); break;
        case ChangeRecording::Command::removeAllInputNotes:   host->removeAllInputNotesFromRunningSequencers (value != 0); break;
        case ChangeRecording::Command::timingRestart:         host->applyTimingRestart(); break;
        case ChangeRecording::Command::none:                  break;
    }
}

//==================================================================================================
void PageModel::changeAside (const std::function<void (PageModel&)>& change)
{
    // A patch render builds its pages on the render thread under the render lock, with the gate
    // closed to messages; the copy would only make every render slower.
    if (engineGate() == nullptr || (host != nullptr && host->isRenderingPatch()))
    {
        change (*this);
        return;
    }

    // Reading a page parses, allocates and frees for every pattern: all of it on the copy.
    PageModel copy (*this, AsideCopy {});
    std::vector<ChangeRecording::Entry> announced;
    {
        ChangeRecording recording;
        change (copy);
        announced = std::move (recording.entries);
    }

    struct PatternLanding
    {
        PatternModel* original;
        PatternModel* copy;
        PatternModel::Landing landing;
    };
    std::vector<PatternLanding> landings;
    landings.reserve ((size_t) copy.asidePatterns.size());
    for (auto* copied : copy.asidePatterns)
        if (auto* original = host->getPatternModelForId (copied->id))
            landings.push_back ({ original, copied, original->prepareLanding (*copied) });

    auto scaleHandover = scaleModel.prepareHandover (copy.scaleModel);
    auto transformerHandover = inputTransformer.prepareHandover (copy.inputTransformer);
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        takeSettingsFrom (copy);
        scaleModel.takeOver (copy.scaleModel, scaleHandover);
        inputTransformer.takeOver (copy.inputTransformer, transformerHandover);
        for (auto& pattern : landings)
            pattern.original->land (*pattern.copy, pattern.landing);
    }

    for (auto& pattern : landings)
        pattern.original->finishLanding (pattern.landing);
    scaleModel.collectReplaced();
    inputTransformer.collectReplaced();

    for (const auto& entry : announced)
    {
        if (entry.source == &copy)
        {
            if (entry.command == ChangeRecording::Command::none)
                sendGatedMessage (entry.message);
            else
                postEngineCommand (entry.command, entry.value);
        }
        else if (entry.source == &copy.scaleModel)
            scaleModel.announceRecorded (entry.message);
        else if (entry.source == &copy.inputTransformer)
            inputTransformer.sendActionMessage (entry.message);
        else
            for (auto& pattern : landings)
                if (pattern.original->announceRecorded (entry, *pattern.copy))
                    break;
    }
}

void PageModel::takeSettingsFrom (PageModel& copy) noexcept
{
    subProjectGeneratedDataBefore = copy.subProjectGeneratedDataBefore;
    patternTriggerType = copy.patternTriggerType;
    patternIds.swapWith (copy.patternIds);
    arpType = copy.arpType;
    swing = copy.swing;
    swingType = copy.swingType;
    octaveShift = copy.octaveShift;
    presetName.swapWith (copy.presetName);
    deterministicFactor = copy.deterministicFactor;
    tags.swapWith (copy.tags);
    speedModificator = copy.speedModificator;
}

juce::Array<PatternModel*> PageModel::changeAsideWritingPatterns (const std::function<juce::Array<PatternModel*> (PageModel&)>& change)
{
    // The copy's patterns go with it: the ids name the patterns here.
    juce::Array<int> writtenIds;
    changeAside ([&] (PageModel& page)
    {
        for (auto* pattern : change (page))
            writtenIds.add (pattern->id);
    });

    juce::Array<PatternModel*> written;
    for (auto patternId : writtenIds)
        if (auto* pattern = findPattern (patternId))
            written.add (pattern);
    return written;
}

void PageModel::actionListenerCallback (const juce::String& message)
{
    sendGatedMessage (message);
}

//==================================================================================================
void PageModel::setSwing (double newSwing)
{
    if (newSwing == swing)
        return;

    storeBetweenBlocks (swing, newSwing);
    sendGatedMessage (PageMessages::swingChange);
}

void PageModel::setSwingType (int newSwingType)
{
    if (newSwingType == swingType)
        return;

    storeBetweenBlocks (swingType, newSwingType);
    postEngineCommand (ChangeRecording::Command::removeAllInputNotes, 1);
    sendGatedMessage (PageMessages::swingTypeChange);
}

void PageModel::setSpeedModificator (double newSpeedModificator)
{
    if (newSpeedModificator == speedModificator)
        return;

    storeBetweenBlocks (speedModificator, newSpeedModificator);
    sendGatedMessage (PageMessages::speedModificatorChange);
}

void PageModel::setOctaveShift (int newOctaveShift)
{
    if (newOctaveShift == octaveShift)
        return;

    storeBetweenBlocks (octaveShift, newOctaveShift);
    sendGatedMessage (PageMessages::octShiftChange);
}

void PageModel::setPresetName (juce::String newPresetName)
{
    if (newPresetName == presetName)
        return;

    presetName = newPresetName;
    sendGatedMessage (PageMessages::presetNameChange);
}

void PageModel::setDeterministicFactor (int newDeterministicFactor)
{
    if (newDeterministicFactor == deterministicFactor)
        return;

    storeBetweenBlocks (deterministicFactor, newDeterministicFactor);
    sendGatedMessage (PageMessages::deterministicFactorChange);
}

void PageModel::setTags (juce::String newTags)
{
    if (newTags == tags)
        return;

    tags = newTags;
    sendGatedMessage (PageMessages::tagsChange);
}

void PageModel::setArpType (int newArpType)
{
    if (newArpType == arpType)
        return;

    storeBetweenBlocks (arpType, newArpType);
    postEngineCommand (ChangeRecording::Command::stopRunningSequencers);
    sendGatedMessage (PageMessages::arpTypeChange);
}

void PageModel::setPatternTriggerType (int newPatternTriggerType)
{
    if (newPatternTriggerType == patternTriggerType)
        return;

    storeBetweenBlocks (patternTriggerType, newPatternTriggerType);
    postEngineCommand (ChangeRecording::Command::stopRunningSequencers);

    // A page that runs free on the clock starts again from its first tick.
    if (newPatternTriggerType == 2)
        postEngineCommand (ChangeRecording::Command::timingRestart);

    sendGatedMessage (PageMessages::patternTriggerTypeChange);
}

void PageModel::init (bool resetPageSettings, bool resetChannel)
{
    changeAside ([=] (PageModel& page) { page.resetTo (resetPageSettings, resetChannel); });
}

void PageModel::initLeavingPatterns (const juce::Array<PatternModel*>& initialisedLater)
{
    initLeavingPatterns (initialisedLater, false, false);
}

void PageModel::initLeavingPatterns (const juce::Array<PatternModel*>& initialisedLater, bool resetPageSettings,
                                     bool resetChannel)
{
    changeAside ([&initialisedLater, resetPageSettings, resetChannel] (PageModel& page)
    {
        page.resetSettingsTo (resetPageSettings);
        // A reader lists the patterns it initialises in the page's order, mostly all of them:
        // each is looked for at its own place first.
        const auto patterns = page.getPatternModels();
        for (int i = 0; i < patterns.size(); ++i)
        {
            auto* pattern = patterns.getUnchecked (i);
            if (initialisedLater[i] != pattern && ! initialisedLater.contains (pattern))
                pattern->init (false, resetChannel);
        }
    });
}

void PageModel::returnToNew()
{
    returnToNewAndRead ([] (PageModel&) { return false; });
}

void PageModel::returnToNewAndRead (const std::function<bool (PageModel&)>& read)
{
    jassert (index > highestAnnouncingIndex && ! aside);

    resetSettingsTo (true);
    // init keeps the jumps of a scale whose number did not change, a new page has its number's.
    if (auto* scale = scaleModel.scaleTable->operator[] (scaleModel.scaleNumber))
        scaleModel.setScaleNoteJumpArray (scale->jumps);

    patternTriggerType = 1;
    muteMessages = false;
    subProjectGeneratedDataBefore = false;

    const StepData newStep ("-", 0, nullptr, true);
    const auto patterns = getPatternModels();
    for (auto* pattern : patterns)
        pattern->returnStepsToNew (newStep);

    // Reading a page initialises every pattern again right away.
    if (read (*this))
        return;

    for (auto* pattern : patterns)
        pattern->returnToNew (newStep, true);
}

void PageModel::resetTo (bool resetPageSettings, bool resetChannel)
{
    resetSettingsTo (resetPageSettings);

    for (auto* pattern : getPatternModels())
        pattern->init (false, resetChannel);
}

void PageModel::resetSettingsTo (bool resetPageSettings)
{
    if (resetPageSettings)
    {
        setSwing (0.5);
        setSwingType (16);
        setSpeedModificator (1.0);
        setOctaveShift (0);
        setPresetName ({});
        setDeterministicFactor (-1);
        scaleModel.init();
        setTags ({});
    }

    setArpType (0);
    // Its only listener is this page, which would drop the message at a closed gate.
    inputTransformer.reset (isMessageGateOpen());
}

//==================================================================================================
juce::Array<PatternModel*> PageModel::getPatternModels()
{
    juce::Array<PatternModel*> patterns;
    // One allocation, not one for each step of the array's growth: a render asks on every render.
    patterns.ensureStorageAllocated (patternIds.size());

    for (auto patternId : patternIds)
        if (auto* pattern = findPattern (patternId))
            patterns.add (pattern);

    return patterns;
}

juce::Array<int> PageModel::getActiveToplevelPatternIDs (bool onlyStartHere)
{
    juce::Array<int> ids;
    getActiveToplevelPatternIDs (onlyStartHere, ids);
    return ids;
}

void PageModel::getActiveToplevelPatternIDs (bool onlyStartHere, juce::Array<int>& ids)
{
    ids.clearQuick();

    for (auto patternId : patternIds)
    {
        auto* pattern = findPattern (patternId);
        if (pattern == nullptr || pattern->active != 1 || pattern->inputSource < 0)
            continue;

        if (onlyStartHere && pattern->startHere == 0)
            continue;

        ids.add (patternId);
    }
}

juce::Array<int> PageModel::getAllAssociatedPatternIDsForID (int patternId)
{
    juce::Array<int> ids;
    getAllAssociatedPatternIDsForID (patternId, ids);
    return ids;
}

void PageModel::getAllAssociatedPatternIDsForID (int patternId, juce::Array<int>& ids)
{
    ids.clearQuick();
    bool groupOpen = false;

    for (auto candidateId : patternIds)
    {
        auto* pattern = findPattern (candidateId);
        if (pattern == nullptr)
            continue;

        if (candidateId == patternId)
        {
            ids.add (candidateId);
            groupOpen = true;
        }
        else if (groupOpen)
        {
            if (pattern->inputSource != -1)
                groupOpen = false;
            else if (pattern->active != 0)
                ids.add (candidateId);
        }
    }
}

int PageModel::getLastPositionOfToplevelPattern (int group)
{
    const int groups = getActiveToplevelPatternIDs (false).size();
    if (groups == 0 || group >= groups)
        return -1;

    int toplevelCounter = -1;
    int result = -1;
    bool inside = false;

    for (int position = 0; position < patternIds.size(); ++position)
    {
        auto* pattern = findPattern (patternIds.getUnchecked (position));
        if (pattern == nullptr || pattern->active != 1)
            continue;

        if (pattern->inputSource >= 0)
        {
            ++toplevelCounter;

            if (toplevelCounter == group)
            {
                result = position;
                inside = true;
            }
            else if (inside)
            {
                break;
            }
        }
        else if (inside)
        {
            result = position;
        }
    }

    return result;
}

//==================================================================================================
bool PageModel::copyPatternThroughXml (PatternModel* source, PatternModel* target)
{
    if (source == nullptr || target == nullptr)
        return false;

    return host->copyPatternThroughXml (*source, *target);
}

juce::Array<PatternModel*> PageModel::addActivePatternsFromSecondPage (PageModel* source, int firstTarget, bool makeChildren)
{
    return changeAsideWritingPatterns ([=] (PageModel& page) { return page.copyActivePatternsFrom (source, firstTarget, makeChildren); });
}

juce::Array<PatternModel*> PageModel::copyActivePatternsFrom (PageModel* source, int firstTarget, bool makeChildren)
{
    juce::Array<PatternModel*> written;
    if (source == nullptr)
        return written;

    const auto sourcePatterns = source->getPatternModels();

    int activeCount = 0;
    for (auto* pattern : sourcePatterns)
        if (pattern->active == 1)
            ++activeCount;

    if (firstTarget < 0 || firstTarget + activeCount > patternIds.size())
        return written;

    for (auto* sourcePattern : sourcePatterns)
    {
        if (sourcePattern->active == 0)
            continue;

        if (firstTarget >= patternIds.size())
            break;

        auto* target = findPattern (patternIds.getUnchecked (firstTarget));
        if (target == nullptr)
            break;

        written.add (target);
        copyPatternThroughXml (sourcePattern, target);

        if (makeChildren && firstTarget != 0)
            target->setInputSource (-1);

        ++firstTarget;
    }

    return written;
}

juce::Array<PatternModel*> PageModel::addToplevelGroupFromSecondPage (int targetGroup, PageModel* source, int sourceGroup, bool)
{
    return changeAsideWritingPatterns ([=] (PageModel& page) { return page.copyToplevelGroupFrom (targetGroup, source, sourceGroup); });
}

juce::Array<PatternModel*> PageModel::copyToplevelGroupFrom (int targetGroup, PageModel* source, int sourceGroup)
{
    juce::Array<PatternModel*> result;
    if (source == nullptr)
        return result;

    int insertAt = getLastPositionOfToplevelPattern (targetGroup) + 1;
    const int firstInsertPosition = insertAt;
    const int count = patternIds.size();

    if (insertAt >= count)
        return result;

    const int sourceGroups = source->getActiveToplevelPatternIDs (false).size();
    if (sourceGroups == 0 || sourceGroup >= sourceGroups || sourceGroup < 0)
        return result;

    // Position in the source of its sourceGroup-th active toplevel pattern.
    int groupStart = -1;
    for (int position = 0, toplevel = -1; position < source->patternIds.size(); ++position)
    {
        auto* pattern = source->findPattern (source->patternIds.getUnchecked (position));
        if (pattern == nullptr || pattern->active != 1 || pattern->inputSource < 0)
            continue;

        if (++toplevel == sourceGroup)
        {
            groupStart = position;
            break;
        }
    }

    const int groupEnd = source->getLastPositionOfToplevelPattern (sourceGroup);
    if (groupStart < 0 || groupEnd == -1 || groupEnd < groupStart)
        return result;

    for (int p = groupStart; p <= groupEnd; ++p)
    {
        auto* sourcePattern = source->findPattern (source->patternIds[p]);
        if (sourcePattern == nullptr)
            continue;

        const int lastPosition = patternIds.size() - 1;
        const int recycledId = patternIds.getUnchecked (lastPosition);
        auto* recycled = findPattern (recycledId);
        if (recycled == nullptr)
            break;

        const int formerInputSource = recycled->inputSource;
        copyPatternThroughXml (sourcePattern, recycled);
        patternIds.remove (lastPosition);
        patternIds.insert (insertAt, recycledId);

        bool excluded = false;
        if (formerInputSource == -1)
        {
            // The recycled pattern had been a child: the group it belonged to lost its tail, so the
            // last group of this page is switched off from its head on.
            int head = 0;
            for (int position = patternIds.size() - 1; position >= 0; --position)
            {
                auto* pattern = findPattern (patternIds.getUnchecked (position));
                if (pattern != nullptr && pattern->active == 1 && pattern->inputSource == 0)
                {
                    head = position;
                    break;
                }
            }

            for (int position = head; position < patternIds.size(); ++position)
                if (auto* pattern = findPattern (patternIds.getUnchecked (position)))
                    pattern->setActive (0, true);

            excluded = head <= insertAt && head != 0;
        }

        if (! excluded)
            result.addIfNotAlreadyThere (recycled);

        if (++insertAt >= count)
            break;
    }

    const int inputSource = firstInsertPosition == 0 ? 0 : -1;
    for (auto* pattern : result)
        pattern->setInputSource (inputSource);

    return result;
}

//==================================================================================================
bool PageModel::needsAScale()
{
    if (patternTriggerType != 0 && (inputTransformer.needsAScale || host->getHostInputTransformer().needsAScale))
        return true;

    for (auto* pattern : getPatternModels())
        if (pattern->needsAScale())
            return true;

    return false;
}

void PageModel::sendNewMessageToAllPatterns (juce::String message)
{
    for (auto* pattern : getPatternModels())
        pattern->sendGatedMessage (message);
}
