/*
 * Builds a note's popup choices as a tree of entries and turns a chosen text back into setter
 * calls on the note. The constructor walks the value tables and number ranges, makes each label
 * with the text helpers and ticks the entries equal to the note's current settings. An id then
 * leads through the stored texts to the apply step, which rebuilds the same labels and compares
 * them whole. Labels and matching share these tables and helpers, so a changed wording must come
 * from the shared place or the choice is no longer recognised.
 */
#include "converter/MidiConverterNoteMenu.h"
#include "converter/MidiConverterModel.h"

namespace
{
    // The extra-note items and the values they store: n + 1 for plus steps, 20 + n for minus
    // steps, 40 (+ n) and 60 + n for the same an octave higher. Separators are empty texts.
    const std::pair<const char*, int> extraNoteItems[] = {
        { "Add extra note: + 5", 6 }, { "Add extra note: + 4", 5 }, { "Add extra note: + 3", 4 },
        { "Add extra note: + 2", 3 }, { "Add extra note: + 1", 2 }, { "", 0 },
        { "Add no extra note", 0 }, { "", 0 },
        { "Add extra note: - 1", 21 }, { "Add extra note: - 2", 22 }, { "Add extra note: - 3", 23 },
        { "Add extra note: - 4", 24 }, { "Add extra note: - 5", 25 }, { "", 0 },
        { "Add extra note: + 5 (+ Oct)", 45 }, { "Add extra note: + 4 (+ Oct)", 44 }, { "Add extra note: + 3 (+ Oct)", 43 },
        { "Add extra note: + 2 (+ Oct)", 42 }, { "Add extra note: + 1 (+ Oct)", 41 }, { "", 0 },
        { "Add extra note: + Octave", 40 }, { "", 0 },
        { "Add extra note: - 1 (+ Oct)", 61 }, { "Add extra note: - 2 (+ Oct)", 62 }, { "Add extra note: - 3 (+ Oct)", 63 },
        { "Add extra note: - 4 (+ Oct)", 64 }, { "Add extra note: - 5 (+ Oct)", 65 },
    };

    const int offeredStrums[] = { 8, 7, 6, 5, 4, 3, 0, -3, -4, -5, -6, -7, -8 };
    // 1 is left out because "Octave + 1" has its own entry outside the submenu, with toggle
    // behaviour.
    const int octaveSubmenu[] = { 2, 0, -1, -2 };

    // Puts a space between sign and digits: "Strum " with -3 gives "Strum - 3", and 0 gets no
    // sign. With an empty prefix the result is a bare "+ 3", which cannot equal a strum or octave
    // label because whole texts are compared.
    juce::String signedText (const juce::String& prefix, int value)
    {
        if (value == 0)
            return prefix + "0";
        return prefix + (value > 0 ? "+ " : "- ") + juce::String (std::abs (value));
    }

    juce::String triggerText (int value) { return signedText ({}, value); }
    juce::String strumText (int value) { return signedText ("Strum ", value); }
    juce::String octaveText (int value) { return signedText ("Octave ", value); }

    // The value a text of one option stores, or false when the text is none of that option's.
    bool triggerValueFor (const juce::String& text, int& value)
    {
        // Spans both the direct entries (5 to -5) and those under "More" (6 to 10 either way), so
        // "- 7" is found at n = -7.
        for (int n = -10; n <= 10; ++n)
            if (text == triggerText (n))
            {
                value = n;
                return true;
            }
        return false;
    }

    bool strumFor (const juce::String& text, int& value)
    {
        for (auto n : offeredStrums)
            if (text == strumText (n))
            {
                value = n;
                return true;
            }
        return false;
    }

    bool extraNoteFor (const juce::String& text, int& value)
    {
        // Skipping empty texts keeps a separator row from matching and storing its 0. "Add no
        // extra note" also stores 0, so callers need the returned bool to tell it from no match.
        for (const auto& [itemText, stored] : extraNoteItems)
            if (*itemText != 0 && text == itemText)
            {
                value = stored;
                return true;
            }
        return false;
    }
}

MidiConverterNoteMenu::Entry& MidiConverterNoteMenu::item (std::vector<Entry>& into, const juce::String& text, bool ticked)
{
    itemTexts.add (text);
    Entry entry;
    entry.text = text;
    // The list already holds its placeholder at index 0, so the first item gets id 1. Numbering
    // runs on through submenus, which keeps ids unique across the whole menu.
    entry.id = itemTexts.size() - 1;
    entry.ticked = ticked;
    into.push_back (entry);
    // The reference holds only until the vector next grows.
    return into.back();
}

void MidiConverterNoteMenu::separator (std::vector<Entry>& into)
{
    Entry entry;
    entry.kind = Entry::Kind::separator;
    into.push_back (entry);
}

MidiConverterNoteMenu::MidiConverterNoteMenu (const MidiConverterNoteModel& note)
{
    const auto submenu = [this] (const juce::String& text)
    {
        Entry entry;
        entry.kind = Entry::Kind::submenu;
        entry.text = text;
        entries.push_back (entry);
        return entries.size() - 1;
    };

    item (entries, "Reset", false);
    separator (entries);
    item (entries, "Copy", false);
    item (entries, "Paste", false);
    separator (entries);
    item (entries, "Resume playing notes", note.resumePlayingNotes);

    // Entries may move while a submenu's items are added, so each is found again by index.
    std::vector<Entry> children;
    const auto extraIndex = submenu ("Add extra note");
    for (const auto& [text, stored] : extraNoteItems)
        *text == 0 ? separator (children) : (void) item (children, text, note.addExtraNotes == stored);
    entries[extraIndex].children = std::move (children);
    separator (entries);

    // The vector was just moved from and its content is unspecified, so it is emptied before it
    // collects the next submenu's items.
    children = {};
    const auto strumIndex = submenu ("Strum");
    for (auto n : offeredStrums)
        item (children, strumText (n), note.strum == n);
    entries[strumIndex].children = std::move (children);

    item (entries, "Octave + 1", note.octave == 1);

    children = {};
    const auto octaveIndex = submenu ("Octave");
    for (auto n : octaveSubmenu)
        item (children, octaveText (n), note.octave == n);
    entries[octaveIndex].children = std::move (children);
    separator (entries);

    for (int n = 5; n >= -5; --n)
        item (entries, triggerText (n), note.triggerValue == n);

    children = {};
    const auto moreIndex = submenu ("More");
    for (int n = 10; n >= 6; --n)
        item (children, triggerText (n), note.triggerValue == n);
    separator (children);
    for (int n = -6; n >= -10; --n)
        item (children, triggerText (n), note.triggerValue == n);
    entries[moreIndex].children = std::move (children);
    separator (entries);
}

void MidiConverterNoteMenu::choose (int id, MidiConverterNoteModel& note, MidiConverterModel& model) const
{
    if (id > 0 && id < itemTexts.size())
        apply (itemTexts[id], note, model);
}

void MidiConverterNoteMenu::apply (const juce::String& text, MidiConverterNoteModel& note, MidiConverterModel& model)
{
    // For "Reset" each `reset ||` test below short-circuits and 0 is stored; the note's group is
    // not touched.
    const bool reset = text == "Reset";
    int value = 0;

    if (text == "Copy")
        model.copiedNoteSettings.copySettingsFromOtherNote (note);
    else if (text == "Paste")
        note.copySettingsFromOtherNote (model.copiedNoteSettings);

    if (reset || triggerValueFor (text, value))
        note.setTriggerValue (reset ? 0 : value);

    // This entry toggles: octave 1 goes back to 0, and any other octave, such as 2, becomes 1. The
    // submenu's entries set their value outright.
    if (text == "Octave + 1")
        note.setOctave (note.octave == 1 ? 0 : 1);
    else if (reset)
        note.setOctave (0);
    else
        for (auto n : octaveSubmenu)
            if (text == octaveText (n))
                note.setOctave (n);

    if (reset || strumFor (text, value))
        note.setStrum (reset ? 0 : value);

    if (text == "Resume playing notes")
        note.setResumePlayingNotes (! note.resumePlayingNotes);
    else if (reset)
        note.setResumePlayingNotes (false);

    // "Add extra note: + 3 (+ Oct)" stores 43, for example, while "Add extra note: + 3" stores 4.
    if (reset || extraNoteFor (text, value))
        note.setAddExtraNotes (reset ? 0 : value);
}
