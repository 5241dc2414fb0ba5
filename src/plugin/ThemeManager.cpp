/*
 * Lists the PNG themes once, at construction, and switches the current theme by name. A name from
 * theme.xml and one passed in directly both go through setTheme, which looks at the disk again
 * rather than at the list. A name whose image is missing or does not decode leaves both the
 * current theme and theme.xml as they were.
 */
#include "plugin/ThemeManager.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"

ThemeManager::ThemeManager()
    : themesFolder (Tools::getBaseDirectory (BuildIdentity::projectName(), false).getChildFile ("themes")),
      settingsFolder (Tools::getBaseDirectory (BuildIdentity::projectName(), false).getChildFile ("settings"))
{
    if (themesFolder.isDirectory())
        for (const auto& file : OutsideFile::findChildFiles (themesFolder, juce::File::findFiles, true, "*.png").found)
            themeNames.add (file.getFileNameWithoutExtension());
}

juce::File ThemeManager::getThemeSettingsFile()
{
    return Tools::getBaseDirectory (BuildIdentity::projectName(), false).getChildFile ("settings").getChildFile ("theme.xml");
}

bool ThemeManager::setThemeFromSettings()
{
    const auto file = getThemeSettingsFile();
    if (! file.existsAsFile())
        return false;

    const auto parsed = OutsideXml::parseFile (file);
    const auto& xml = parsed.element;
    // A null element means that nothing could be parsed.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("theme"))
        return false;

    const auto name = xml->getStringAttribute ("themeName");
    if (name.isEmpty())
        return false;

    // Not saved: the name has just come from theme.xml.
    setTheme (name, false);
    return true;
}

void ThemeManager::setTheme (juce::String name, bool save)
{
    const auto imageFile = themesFolder.getChildFile (name + ".png");
    if (! imageFile.existsAsFile())
        return;

    // theme images are the user's files: one that does not decode leaves the current look
    const auto image = OutsideFile::loadImage (imageFile);
    if (! image.isValid())
        return;

    // Set together, after both checks, so the name belongs to the image held.
    themeName = name;
    themeImage = image;

    // Reached only once the image has loaded, so a name that failed is not remembered.
    if (save)
    {
        juce::XmlElement theme ("theme");
        theme.setAttribute ("themeName", themeName);
        theme.writeTo (settingsFolder.getChildFile ("theme.xml"));
    }
}
