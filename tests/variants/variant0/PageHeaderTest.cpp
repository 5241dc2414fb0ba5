#include "ui/UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/PageBorderComponent.h"

namespace
{
    class PageHeader : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
        }

        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        // A page preset file written from a page of the model with the given swing type.
        void writePreset (const juce::String& relativePath, int swingType)
        {
            PageModel page (model.get(), PageModel::temporaryPageIndex);
            page.setSwingType (swingType);
            page.setPatternTriggerType (2);
            std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (&page, 0, false));
            auto file = LoadSave::presetsDirectory.getChildFile (relativePath + ".pge");
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (xml->toString()));
        }

        static juce::StringArray items (const juce::ComboBox& box)
        {
            juce::StringArray texts;
            for (int i = 0; i < box.getNumItems(); ++i)
                texts.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
            return texts;
        }

        // "id:text" of every item, with "+" for a ticked one and "-" for a disabled one
        static juce::StringArray describe (const juce::PopupMenu& menu)
        {
            juce::StringArray texts;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (item.isSeparator)
                    texts.add ("---");
                else if (item.isSectionHeader)
                    texts.add ("[" + item.text + "]");
                else
                    texts.add (juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "+" : "") + (item.isEnabled ? "" : "-"));
            }
            return texts;
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}

TEST_F (PageHeader, PresetListOfThePresetsFolderAndOfAPackage)
{
    writePreset ("Alpha", 8);
    writePreset ("beta", 8);
    writePreset ("Drums/Kick", 16);
    writePreset ("Drums/Hats", 8);
    writePreset ("Arps/Up", 8);

    auto* page = model->pages[0];
    PageBorderComponent header (page, true);
    EXPECT_EQ (items (header.presetList),
               juce::StringArray ({ "1:< Presets >", "2:[ Arps ]", "3:[ Drums ]", "4:Alpha", "5:beta" }));

    // entering a package loads its first preset and names the page after it
    header.presetList.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (header.currentPresetFolder, "Drums");
    EXPECT_EQ (items (header.presetList),
               juce::StringArray ({ "1:< Presets in 'Drums' >", "2:[ .. ]", "3:Hats", "4:Kick" }));
    EXPECT_EQ (page->presetName, "Drums/Hats");
    EXPECT_EQ (page->swingType, 16) << "the page keeps its own page settings";
    EXPECT_EQ (page->patternTriggerType, 2);

    header.presetList.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (page->presetName, "Drums/Kick");

    // "[ .. ]" goes back and loads the presets folder's first preset
    header.presetList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (header.currentPresetFolder, "");
    EXPECT_EQ (page->presetName, "Alpha");

    // a stored name with a backslash shows the folder's list with the bare name
    page->setPresetName ("Arps\\Up");
    header.setDisplayFromModel();
    EXPECT_EQ (header.currentPresetFolder, "Arps");
    EXPECT_EQ (header.presetList.getText(), "Up");
}

TEST_F (PageHeader, SettingsMenuIdsWithAndWithoutTheDefaultInputTransformer)
{
    PageBorderComponent header (model->pages[0], false);

    const struct { double factor; int enableDefaultCfx; const char* tick; bool withCfx; } cases[] = {
        { 1.0, 0, "100%", false },
        { 0.7, 1, "70%", true },
        { 1.25, 0, nullptr, false },
    };
    for (const auto& c : cases)
    {
        model->doubleVariables.set ("uiScaleFactor", c.factor);
        model->intVariables.set ("enableDefaultCFX", c.enableDefaultCfx);
        platform.shownMenus.clear();
        header.clickOnSettings();
        ASSERT_EQ (platform.shownMenus.size(), 1u);
        const auto menu = describe (platform.shownMenus[0]);

        // no themes in a fresh data folder: scaling ids 1 to 16, "Default CFX" 18
        EXPECT_EQ (menu[0], "[Themes:]");
        EXPECT_EQ (menu[1], "---");
        EXPECT_EQ (menu[2], "[UI scaling:]");
        EXPECT_TRUE (menu[3].startsWith ("1:50%"));
        EXPECT_TRUE (menu[18].startsWith ("16:200%"));
        EXPECT_EQ (menu.size(), c.withCfx ? 20 : 19) << c.factor;
        if (c.withCfx)
        {
            EXPECT_EQ (menu[19], "18:Default CFX");
        }

        juce::StringArray ticked;
        for (auto& item : menu)
            if (item.endsWith ("+"))
                ticked.add (item.fromFirstOccurrenceOf (":", false, false).dropLastCharacters (1));
        EXPECT_EQ (ticked, c.tick != nullptr ? juce::StringArray (c.tick) : juce::StringArray()) << c.factor;
    }

    // every whole percentage of the table ticks its own entry
    for (int percent = 50; percent <= 200; percent += 10)
        EXPECT_EQ (PageBorderComponent::getUiScalingTick (percent / 100.0), juce::String (percent) + "%");
    EXPECT_EQ (PageBorderComponent::getUiScalingTick (0.57), "57%");
}

TEST_F (PageHeader, ClipboardMenuPasteFollowsCopyAndCopyWritesThePagesDatastring)
{
    auto* page = model->pages[0];
    page->getPatternModels()[0]->setActive (1, true);
    PageBorderComponent header (page, false);

    header.clickOnClipboard();
    ASSERT_EQ (platform.shownMenus.size(), 1u);
    EXPECT_EQ (describe (platform.shownMenus[0]),
               juce::StringArray ({ "1:Copy to clipboard", "2:Paste from clipboard", "---", "3:Copy page", "4:Paste page-",
                                    "5:Load page", "6:Save page", "---", "7:Import package" }));

    platform.menuAnswers.push_back (3);
    header.clickOnClipboard();
    header.clickOnClipboard();
    EXPECT_TRUE (describe (platform.shownMenus[2]).contains ("4:Paste page"));

    platform.menuAnswers.push_back (1);
    header.clickOnClipboard();
    ASSERT_EQ (platform.clipboardWrites, 1);
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (platform.clipboard), "theType");
    // readers take the body without its group blanks
    const auto ungrouped = platform.clipboard.removeCharacters (" ");
    EXPECT_TRUE (LoadSave::isValidDatastring (ungrouped));
    const auto xml = juce::parseXML (LoadSave::convertDatastringToString (ungrouped));
    ASSERT_NE (xml, nullptr);

    // the datastring goes back into another page through "Paste from clipboard"
    auto* other = model->pages[1];
    ASSERT_EQ (other->getPatternModels()[0]->active, 0);
    PageBorderComponent otherHeader (other, false);
    platform.menuAnswers.push_back (2);
    otherHeader.clickOnClipboard();
    testsupport::pumpMessages (50);
    EXPECT_EQ (other->getPatternModels()[0]->active, 1);
}
