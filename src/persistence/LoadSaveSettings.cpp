#include "persistence/LoadSave.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/OutsideXml.h"
#include "foundation/WholeFileWriter.h"
#include "persistence/LoadSaveHost.h"

namespace
{
    const char* const settingsFileName = "settings.xml";
    const char* const settingsNotSavedText = "The settings could not be saved.";

    // Settings texts kept in the string variables under the attribute's own name, in reading order.
    const char* const textSettingsInReadingOrder[] = {
        "lastMidiImportFolder", "lastMidiPatternImportFolder", "lastMidiExportFolder", "lockGeneratorScale"
    };

    bool isGeneratorVariant()
    {
        return BuildIdentity::variantIs ("2");
    }
}

bool LoadSave::loadSettings()
{
    // The settings belong to an owner; a file service without one has nowhere to put them.
    if (host == nullptr)
        return false;

    host->getSettingsInputTransformer().reset();

    const auto file = settingsDirectory.getChildFile (settingsFileName);
    if (! file.existsAsFile())
        return false;

    const auto parsed = OutsideXml::parseFile (file);
    if (parsed.element == nullptr)
        return false;

    const auto& xml = parsed.element;

    if (! xml->getTagName().equalsIgnoreCase ("settings"))
    {
        setLastError ("File format not compatible.");
        return false;
    }

    if (xml->hasAttribute ("inputTransform"))
        host->getSettingsInputTransformer().setValuesFromString (xml->getStringAttribute ("inputTransform"));

    for (auto* name : textSettingsInReadingOrder)
        if (xml->hasAttribute (name))
            host->getStringVariables().set (name, Tools::getStringFromSaveXml (xml->getStringAttribute (name)));

    if (xml->hasAttribute ("uiScaleFactor"))
    {
        const auto text = Tools::getStringFromSaveXml (xml->getStringAttribute ("uiScaleFactor"));
        const double factor = StringTools::readDouble (text, 1.0);
        host->getDoubleVariables().set ("uiScaleFactor", juce::jlimit (0.5, 2.0, factor));
    }

    return true;
}

bool LoadSave::saveSettings()
{
    if (host == nullptr)
        return false;

    auto& strings = host->getStringVariables();
    const auto escaped = [&strings] (const char* name)
    {
        return Tools::makeStringXmlSave (strings.contains (name) ? strings[name] : juce::String());
    };

    juce::XmlElement settings ("settings");
    settings.setAttribute ("inputTransform", host->getSettingsInputTransformer().dataString);

    if (isGeneratorVariant())
    {
        settings.setAttribute ("lastMidiImportFolder", escaped ("lastMidiImportFolder"));
        settings.setAttribute ("lastMidiExportFolder", escaped ("lastMidiExportFolder"));
        settings.setAttribute ("lockGeneratorScale", escaped ("lockGeneratorScale"));
    }

    settings.setAttribute ("lastMidiPatternImportFolder", escaped ("lastMidiPatternImportFolder"));

    auto& doubles = host->getDoubleVariables();
    const double scaleFactor = doubles.contains ("uiScaleFactor") ? doubles["uiScaleFactor"] : 1.0;
    settings.setAttribute ("uiScaleFactor", Tools::makeStringXmlSave (juce::String (scaleFactor)));

    const auto file = settingsDirectory.getChildFile (settingsFileName);
    WholeFileWriter out (file);
    settings.writeTo (out);
    if (const auto written = out.commit(); written.failed())
    {
        // Telling the instances to reload now would read the old file back and silently undo the
        // change; keep it in memory instead and say what went wrong.
        // The writer's text names the file and the system's reason.
        setLastError (juce::String (settingsNotSavedText) + "\n\n" + written.getErrorMessage());

        // A save follows a change the user made in the open editor; without one nobody is there to tell.
        if (host->getEditorComponent() != nullptr)
            host->showAttentionMessage (getLastError());

        return false;
    }

    host->settingsFileWasWritten();
    return true;
}
