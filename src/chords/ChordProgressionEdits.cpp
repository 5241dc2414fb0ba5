/*
 * Finds, edits and normalises the chords of the current progression, which live as
 * note-on/note-off pairs in currentSequence. An edit takes progressionLock, changes the pairs in
 * place and, when it alters a single chord, passes the whole sequence through
 * sanitizeChordProgression, which rebuilds it as gapless chords on the grid. finishCurrentEdit
 * then derives currentFile from the sequence, publishes it and notifies others once the lock is
 * released. Positions arrive as a fraction of the length of currentFile, so the file must match
 * the sequence before the next edit. Methods call each other with the lock held, which works
 * because a JUCE critical section is re-entrant.
 */
#include "chords/ChordEditActions.h"
#include "chords/ChordProgressionMessages.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
    using Holder = ChordProgressionModel::Holder;

    // A note-on with velocity 0 does not count here; isNoteEnd takes it, so a message is never
    // both a start and an end.
    bool isSoundingNoteOn (const juce::MidiMessage& m)
    {
        return m.isNoteOn (false);
    }

    // Status 0x80..0x8F, or a note-on with velocity 0.
    bool isNoteEnd (const juce::MidiMessage& m)
    {
        return m.isNoteOff (true);
    }

    // Cuts the fraction off, so note-ons at 96.0 and 96.4 belong to the same chord.
    int chordTick (const juce::MidiMessage& m)
    {
        return (int) m.getTimeStamp();
    }

    juce::Array<int> sorted (juce::Array<int> notes)
    {
        notes.sort();
        return notes;
    }

    // Ascending distinct chord ticks of the sounding note-ons.
    juce::Array<int> distinctChordTicks (const juce::MidiMessageSequence& sequence)
    {
        // The index of a tick in this array is the chord number used by
        // getChordNumberForRelativePosition and getHoldersForChordNumber.
        juce::Array<int> ticks;
        for (const auto* holder : sequence)
            if (isSoundingNoteOn (holder->message))
                ticks.addIfNotAlreadyThere (chordTick (holder->message));
        ticks.sort();
        return ticks;
    }

    // The chord types a chord can be replaced by: every known type but the voicing-only "hvn".
    bool findReplacementChordType (const juce::String& name, juce::Array<int>& offsets)
    {
        if (name == "hvn")
            return false;

        for (int i = 0; i < ScaleModel::getNumChordTypes(); ++i)
        {
            if (ScaleModel::getChordTypeName (i) == name)
            {
                offsets = ScaleModel::getChordTypeOffsets (i);
                return true;
            }
        }
        return false;
    }

    // The index of an exact note name "C" .. "B" (sharps), or -1.
    int noteNameIndex (const juce::String& text)
    {
        // Comparing with the name made from the pitch class rejects any other spelling the lookup
        // may accept, so only the exact form counts.
        const int pitchClass = ScaleModel::getPitchClassForNoteName (text);
        return pitchClass >= 0 && text == ScaleModel::getNoteName (pitchClass) ? pitchClass : -1;
    }

    // Start and end must carry the same number, because updateMatchedPairs pairs them by note and
    // channel; changing only the start would leave it without its end.
    void setNoteOfPair (Holder* holder, int note)
    {
        holder->message.setNoteNumber (note);
        if (holder->noteOffObject != nullptr)
            holder->noteOffObject->message.setNoteNumber (note);
    }
}

//==================================================================================================
int ChordProgressionModel::getBarLengthInTicks (int numerator, int denominator)
{
    // The formula comes down to 384 * numerator / denominator: 4/4 gives 4 * 4 * 24 * 1 = 384 and
    // 6/8 gives 6 * 8 * 24 * 0.25 = 288. A denominator of 0 makes the factor 0 and so ends in the
    // fallback below.
    const double factor = denominator != 0 ? 4.0 / denominator : 0.0;
    const double length = std::trunc ((double) numerator * denominator * 24.0 * factor * factor);

    // Callers divide by the bar length, so it must never be 0; an unusable time signature counts
    // as four quarter notes.
    if (! std::isfinite (length) || length < 1.0 || length > 1.0e6)
        return 4 * ticksPerQuarter;
    return (int) length;
}

int ChordProgressionModel::snapToGrid (double ticks)
{
    // The division rounds down for negative ticks too, and a tick halfway between two grid lines
    // goes up. With a grid of 24, 35 becomes 24, 36 becomes 48 and -5 becomes 0.
    const auto t = (juce::int64) std::trunc (ticks);
    const auto below = (t >= 0 ? t / gridTicks : -((-t + gridTicks - 1) / gridTicks)) * gridTicks;
    return (int) (t - below < gridTicks / 2 ? below : below + gridTicks);
}

// Takes the time signature under the lock, then works on its own copy of the sequence without
// needing the lock.
juce::MidiMessageSequence ChordProgressionModel::sanitizeChordProgression (juce::MidiMessageSequence sequence) const
{
    int barLength = 0;
    {
        const juce::ScopedLock lock (progressionLock);
        barLength = getBarLengthInTicks (timeSigNumerator, timeSigDenominator);
    }
    return sanitizeChordProgression (std::move (sequence), barLength);
}

// Walks the events in time order, collects the set of notes sounding at each grid tick where a
// note starts, and writes these sets back as chords that reach to the next one. Rests between
// chords therefore disappear, and original velocities and channels are replaced by fixed ones.
juce::MidiMessageSequence ChordProgressionModel::sanitizeChordProgression (juce::MidiMessageSequence sequence, int barLength)
{
    // The loops below rely on time order: they stop at the first event past the limit and take the
    // last event within it as the end.
    sequence.sort();
    sequence.updateMatchedPairs();

    // Times as whole ticks within 0 .. the longest progression there is room for.
    const juce::int64 lastAllowedTick = (juce::int64) barLength * maximumBars;
    const auto tickOf = [lastAllowedTick] (const juce::MidiMessage& m)
    {
        return (juce::int64) juce::jlimit (0.0, (double) lastAllowedTick, std::trunc (m.getTimeStamp()));
    };
    const auto gridOf = [] (juce::int64 t)
    {
        const auto g = gridTicks * (t / gridTicks);
        return std::abs (g - t) < std::abs (g + gridTicks - t) ? g : g + gridTicks;
    };

    juce::int64 last = 0;
    for (const auto* holder : sequence)
        if (holder->message.getTimeStamp() <= (double) lastAllowedTick)
            last = tickOf (holder->message);

    // Notes started but not yet ended. A new chord begins as a copy of this, so a note held over
    // from an earlier chord is part of the new one too: with C held from 0 to 192 and E starting
    // at 96, the chords are C at 0 and C E at 96.
    juce::Array<int> held;
    std::map<juce::int64, juce::Array<int>> chords;
    juce::Array<juce::int64> starts;
    // Counts every event within the limit, not only note starts, so an earlier event of another
    // kind also holds the row in place.
    juce::int64 earliest = last;
    bool anyNote = false;

    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        if (m.getTimeStamp() > (double) lastAllowedTick)
            break;

        const auto grid = gridOf (tickOf (m));
        earliest = std::min (earliest, grid);
        auto chord = chords.find (grid);

        if (isSoundingNoteOn (m))
        {
            anyNote = true;
            held.addIfNotAlreadyThere (m.getNoteNumber());
            if (chord != chords.end())
            {
                chord->second.addIfNotAlreadyThere (m.getNoteNumber());
            }
            else
            {
                chords[grid] = held;
                starts.add (grid);
            }
        }
        else if (isNoteEnd (m))
        {
            // An end that rounds onto the tick of a chord also leaves that chord, so a note
            // overlapping slightly into the next chord is not carried into it. An end on any other
            // tick starts no new chord.
            held.removeAllInstancesOf (m.getNoteNumber());
            if (chord != chords.end())
                chord->second.removeAllInstancesOf (m.getNoteNumber());
        }
    }

    // Without a sounding note there is nothing to rebuild; the caller gets the sorted input with
    // its times unchanged.
    if (! anyNote)
        return sequence;

    starts.sort();

    // A run of equal chords becomes its first chord.
    juce::Array<juce::int64> kept;
    // The notes are stored in order of arrival, so they are compared as sorted copies; the same
    // chord played in another order still counts as equal.
    for (int i = 0; i < starts.size(); ++i)
        if (i == 0 || sorted (chords[starts[i - 1]]) != sorted (chords[starts[i]]))
            kept.add (starts[i]);

    // The row moves left by the earliest grid tick cut back to a whole quarter note; its length is
    // counted in whole bars after that move, so the last chord ends on a bar line. Events up to a
    // quarter note after a bar line do not open another bar.
    const juce::int64 offset = ticksPerQuarter * (earliest / ticksPerQuarter);
    // With a bar of 384 and a quarter of 96 ticks, a last event at 768 or 863 gives 2 bars, one at
    // 864 gives 3. An event within the first quarter still gives 1, since the negative quotient is
    // cut to 0.
    const juce::int64 bars = (last - offset - ticksPerQuarter) / barLength + 1;
    const juce::int64 end = bars * barLength + offset;

    juce::MidiMessageSequence result;
    // Takes times before the move to the left and subtracts the offset itself. Chords are written
    // in order and addEvent inserts behind events of equal time, so the ends of one chord stand
    // before the starts of the next on a shared tick and a repeated note pairs correctly.
    const auto write = [&] (const juce::Array<int>& notes, juce::int64 from, juce::int64 to)
    {
        for (auto note : notes)
        {
            result.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                 .withTimeStamp ((double) std::max<juce::int64> (from - offset, 0)));
            result.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0)
                                 .withTimeStamp ((double) std::max<juce::int64> (to - offset, 0)));
        }
    };

    for (int i = 0; i < kept.size(); ++i)
    {
        // The first chord is stretched back to the very start, while later ones move by whole
        // quarters only and keep their place in the beat. With a quarter of 96, chords at 120 and
        // 216 end up at 0 and 120.
        const auto start = kept[i] == earliest ? 0 : kept[i];
        const bool isLast = i == kept.size() - 1;
        auto chordEnd = isLast ? end : kept[i + 1];
        // A chord can start within the quarter note tolerated after the bar line, so behind the
        // computed end; it then lasts until the last event. With bars of 384, a chord from 408 to
        // 456 gives an end of 384 and is kept until 456.
        if (isLast && chordEnd < start)
            chordEnd = last;

        // Notes of zero length are not written.
        if (chordEnd != start)
            write (chords[kept[i]], start, chordEnd);
    }

    result.updateMatchedPairs();
    return result;
}

//==================================================================================================
double ChordProgressionModel::getCurrentLength() const
{
    // Measures currentFile, not currentSequence, so during an edit it still gives the length from
    // before the edit. Takes no lock itself; the callers hold it.
    double length = 0.0;
    for (int t = 0; t < currentFile.getNumTracks(); ++t)
        if (auto* track = currentFile.getTrack (t); track->getNumEvents() > 0)
            length = std::max (length, track->getEventTime (track->getNumEvents() - 1));
    return length;
}

// Call this after leaving the block that holds progressionLock: the generator and the message
// receivers are then reached without the lock, and the generator gets a copy of the file that
// later edits cannot change.
void ChordProgressionModel::finishCurrentEdit (const juce::String& message)
{
    juce::MidiFile handedOver;
    {
        const juce::ScopedLock lock (progressionLock);
        rebuildFile (currentFile, currentSequence);
        publish();
        handedOver = currentFile;
    }

    if (generatorModel != nullptr)
        generatorModel->setMidiFileForDawPlay (handedOver, -1, {}, 1.0f);

    sendGatedMessage (message);
}

// Gives the chord number at a fraction x of the progression, or -1 where nothing sounds.
int ChordProgressionModel::getChordNumberForRelativePosition (double x)
{
    const juce::ScopedLock lock (progressionLock);

    // A chord covers its start but not its end, so one tick is taken off to keep x = 1 inside the
    // last chord: a length of 768 gives position 767.
    const double position = std::max (getCurrentLength() - 1.0, 0.0) * x;
    const auto ticks = distinctChordTicks (currentSequence);

    int found = -1;
    bool matched = false;
    for (int i = currentSequence.getNumEvents(); --i >= 0;)
    {
        const auto* holder = currentSequence.getEventPointer (i);
        if (! isSoundingNoteOn (holder->message) || holder->noteOffObject == nullptr)
            continue;

        const double t = holder->message.getTimeStamp();
        if (t <= position && position < holder->noteOffObject->message.getTimeStamp())
        {
            found = chordTick (holder->message);
            matched = true;
        }
    }

    return matched ? ticks.indexOf (found) : -1;
}

// The pointers refer into currentSequence and become invalid when it is replaced or the event is
// deleted, so a caller must hold progressionLock for as long as it uses them. A number out of
// range, such as -1, gives an empty array.
juce::Array<ChordProgressionModel::Holder*> ChordProgressionModel::getHoldersForChordNumber (int chordNumber)
{
    const juce::ScopedLock lock (progressionLock);

    juce::Array<Holder*> holders;
    const auto ticks = distinctChordTicks (currentSequence);
    if (! juce::isPositiveAndBelow (chordNumber, ticks.size()) || ticks[chordNumber] < 0)
        return holders;

    for (int i = currentSequence.getNumEvents(); --i >= 0;)
    {
        auto* holder = currentSequence.getEventPointer (i);
        if (isSoundingNoteOn (holder->message) && chordTick (holder->message) == ticks[chordNumber])
            holders.add (holder);
    }
    return holders;
}

// Raises the upper notes of all chords, edits the notes of the chord at x as plain numbers, writes
// them back into the existing pairs, and finally sanitises and re-voices the whole progression.
void ChordProgressionModel::changeChordAtRelativePosition (double x, juce::String action)
{
    {
        const juce::ScopedLock lock (progressionLock);

        const double length = getCurrentLength();
        bassTreatmentNotes.clear();

        // The upper notes go two octaves above their bass, so that every edit keeps the bass lowest
        // and the re-voicing below can bring the whole progression back to its height.
        std::map<int, int> bassOfTick;
        // The lowest note of every chord must be known before the first one is moved, hence two
        // passes.
        for (const auto* holder : currentSequence)
        {
            if (! isSoundingNoteOn (holder->message))
                continue;
            const int tick = chordTick (holder->message);
            const int note = holder->message.getNoteNumber();
            if (auto it = bassOfTick.find (tick); it == bassOfTick.end() || note < it->second)
                bassOfTick[tick] = note;
        }
        for (auto* holder : currentSequence)
            if (isSoundingNoteOn (holder->message)
                && holder->message.getNoteNumber() != bassOfTick[chordTick (holder->message)])
                setNoteOfPair (holder, (holder->message.getNoteNumber() + 24) % 128);
        currentSequence.updateMatchedPairs();

        const double position = std::max (length - 1.0, 0.0) * x;
        juce::Array<int> notes;
        juce::Array<Holder*> holders;
        // Collects notes and holders side by side. Once the notes are sorted or edited the two no
        // longer correspond by index, which does no harm because the notes are written back to the
        // holders in any order.
        for (int i = currentSequence.getNumEvents(); --i >= 0;)
        {
            auto* holder = currentSequence.getEventPointer (i);
            if (! isSoundingNoteOn (holder->message) || holder->noteOffObject == nullptr)
                continue;
            const double t = holder->message.getTimeStamp();
            if (t <= position && position < holder->noteOffObject->message.getTimeStamp())
            {
                notes.add (holder->message.getNoteNumber());
                holders.add (holder);
            }
        }

        if (! notes.isEmpty())
        {
            // After sorting, notes[0] is the bass and notes[1] the lowest upper note. A single
            // note is treated as a bass without upper notes, so the actions on upper notes leave
            // it alone.
            const bool severalNotes = notes.size() >= 2;
            if (severalNotes)
                notes.sort();

            // The new note goes to the end of the array, so the order is lost. If it is already
            // there the chord gets smaller: raising 60 in 36, 60, 72 leaves 36, 72.
            const auto replaceBy = [&notes] (int removed, int added)
            {
                notes.removeAllInstancesOf (removed);
                notes.addIfNotAlreadyThere (added);
            };
            // Stops at the highest note instead of leaving the MIDI range: 115 becomes 127, and so
            // does 116.
            const auto upAnOctave = [] (int v) { return v >= 116 ? 127 : v + 12; };
            const auto downAnOctave = [] (int v) { return v <= 11 ? 0 : v - 12; };
            const auto moveUpperNotes = [&notes] (auto move)
            {
                juce::Array<int> moved { notes[0] };
                for (int i = 1; i < notes.size(); ++i)
                    moved.addIfNotAlreadyThere (move (notes[i]));
                notes = moved;
            };

            using ChordEditActions::Id;
            const auto id = ChordEditActions::idOf (action);
            const int bass = notes[0];
            if (id == Id::bassOctaveUp)
                replaceBy (bass, bass + 12);
            else if (id == Id::bassOctaveDown)
                replaceBy (bass, bass - 12);
            else if (id == Id::invertUp)
            {
                // Moves the lowest upper note up, so 48, 72, 76, 79 becomes 48, 76, 79, 84.
                if (severalNotes)
                    replaceBy (notes[1], upAnOctave (notes[1]));
            }
            else if (id == Id::invertDown)
            {
                if (severalNotes)
                    replaceBy (notes.getLast(), downAnOctave (notes.getLast()));
            }
            else if (id == Id::chordOctaveUp)
            {
                if (severalNotes)
                    moveUpperNotes (upAnOctave);
            }
            else if (id == Id::chordOctaveDown)
            {
                if (severalNotes)
                    moveUpperNotes (downAnOctave);
            }
            else if (action.containsChar (' '))
            {
                // A root name and a chord type. From here on the action is the root alone, which
                // then also sets the bass.
                const auto rootAndType = StringTools::getKeyValueFromString (action, " ");
                // The new upper notes are built in the octave of the lowest upper note; a lone
                // bass takes the octave above itself.
                const int reference = severalNotes ? notes[1] : bass + 12;
                action = rootAndType[0];

                const int root = noteNameIndex (action);
                juce::Array<int> offsets;
                // Another root text than a note name leaves the chord as it is.
                if (rootAndType.size() == 2 && root >= 0 && findReplacementChordType (rootAndType[1], offsets))
                {
                    // With a reference of 74, root E and offsets 0, 3 and 7, the base is 72 and
                    // the notes are 76, 79 and 83. The old bass stays first in the array, where
                    // the bass change below expects it.
                    const int base = (reference / 12) * 12;
                    juce::Array<int> replaced { bass };
                    for (auto offset : offsets)
                        replaced.addIfNotAlreadyThere (base + root + offset);
                    notes = replaced;
                }
            }

            // A note name sets the bass, in the octave of the progression's average bass.
            const int namedBass = noteNameIndex (action);
            if (namedBass >= 0 && notes.size() >= 2)
            {
                int chords = 0, chordsWithBass = 0, averageBass = 0;
                MidiTools::getChordProgressionStatistics (currentSequence, chords, chordsWithBass, averageBass);
                // An average bass of 45 and the name G give 36 + 7 = 43.
                replaceBy (notes[0], (averageBass / 12) * 12 + namedBass);
            }

            for (int i = 0; i < notes.size(); ++i)
            {
                const int v = notes[i];
                notes.removeAllInstancesOf (v);
                notes.addIfNotAlreadyThere (juce::jlimit (0, 127, v));
            }

            // The times are read before any event is added or deleted, since new notes take over
            // the span of this holder.
            const auto* lastHolder = holders.getLast();
            const double lastStart = lastHolder->message.getTimeStamp();
            const double lastEnd = lastHolder->noteOffObject->message.getTimeStamp();
            for (int k = 0; k < notes.size(); ++k)
            {
                if (k < holders.size())
                {
                    setNoteOfPair (holders[k], notes[k]);
                }
                else
                {
                    currentSequence.addEvent (juce::MidiMessage::noteOn (1, notes[k], (juce::uint8) 100).withTimeStamp (lastStart));
                    // Ending one tick early puts this event before the starts of the next chord.
                    // At the same time it would be inserted behind them, and sanitising would then
                    // strike the same note out of the next chord. Rounding to the grid restores
                    // the full length.
                    currentSequence.addEvent (juce::MidiMessage::noteOff (1, notes[k], (juce::uint8) 0).withTimeStamp (lastEnd - 1.0));
                }
            }
            // The index is looked up anew each time because a deletion shifts the ones behind it;
            // the true deletes the matching note-off as well.
            for (int k = notes.size(); k < holders.size(); ++k)
                currentSequence.deleteEvent (currentSequence.getIndexOf (holders[k]), true);
        }

        currentSequence.updateMatchedPairs();
        // These steps also run when no chord lies at x, as the upper notes of the whole
        // progression have already been raised.
        currentSequence = sanitizeChordProgression (currentSequence);
        currentSequence = MidiTools::moveBassAndRestCloseToEachOther (currentSequence);
    }

    finishCurrentEdit (ChordProgressionMessages::chordProgressionUpdatePartial);
}

// Edge 1 moves the start of the chord and edge 2 its end, to the fraction x of the progression;
// the adjoining chord gives or takes the difference. An unknown chord or an unchanged result
// returns without publishing or sending anything.
void ChordProgressionModel::resizeChord (int chordNumber, double x, int edge)
{
    {
        const juce::ScopedLock lock (progressionLock);

        const double length = getCurrentLength();
        const auto holders = getHoldersForChordNumber (chordNumber);
        if (holders.isEmpty())
            return;

        const auto neighbours = getHoldersForChordNumber (edge == 1 ? chordNumber - 1 : edge == 2 ? chordNumber + 1 : -1);
        // One holder can stand for the whole chord, because sanitising gives all notes of a chord
        // the same start and end.
        const auto* first = holders.getFirst();
        if (first->noteOffObject == nullptr)
            return;

        const double span = std::max (length - 1.0, 0.0);
        const double target = x * span;
        const double start = std::trunc (first->message.getTimeStamp());
        const double end = std::trunc (first->noteOffObject->message.getTimeStamp());
        double newStart = start, newEnd = end;

        if (edge == 1)
        {
            // Both chords keep at least one grid step. With a grid of 24, a previous chord
            // starting at 0 and this one ending at 192, the start can move between 24 and 168.
            const double lower = neighbours.isEmpty() ? 0.0 : neighbours.getFirst()->message.getTimeStamp() + gridTicks;
            newStart = std::trunc (std::max (std::min (end - gridTicks, target), lower));
        }
        else if (edge == 2)
        {
            // Without a next chord the end cannot go past the present length: for 768 the limit is
            // 766, which snaps back to 768.
            double upper = span - 1.0;
            if (! neighbours.isEmpty())
                upper = neighbours.getFirst()->noteOffObject != nullptr
                            ? neighbours.getFirst()->noteOffObject->message.getTimeStamp() - gridTicks
                            : end;
            newEnd = std::trunc (std::max (std::min (upper, target), start + gridTicks));
        }

        const int snappedStart = snapToGrid (newStart);
        const int snappedEnd = snapToGrid (newEnd);
        if (snappedStart == (int) start && snappedEnd == (int) end)
            return;

        for (auto* holder : holders)
        {
            holder->message.setTimeStamp (snappedStart);
            if (holder->noteOffObject != nullptr)
                holder->noteOffObject->message.setTimeStamp (snappedEnd);
        }
        for (auto* holder : neighbours)
        {
            // One tick before the new start, so that in time order a note shared by both chords
            // ends before it starts again; sanitising rounds both to the same grid tick.
            if (edge == 1 && holder->noteOffObject != nullptr)
                holder->noteOffObject->message.setTimeStamp (snappedStart - 1);
            else if (edge == 2)
                holder->message.setTimeStamp (snappedEnd);
        }

        currentSequence.updateMatchedPairs();
        currentSequence = sanitizeChordProgression (currentSequence);
    }

    finishCurrentEdit (ChordProgressionMessages::chordProgressionUpdatePartial);
}

// Transposes all chords by a semitone and the root of the generator's scale with them. Any other
// action changes no note, yet the file is still rebuilt and the message sent.
void ChordProgressionModel::changeAllNotesOfChordProgression (juce::String action)
{
    const auto id = ChordEditActions::idOf (action);
    const int semitones = id == ChordEditActions::Id::transposeUp     ? 1
                        : id == ChordEditActions::Id::transposeDown ? -1
                                                                    : 0;
    {
        const juce::ScopedLock lock (progressionLock);
        if (semitones != 0)
            currentSequence = MidiTools::moveEverythingBySemitones (currentSequence, semitones);
    }

    if (semitones != 0 && generatorModel != nullptr)
    {
        // Adding 12 keeps the sum positive before the remainder is taken: root 0 moved down gives
        // 11, root 11 moved up gives 0.
        generatorModel->changeScale ([semitones] (ScaleModel& scale)
                                     { scale.setRootNote ((scale.rootNote + 12 + semitones) % 12); });
    }

    finishCurrentEdit (ChordProgressionMessages::chordProgressionUpdate);
}
