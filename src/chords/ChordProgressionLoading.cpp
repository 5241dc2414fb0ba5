#include "chords/ChordProgressionClipboard.h"
#include "chords/ChordProgressionImport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/LoadFailure.h"
#include "foundation/MidiDataModel.h"
#include "foundation/MidiTools.h"
#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "chords/ChordProgressionMessages.h"

#include <limits>

namespace
{
    enum class TickFault { none, beforeStart, tooLate };

    TickFault findTickFault (const juce::MidiMessageSequence& events, juce::int64 lastTick)
    {
        for (const auto* holder : events)
        {
            const double t = holder->message.getTimeStamp();
            if (! (t >= 0.0))
                return TickFault::beforeStart;
            if (t > (double) lastTick)
                return TickFault::tooLate;
        }
        return TickFault::none;
    }

    bool holdsAChord (const juce::MidiMessageSequence& events)
    {
        for (const auto* holder : events)
            if (holder->message.isNoteOn (false))
                return true;
        return false;
    }
}

void ChordProgressionModel::showError (const juce::String& title, const juce::String& text)
{
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, title, text, "OK",
                                            pluginModel != nullptr ? pluginModel->editor : nullptr);
}

void ChordProgressionModel::resetOriginal()
{
    originalFile.clear();
    originalFile.setTicksPerQuarterNote (ticksPerQuarter);
    originalSequence.clear();
    timeSigNumerator = 4;
    timeSigDenominator = 4;
}

//==================================================================================================
bool ChordProgressionModel::loadChordProgressionFromDataString (juce::String text, bool skipEditing)
{
    return loadChordProgressionFromDataString (text, skipEditing, {});
}

namespace
{
    bool holdsAnEntry (const juce::String& record, const juce::String& key)
    {
        return record.startsWith (key + ":") || record.contains (";" + key + ":");
    }

    // Followed by the key in quotes ("dta:"): a record that is whole but holds no notes.
    constexpr const char* unknownEntryReason = "A record has no \"data:\" entry with its notes, and an entry of a name no record has:";

    // The entries a record is written with; its notes are in "data".
    bool isRecordKey (const juce::String& key)
    {
        return key == "bpm" || key == "mt" || key == "mb" || key == "tpq" || key == "sRoot" || key == "sScale" || key == "data";
    }

    // Every record that is written starts with its tempo and ends with the ";" after its notes. One
    // that starts as a record but stops before that end was cut off (a file cut short), and what is
    // left of it would load as a shorter progression or as none. One that ends whole but holds its
    // notes under a key no record has was edited by hand, and is said to be so.
    juce::String findRecordFault (const juce::String& part)
    {
        const auto record = part.trim();
        if (! record.startsWith ("bpm:"))
            return {};
        if (! record.endsWithChar (';'))
            return ChordProgressionModel::cutShortReason;
        if (holdsAnEntry (record, "data"))
            return {};

        for (const auto& entry : juce::StringArray::fromTokens (record, ";", ""))
        {
            const auto key = entry.upToFirstOccurrenceOf (":", false, false).trim();
            if (entry.containsChar (':') && ! isRecordKey (key))
                return juce::String (unknownEntryReason) + " \"" + key + ":\".";
        }
        return ChordProgressionModel::cutShortReason;
    }
}
// Why the text cannot be loaded (the two records read into original and current), or nothing.
juce::String ChordProgressionModel::findDataStringFault (const juce::String& text, MidiDataModel& original, MidiDataModel& current)
{
    // A record without its partner after the "^" would leave half a progression.
    const auto parts = StringTools::getStringArrayFromString (text, "^", false);
    for (int i = 0; i < juce::jmin (2, parts.size()); ++i)
        if (const auto fault = findRecordFault (parts[i]); fault.isNotEmpty())
            return fault;
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return noChordsReason;

    original.setFromString (parts[0]);
    current.setFromString (parts[1]);

    // The ticks come from files and the clipboard: a tick near the int range or below zero would
    // make every later tick computation overflow.
    auto fault = findTickFault (original.events, maximumLoadedTicks);
    if (fault == TickFault::none)
        fault = findTickFault (current.events, maximumLoadedTicks);
    if (fault == TickFault::beforeStart)
        return notesBeforeStartReason;
    if (fault == TickFault::tooLate)
        return "It is longer than " + juce::String (maximumBars) + " bars.";

    // Text that is no record at all (or a record cut off before its notes) parses to nothing; taken
    // as it stands it would silently replace the user's chords by none.
    if (! holdsAChord (original.events) || ! holdsAChord (current.events))
        return noChordsReason;

    // Both records of a progression are written with one metre and one resolution. Records that
    // differ there were put together from two progressions, and the notes of one would be read on
    // the other's grid.
    if (original.numerator != current.numerator || original.denominator != current.denominator
        || original.ticksPerQuarter != current.ticksPerQuarter)
        return "Its two records don't agree: the first is in " + juce::String (original.numerator) + "/"
               + juce::String (original.denominator) + " at " + juce::String (original.ticksPerQuarter)
               + " ticks per quarter note, the second in " + juce::String (current.numerator) + "/"
               + juce::String (current.denominator) + " at " + juce::String (current.ticksPerQuarter) + ".";
    return {};
}

bool ChordProgressionModel::loadChordProgressionFromDataString (juce::String text, bool skipEditing, const juce::String& fileName)
{
    if (text.isEmpty())
        return false;

    MidiDataModel original, current;
    if (const auto fault = findDataStringFault (text, original, current); fault.isNotEmpty())
    {
        showError ("Error", LoadFailure::describe (LoadFailure::chordProgression, fileName, fault));
        return false;
    }

    {
        const juce::ScopedLock lock (progressionLock);
        bassTreatmentNotes.clear();
        resetOriginal();
        originalSequence = original.events;
        currentSequence = current.events;
        rebuildFile (currentFile, currentSequence);
        rebuildFile (originalFile, originalSequence);
        publish();
    }

    if (generatorModel != nullptr)
        generatorModel->changeScale ([&original] (ScaleModel& scale) { scale = original.scale; });

    if (skipEditing)
    {
        calculateAndSetGeneratorHashCodeForChordsAndScale();
        sendGatedMessage (ChordProgressionMessages::transformedChordProgressionIsOK);
        return true;
    }

    handCurrentToPlayer();
    sendGatedMessage (ChordProgressionMessages::chordProgressionUpdate);
    sendGatedMessage (ChordProgressionMessages::chordProgressionAvailable);
    return true;
}

bool ChordProgressionModel::loadChordProgressionFromClipboard()
{
    const auto dataString = getDataStringFromClipboardText (PlatformServices::get().getTextFromClipboard());
    if (dataString.isEmpty())
    {
        showError ("Error", "The clipboard doesn't hold a chord progression.");
        return false;
    }
    if (! loadChordProgressionFromDataString (dataString, false))
        return false;
    generator.lastAlgorithmName.clear();
    return true;
}

juce::String ChordProgressionModel::getDataStringFromClipboardText (const juce::String& text)
{
    return ChordProgressionClipboard::readDataString (text);
}

int ChordProgressionModel::calculateHashCodeForDataString (const juce::String& dataString)
{
    const int hash = dataString.hashCode();
    return hash == std::numeric_limits<int>::min() ? hash : std::abs (hash);
}

void ChordProgressionModel::calculateAndSetGeneratorHashCodeForChordsAndScale()
{
    const int hash = calculateHashCodeForDataString (getChordProgressionDataString());
    if (generatorModel != nullptr)
        generatorModel->setHashCodeForChordsAndScale (hash);
}

//==================================================================================================
bool ChordProgressionModel::loadChordProgressionFromMidiFile (juce::String path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    if (! file.existsAsFile())
        return false;

    // The time signature is outside input too: a bar of no length, or shorter than a quarter note,
    // leaves no room for a chord on the grid, and the chords are read in 4/4.
    const auto isUsable = [] (int numerator, int denominator)
    {
        return numerator > 0 && denominator > 0
            && (double) numerator * 4.0 * ticksPerQuarter / denominator >= (double) ticksPerQuarter;
    };

    // Read no further than the bars imported.
    const auto imported = ChordProgressionImport::readChordTrack (file, [&isUsable] (int numerator, int denominator)
    {
        return (juce::int64) (isUsable (numerator, denominator) ? getBarLengthInTicks (numerator, denominator)
                                                                 : getBarLengthInTicks (4, 4)) * maximumBars;
    });
    if (imported.error != ChordProgressionImport::Error::none)
    {
        showError ("Error", ChordProgressionImport::describeFailure (file, imported));
        return false;
    }

    int numerator = imported.numerator, denominator = imported.denominator;
    const bool metreUsable = isUsable (numerator, denominator);
    const int fileNumerator = numerator, fileDenominator = denominator;
    if (! metreUsable)
    {
        numerator = 4;
        denominator = 4;
    }

    // Notes that all end within the grid cell they start in leave no chord: such a file would load
    // as an empty progression, so it is refused before anything changes.
    bool anyChord = false;
    for (const auto* holder : sanitizeChordProgression (imported.events, getBarLengthInTicks (numerator, denominator)))
        anyChord = anyChord || holder->message.isNoteOn (false);
    if (! anyChord)
    {
        showError ("Error", LoadFailure::describe (LoadFailure::midiFile, file.getFileName(), noChordsInMidiFileMessage));
        return false;
    }

    if (! metreUsable)
        showError ("Warning", "The MIDI file's time signature " + juce::String (fileNumerator) + "/" + juce::String (fileDenominator)
                                  + " couldn't be used. The chords were imported in 4/4.");

    {
        const juce::ScopedLock lock (progressionLock);
        resetOriginal();
        timeSigNumerator = numerator;
        timeSigDenominator = denominator;
    }

    const int lastBarTick = getBarLengthInTicks (numerator, denominator) * maximumBars;
    bool cut = imported.cutAtLastTick;
    for (const auto* holder : imported.events)
        cut = cut || (holder->message.isNoteOn (false) && holder->message.getTimeStamp() > lastBarTick);
    if (cut)
        showError ("Warning", "The MIDI file is longer than " + juce::String (maximumBars)
                                  + " bars. Only its first " + juce::String (maximumBars) + " bars were imported.");

    setOriginalFromSanitized (imported.events);

    generator.lastAlgorithmName.clear();
    transformOriginalWithPotentialMovements();
    setScaleForOriginalChordProgressionAutomatically();
    sendGatedMessage (ChordProgressionMessages::chordProgressionAvailable);
    return true;
}

//==================================================================================================
void ChordProgressionModel::loadTestChordProgression (bool withHeldNotes)
{
    juce::MidiMessageSequence events;
    const auto add = [&events] (int onTick, int offTick, std::initializer_list<int> notes)
    {
        for (const int note : notes)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (onTick));
            events.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (offTick));
        }
    };

    add (96, 383, { 36, 48, 52, 55 });
    add (384, 767, { 45, 64 });
    add (384, withHeldNotes ? 1151 : 767, { 57, 60 });
    add (768, 1151, { 41, 53 });
    if (! withHeldNotes)
        add (768, 1151, { 57, 60 });
    add (1152, 1535, { 43, 55, 59, 62 });
    events.updateMatchedPairs();

    {
        const juce::ScopedLock lock (progressionLock);
        resetOriginal();
    }
    setOriginalFromSanitized (events);

    setScaleForOriginalChordProgressionAutomatically();

    {
        const juce::ScopedLock lock (progressionLock);
        bassTreatmentNotes.clear();
        currentSequence = originalSequence;
        rebuildFile (currentFile, currentSequence);
        publish();
    }

    handCurrentToPlayer();
    sendGatedMessage (ChordProgressionMessages::chordProgressionUpdate);
    sendGatedMessage (ChordProgressionMessages::chordProgressionAvailable);
}
