#pragma once

#include "JuceIncludes.h"

#include <vector>

class MidiConverterModel;
class MidiConverterNoteModel;

// The piano roll's context menu of one note, as data: its items with ids and tick marks, built anew
// for every right click from the note's settings, and what each item does. The view turns it into
// a popup menu; a choice is carried out by its text, so "Reset" runs every option's reset.
class MidiConverterNoteMenu
{
public:
    struct Entry
    {
        enum class Kind { item, separator, submenu };

        Kind kind = Kind::item;
        juce::String text;
        int id = 0;              // items only: the index of the text in itemTexts
        bool ticked = false;
        std::vector<Entry> children;   // submenus only
    };

    explicit MidiConverterNoteMenu (const MidiConverterNoteModel& note);

    // Carries out the item of that id on the note; 0 (dismissed) or an unknown id does nothing.
    void choose (int id, MidiConverterNoteModel& note, MidiConverterModel& model) const;

    // Carries out the item of that text.
    static void apply (const juce::String& text, MidiConverterNoteModel& note, MidiConverterModel& model);

    std::vector<Entry> entries;
    // Entry 0 is the placeholder "Nothing"; an item's id is the index of its text.
    juce::StringArray itemTexts { "Nothing" };

private:
    Entry& item (std::vector<Entry>& into, const juce::String& text, bool ticked);
    static void separator (std::vector<Entry>& into);
};
