/*
 * Holds the converter's state and announces its changes as action messages. Notes, groups and
 * points are small models of their own. The converter model listens to them and passes their
 * messages on to its own listeners while sendMessages is set. An import runs from loadMidiFile
 * through the bounded read and the MIDI decoder into applyImport, which replaces the old content.
 * The start, end and step-length setters depend on one another, so the order in which they run
 * matters.
 */
#include "converter/MidiConverterModel.h"
#include "foundation/OutsideFile.h"
#include "foundation/PlatformServices.h"

#include <algorithm>

namespace msg = MidiConverterMessages;

//==================================================================================================
// Notes

namespace
{
    template <typename Value>
    bool changeValue (Value& field, Value newValue)
    {
        // Reports whether the field really changed, so the setters stay silent for an equal value
        // and a listener that writes the same value back starts no endless exchange.
        if (field == newValue)
            return false;
        field = newValue;
        return true;
    }
}

void MidiConverterNoteModel::setGroupId (int newGroupId)
{
    if (changeValue (groupId, newGroupId))
        sendActionMessage (msg::noteSetGroupId);
}

void MidiConverterNoteModel::setTriggerValue (int newTriggerValue)
{
    if (changeValue (triggerValue, newTriggerValue))
        sendActionMessage (msg::noteSetTriggerValue);
}

void MidiConverterNoteModel::setStrum (int newStrum)
{
    if (changeValue (strum, newStrum))
        sendActionMessage (msg::noteSetStrum);
}

void MidiConverterNoteModel::setOctave (int newOctave)
{
    if (changeValue (octave, newOctave))
        sendActionMessage (msg::noteSetOctave);
}

void MidiConverterNoteModel::setResumePlayingNotes (bool resume)
{
    if (changeValue (resumePlayingNotes, resume))
        sendActionMessage (msg::noteSetResumePlayingNotes);
}

void MidiConverterNoteModel::setAddExtraNotes (int extraNote)
{
    if (changeValue (addExtraNotes, extraNote))
        sendActionMessage (msg::noteSetAddExtraNotes);
}

// Writes the fields directly and sends one message for the whole copy, even when nothing differed.
// Pitch, velocity and timing stay those of this note.
void MidiConverterNoteModel::copySettingsFromOtherNote (const MidiConverterNoteModel& other)
{
    groupId = other.groupId;
    triggerValue = other.triggerValue;
    strum = other.strum;
    octave = other.octave;
    resumePlayingNotes = other.resumePlayingNotes;
    addExtraNotes = other.addExtraNotes;
    sendActionMessage (msg::noteCopySettings);
}

void MidiConverterNoteModel::resetOptions()
{
    // The group goes through its setter, so a note that had a group sends noteSetGroupId first,
    // while its other options still hold their old values, and noteReset afterwards. Group ids
    // start at 0, so -1 means no group.
    setGroupId (-1);
    triggerValue = 0;
    strum = 0;
    octave = 0;
    addExtraNotes = 0;
    resumePlayingNotes = false;
    sendActionMessage (msg::noteReset);
}

juce::String MidiConverterNoteModel::getString (int velocityMode, int referenceVelocity) const
{
    return tokenFor (triggerValue, octave, strum, velocity, resumePlayingNotes, addExtraNotes, velocityMode, referenceVelocity);
}

// Static, so a token can be built without a note model. The parts follow in a fixed order:
// trigger, octave, strum, velocity, then the extras in braces. Trigger 3, octave 1, velocity 64
// against a reference of 127 in velocity mode 1, with resume on, gives "3BV(50){r(100)}".
juce::String MidiConverterNoteModel::tokenFor (int trigger, int noteOctave, int noteStrum, int noteVelocity, bool resume,
                                               int extraNote, int velocityMode, int referenceVelocity)
{
    juce::String token (trigger);

    // One octave up has the short form "B"; other shifts carry their number, as in "B(2)" or
    // "B(-1)".
    if (noteOctave == 1)
        token << "B";
    else if (noteOctave != 0)
        token << "B(" << noteOctave << ")";

    if (noteStrum != 0)
        token << "S(" << noteStrum << ")";

    if (velocityMode == 1)
    {
        // A reference of 0 (no note was imported) would divide by zero.
        const int reference = referenceVelocity > 0 ? referenceVelocity : 127;
        // Cut, not rounded: 64 against 127 is 50.39 and becomes 50. A result of 100 is left out of
        // the token.
        const int percent = (int) (noteVelocity * (100.0 / reference));
        if (percent != 100)
            token << "V(" << percent << ")";
    }

    // Collected apart so that both options share one pair of braces, as in "{r(100)a(100,2)}", and
    // no empty braces appear when neither is set.
    juce::String extra;
    if (resume)
        extra << "r(100)";
    if (extraNote != 0)
        extra << "a(100," << extraNote << ")";
    if (extra.isNotEmpty())
        token << "{" << extra << "}";

    return token;
}

//==================================================================================================
// Groups and points

void MidiConverterGroupModel::setOctave (int newOctave)
{
    if (changeValue (octave, newOctave))
        sendActionMessage (msg::groupSetOctave);
}

void MidiConverterGroupModel::setInputMode (int newInputMode)
{
    if (changeValue (inputMode, newInputMode))
        sendActionMessage (msg::groupSetInputMode);
}

void MidiConverterGroupModel::setRunMode (int newRunMode)
{
    if (changeValue (runMode, newRunMode))
        sendActionMessage (msg::groupSetRunMode);
}

// Sends its one message even when the group already had these defaults, unlike the setters above.
void MidiConverterGroupModel::reset()
{
    octave = 0;
    inputMode = 1;
    runMode = 0;
    sendActionMessage (msg::groupReset);
}

// Pitch-wheel values have 14 bits and reach 16383, controller values have 7 bits and reach 127.
MidiConverterCcAndPitchModel::MidiConverterCcAndPitchModel (int controller, int newValue, int position)
    : controllerNumber (controller),
      value (newValue),
      positionInTicks (position),
      maxValue (controller == pitchBendNumber ? 16383 : 127),
      colour (MidiConverterModel::colourForController (controller))
{
}

//==================================================================================================
// The converter model

MidiConverterModel::MidiConverterModel (PluginModel*)
{
    // -1 is neither a MIDI pitch nor one of the group ids created below, so the fresh settings
    // match no real note or group.
    copiedNoteSettings.noteNumber = -1;
    copiedNoteSettings.groupId = -1;

    for (int id = 0; id < numberOfGroups; ++id)
    {
        // the first reset goes out before anyone listens
        auto* group = groups.add (new MidiConverterGroupModel (id));
        group->reset();
        group->addActionListener (this);
    }
}

MidiConverterModel::~MidiConverterModel()
{
    // Outside listeners are dropped first, so nothing that happens during the teardown is
    // announced to them.
    removeAllActionListeners();
    clearNotes();
    clearCcAndPitches();

    for (auto* group : groups)
        group->removeActionListener (this);
}

// Static, because the point constructor asks for its colour without having a converter model at
// hand.
juce::uint32 MidiConverterModel::colourForController (int controllerNumber)
{
    if (controllerNumber == MidiConverterImport::sustainController)
        return 0xff0094ff;
    if (controllerNumber == MidiConverterCcAndPitchModel::pitchBendNumber)
        return 0xffff3dae;
    return 0xff777777;
}

void MidiConverterModel::send (const char* message)
{
    if (sendMessages)
        sendActionMessage (message);
}

void MidiConverterModel::actionListenerCallback (const juce::String& message)
{
    // Messages of notes, groups and points go out unchanged, so a listener needs to register with
    // this model alone to hear them. What arrives while sendMessages is false is dropped, not kept
    // for later.
    if (sendMessages)
        sendActionMessage (message);
}

void MidiConverterModel::clearNotes()
{
    // The model unregisters from each note before the list is emptied. currentlySelectedNote is
    // left as it is here, so code that goes on using the model must reset it, as applyImport does.
    for (auto* note : notes)
        note->removeActionListener (this);
    notes.clear();
}

void MidiConverterModel::clearCcAndPitches()
{
    for (auto* point : ccAndPitchPoints)
        point->removeActionListener (this);
    ccAndPitchPoints.clear();
    // The controller numbers describe the points just removed, so they are emptied together.
    usedControllerNumbers.clear();
}

// Every check comes before applyImport, so a failed load leaves the previous import in place and
// changes just lastImportError.
bool MidiConverterModel::loadMidiFile (const juce::File& file)
{
    lastImportError.clear();
    // Returns false so that each check below can store the text, show it and leave in one
    // statement.
    const auto fail = [this] (const juce::String& text)
    {
        lastImportError = text;
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", text, "OK", nullptr);
        return false;
    };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return fail (MidiConverterImport::fileNotAvailable + file.getFullPathName());

    // Only a regular file, and a bounded one: a pipe would block and a huge file eat the machine.
    juce::MemoryBlock bytes;
    if (OutsideFile::readBytes (file, MidiConverterImport::maximumFileBytes, bytes) != OutsideFile::Read::read)
        return fail (MidiConverterImport::couldNotLoad);

    const auto imported = MidiConverterImport::read (bytes.getData(), bytes.getSize());
    if (! imported.ok())
        return fail (imported.error);

    applyImport (imported, file.getFileName());
    return true;
}

void MidiConverterModel::applyImport (const MidiConverterImport::Result& imported, const juce::String& fileName)
{
    clearNotes();
    clearCcAndPitches();
    // The selection pointed at a note of the previous import, which is gone from the list by now.
    currentlySelectedNote = nullptr;
    maxVelocity = 0;

    for (auto* group : groups)
        group->reset();

    for (const auto& read : imported.notes)
    {
        auto* note = new MidiConverterNoteModel();
        note->noteNumber = read.noteNumber;
        note->velocity = read.velocity;
        note->startInTicks = read.startInTicks;
        note->endInTicks = read.endInTicks;
        // Can be 0, as the import cuts start and end to whole ticks separately.
        note->lengthInTicks = read.endInTicks - read.startInTicks;
        // Registered after the fields are filled in, and the fields are set directly, so building
        // the notes sends no message per note.
        note->addActionListener (this);
        notes.add (note);
    }

    for (const auto& read : imported.points)
    {
        auto* point = new MidiConverterCcAndPitchModel (read.controllerNumber, read.value, read.positionInTicks);
        point->addActionListener (this);
        ccAndPitchPoints.add (point);
    }

    usedControllerNumbers = imported.usedControllerNumbers;
    maxVelocity = imported.maxVelocity;
    numerator = imported.numerator;
    denominator = imported.denominator;
    numberOfBars = imported.numberOfBars;

    startPositionInTicks = 0;
    // The bar count comes from a tick of at most maximumTick, so this product exceeds that tick by
    // no more than one bar.
    lengthInTicks = numberOfBars * imported.barLengthInTicks;
    endPositionInTicks = lengthInTicks;
    // The start must already be 0 here, because the limits are measured from it. The end was
    // preset to the full length, so a message goes out just when the limits move it from there.
    setEndPositionInTicks (lengthInTicks);

    lowestNoteShown = imported.lowestNoteShown;
    highestNoteShown = imported.highestNoteShown;
    midiFileName = fileName;
    send (msg::loadMidiFile);
}

void MidiConverterModel::setEndPositionInTicks (int requestedTick)
{
    const int tps = ticksPerStep;
    // Limiting the request and counting in 64 bits keeps the sums and products below from
    // overflowing.
    const juce::int64 requested = juce::jlimit (0, MidiConverterImport::maximumTick * 2, requestedTick);

    // Counts whole steps after adding half a step, then goes two steps further. With 24 ticks per
    // step and a half step of 12, a request of 100 gives 112 / 24 = 4, plus 2 is 6 steps, so 144.
    juce::int64 end = ((requested + halfStep()) / tps + 2) * tps;
    end = std::max<juce::int64> (end, 0);
    end = std::min<juce::int64> (end, lengthInTicks);
    // The order of the limits decides which one wins: the minimum of four steps comes after the
    // file length, so a 48-tick file with steps of 24 still ends at 96. The maximum number of
    // steps is applied last.
    end = std::max<juce::int64> (end, startPositionInTicks + 4 * (juce::int64) tps);
    end = std::min<juce::int64> (end, startPositionInTicks + (juce::int64) maxNumberOfSteps * tps);

    if (changeValue (endPositionInTicks, (int) end))
        send (msg::setEndPositionInTicks);
}

void MidiConverterModel::setStartPositionInTicks (int requestedTick)
{
    const int tps = ticksPerStep;
    juce::int64 start = juce::jlimit (-MidiConverterImport::maximumTick * 2, MidiConverterImport::maximumTick * 2, requestedTick);

    start += halfStep();
    // Together with the half step this rounds to the nearest step: with steps of 24 and a half
    // step of 12, a request of 110 becomes 122 and then 120.
    start -= start % tps;
    // Keeps at least four steps between start and end when the end leaves room for them.
    start = std::min<juce::int64> (start, endPositionInTicks - 4 * (juce::int64) tps);
    // An end less than four steps from 0 (nothing imported yet, or a step length that grew) must
    // not push the start before the first step.
    start = std::max<juce::int64> (start, 0);

    if (changeValue (startPositionInTicks, (int) start))
        send (msg::setStartPositionInTicks);
}

void MidiConverterModel::setTicksPerStep (int newTicksPerStep)
{
    // A step of no length would divide by zero everywhere.
    if (newTicksPerStep < 1 || newTicksPerStep == ticksPerStep)
        return;

    // Stored before the two setters run, since both read it. The start is fitted against the old
    // end first, then the end against the new start. Either may send its own message before
    // setTicksPerStep goes out.
    ticksPerStep = newTicksPerStep;
    setStartPositionInTicks (startPositionInTicks);
    setEndPositionInTicks (endPositionInTicks);
    send (msg::setTicksPerStep);
}

void MidiConverterModel::setCurrentGroupId (int groupId)
{
    if (changeValue (currentGroupId, groupId))
        send (msg::setCurrentGroupId);
}

void MidiConverterModel::setCurrentlySelectedNote (MidiConverterNoteModel* note)
{
    // Compares pointers, so choosing the selected note again sends nothing, and a null pointer
    // clears the selection.
    if (changeValue (currentlySelectedNote, note))
        send (msg::setCurrentlySelectedNote);
}

void MidiConverterModel::selectAllNotes()
{
    sendMessages = false;
    for (auto* note : notes)
        note->setGroupId (currentGroupId);
    // Must be raised again before the closing message, because send() checks the same flag and
    // would swallow it.
    sendMessages = true;
    send (msg::selectAllNotes);
}

void MidiConverterModel::toggleConsiderSustain()
{
    considerSustain = ! considerSustain;
    send (msg::sustainHandlingChanged);
}

void MidiConverterModel::toggleNormalizeVelocity()
{
    normalizeVelocity = ! normalizeVelocity;
    // Runs before the message, so listeners hear of the new setting after this call has been made.
    setPatternModelToCurrentState();
    send (msg::normalizeHandlingChanged);
}

void MidiConverterModel::moveSustainCCsToTheLeft()
{
    for (auto* point : ccAndPitchPoints)
        if (point->controllerNumber == MidiConverterImport::sustainController)
            point->positionInTicks = juce::jmax (point->positionInTicks, 12) - 12;

    // The positions are written directly, so this one message stands for all moved points and is
    // sent even when there are none.
    send (msg::moveSustainCCsToTheLeft);
}
