#include "chords/GeneratorMenu.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/PlatformServices.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

namespace
{
    const char* const progressionNotSavedText = "The chord progression couldn't be saved; the file keeps what it held before.";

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
            entries.add ({ Kind::item, "No options available.", 1, false });
        }
    }
    else if (showOptions)
    {
        options();
    }

    return menu;
}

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
    const auto dataString = model.getChordProgressionDataString();
    const auto folder = ChordProgressionModel::getOwnChordProgressionsDirectory();

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        showError (model, "Chord progression directory not available!");
        return;
    }

    PlatformServices::FileRequest request;
    request.title = "Save chord progression...";
    request.startingPoint = folder.getChildFile ("preset.tvs");
    request.patterns = "*.tvs";
    request.save = true;
    request.parent = dialogParent (model);

    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (chosen.isEmpty())
        return;

    model.saveChordProgressionAs (chosen.getLast().getFullPathName(), dataString);
}

bool ChordProgressionModel::saveChordProgressionAs (juce::String path, const juce::String& dataString)
{
    if (path.isEmpty())
        return false;
    if (! path.toLowerCase().endsWith (".tvs"))
        path << ".tvs";

    const juce::File file (juce::File::createLegalPathName (path));
    const auto written = writeChordProgressionFile (file, dataString);
    if (written.wasOk())
        return true;

    showError ("Error", juce::String (progressionNotSavedText) + "\n\n" + written.getErrorMessage());
    return false;
}

void GeneratorMenu::copy (ChordProgressionModel& model)
{
    const auto container = LoadSave::convertStringToDatastring (model.getChordProgressionDataString(), "tvs1");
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
    const int chosen = PlatformServices::get().showPopupMenu (menu.toPopupMenu(), pluginModel != nullptr ? pluginModel->editor : nullptr,
                                                              juce::Rectangle<int> (mouse.x, mouse.y, 0, 0));
    menu.perform (*this, chosen);
}
