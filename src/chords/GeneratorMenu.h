#pragma once

#include "JuceIncludes.h"

class ChordProgressionModel;

// The generator menu as data: what it lists, with which numbers and states, and what each choice
// does. Built from the chord-progression model, shown as a popup menu through the platform
// services and carried out on the model. Message thread.
class GeneratorMenu
{
public:
    enum class Kind { sectionHeader, item, separator };
    enum class Action { none, generate, toggleLockScale, save, copy };

    struct Entry
    {
        Kind kind = Kind::item;
        juce::String text;
        int number = 0;
        bool enabled = true;
        bool ticked = false;
        Action action = Action::none;
        // The algorithm's index in the visible list, for generate.
        int algorithm = -1;
    };

    static constexpr int lockScaleNumber = 424242;
    // The two option items are told apart by numbers of their own that no algorithm reaches.
    static constexpr int saveNumber = 424243;
    static constexpr int copyNumber = 424244;

    // showAlgorithms: the visible algorithms; showOptions: "Lock scale", the ticked last algorithm
    // and the save and copy items.
    static GeneratorMenu build (const ChordProgressionModel& model, bool showAlgorithms, bool showOptions);

    juce::PopupMenu toPopupMenu() const;
    // The entry a chosen number stands for; null for 0 and for numbers of no enabled item.
    const Entry* findChoice (int number) const;
    // Carries out the chosen number on the model; nothing for 0 or a number of no enabled item.
    void perform (ChordProgressionModel& model, int number) const;

    juce::Array<Entry> entries;

    // The chords of a progression as a file name can hold them, in order and apart by blanks
    // ("C Am F G7"): the root (U+266F, the sharp sign, for "#") and the chord type ("*" left out), nothing
    // for a major triad. Empty when there are more than mostNamedChords chords or one of them is no
    // chord type known to the scale model.
    static constexpr int mostNamedChords = 8;
    static juce::String chordSymbolsOf (const juce::MidiMessageSequence& sequence);
    // The save dialog's proposal for a progression in folder: its chords, or "chord progression"
    // with a number, under a name no file there has yet.
    static juce::File proposedFileFor (const ChordProgressionModel& model, const juce::File& folder);
    // The folder the last progression was saved to, for all instances of the process; the own
    // folder until the first save, and again when it is gone.
    static juce::File lastSaveFolder;

private:
    static void toggleLockScale (ChordProgressionModel& model);
    static void save (ChordProgressionModel& model);
    static void copy (ChordProgressionModel& model);
};
