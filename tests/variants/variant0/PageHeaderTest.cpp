/*
 * Exercises the bar of a page: its preset list, settings and clipboard menus, layout and key
 * chooser. Each test builds a PageBorderComponent on a page of a new model over a fresh data
 * folder, makes a choice through a box or a queued menu answer, and reads the page or the recorded
 * menus. In the other direction, changes of a page reach the bar through posted messages, so a
 * test delivers these before it reads the bar or sets a control by hand. Preset files are written
 * before the bar that lists them is built.
 */
#include "ui/PageHeaderTestSupport.h"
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
            // The folder comes first, so that the model is built on the fresh data folder and not
            // on an earlier one; TearDown runs in the reverse order.
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
        }

        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        // A page preset file written from a page of the model with the given swing type.
        void writePreset (const juce::String& relativePath, int swingType, const juce::File& folder = LoadSave::presetsDirectory)
        {
            // A temporary page of its own carries the settings into the file, so the model's
            // numbered pages are not touched.
            PageModel page (model.get(), PageModel::temporaryPageIndex);
            page.setSwingType (swingType);
            page.setPatternTriggerType (2);
            std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (&page, 0, false));
            auto file = folder.getChildFile (relativePath + ".pge");
            // The relative path may name a package, as in "Drums/Kick", whose folder must exist
            // before the file is written.
            file.getParentDirectory().createDirectory();
            // A failure here leaves only this helper; the calling test goes on without the file.
            ASSERT_TRUE (file.replaceWithText (xml->toString()));
        }

        // The ids are part of the text because the tests choose by id, and an item's id changes
        // with the folder shown.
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
            // The iterator stays on the top level of the menu; items inside a submenu are not
            // listed.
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
    // Written out of order on purpose of the check: the list shows packages first, in brackets,
    // then the presets, each group sorted by name.
    writePreset ("Alpha", 8);
    writePreset ("beta", 8);
    writePreset ("Drums/Kick", 16);
    writePreset ("Drums/Hats", 8);
    writePreset ("Arps/Up", 8);

    auto* page = model->pages[0];
    PageBorderComponent header (page, true);
    auto& list = *header.presetList.comboBox;
    EXPECT_EQ (items (list),
               juce::StringArray ({ "1:< Presets >", "2:[ Arps ]", "3:[ Drums ]", "4:Alpha", "5:beta" }));

    // entering a package loads its first preset and names the page after it
    list.setSelectedId (3, juce::sendNotificationSync);
    // Id 3 was "[ Drums ]". Inside the package the ids start again, with 1 for the title, 2 for
    // the way back and 3 for the first preset.
    EXPECT_EQ (header.currentPresetFolder, "Drums");
    EXPECT_EQ (items (list),
               juce::StringArray ({ "1:< Presets in 'Drums' >", "2:[ .. ]", "3:Hats", "4:Kick" }));
    EXPECT_EQ (page->presetName, "Drums/Hats");
    // The loaded preset "Hats" was written with swing type 8, so 16 shows that the file's swing
    // type was not taken over.
    EXPECT_EQ (page->swingType, 16) << "the page keeps its own page settings";
    EXPECT_EQ (page->patternTriggerType, 2);

    list.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (page->presetName, "Drums/Kick");

    // "[ .. ]" goes back and loads the presets folder's first preset
    list.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (header.currentPresetFolder, "");
    // The first preset is the first file, "Alpha"; the packages listed before it are skipped.
    EXPECT_EQ (page->presetName, "Alpha");

    // a stored name with a backslash shows the folder's list with the bare name
    page->setPresetName ("Arps\\Up");
    // Called directly, so the list follows the new name without waiting for the posted message.
    header.setDisplayFromModel();
    EXPECT_EQ (header.currentPresetFolder, "Arps");
    EXPECT_EQ (list.getText(), "Up");

    // the arrows step onto a folder item like a choice of it: "[ .. ]" leaves the package. The
    // page's pending name messages go first, since each one puts the list back on the page's preset.
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    // Puts the list on its title without loading anything, so that one step to the right lands on
    // id 2, "[ .. ]".
    list.setSelectedId (1, juce::dontSendNotification);
    header.presetList.arrowRight.triggerClick();
    // triggerClick only posts the click. The first delivery runs it, the second takes the messages
    // posted meanwhile.
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (header.currentPresetFolder, "");
    EXPECT_EQ (page->presetName, "Alpha");
}

TEST_F (PageHeader, SettingsMenuIdsWithAndWithoutTheDefaultInputTransformer)
{
    // One header serves all cases, so the menu has to read both variables at each click and not
    // when the header is built.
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
        // Emptied for each case, so that index 0 is the menu of this click.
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
        // Three lines come before the scaling entries, and 50% to 200% in steps of 10 gives 16 of
        // them: 3 + 16 = 19, or 20 with "Default CFX" at index 19.
        EXPECT_EQ (menu.size(), c.withCfx ? 20 : 19) << c.factor;
        if (c.withCfx)
        {
            EXPECT_EQ (menu[19], "18:Default CFX");
        }

        juce::StringArray ticked;
        // Cuts a ticked entry down to its text: "3:70%+" becomes "70%". The factor 1.25 has no
        // entry in the table, so its list stays empty.
        for (auto& item : menu)
            if (item.endsWith ("+"))
                ticked.add (item.fromFirstOccurrenceOf (":", false, false).dropLastCharacters (1));
        EXPECT_EQ (ticked, c.tick != nullptr ? juce::StringArray (c.tick) : juce::StringArray()) << c.factor;
    }

    // every whole percentage of the table ticks its own entry
    for (int percent = 50; percent <= 200; percent += 10)
        EXPECT_EQ (PageBorderComponent::getUiScalingTick (percent / 100.0), juce::String (percent) + "%");
    // In binary floating point 0.57 * 100 comes out just below 57, so cutting off the fraction
    // would give "56%".
    EXPECT_EQ (PageBorderComponent::getUiScalingTick (0.57), "57%");
}

TEST_F (PageHeader, ClipboardMenuPasteFollowsCopyAndCopyWritesThePagesDatastring)
{
    auto* page = model->pages[0];
    // An active pattern gives the datastring something that can be recognised after pasting.
    page->getPatternModels()[0]->setActive (1, true);
    PageBorderComponent header (page, false);

    // With no answer queued the menu is only recorded and nothing is chosen. "Paste page" is still
    // disabled, as no page has been copied.
    header.clickOnClipboard();
    ASSERT_EQ (platform.shownMenus.size(), 1u);
    EXPECT_EQ (describe (platform.shownMenus[0]),
               juce::StringArray ({ "1:Copy to clipboard", "2:Paste from clipboard", "---", "3:Copy page", "4:Paste page-",
                                    "5:Load page", "6:Save page", "---", "7:Import package" }));

    // One answer for two clicks: the first click copies the page, the second only records the
    // menu, now the third one, with "Paste page" enabled.
    platform.menuAnswers.push_back (3);
    header.clickOnClipboard();
    header.clickOnClipboard();
    EXPECT_TRUE (describe (platform.shownMenus[2]).contains ("4:Paste page"));

    platform.menuAnswers.push_back (1);
    header.clickOnClipboard();
    // Exactly one write: "Copy page" earlier did not touch the clipboard, only "Copy to clipboard"
    // did.
    ASSERT_EQ (platform.clipboardWrites, 1);
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (platform.clipboard), "theType");
    // readers take the body without its group blanks
    const auto ungrouped = platform.clipboard.removeCharacters (" ");
    EXPECT_TRUE (LoadSave::isValidDatastring (ungrouped));
    const auto xml = juce::parseXML (LoadSave::convertDatastringToString (ungrouped));
    ASSERT_NE (xml, nullptr);

    // the datastring goes back into another page through "Paste from clipboard"
    auto* other = model->pages[1];
    // The target pattern must start inactive, or the last check would pass without any paste.
    ASSERT_EQ (other->getPatternModels()[0]->active, 0);
    PageBorderComponent otherHeader (other, false);
    platform.menuAnswers.push_back (2);
    otherHeader.clickOnClipboard();
    testsupport::pumpMessages();
    EXPECT_EQ (other->getPatternModels()[0]->active, 1);
}

TEST_F (PageHeader, ChildrenOfTheMainScreensHeaderWithTheScaleChooserAlwaysShown)
{
    writePreset ("Starter", 16, LoadSave::presetsNewDirectory);
    auto* page = model->pages[0];
    // Makes the visible chooser meaningful: it is shown although this page does not need a scale.
    ASSERT_FALSE (page->needsAScale());

    PageBorderComponent header (page, false);
    header.setSize (1100, 50);

    // top (49 - 26) / 2 = 11, row height 49 - 22 = 27, left origin 73
    EXPECT_EQ (pageheadertest::describe (header), juce::StringArray ({
        "presetList hidden 0 0 0 0",
        "scaleChooser visible 273 11 200 27",
        "octaveLabel visible 73 27 53 12 \"Octave\"",
        "swingLabel visible 73 12 53 12 \"Swing\"",
        "tonicLabel hidden 0 0 0 0 \"Tonic\"",
        "swingType8Button visible 200 13 16 11",
        "swingType16Button visible 216 13 16 11",
        "swingSlider visible 131 13 66 11",
        "octaveSlider visible 131 27 101 11",
        "newButton visible 934 11 53 27",
        "settingsButton visible 995 11 35 27",
        "clipboardButton visible 1038 11 35 27",
    }));

    // both boxes of the key
    EXPECT_EQ (header.scaleChooser.mode, 0);
    EXPECT_EQ (header.scaleChooser.rootBox.getBounds(), juce::Rectangle<int> (0, 0, 60, 27));
    // The boxes fill the chooser's width: 60, a gap of 5 and 135 make 200.
    EXPECT_EQ (header.scaleChooser.scaleBox.getBounds(), juce::Rectangle<int> (65, 0, 135, 27));
    EXPECT_TRUE (header.scaleChooser.scaleBox.isVisible());

    // a bar of no height has no usable height either
    header.setSize (1100, 0);
    // The usable height stops at 0 instead of becoming -1, so the top is (0 - 26) / 2 = -13 and
    // the height 0 + 2 * 13 = 26.
    EXPECT_EQ (header.scaleChooser.getBounds(), juce::Rectangle<int> (273, -13, 200, 26));
}

TEST_F (PageHeader, TheChooserWritesItsPagesKeyAndFollowsAPageSwitch)
{
    auto* first = model->pages[0];
    auto* second = model->pages[1];
    // The second page gets its key before the header exists, so the later switch has to read it
    // from the page.
    second->scaleModel.setRootNote (2);
    second->scaleModel.setScaleNumber (1);
    PageBorderComponent header (first, false);
    auto& chooser = header.scaleChooser;

    // "G#" and "Blues" as a user picks them
    chooser.rootBox.setSelectedId (9, juce::sendNotificationSync);
    chooser.scaleBox.setSelectedId (9, juce::sendNotificationSync);
    // Item ids are one above the stored numbers, since a ComboBox reserves id 0 for no selection:
    // id 9 stores 8.
    EXPECT_EQ (first->scaleModel.rootNote, 8);
    EXPECT_EQ (first->scaleModel.scaleNumber, 8);
    EXPECT_EQ (second->scaleModel.rootNote, 2);

    header.setNewPageModel (second);
    EXPECT_EQ (chooser.scaleModel, &second->scaleModel);
    EXPECT_EQ (chooser.rootBox.getText(), "D");
    EXPECT_EQ (chooser.scaleBox.getText(), "Minor");

    // After the switch a choice goes to the second page only; the first keeps its 8.
    chooser.rootBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (second->scaleModel.rootNote, 4);
    EXPECT_EQ (first->scaleModel.rootNote, 8);

    // the old page's key and settings no longer reach the bar: what the bar shows by hand stays
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    // Set without notification to values that neither page holds, so any update from a page would
    // show. Messages still pending from earlier changes were delivered first, as they could
    // overwrite these values.
    chooser.rootBox.setSelectedId (1, juce::dontSendNotification);
    header.swingSlider.setValue (0.7, juce::dontSendNotification);
    first->scaleModel.setRootNote (3);
    first->setSwing (0.55);
    // Without this delivery the two checks would pass merely because no message had arrived yet.
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (chooser.rootBox.getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (header.swingSlider.getValue(), 0.7);

    // the new page's do
    second->scaleModel.setRootNote (11);
    second->setSwing (0.6);
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    // Root note 11 is shown as "B", and the swing of 0.6 replaces the 0.7 set by hand, so the bar
    // does listen to the new page.
    EXPECT_EQ (chooser.rootBox.getText(), "B");
    EXPECT_DOUBLE_EQ (header.swingSlider.getValue(), 0.6);
}
