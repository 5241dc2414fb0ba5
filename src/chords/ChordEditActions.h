#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The fixed entries of the chord lane's menu, which the progression model carries out. The text is
// what the menu shows and what the model accepts (exactly, case-sensitively); the menu and the
// model both go through the id, so an entry renamed on one side cannot silently stop editing on the
// other. Changing a chord or its bass takes a chord or note name instead, which is no fixed entry.
namespace ChordEditActions
{
    enum class Id
    {
        invertUp,
        invertDown,
        chordOctaveUp,
        chordOctaveDown,
        bassOctaveUp,
        bassOctaveDown,
        transposeUp,
        transposeDown
    };

    struct Entry
    {
        Id id;
        const char* text;
    };

    inline constexpr Entry entries[] = {
        { Id::invertUp, "Invert up" },
        { Id::invertDown, "Invert down" },
        { Id::chordOctaveUp, "Chord one octave up" },
        { Id::chordOctaveDown, "Chord one octave down" },
        { Id::bassOctaveUp, "Bass note one octave up" },
        { Id::bassOctaveDown, "Bass note one octave down" },
        { Id::transposeUp, "Transpose all notes one semitone up" },
        { Id::transposeDown, "Transpose all notes one semitone down" },
    };

    inline const char* textOf (Id id)
    {
        for (const auto& entry : entries)
            if (entry.id == id)
                return entry.text;
        jassertfalse;
        return "";
    }

    inline std::optional<Id> idOf (const juce::String& text)
    {
        for (const auto& entry : entries)
            if (text == entry.text)
                return entry.id;
        return std::nullopt;
    }

    // The transpositions act on the whole progression rather than on the chord under the mouse.
    inline bool isTransposition (Id id) { return id == Id::transposeUp || id == Id::transposeDown; }
}
