/*
 * Lays out the generator's popup menu as a list of entries, shows it, and carries out the picked
 * number on the chord progression model. One menu object serves the whole round: build fills the
 * entries, toPopupMenu copies them into a popup, and perform looks the returned number up in those
 * same entries. Saving proposes a file name spelled from the progression's chords and remembers
 * its folder for the process once a write has succeeded. The scale lock lives in the plugin
 * model's string variables and is rolled back when the settings can't be written.
 */
#include "chords/GeneratorMenu.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/ChordTypes.h"
#include "foundation/MidiTools.h"
#include "foundation/PlatformServices.h"
#include "foundation/SaveChooser.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <map>

namespace
{
    // Promises that the old file is intact, so it holds only as long as writeChordProgressionFile
    // leaves the target alone when it fails.
    const char* const progressionNotSavedText = "The chord progression couldn't be saved; the file keeps what it held before.";

    // A null plugin model, a missing variable and any value but "1" count as unlocked.
    bool isScaleLocked (const PluginModel* pluginModel)
    {
        return pluginModel != nullptr && pluginModel->stringVariables.contains ("lockGeneratorScale")
            && pluginModel->stringVariables["lockGeneratorScale"] == "1";
    }

    juce::Component* dialogParent (const ChordProgressionModel& model)
    {
        return model.pluginModel != nullptr ? model.pluginModel->editor : nullptr;
    }

    void showError (const ChordProgressionModel& model, const juce::String& text)
    {
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", text, "OK", dialogParent (model));
    }

    // Where a chosen path is written: with ".tvs" (added unless it ends so, in any case) and legal.
    juce::File chordProgressionFileFor (juce::String path)
    {
        // "Song.TVS" keeps its ending, while "Song.v2" becomes "Song.v2.tvs".
        if (! path.toLowerCase().endsWith (".tvs"))
            path << ".tvs";
        // Both the dialog's callback in save and saveChordProgressionAs come through here, so the
        // path the dialog settles on is the one written. A second pass changes nothing more.
        return juce::File (juce::File::createLegalPathName (path));
    }

    // The usual names first: a chord read two ways is named the more usual way.
    const char* const usualChordTypes[] = { "major", "m", "7", "m7", "maj7", "dim", "sus4", "sus2", "5", "6", "m6",
                                            "6*9", "9", "m9", "maj9", "7sus4", "m7-5", "+5" };

    // The symbol of the chord of these pitch classes ("Am", "G7", "C"); empty when no chord type
    // holds exactly these classes. Of several readings, a usual one on the lowest note wins (C6 over
    // Am7 with C in the bass, Am7 with A), else the most usual one (an inverted C stays C).
    juce::String chordSymbolFor (std::bitset<12> classes, int lowestClass)
    {
        // Tries each chord type on all twelve roots and keeps the reading with the lowest rank.
        juce::String best;
        int bestRank = std::numeric_limits<int>::max();
        for (int type = 0; type < ChordTypes::getNumChordTypes(); ++type)
        {
            const auto name = ChordTypes::getChordTypeName (type);
            if (name == "hvn")   // a voicing with notes below its root, not a chord to name
                continue;

            const auto usual = std::find_if (std::begin (usualChordTypes), std::end (usualChordTypes),
                                             [&name] (const char* usualName) { return name == usualName; });
            const bool isUsual = usual != std::end (usualChordTypes);
            // Usual types rank 0 to 17 by their place in the list; the others start at 1000,
            // behind every usual one.
            const int typeRank = isUsual ? (int) (usual - std::begin (usualChordTypes)) : 1000 + type;

            const auto offsets = ChordTypes::getChordTypeOffsets (type);
            for (int root = 0; root < 12; ++root)
            {
                // Offsets are reduced to pitch classes, so octave and doubling don't count. The
                // comparison is exact: one note more or less than the type holds rules it out.
                std::bitset<12> ofType;
                for (auto offset : offsets)
                    ofType.set ((size_t) MidiTools::pitchClass (root + offset));
                if (ofType != classes)
                    continue;

                // The 100000 outweighs the place in the usual list, so a usual type on the lowest
                // note beats any other reading. C E G A over C: C6 ranks 9 and Am7 100003, so C6
                // wins. Over A it is Am7 with 3 against C6 with 100009.
                const int rank = typeRank + (isUsual && root == lowestClass ? 0 : 100000);
                // Equal ranks keep the reading found first, which settles chords that fit several
                // roots equally well.
                if (rank >= bestRank)
                    continue;
                bestRank = rank;
                // Saving drops "#" and "*" from a path: the sharp sign stands for "#", and "6*9"
                // is written "69" as chord symbols often are.
                best = ChordTypes::getNoteName (root).replace ("#", juce::CharPointer_UTF8 ("\xe2\x99\xaf"))
                       + (name == "major" ? juce::String() : name.removeCharacters ("*"));
            }
        }
        return best;
    }
}

juce::File GeneratorMenu::lastSaveFolder;

juce::String GeneratorMenu::chordSymbolsOf (const juce::MidiMessageSequence& sequence)
{
    // pitch classes and lowest note of each start tick, in time order
    std::map<double, std::pair<std::bitset<12>, int>> chords;
    // Notes belong to one chord only when their time stamps are equal; a note starting a tick
    // later opens a chord of its own. The map's order by time gives the order of the symbols.
    for (const auto* event : sequence)
    {
        const auto& message = event->message;
        if (! message.isNoteOn())
            continue;
        // 128 lies above the highest MIDI note, so the first note of a tick replaces it as the
        // lowest. For a tick already known try_emplace keeps the chord gathered so far.
        auto& chord = chords.try_emplace (message.getTimeStamp(), std::bitset<12>(), 128).first->second;
        chord.first.set ((size_t) MidiTools::pitchClass (message.getNoteNumber()));
        chord.second = std::min (chord.second, message.getNoteNumber());
    }
    // Eight start ticks are still named; a ninth gives an empty result.
    if (chords.empty() || (int) chords.size() > mostNamedChords)
        return {};

    juce::StringArray symbols;
    for (const auto& [tick, chord] : chords)
    {
        const auto symbol = chordSymbolFor (chord.first, MidiTools::pitchClass (chord.second));
        // One chord without a name drops the whole text, so a partial list can't pass for the
        // progression.
        if (symbol.isEmpty())
            return {};
        symbols.add (symbol);
    }
    return symbols.joinIntoString (" ");
}

juce::File GeneratorMenu::proposedFileFor (const ChordProgressionModel& model, const juce::File& folder)
{
    // No chords, too many chords and a chord without a symbol all give an empty text here and lead
    // to the generic name below.
    const auto symbols = chordSymbolsOf (model.getProgressions()->currentSequence);
    if (symbols.isNotEmpty())
        return SaveChooser::freeFileName (folder, symbols, ".tvs");
    return SaveChooser::freeFileName (folder, "chord progression", ".tvs", true);
}

GeneratorMenu GeneratorMenu::build (const ChordProgressionModel& model, bool showAlgorithms, bool showOptions)
{
    GeneratorMenu menu;
    auto& entries = menu.entries;

    const auto separator = []
    {
        Entry entry;
        entry.kind = Kind::separator;
        return entry;
    };
    // Headers and separators keep the number 0 and the action none from Entry's defaults, so they
    // can't be chosen.
    const auto header = [&entries] (const juce::String& text) { entries.add ({ Kind::sectionHeader, text }); };
    const auto options = [&entries]
    {
        entries.add ({ Kind::item, "Save chord progression", saveNumber, true, false, Action::save });
        entries.add ({ Kind::item, "Copy chord progression to clipboard", copyNumber, true, false, Action::copy });
    };

    if (showAlgorithms)
    {
        const auto names = model.generator.visibleAlgorithmNames;
        if (! names.isEmpty())
        {
            // The lock item needs both flags and at least one visible algorithm; without
            // algorithms just the save and copy items are listed.
            if (showOptions)
            {
                header ("Generator settings:");
                entries.add ({ Kind::item, "Lock scale", lockScaleNumber, true, isScaleLocked (model.pluginModel),
                               Action::toggleLockScale });
            }

            header ("Choose your generator algorithm:");
            for (int k = 0; k < names.size(); ++k)
            {
                // A separator still takes its number, so the numbers stay the list positions.
                if (names[k].contains ("---"))
                {
                    entries.add (separator());
                    continue;
                }
                const bool ticked = showOptions && names[k] == model.generator.lastAlgorithmName;
                // The number is the list position plus one, and the index is kept apart from it.
                // For "A", "---", "B" the items get the numbers 1 and 3 with the indexes 0 and 2.
                entries.add ({ Kind::item, names[k], k + 1, true, ticked, Action::generate, k });
            }

            if (showOptions)
            {
                entries.add (separator());
                header ("Other options:");
                options();
            }
        }
        else if (showOptions)
        {
            header ("Other options:");
            options();
        }
        else
        {
            // Disabled, so findChoice turns its number 1 down and perform does nothing with it.
            entries.add ({ Kind::item, "No options available.", 1, false });
        }
    }
    else if (showOptions)
    {
        options();
    }

    return menu;
}

// The popup gets texts, numbers and states; the actions stay behind in the entries, which is why a
// choice has to be resolved by this same object.
juce::PopupMenu GeneratorMenu::toPopupMenu() const
{
    juce::PopupMenu popup;
    for (const auto& entry : entries)
    {
        switch (entry.kind)
        {
            case Kind::sectionHeader: popup.addSectionHeader (entry.text); break;
            case Kind::separator:     popup.addSeparator(); break;
            case Kind::item:          popup.addItem (entry.number, entry.text, entry.enabled, entry.ticked); break;
        }
    }
    return popup;
}

const GeneratorMenu::Entry* GeneratorMenu::findChoice (int number) const
{
    // A JUCE popup reports 0 when it is dismissed without a choice.
    if (number == 0)
        return nullptr;
    for (const auto& entry : entries)
        if (entry.kind == Kind::item && entry.enabled && entry.number == number)
            return &entry;
    return nullptr;
}

void GeneratorMenu::perform (ChordProgressionModel& model, int number) const
{
    const auto* entry = findChoice (number);
    if (entry == nullptr)
        return;

    switch (entry->action)
    {
        case Action::generate:
            // The index was taken when the menu was built and is applied to the model's present
            // list, so the visible names must not change between build and perform.
            model.generateChordProgression (model.generator.visibleAlgorithmNames[entry->algorithm]);
            break;
        case Action::toggleLockScale: toggleLockScale (model); break;
        case Action::save:            save (model); break;
        case Action::copy:            copy (model); break;
        case Action::none:            break;
    }
}

void GeneratorMenu::toggleLockScale (ChordProgressionModel& model)
{
    auto* pluginModel = model.pluginModel;
    if (pluginModel == nullptr)
        return;

    const bool wasLocked = isScaleLocked (pluginModel);
    // Presence and old value are both read before the set below, since afterwards neither could be
    // recovered. Restoring a missing variable means removing it, not storing an empty text.
    const bool existed = pluginModel->stringVariables.contains ("lockGeneratorScale");
    const auto previous = pluginModel->stringVariables["lockGeneratorScale"];
    pluginModel->stringVariables.set ("lockGeneratorScale", wasLocked ? "0" : "1");

    // The settings file is what the setting lives in: when it cannot be written the setting stays as
    // it was (saveSettings has said why in front of the editor).
    if (pluginModel->loadSave != nullptr && ! pluginModel->loadSave->saveSettings())
    {
        if (existed)
            pluginModel->stringVariables.set ("lockGeneratorScale", previous);
        else
            pluginModel->stringVariables.remove ("lockGeneratorScale");
    }
}

void GeneratorMenu::save (ChordProgressionModel& model)
{
    // Taken before the dialog opens, so the file gets the progression as it was when the item was
    // chosen, even if the model changes meanwhile.
    const auto dataString = model.getChordProgressionDataString();
    const auto folder = ChordProgressionModel::getOwnChordProgressionsDirectory();

    // The own folder has to exist even when the dialog would start in lastSaveFolder.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        showError (model, "Chord progression directory not available!");
        return;
    }

    const auto start = lastSaveFolder.isDirectory() ? lastSaveFolder : folder;

    PlatformServices::FileRequest request;
    request.title = "Save chord progression...";
    request.startingPoint = proposedFileFor (model, start);
    request.patterns = "*.tvs";
    request.parent = dialogParent (model);

    const auto file = SaveChooser::chooseFileToSave (
        request, [] (const juce::File& chosen) { return chordProgressionFileFor (chosen.getFullPathName()); });
    // An empty file means that no target was chosen; nothing is written and the remembered folder
    // stays.
    if (file.getFullPathName().isEmpty())
        return;

    // The folder is remembered after a successful write only, so a failed target doesn't become
    // the next starting point.
    if (model.saveChordProgressionAs (file.getFullPathName(), dataString))
        lastSaveFolder = file.getParentDirectory();
}

bool ChordProgressionModel::saveChordProgressionAs (juce::String path, const juce::String& dataString)
{
    // An empty path returns false without a message; a failed write returns false after showing
    // one.
    if (path.isEmpty())
        return false;

    const auto file = chordProgressionFileFor (path);
    const auto written = writeChordProgressionFile (file, dataString);
    if (written.wasOk())
        return true;

    showError ("Error", juce::String (progressionNotSavedText) + "\n\n" + written.getErrorMessage());
    return false;
}

void GeneratorMenu::copy (ChordProgressionModel& model)
{
    const auto container = LoadSave::convertStringToDatastring (model.getChordProgressionDataString(), "tvs1");
    // The clipboard is touched only once the container exists, so a failed conversion leaves its
    // content as it was.
    if (container.isEmpty())
    {
        showError (model, "The chord progression couldn't be copied.");
        return;
    }
    PlatformServices::get().copyTextToClipboard (container);
}

//==================================================================================================
void ChordProgressionModel::letUserChooseChordProgressionGeneratorAlgorithm (bool showAlgorithms, bool showOptions)
{
    const auto menu = GeneratorMenu::build (*this, showAlgorithms, showOptions);
    const auto mouse = juce::Desktop::getMousePosition();
    // The empty rectangle at the mouse position is the popup's anchor.
    const int chosen = PlatformServices::get().showPopupMenu (menu.toPopupMenu(), pluginModel != nullptr ? pluginModel->editor : nullptr,
                                                              juce::Rectangle<int> (mouse.x, mouse.y, 0, 0));
    menu.perform (*this, chosen);
}
