/*
 * Rewrites a chord progression into the notes a patch plays, by one of two routes. The chord modes
 * walk the matched note pairs of a private copy and drop or raise single notes. The flat modes
 * build a list of note numbers, placed in one octave above the root, and hold them for the clip.
 * For most flat modes the notes come from a ranking by dissonance against the progression, while
 * the pentatonic mode looks at the scale alone and falls back to a ranked mode when no pentatonic
 * scale fits.
 */
#include "generator/PatchInput.h"
#include "foundation/ScaleModel.h"

#include <map>
#include <set>

namespace
{
    constexpr int flatVelocity = 100;

    // The running sum of the jump array from the root; entries may pass 11.
    juce::Array<int> scaleList (const ScaleModel& scale)
    {
        // Root 9 with jumps 2, 1, 2 gives 11, 12, 14. The root itself is an entry only if the
        // jumps lead to it, and callers reduce entries by % 12 before placing them.
        juce::Array<int> list;
        int note = scale.rootNote;
        for (auto jump : scale.scaleNoteJumpArray)
        {
            note += jump;
            list.add (note);
        }
        return list;
    }

    // The input octave: every flat note lies between root + 36 and root + 47.
    int placeInInputOctave (int pitchClass, int root)
    {
        // The second modulo brings negative input into 0 to 11. With root 9, class 9 becomes 45
        // and class 0 becomes 48, so classes below the root go above it. The octave holds for a
        // root of 0 to 11.
        const int p = ((pitchClass % 12) + 12) % 12;
        return p >= root ? p + 36 : p + 48;
    }

    juce::MidiMessageSequence flatNotes (const juce::Array<int>& notes, int clipLengthInTicks)
    {
        juce::MidiMessageSequence result;
        for (auto note : notes)
        {
            result.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) flatVelocity).withTimeStamp (0.0));
            result.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (clipLengthInTicks - 1));
        }
        result.sort();
        result.updateMatchedPairs();
        return result;
    }

    // The note-ons above velocity 0 that have a note-off, with the note-off.
    template <typename Visit>
    void forEachChordNote (juce::MidiMessageSequence& sequence, Visit visit)
    {
        // Relies on noteOffObject, so the caller must have run updateMatchedPairs on the sequence
        // first.
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            auto* holder = sequence.getEventPointer (i);
            if (holder->message.isNoteOn() && holder->noteOffObject != nullptr)
                visit (*holder);
        }
    }

    juce::MidiMessageSequence chordsWithoutBass (juce::MidiMessageSequence sequence)
    {
        sequence.updateMatchedPairs();
        // First pass: the lowest note of each onset. Times are cut to whole ticks, so notes at
        // 960.2 and 960.7 count as one chord. The starting value 1000 lies above any MIDI note
        // number.
        std::map<int, int> lowestAtOnset;
        forEachChordNote (sequence, [&] (juce::MidiMessageSequence::MidiEventHolder& on)
        {
            const int onset = (int) on.message.getTimeStamp();
            auto found = lowestAtOnset.find (onset);
            const int lowest = found == lowestAtOnset.end() ? 1000 : found->second;
            lowestAtOnset[onset] = juce::jmin (lowest, on.message.getNoteNumber());
        });

        juce::MidiMessageSequence result;
        forEachChordNote (sequence, [&] (juce::MidiMessageSequence::MidiEventHolder& on)
        {
            const int onset = (int) on.message.getTimeStamp();
            // With 48, 60 and 64 starting together, 60 and 64 remain. A note that starts alone is
            // its own lowest note and disappears, and a doubled lowest note goes in both copies.
            if (on.message.getNoteNumber() == lowestAtOnset[onset])
                return;
            result.addEvent (on.message.withTimeStamp (onset));
            result.addEvent (on.noteOffObject->message.withTimeStamp ((int) on.noteOffObject->message.getTimeStamp()));
        });
        result.sort();
        result.updateMatchedPairs();
        return result;
    }

    juce::MidiMessageSequence chordsOpen (juce::MidiMessageSequence sequence)
    {
        sequence.updateMatchedPairs();
        // Distinct note numbers for each onset, so a note doubled on another channel does not make
        // a three-note chord count as four.
        std::map<int, juce::Array<int>> notesAtOnset;
        forEachChordNote (sequence, [&] (juce::MidiMessageSequence::MidiEventHolder& on)
        {
            notesAtOnset[(int) on.message.getTimeStamp()].addIfNotAlreadyThere (on.message.getNoteNumber());
        });

        juce::MidiMessageSequence result;
        forEachChordNote (sequence, [&] (juce::MidiMessageSequence::MidiEventHolder& on)
        {
            const int onset = (int) on.message.getTimeStamp();
            auto chord = notesAtOnset[onset];
            chord.sort();

            int note = on.message.getNoteNumber();
            // Raises the third-lowest note by an octave when it lies less than five semitones
            // above the second: 48, 60, 64, 67 becomes 48, 60, 67, 76. Chords of fewer than four
            // distinct notes stay as they are, and the limit of 115 keeps the raised note within
            // 127.
            if (chord.size() >= 4 && note == chord[2] && note - chord[1] < 5 && note <= 115)
                note += 12;

            auto noteOn = on.message.withTimeStamp (onset);
            noteOn.setNoteNumber (note);
            auto noteOff = on.noteOffObject->message.withTimeStamp ((int) on.noteOffObject->message.getTimeStamp());
            // The note-off has to move with its note-on, or updateMatchedPairs could not pair them
            // again.
            noteOff.setNoteNumber (note);
            result.addEvent (noteOn);
            result.addEvent (noteOff);
        });
        result.sort();
        result.updateMatchedPairs();
        return result;
    }

    int findScaleNumber (const ScaleModel& scale, const juce::String& name)
    {
        if (scale.scaleNames != nullptr)
            return scale.scaleNames->indexOf (name);
        return -1;
    }

    juce::String scaleName (const ScaleModel& scale)
    {
        // An empty name, for a missing list or a number out of range, matches no group in
        // pentatonicFor and so leads to the fallback.
        if (scale.scaleNames != nullptr && juce::isPositiveAndBelow (scale.scaleNumber, scale.scaleNames->size()))
            return (*scale.scaleNames)[scale.scaleNumber];
        return {};
    }

    // The pentatonic scale that fits the generator scale; empty when none does.
    juce::String pentatonicFor (const juce::String& name)
    {
        struct Group { juce::StringArray names; const char* pentatonic; };
        static const Group groups[] = {
            { { "Major", "Major Pentatonic", "Ionian" }, "Major Pentatonic" },
            { { "Minor", "Minor Pentatonic", "Aeolian", "Chromatic", "Blues", "Harmonic Minor", "Melodic Minor" }, "Minor Pentatonic" },
            { { "Dorian", "Dorian Pentatonic" }, "Dorian Pentatonic" },
            { { "Mixolydian", "Mixolydian Pentatonic" }, "Mixolydian Pentatonic" },
        };
        for (const auto& group : groups)
            if (group.names.contains (name))
                return group.pentatonic;
        return {};
    }

    bool pentatonicInput (const ScaleModel& scale, int clipLengthInTicks, juce::MidiMessageSequence& result)
    {
        const auto pentatonic = pentatonicFor (scaleName (scale));
        const int number = findScaleNumber (scale, pentatonic);
        // On failure the result is left untouched and transform picks another mode.
        if (pentatonic.isEmpty() || number < 0)
            return false;

        // A model of its own works out the pentatonic jumps, so the caller's scale keeps its
        // number.
        ScaleModel temporary;
        temporary.init();
        temporary.setRootNote (scale.rootNote);
        temporary.setScaleNumber (number);

        juce::Array<int> notes;
        for (auto entry : scaleList (temporary))
            notes.add (placeInInputOctave (entry % 12, scale.rootNote));
        result = flatNotes (notes, clipLengthInTicks);
        return true;
    }

    juce::MidiMessageSequence flatInput (const juce::MidiMessageSequence& sequence, const juce::String& mode,
                                         int clipLengthInTicks, const ScaleModel& scale)
    {
        static const juce::StringArray families { "flatScaleHarmonic", "flatScaleTonicHarmonic", "flatScaleTSDHarmonic",
                                                  "flatHarmonic" };
        juce::String family = "flatHarmonic";
        for (int f = 0; f < 3; ++f)
        {
            if (mode.startsWith (families[f]))
            {
                family = families[f];
                break;
            }
        }

        // What is left after the family name is the note count: "flatScaleTonicHarmonic5" gives 5.
        // Without digits n is 0, and just the anchors sound.
        auto digits = mode;
        for (const auto& name : families)
            digits = digits.replace (name, "");
        const int n = digits.trimStart().getIntValue();

        const auto list = scaleList (scale);
        const int root = scale.rootNote;

        // Anchors are placed before any ranked note and whatever their score. They count towards n
        // but are not cut to it: with six or more scale entries, "flatScaleTSDHarmonic1" still
        // gives both the root and list[4].
        juce::Array<int> anchors;
        if (family == "flatScaleHarmonic" || family == "flatScaleTonicHarmonic")
        {
            anchors.add (root);
        }
        else if (family == "flatScaleTSDHarmonic")
        {
            anchors.add (root);
            if (list.size() >= 6)
            {
                if (n >= 3)
                    anchors.add (list[3]);
                anchors.add (list[4]);
            }
            else if (list.size() >= 4)
            {
                if (n >= 3)
                    anchors.add (list[2]);
                anchors.add (list[3]);
            }
        }

        // Each pitch class counts once, however many octaves or chords repeat it, so frequent
        // notes weigh no more in the score than rare ones.
        juce::Array<int> progressionClasses;
        for (auto* holder : sequence)
            if (holder->message.isNoteOn())
                progressionClasses.addIfNotAlreadyThere (holder->message.getNoteNumber() % 12);

        auto candidates = list;
        // "flatScaleHarmonic" stays within the scale list; the other families may also choose
        // progression notes from outside it.
        if (family != "flatScaleHarmonic")
            for (auto p : progressionClasses)
                if (! candidates.contains (p))
                    candidates.add (p);

        // Ordered by score, then by pitch class, so ties go to the lower class. The set also
        // merges doubles: entries 14 and 2 both reduce to class 2 and give the same pair.
        std::set<std::pair<int, int>> ranked;
        for (auto c : candidates)
        {
            const int pitchClass = ((c % 12) + 12) % 12;
            int score = 0;
            for (auto p : progressionClasses)
            {
                // The shorter way round the octave: classes 11 and 0 are 11 apart, which becomes
                // 1. Against a progression of 0, 4 and 7, class 4 scores 0, classes 0 and 7 score
                // 2 each, and class 2 scores 5 + 5 + 2 = 12.
                const int distance = std::abs (pitchClass - p);
                score += PatchInput::dissonanceOfIntervalClass (juce::jmin (distance, 12 - distance));
            }
            ranked.insert ({ score, pitchClass });
        }

        juce::Array<int> notes;
        for (auto anchor : anchors)
            notes.add (placeInInputOctave (anchor % 12, root));

        // With that progression, root 0 and "flatHarmonic3", the picks are 40, 36 and 43. Notes
        // already there as anchors are passed over, and the result is shorter than n when the
        // candidates run out.
        for (auto it = ranked.begin(); it != ranked.end() && notes.size() < n; ++it)
        {
            const int note = placeInInputOctave (it->second, root);
            if (! notes.contains (note))
                notes.add (note);
        }

        return flatNotes (notes, clipLengthInTicks);
    }
}

int PatchInput::dissonanceOfIntervalClass (int intervalClass)
{
    // Indexed by semitones: 1 weighs most, while unison and thirds (3 and 4) cost nothing.
    static const int weights[] = { 0, 8, 5, 0, 0, 2, 4 };
    return juce::isPositiveAndBelow (intervalClass, 7) ? weights[intervalClass] : 0;
}

juce::MidiMessageSequence PatchInput::transform (const juce::MidiMessageSequence& sequence,
                                                 const juce::Array<PositionStringPair>& inputModes,
                                                 int clipLengthInTicks, const ScaleModel& scale)
{
    if (inputModes.size() != 1)
        return {};

    // A copy, since the pentatonic fallback below replaces the text.
    auto mode = inputModes.getReference (0).text;

    if (mode == "flatScalePentatonic")
    {
        juce::MidiMessageSequence result;
        if (pentatonicInput (scale, clipLengthInTicks, result))
            return result;
        // Must happen before the prefix tests, which then send the new mode to flatInput.
        mode = "flatScaleTonicHarmonic5";
    }

    if (mode == "chordsWithoutBass")
        return chordsWithoutBass (sequence);
    if (mode == "chordsOpen")
        return chordsOpen (sequence);
    // Compared by prefix, as a note count follows the name.
    if (mode.startsWith ("flatHarmonic") || mode.startsWith ("flatScaleHarmonic") || mode.startsWith ("flatScaleTonicHarmonic")
        || mode.startsWith ("flatScaleTSDHarmonic"))
        return flatInput (sequence, mode, clipLengthInTicks, scale);

    return sequence;
}
