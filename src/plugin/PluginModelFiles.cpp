/*
 * Builds an XML snapshot of the plugin state with one child per existing page, and passes on news
 * of changed preset files and a written settings file.
 */
#include "plugin/PluginModel.h"
#include "plugin/SettingsHelper.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "patterns/PageMessages.h"

//==================================================================================================
juce::XmlElement PluginModel::getXml()
{
    // While cachedXml is set it wins over the live state: the caller gets a copy of it, without
    // any later changes.
    if (cachedXml != nullptr)
        return *cachedXml;

    juce::XmlElement root (loadSave->rootName);

    auto* general = root.createNewChildElement ("general");
    general->setAttribute ("version", loadSave->version);
    general->setAttribute ("numberOfPages", numPages);
    general->setAttribute ("currentPageNumber", currentPageNumber.load());
    general->setAttribute ("internalChangeNumber", internalChangeNumber);
    general->setAttribute ("soundNumber", synthAudioSource.soundType);
    general->setAttribute ("soundName", synthAudioSource.chosenSoundName());

    // A null page is skipped but the index still advances, so with three pages and the second
    // null, getXmlForPageModel receives 0 and 2. The root element takes ownership of each child.
    for (int i = 0; i < numPages; ++i)
        if (auto* page = pages[i])
            root.addChildElement (loadSave->getXmlForPageModel (page, i, true));

    return root;
}

//==================================================================================================
void PluginModel::presetFilesWereAdded()
{
    if (auto* page = pages[currentPageNumber])
    {
        // A closed gate holds back both steps, so the host isn't informed either.
        if (page->isMessageGateOpen())
        {
            informHostAboutChanges();
            page->sendActionMessage (PageMessages::thePresetListHasChanged);
        }
    }
}

void PluginModel::settingsFileWasWritten()
{
    SettingsHelper::updateSettingsInAllInstances();
}
