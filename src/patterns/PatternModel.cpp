#include "patterns/PatternModel.h"
#include "patterns/PatternMessages.h"
#include "patterns/StepMessages.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    constexpr int defaultPatternLength = 4;

    // Option numbers of the random note move that read the scale.
    bool noteMoveOptionNeedsAScale (int option)
    {
        return (option >= 31 && option <= 35) || (option >= 61 && option <= 63) || (option >= 65 && option <= 86);
    }

    int lastDisplayStepOffset()
    {
        return PatternModel::maximumLength - 16;
    }
}

PatternModel::PatternModel (juce::String patternString, PageHost* owner)
    // Nothing listens to the chord-change step, and the audio thread sets it up on every chord
    // change: it sends no messages, whose texts would be made there.
    : specialChordChangeStep ("-", 0, this, true),
      pluginModel (owner != nullptr ? owner->getPluginModel() : nullptr),
      host (owner),
      constructing (true)
{
    // Constructed as a hold so that the step sends nothing before the pattern is complete.
    specialChordChangeStep.setAsNote();
    // The sequencer copies steps into it while it plays.
    specialChordChangeStep.keepExtraDataSlots();

    extendStepDataMemoryIfNeeded (4);
    setFromPatternString (patternString);
    inputTransformer.addActionListener (this);
    constructing = false;
}

PatternModel::PatternModel (PageHost* owner)
    : PatternModel (defaultPatternString, owner)
{
}

PatternModel::PatternModel (const PatternModel& original, PatternPage* asidePage, PageModel* asidePageModel)
    : length (original.length),
      id (original.id),
      specialChordChangeStep ("-", 0, this, true),
      weight (original.weight),
      active (original.active),
      startHere (original.startHere),
      inputSource (original.inputSource),
      repeat (original.repeat),
      octShift (original.octShift),
      gate (original.gate),
      mode (original.mode),
      noteLength (original.noteLength),
      channel (original.channel),
      hasBeenTouched (original.hasBeenTouched),
      displayStepOffset (original.displayStepOffset),
      pluginModel (original.pluginModel),
      host (original.host),
      pageModel (asidePageModel),
      page (asidePage),
      aside (true),
      longestLength (original.length)
{
    steps.ensureStorageAllocated (original.steps.size());
    for (auto* step : original.steps)
        steps.add (new StepData ("-", step->stepIndex, this, step->noMessages))->copyContentFrom (*step);

    inputTransformer.copyCodesFrom (original.inputTransformer);
}

PatternModel::~PatternModel()
{
    inputTransformer.removeActionListener (this);
    steps.clear();
}

//==================================================================================================
EngineGate* PatternModel::engineGate() const noexcept
{
    return host != nullptr && ! aside ? &host->getEngineGateToChange (pageModel) : nullptr;
}

bool PatternModel::changesInPlace() const noexcept
{
    // The engine gate is null exactly without a host and for a copy aside; asking the host for
    // the gate would add a call to every change that a render makes to its patterns.
    return host == nullptr || aside || constructing || host->isRenderingPatch();
}

bool PatternModel::messageGateIsOpen() const
{
    return page == nullptr || page->isMessageGateOpen();
}

void PatternModel::sendGatedMessage (const juce::String& message)
{
    if (ChangeRecording::keep (recordingKey(), -1, message))
        return;

    if (messageGateIsOpen())
        EngineGate::send (engineGate(), *this, message);
}

void PatternModel::sendNow (const juce::String& message)
{
    sendActionMessage (message);
}

void PatternModel::actionListenerCallback (const juce::String& message)
{
    sendGatedMessage (message);
}

void PatternModel::stopRunningSequencersIfGateIsOpen()
{
    if (ChangeRecording::keep (recordingKey(), ChangeRecording::Command::stopRunningSequencers))
        return;

    if (host != nullptr && messageGateIsOpen())
        host->stopRunningSequencers();
}

//==================================================================================================
void PatternModel::changeAside (const std::function<void (PatternModel&)>& change)
{
    // A patch render builds its pages on the render thread under the render lock, with the gate
    // closed to messages, and a pattern under construction is in no page yet: the copy would only
    // make every render and every new page slower.
    if (changesInPlace())
    {
        change (*this);
        return;
    }

    // Parsing, allocating and freeing happen on the copy, away from the gate.
    PatternModel copy (*this, page, pageModel);
    std::vector<ChangeRecording::Entry> announced;
    {
        ChangeRecording recording;
        change (copy);
        announced = std::move (recording.entries);
    }

    auto landing = prepareLanding (copy);
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        land (copy, landing);
    }
    finishLanding (landing);

    for (const auto& entry : announced)
        announceRecorded (entry, copy);
}

PatternModel::Landing::~Landing()
{
    // After a landing it holds the former list, whose steps all live on in the new one.
    if (grows)
        grownSteps.clear (false);
}

PatternModel::Landing PatternModel::prepareLanding (const PatternModel& copy)
{
    Landing landing;
    if (copy.steps.size() > steps.size())
    {
        landing.grows = true;
        landing.grownSteps.ensureStorageAllocated (copy.steps.size());
        for (auto* step : steps)
            landing.grownSteps.add (step);
        for (int i = steps.size(); i < copy.steps.size(); ++i)
            landing.grownSteps.add (new StepData ("-", i, this, copy.steps.getUnchecked (i)->noMessages));
    }

    landing.transformer = inputTransformer.prepareHandover (copy.inputTransformer);
    return landing;
}

void PatternModel::land (PatternModel& copy, Landing& landing) noexcept
{
    jassert (engineGate() == nullptr || engineGate()->isHeldByCurrentThread());

    if (landing.grows)
        steps.swapWith (landing.grownSteps);

    // Steps beyond every length the copy had are as they were here.
    const int changed = juce::jmin (copy.steps.size(), juce::jmax (length, copy.longestLength));
    for (int i = 0; i < changed; ++i)
        steps.getUnchecked (i)->swapContentWith (*copy.steps.getUnchecked (i));

    length = copy.length;
    weight = copy.weight;
    active = copy.active;
    startHere = copy.startHere;
    inputSource = copy.inputSource;
    repeat = copy.repeat;
    octShift = copy.octShift;
    gate = copy.gate;
    mode = copy.mode;
    noteLength = copy.noteLength;
    channel = copy.channel;
    hasBeenTouched = copy.hasBeenTouched;
    displayStepOffset = copy.displayStepOffset;
    inputTransformer.takeOver (copy.inputTransformer, landing.transformer);

    if (copy.specialStepReset)
        specialChordChangeStep.setAsNote();
}

void PatternModel::finishLanding (Landing& landing)
{
    inputTransformer.collectReplaced();
    if (landing.grows)
    {
        landing.grownSteps.clear (false);
        landing.grows = false;
    }
}

bool PatternModel::announceRecorded (const ChangeRecording::Entry& entry, const PatternModel& copy)
{
    if (entry.source == &copy.inputTransformer)
    {
        inputTransformer.sendActionMessage (entry.message);
        return true;
    }

    if (entry.source != copy.recordingKey())
        return false;

    if (entry.command == ChangeRecording::Command::stopRunningSequencers)
        stopRunningSequencersIfGateIsOpen();
    else if (entry.index >= 0)
    {
        if (auto* step = steps[entry.index])
            step->sendGatedMessage (entry.message);
    }
    else
        sendGatedMessage (entry.message);

    return true;
}

//==================================================================================================
juce::String PatternModel::removeDataPartFromPatternStringAndReturnMainString (juce::String text, bool apply)
{
    // Every keyword holds a "_"; most pattern strings hold none, and the searches that ignore case
    // cost more than reading the steps.
    if (text.containsChar ('_'))
    {
        if (text.containsIgnoreCase ("MODE_FULL_CHORD"))
        {
            text = text.replace ("MODE_FULL_CHORD", {}, true);
            if (apply)
                setMode (modeFullChord);
        }
        else if (text.containsIgnoreCase ("MODE_INPUT"))
        {
            text = text.replace ("MODE_INPUT", {}, true);
            if (apply)
                setMode (modeInput);
        }

        if (text.containsIgnoreCase ("SET_AS_CHILD"))
        {
            text = text.replace ("SET_AS_CHILD", {}, true);
            if (apply)
                setInputSource (-1);
        }

        if (text.containsIgnoreCase ("LENGTH_THIRTYSECOND"))
        {
            text = text.replace ("LENGTH_THIRTYSECOND", {}, true);
            if (apply)
                setNoteLength (12);
        }
    }

    // Most pattern strings carry no data part either; the text's own search from the end walks
    // the string several times. "]" is one byte in UTF-8.
    if (std::strstr (text.toRawUTF8(), "]]") == nullptr)
        return text;

    const int end = text.lastIndexOf ("]]");
    if (end < 0)
        return text;

    const auto dataPart = text.substring (0, end + 1);
    if (apply && dataPart.containsIgnoreCase ("ticksPerStep"))
        setNoteLength (dataPart.contains ("ticksPerStep12") ? 12 : 24);

    return text.substring (end + 2);
}

void PatternModel::setFromPatternString (juce::String text)
{
    changeAside ([&text] (PatternModel& pattern) { pattern.readPatternString (text); });
}

void PatternModel::readPatternString (juce::String text)
{
    const auto mainString = removeDataPartFromPatternStringAndReturnMainString (text, true).trim();

    // The tokens that StringArray::addTokens (mainString, "|", "") gives, found on the bytes ("|"
    // is one byte in UTF-8): scripts read thousands of pattern strings, mostly of holds and stops,
    // which then need no text of their own.
    const auto* const first = mainString.toRawUTF8();
    const auto* const last = first + std::strlen (first);
    const int tokenCount = first == last ? 0 : 1 + (int) std::count (first, last, '|');

    setLength (tokenCount);

    // Tokens beyond the longest pattern are dropped rather than written past the steps.
    const int count = juce::jmin (tokenCount, length);
    const auto* start = first;
    for (int i = 0; i < count; ++i)
    {
        const auto* end = std::find (start, last, '|');
        steps.getUnchecked (i)->setFromToken (start, end);
        start = end + 1;
    }
}

void PatternModel::readDefaultPatternString()
{
    setLength (defaultPatternLength);

    // Where no message can go out, every reset of a render's patterns lands the four steps' stores
    // in one hold of the gate instead of one hold each.
    std::optional<EngineGate::Scope> oneHold;
    if (changesInPlace() && ! messageGateIsOpen() && ! ChangeRecording::isRecording())
        oneHold.emplace (engineGate());

    for (int i = 0; i < defaultPatternLength; ++i)
        steps.getUnchecked (i)->setFromDefaultToken (i == 0);
}

void PatternModel::setToPositionFromPatternString (int position, juce::String text, bool applyDataPart)
{
    changeAside ([&] (PatternModel& pattern) { pattern.readPatternStringAt (position, text, applyDataPart); });
}

void PatternModel::readPatternStringAt (int position, juce::String text, bool applyDataPart)
{
    const auto mainString = removeDataPartFromPatternStringAndReturnMainString (text, applyDataPart).trim();

    juce::StringArray tokens;
    tokens.addTokens (mainString, "|", "");

    position = juce::jmax (0, position);
    const int end = (int) juce::jmin ((juce::int64) length, (juce::int64) position + tokens.size());

    for (int i = position; i < end; ++i)
        steps.getUnchecked (i)->setFromString (tokens[i - position]);
}

juce::String PatternModel::getPatternStringForArea (int start, int count)
{
    start = juce::jlimit (0, juce::jmax (0, length - 1), start);
    const int end = (int) juce::jmin ((juce::int64) length, (juce::int64) start + count);

    juce::StringArray tokens;
    for (int i = start; i < end; ++i)
        tokens.add (steps.getUnchecked (i)->getString());

    return tokens.joinIntoString ("|");
}

//==================================================================================================
void PatternModel::extendStepDataMemoryIfNeeded (int count)
{
    count = juce::jmin (count, maximumLength);
    if (steps.size() >= count)
        return;

    if (engineGate() == nullptr)
    {
        while (steps.size() < count)
            steps.add (new StepData ("-", steps.size(), this, false));
        return;
    }

    // The engine reads the list while it plays: the longer one is made aside and swapped in.
    juce::OwnedArray<StepData> longer;
    longer.ensureStorageAllocated (count);
    for (auto* step : steps)
        longer.add (step);
    while (longer.size() < count)
        longer.add (new StepData ("-", longer.size(), this, false));

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        steps.swapWith (longer);
    }
    longer.clear (false);
}

void PatternModel::setLength (int newLength)
{
    // A length from a file or the clipboard may be anything; the pattern holds 1 to 512 steps.
    newLength = juce::jlimit (1, maximumLength, newLength);

    if (newLength == length)
        return;

    // The steps and the length change together, between two blocks of the engine.
    changeAside ([newLength] (PatternModel& pattern) { pattern.resizeSteps (newLength); });
}

void PatternModel::resizeSteps (int newLength)
{
    const int oldLength = length;

    if (newLength < oldLength)
    {
        for (int i = oldLength - 1; i >= newLength; --i)
        {
            auto* step = steps.getUnchecked (i);
            step->setAsEmpty();
            step->clearExtraDataValues();
        }
    }
    else
    {
        extendStepDataMemoryIfNeeded (newLength);

        // A render grows its patterns in place, up to 508 copied steps: none of them need ask again.
        const bool inPlace = changesInPlace();
        if (oldLength != 1 && newLength % oldLength == 0)
            for (int j = oldLength; j < newLength; ++j)
            {
                auto* step = steps.getUnchecked (j);
                auto* from = steps.getUnchecked (j % oldLength);
                if (inPlace)
                    step->copyDataInPlaceFrom (*from);
                else
                    step->copyDataFromOtherModel (from);
            }
    }

    length = newLength;
    longestLength = juce::jmax (longestLength, newLength);

    sendGatedMessage (PatternMessages::lengthChange);

    if (displayStepOffset >= length)
    {
        const int offset = juce::jlimit (0, lastDisplayStepOffset(), ((length - 1) / 16) * 16);
        if (offset != displayStepOffset)
        {
            displayStepOffset = offset;
            sendGatedMessage (PatternMessages::displayStepOffsetChange);
        }
    }
}

void PatternModel::setActive (int newActive, bool markTouched)
{
    if (newActive == active)
        return;

    if (markTouched)
        hasBeenTouched = 1;

    storeBetweenBlocks (active, newActive);
    stopRunningSequencersIfGateIsOpen();
    sendGatedMessage (PatternMessages::activeChange);
}

void PatternModel::setChannel (int newChannel)
{
    if (newChannel == channel)
        return;

    stopRunningSequencersIfGateIsOpen();
    storeBetweenBlocks (channel, newChannel);
    sendGatedMessage (PatternMessages::inputSourceChange);
}

void PatternModel::setInputSource (int newInputSource)
{
    if (newInputSource == inputSource)
        return;

    storeBetweenBlocks (inputSource, newInputSource);
    stopRunningSequencersIfGateIsOpen();
    sendGatedMessage (PatternMessages::inputSourceChange);
}

void PatternModel::setDisplayStepOffset (int offset)
{
    if (offset % 16 != 0)
        return;

    offset = juce::jlimit (0, lastDisplayStepOffset(), offset);
    if (offset == displayStepOffset)
        return;

    displayStepOffset = offset;
    sendGatedMessage (PatternMessages::displayStepOffsetChange);
}

void PatternModel::setWeight (int newWeight)
{
    if (newWeight == weight)
        return;

    storeBetweenBlocks (weight, newWeight);
    sendGatedMessage (PatternMessages::weightChange);
}

void PatternModel::setStartHere (int newStartHere)
{
    if (newStartHere == startHere)
        return;

    storeBetweenBlocks (startHere, newStartHere);
    sendGatedMessage (PatternMessages::startHereChange);
}

void PatternModel::setRepeat (int newRepeat)
{
    if (newRepeat == repeat)
        return;

    storeBetweenBlocks (repeat, newRepeat);
    sendGatedMessage (PatternMessages::repeatChange);
}

void PatternModel::setOctShift (int newOctShift)
{
    if (newOctShift == octShift)
        return;

    storeBetweenBlocks (octShift, newOctShift);
    sendGatedMessage (PatternMessages::octShiftChange);
}

void PatternModel::setGate (double newGate)
{
    if (newGate == gate)
        return;

    storeBetweenBlocks (gate, newGate);
    sendGatedMessage (PatternMessages::gateChange);
}

void PatternModel::setMode (int newMode)
{
    if (newMode == mode)
        return;

    storeBetweenBlocks (mode, newMode);
    sendGatedMessage (PatternMessages::modeChange);
}

void PatternModel::setNoteLength (int ticksPerStep)
{
    // The step sequencer divides by the ticks per step; a file may carry 0 or a negative value.
    ticksPerStep = juce::jmax (1, ticksPerStep);

    if (ticksPerStep == noteLength)
        return;

    storeBetweenBlocks (noteLength, ticksPerStep);
    sendGatedMessage (PatternMessages::noteLengthChange);
}

//==================================================================================================
void PatternModel::init (bool stepsOnly, bool resetChannel)
{
    // A render initialises every pattern of the pages it fills, and most of them are still as the
    // last render's init left them: where nothing can go out, there is nothing to do for those.
    if (! aside && changesInPlace() && ! messageGateIsOpen() && ! ChangeRecording::isRecording()
        && resetChangesNothing (stepsOnly, resetChannel))
        return;

    changeAside ([=] (PatternModel& pattern) { pattern.resetTo (stepsOnly, resetChannel); });
}

void PatternModel::returnToNew (const StepData& newStep, bool stepsReturnedAlready)
{
    jassert (! aside);

    if (! stepsReturnedAlready)
        for (auto* step : steps)
            step->copyContentFrom (newStep);

    resetTo (false, true);
}

void PatternModel::returnStepsToNew (const StepData& newStep)
{
    jassert (! aside);

    for (auto* step : steps)
        step->copyContentFrom (newStep);

    setChannel (1);
}

void PatternModel::setEveryStepEmpty()
{
    // A step sends its message through this pattern's gate, or records it: then each goes its own way.
    if (ChangeRecording::isRecording() || messageGateIsOpen())
    {
        for (auto* step : steps)
            step->setAsEmpty();
        return;
    }

    // No message can go out: a render resets every pattern of a page several times, up to 512
    // steps each, so the stores land in one hold of the gate instead of one hold per step.
    const EngineGate::Scope betweenBlocks (engineGate());
    for (auto* step : steps)
    {
        jassert (step->patternModel == this);
        step->storeEmpty();
    }
}

void PatternModel::resetStepsToDefault()
{
    setEveryStepEmpty();

    // Every step changed, also those beyond the length.
    longestLength = juce::jmax (longestLength, steps.size());

    // The audio thread sets the chord-change step up while it plays: the original does it when
    // the copy lands.
    if (aside)
        specialStepReset = true;
    else
        specialChordChangeStep.setAsNote();

    // The steps of the default pattern string, set without reading it: a render resets every
    // pattern of a page.
    changeAside ([] (PatternModel& pattern) { pattern.readDefaultPatternString(); });
}

void PatternModel::resetQuietlyInPlace()
{
    jassert (! aside);
    const int oldLength = length;

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        for (auto* step : steps)
        {
            jassert (step->patternModel == this);
            step->storeEmpty();
        }

        length = defaultPatternLength;
        longestLength = juce::jmax (longestLength, steps.size());

        // The stores of the default token, as setFromDefaultToken makes them where nothing can go
        // out; a step that keeps its extra data slots clears them its own way.
        for (int i = 0; i < defaultPatternLength; ++i)
        {
            auto* step = steps.getUnchecked (i);
            if (step->extraDataSlotsKept)
                step->setFromDefaultToken (i == 0);
            else if (i == 0)
            {
                step->storeNote();
                step->marker = 0;
            }
        }

        // setAsNote's stores: the chord-change step sends nothing.
        specialChordChangeStep.storeNote();
    }

    for (int i = 0; i < defaultPatternLength; ++i)
        if (auto* step = steps.getUnchecked (i); ! step->extraDataSlotsKept && step->extraData.size() != 0)
            step->extraData.clear();

    // Shortening clears what the steps it cuts off carry besides their kind; the steps beyond the
    // old length were cleared when they were cut off before.
    for (int i = defaultPatternLength; i < oldLength; ++i)
        steps.getUnchecked (i)->clearExtraDataValues();
}

bool PatternModel::resetChangesNothing (bool stepsOnly, bool resetChannel) const noexcept
{
    // What resetQuietlyInPlace stores, and what the setters after it would find unchanged.
    if (length != defaultPatternLength || steps.size() < defaultPatternLength || displayStepOffset != 0)
        return false;

    if (! stepsOnly
        && (weight != 10 || active != 0 || startHere != 0 || inputSource != 0 || repeat != 0 || octShift != 0 || gate != 1.0
            || mode != modeInput || noteLength != 24 || hasBeenTouched != 0 || (resetChannel && channel != 1)
            || ! inputTransformer.resetChangesNothing()))
        return false;

    const auto isStoredNote = [] (const StepData& step)
    {
        return step.isNote && ! step.isEmpty && ! step.isStop && ! step.stopNonChordNotes && step.stepType == 2
            && step.noteValue == 0 && step.octaveShift == 0 && step.strum == 0 && step.velocity == 1.0;
    };

    const auto isStoredEmpty = [] (const StepData& step)
    {
        return step.isEmpty && ! step.isStop && ! step.isNote && ! step.stopNonChordNotes && step.stepType == 0;
    };

    if (! isStoredNote (specialChordChangeStep))
        return false;

    for (int i = 0; i < steps.size(); ++i)
    {
        const auto& step = *steps.getUnchecked (i);
        if (i < defaultPatternLength && (step.extraDataSlotsKept || step.extraData.size() != 0))
            return false;
        if (i == 0 ? ! isStoredNote (step) || step.marker != 0 : ! isStoredEmpty (step))
            return false;
    }

    return true;
}

void PatternModel::resetTo (bool stepsOnly, bool resetChannel)
{
    // A render resets every pattern of its pages on every render, most of them already short:
    // where nothing can go out and the pattern shrinks (or keeps its length), the stores of
    // emptying every step, shortening to the default string and setting its steps land in one
    // walk and one hold of the gate. Growing copies steps, and goes the long way.
    if (! aside && length >= defaultPatternLength && changesInPlace() && ! messageGateIsOpen() && ! ChangeRecording::isRecording())
        resetQuietlyInPlace();
    else
        resetStepsToDefault();

    setDisplayStepOffset (0);

    if (stepsOnly)
        return;

    setWeight (10);
    setActive (0, false);
    setStartHere (0);
    setInputSource (0);
    setRepeat (0);
    setOctShift (0);
    setGate (1.0);
    setMode (modeInput);
    setNoteLength (24);
    // Its only listener is this pattern, which would drop the message at a closed gate.
    inputTransformer.reset (messageGateIsOpen());

    if (resetChannel)
        setChannel (1);

    hasBeenTouched = 0;
}

void PatternModel::doReset()
{
    init (false, true);
    setActive (1, true);
    sendGatedMessage (PatternMessages::doReset);
}

//==================================================================================================
StepData* PatternModel::getStepDataForStep (int step, bool copyIntoSpecialStep)
{
    if (length < 1 || step < 0)
        return nullptr;

    auto* stepData = steps[step % length];
    if (stepData == nullptr)
        return nullptr;

    if (copyIntoSpecialStep && stepData->isNote)
    {
        // A pattern mostly repeats the step it played last, and a copy waits for the engine gate.
        if (! specialChordChangeStep.copyWouldChangeNothing (*stepData))
            specialChordChangeStep.copyDataFromOtherModel (stepData);
        if (aside)
            specialStepInUse = true;
    }

    return stepData;
}

StepData* PatternModel::getStepDataForSpecialChordChanges()
{
    int code = inputTransformer.chordChangeValue;

    if (code == 0 && page != nullptr)
        code = page->getChordChangeCode();

    if (code == 0 && host != nullptr)
        code = host->getHostInputTransformer().chordChangeValue;

    return getStepDataForSpecialChordChanges (code);
}

StepData* PatternModel::getStepDataForSpecialChordChanges (int code)
{
    auto& special = specialChordChangeStep;
    // Counted as changed whatever the code: the caller holds it from here on.
    if (aside)
        specialStepInUse = true;

    if (code == 1003)
    {
        special.clearExtraDataValues();
        special.isEmpty = false;
        special.isStop = false;
        special.isNote = false;
        special.stopNonChordNotes = true;
        special.stepType = 1;
        special.sendGatedMessage (StepMessages::setStopNonChordNotesChange);
    }
    else if (code == 1001)
    {
        special.clearExtraDataValues();
        special.setAsNote();
    }
    else if (code == 1000)
    {
        special.clearExtraDataValues();
        special.setAsStop();
    }

    return &special;
}

void PatternModel::carryChordChangeStepFrom (PatternModel& old)
{
    // A step carried unchanged is still what every new copy starts with. The plug-in model's own
    // pattern does not say whether its step was used, so the step itself is asked.
    const bool carriesAChange = old.aside ? old.specialStepInUse
                                          : ! specialChordChangeStep.copyWouldChangeNothing (old.specialChordChangeStep);
    specialChordChangeStep.copyDataFromOtherModel (&old.specialChordChangeStep);
    if (aside && carriesAChange)
        specialStepInUse = true;
}

bool PatternModel::needsAScale()
{
    if (page != nullptr && page->getPatternTriggerType() != 0 && inputTransformer.needsAScale)
        return true;

    for (int i = 0; i < length; ++i)
    {
        auto* step = steps[i];
        if (step == nullptr || ! step->extraData.contains ("m"))
            continue;

        const auto values = step->extraData["m"];
        if (noteMoveOptionNeedsAScale (values.size() >= 2 ? values[1] : 0))
            return true;
    }

    return mode != modeInput && mode != modeFullChord;
}

int PatternModel::getMaximumNoteRunLength (bool wrapAround)
{
    if (length < 1)
        return 0;

    int longest = 0;
    int run = 0;   // 0 while no run is open

    for (int i = 0; i < length; ++i)
    {
        auto* step = steps.getUnchecked (i);

        if (step->isNote)
        {
            longest = juce::jmax (longest, run);
            run = 1;
        }
        else if (step->isStop)
        {
            longest = juce::jmax (longest, run);
            run = 0;
        }
        else if (run > 0)
        {
            ++run;
        }
    }

    if (run > 0 && wrapAround)
    {
        // The pattern loops: the holds before its first note or stop continue the open run.
        for (int i = 0; i < length; ++i)
        {
            auto* step = steps.getUnchecked (i);
            if (step->isNote || step->isStop)
                break;

            ++run;
        }
    }

    return juce::jmax (longest, run);
}
