/*
 * Holds the chord types as semitone offsets and turns loose notes into a closed chord built up
 * from its root. A table made once from each usable type in twelve transpositions is indexed by a
 * 12-bit set of pitch classes. A request reduces its notes to the same kind of set, so their
 * order, octave and doublings don't matter, then shifts the template it finds to the wanted
 * register. The first request builds the table unless prepareChordTemplates has run before, and
 * building it allocates.
 */
#include "foundation/ChordTypes.h"

#include <array>
#include <bitset>

namespace
{
    const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    struct ChordTypeDefinition
    {
        const char* name;
        // Semitones in ascending order, which may pass an octave (14 is the ninth) or, in hvn, lie
        // below 0.
        std::initializer_list<int> offsets;
    };

    // Insertion order matters: it fixes the iteration order of the hash maps that callers rely on.
    const ChordTypeDefinition chordTypeDefinitions[] = {
        { "m7+5-9", { 0, 3, 8, 10, 13 } },
        { "7+5-9", { 0, 4, 8, 10, 13 } },
        { "m9+5", { 0, 10, 14 } },
        { "m7+5", { 0, 3, 8, 10 } },
        { "9+5", { 0, 10, 13 } },
        { "7+5", { 0, 4, 8, 10 } },
        { "7-10", { 0, 4, 7, 10, 15 } },
        { "m7-5", { 0, 3, 6, 10 } },
        { "sus4", { 0, 5, 7 } },
        { "m7-9", { 0, 3, 7, 10, 13 } },
        { "7-5", { 0, 4, 6, 10 } },
        { "sus2", { 0, 2, 7 } },
        { "m13", { 0, 3, 7, 10, 14, 17, 21 } },
        { "7-9", { 0, 4, 7, 10, 13 } },
        { "7sus4", { 0, 5, 7, 10 } },
        { "m+5", { 0, 3, 8 } },
        { "13", { 0, 4, 7, 10, 14, 17, 21 } },
        { "m6*9", { 0, 3, 7, 9, 14 } },
        { "7sus2", { 0, 2, 7, 10 } },
        { "+5", { 0, 4, 8 } },
        { "m11+", { 0, 3, 7, 10, 14, 18 } },
        { "6*9", { 0, 4, 7, 9, 14 } },
        { "m6", { 0, 3, 7, 9 } },
        { "dim", { 0, 3, 6 } },
        { "11+", { 0, 4, 7, 10, 14, 18 } },
        { "9sus4", { 0, 5, 7, 10, 14 } },
        { "6", { 0, 4, 7, 9 } },
        { "m", { 0, 3, 7 } },
        { "maj11", { 0, 4, 7, 11, 14, 17 } },
        { "maj9", { 0, 4, 7, 11, 14 } },
        { "maj7", { 0, 4, 7, 11 } },
        { "major", { 0, 4, 7 } },
        { "m11", { 0, 3, 7, 10, 14, 17 } },
        { "m9", { 0, 3, 7, 10, 14 } },
        { "m7", { 0, 3, 7, 10 } },
        { "hvn", { -4, -2, 3, 7 } },
        { "5", { 0, 7, 12 } },
        { "11", { 0, 4, 7, 10, 14, 17 } },
        { "9", { 0, 4, 7, 10, 14 } },
        { "7", { 0, 4, 7, 10 } },
    };

    int pitchClassOf (int note) noexcept
    {
        // The remainder of a negative int is negative or zero in C++, so 12 is added before the
        // second remainder: -4 gives -4, then 8.
        return ((note % 12) + 12) % 12;
    }
}

int ChordTypes::getNumChordTypes()
{
    return (int) std::size (chordTypeDefinitions);
}

juce::String ChordTypes::getChordTypeName (int index)
{
    return juce::isPositiveAndBelow (index, getNumChordTypes()) ? juce::String (chordTypeDefinitions[index].name)
                                                                : juce::String();
}

juce::Array<int> ChordTypes::getChordTypeOffsets (int index)
{
    return juce::isPositiveAndBelow (index, getNumChordTypes()) ? juce::Array<int> (chordTypeDefinitions[index].offsets)
                                                                : juce::Array<int>();
}

juce::String ChordTypes::getNoteName (int pitchClass)
{
    return pitchClass >= 0 && pitchClass < 12 ? juce::String (noteNames[pitchClass]) : juce::String();
}

int ChordTypes::getPitchClassForNoteName (const juce::String& name)
{
    // Only the sharp spellings of noteNames match: "c#" gives 1, but "Db" gives -1.
    for (int i = 0; i < 12; ++i)
        if (name.equalsIgnoreCase (noteNames[i]))
            return i;
    return -1;
}

namespace
{
    // Chords in closed position by their pitch-class set (bit p for pitch class p). Built once,
    // before first use, by whichever thread gets there first; read-only afterwards.
    struct ChordTemplateTable
    {
        ChordTemplateTable()
        {
            // Table order settles ties between types. C, E, G, A is both 6 on C and m7 on A; m7
            // stands later in the table, so its template with root 9 is the one kept.
            for (int type = 0; type < ChordTypes::getNumChordTypes(); ++type)
            {
                // Every other type starts at offset 0, so the lowest note of its template is its
                // root, and the lookup relies on that. This one starts at -4.
                if (ChordTypes::getChordTypeName (type) == "hvn")
                    continue;

                const auto offsets = ChordTypes::getChordTypeOffsets (type);
                // A symmetric chord meets itself again here: +5 has the same pitch classes at 0, 4
                // and 8, so the template from 8 stays and C, E, G# is answered with root 8.
                for (int transposition = 0; transposition < 12; ++transposition)
                {
                    juce::Array<int> notes;
                    for (auto offset : offsets)
                        notes.addIfNotAlreadyThere (offset + transposition);
                    notes.sort();

                    std::bitset<12> classes;
                    for (auto note : notes)
                        classes.set ((size_t) pitchClassOf (note));

                    // A later template or transposition with the same pitch classes wins.
                    chords[classes.to_ulong()] = notes;
                }
            }
        }

        const juce::Array<int>* find (unsigned long classes) const
        {
            const auto& chord = chords[classes];
            // An empty slot means that no template has this set, since each stored template has
            // notes. The pointer stays valid because the only table is static and const.
            return chord.isEmpty() ? nullptr : &chord;
        }

        // One slot for each subset of the twelve pitch classes: 2 to the power of 12 is 4096.
        std::array<juce::Array<int>, 4096> chords;
    };

    const ChordTemplateTable& chordMap()
    {
        static const ChordTemplateTable table;
        return table;
    }
}

void ChordTypes::prepareChordTemplates()
{
    chordMap();
}

juce::Array<int> ChordTypes::getCalculatedClosedRootChord (juce::Array<int> chord, int base, int minimum)
{
    juce::Array<int> result;
    getCalculatedClosedRootChordInto (chord, base, minimum, result);
    return result;
}

bool ChordTypes::getCalculatedClosedRootChordInto (const juce::Array<int>& chord, int base, int minimum, juce::Array<int>& out)
{
    // Emptied before chord is read, so the two must not be the same array. clearQuick keeps the
    // storage for the next call.
    out.clearQuick();
    // Counts notes, not pitch classes: C, G and the C above pass and match type 5, while C and G
    // alone do not.
    if (chord.size() < 3)
        return false;

    std::bitset<12> classes;
    for (auto note : chord)
        classes.set ((size_t) pitchClassOf (note));

    const auto* found = chordMap().find (classes.to_ulong());
    if (found == nullptr)
        return false;

    // The template is sorted, so its first note is the root.
    const int lowest = found->getFirst();
    int target = pitchClassOf (lowest) + base;
    // At most one octave is added. G, B, D with base 48 and minimum 60 has its root at 55, which
    // becomes 67; the template 7, 11, 14 then comes out as 67, 71, 74.
    if (target < minimum)
        target += 12;

    for (auto note : *found)
        out.add (note + target - lowest);
    return true;
}
