#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "generator/GeneratorModel.h"
#include "generator/PatchLibraryReader.h"
#include "generator/PatchModelLibrary.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"
#include "preview/SynthMessages.h"
#include "ui/ModificatorComponentsHolder.h"
#include "ui/SwingAndOctavePanel.h"
#include "ui/TagSearchPanel.h"

#include <optional>
#include <thread>

using uitest::coloursMatch;

namespace
{
    struct Patch
    {
        juce::String name;
        juce::String tags;
    };

    // Before the plug-in model of a test is built: no data folder, as on a machine where the
    // plug-in never ran, so that the model installs the factory data (its sounds among them).
    struct FreshDataFolderFirst
    {
        FreshDataFolderFirst()
        {
            LoadSave::initialiseDirectories();
            instancetest::makerFolder().deleteRecursively();
        }
    };

    // A plug-in model whose generator holds a small library of the test's own.
    class LeftColumn : public ::testing::Test
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        // Replaces the library with one patch per entry and tags it; clusters in the form of the
        // variable "tagClusters", every other tag in the cluster "Tags".
        void useLibrary (const std::vector<Patch>& patches, const juce::String& clusters = {})
        {
            generator.patchModels.clear();
            generator.patchCountForName.clear();

            juce::StringArray lines;
            for (const auto& patch : patches)
                lines.addArray ({ "Name: " + patch.name, "Tags: " + patch.tags, "Page 1:", "---" });

            PatchModelLibraryHost host (generator.patchModels, &plugin, generator.getPatchScriptServices(), {});
            PatchLibraryReader reader ({ generator.patternCollections, generator.tagsForName, generator.patternStringLineNumbers },
                                       {}, host);
            reader.readText ("\n" + lines.joinIntoString ("\r\n"));

            auto& tags = generator.patchTags;
            tags.allTags.clear();
            tags.tagClusters.clear();
            tags.tagColours.clear();
            tags.tagTextColours.clear();
            PatchTagSettings settings;
            settings.tagClusters = clusters;
            settings.generalTagName = "Tags";
            PatchModelLibrary::prepareTags (generator.patchModels, tags, settings);

            generator.filterPatches();
            testsupport::pumpMessages();
        }

        static TagSearchPanel& searchPanelOf (ModificatorComponentsHolder& column)
        {
            return dynamic_cast<TagSearchPanel&> (*column.panels[0]->content);
        }

        static SwingAndOctavePanel& swingPanelOf (ModificatorComponentsHolder& column)
        {
            return dynamic_cast<SwingAndOctavePanel&> (*column.panels.getLast()->content);
        }

        static TagLabel& chip (TagSearchPanel& panel, const juce::String& tag, int which = 0)
        {
            return *panel.tagLabels[tag][which];
        }

        static void click (juce::Button& button)
        {
            button.triggerClick();
            testsupport::pumpMessages();
        }

        FreshDataFolderFirst freshDataFolder;
        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };

    const std::vector<Patch> smallLibrary { { "mid bass", "bass, dark" },
                                            { "deep bass", "bass" },
                                            { "chord stabs", "chords, bright" },
                                            { "soft pad", "chords, dark" } };

    int chipWidth (const juce::String& tag)
    {
        return (int) (juce::Font (14.0f).getStringWidthFloat (tag) + 14.0f);
    }

    juce::MouseEvent mouseEvent (juce::Component& component, float x, float downX, bool dragged)
    {
        const float y = (float) component.getHeight() * 0.5f;
        return uitest::mouseEvent (component, { x, y }, { downX, y }, dragged);
    }
}

//==================================================================================================
TEST_F (LeftColumn, LayoutTableAtItsSizeAndWithoutPanels)
{
    useLibrary (smallLibrary);
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);

    ASSERT_EQ (column.panels.size(), 2);
    EXPECT_EQ (column.panels[0]->title, "Search");
    EXPECT_EQ (column.panels[1]->title, "Octave settings, swing, and speed");

    // the search panel is measured for the 334 pixels it is shown at, not for the variable's 379
    auto& search = searchPanelOf (column);
    EXPECT_EQ (search.widthForCalculation, 334);
    const int searchHeight = search.getHeightCalculated() + 38;

    const struct { juce::Component* child; juce::Rectangle<int> bounds; } table[] = {
        { &column.exportButton,       { 0, 443, 65, 30 } },
        { &column.changeChordsButton, { 69, 443, 105, 30 } },
        { &column.editChordsButton,   { 178, 443, 95, 30 } },
        { &column.soundButton,        { 277, 443, 30, 30 } },
        { &column.gainSlider,         { 318, 437, 33, 33 } },
        { &column.gainLabel,          { 318, 469, 33, 11 } },
        { column.panels[0],           { 0, 0, 350, searchHeight } },
        { column.panels[1],           { 0, searchHeight + 5, 350, 58 } },
        { &column.playbackDisplay,    { 0, searchHeight + 68, 350, 3 } },
    };
    for (const auto& row : table)
        EXPECT_EQ (row.child->getBounds(), row.bounds) << row.child->getName() << " " << row.child->getTitle();

    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (8, 30, 334, search.getHeightCalculated()));
    EXPECT_EQ (swingPanelOf (column).getBounds(), juce::Rectangle<int> (8, 30, 334, 20));

    // a switch at 0 and a missing switch both leave their panel out
    plugin.intVariables.set ("showTagSearchField", 0);
    plugin.intVariables.remove ("showSwingAndOctaveField");
    ModificatorComponentsHolder bare (&plugin);
    bare.setSize (350, 483);
    EXPECT_TRUE (bare.panels.isEmpty());
    EXPECT_EQ (bare.playbackDisplay.getBounds(), juce::Rectangle<int> (0, 0, 350, 3));
    EXPECT_EQ (bare.exportButton.getBounds(), juce::Rectangle<int> (0, 443, 65, 30));
}

TEST_F (LeftColumn, EveryChipLiesInsideThePanelItIsShownIn)
{
    // tags of many lengths in three clusters, so that rows end at many places
    juce::StringArray words { "bass", "sub", "chords", "stabs", "arpeggio", "melody", "lead", "pluck", "pad",
                              "keys", "strings", "bright", "dark", "warm", "aggressive", "calm", "syncopated",
                              "straight", "triplets", "sixteenths", "long notes", "short", "staccato", "legato",
                              "high register", "low", "mid", "wide", "narrow", "dense", "sparse", "bouncy" };
    std::vector<Patch> patches;
    for (int i = 0; i < words.size(); i += 4)
        patches.push_back ({ "patch " + juce::String (i), juce::StringArray (words.begin() + i, 4).joinIntoString (", ") });
    useLibrary (patches, "Role: bass, sub, chords, stabs, arpeggio, melody, lead, pluck, pad, keys, strings;"
                         "Mood: bright, dark, warm, aggressive, calm;");

    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& search = searchPanelOf (column);
    ASSERT_EQ (search.getWidth(), 334);

    int chips = 0;
    for (auto* child : search.getChildren())
    {
        if (auto* chipLabel = dynamic_cast<TagLabel*> (child))
        {
            ++chips;
            EXPECT_LE (chipLabel->getRight(), search.getWidth() - 19) << chipLabel->tagName;
            EXPECT_LE (chipLabel->getBottom(), search.getHeight()) << chipLabel->tagName;
        }
    }
    EXPECT_EQ (chips, words.size());
    EXPECT_LE (search.getBottom() + 8, column.panels[0]->getHeight()) << "the frame holds its content";
}

TEST_F (LeftColumn, PictureOfTheColumnWithTheLibrarysTags)
{
    // the library the plug-in model loaded itself, clustered as the variables text says
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& search = searchPanelOf (column);
    EXPECT_EQ (search.ownedChipCount(), generator.allTags.size());

    juce::Image image (juce::Image::RGB, column.getWidth(), column.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (plugin.getColourVariable ("cModificatorComponentsHolder"));
        column.paintEntireComponent (g, false);
    }
    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 2), juce::Colour (0xff343434))) << "the title bar of \"Search\"";

    ASSERT_TRUE (uitest::writePngToBuildFolder (image, "left-column.png"));
}

TEST_F (LeftColumn, ChipLayoutForZeroOneAndTwoClustersAndTheWrap)
{
    // no tags: no clusters, no titles, 6 + 24 pixels
    useLibrary ({ { "plain", "" } });
    {
        TagSearchPanel panel (&plugin);
        panel.setWidthForCalculation (363);
        EXPECT_EQ (panel.getHeightCalculated(), 30);
        EXPECT_EQ (panel.clusterTitleLabels.size(), 0);
    }

    // one cluster: its title at 33, its chips at 58, one row gives 82
    useLibrary ({ { "a", "bass, chords" } });
    {
        TagSearchPanel panel (&plugin);
        panel.setWidthForCalculation (363);
        EXPECT_EQ (panel.getHeightCalculated(), 82);
        panel.setBounds (0, 0, 334, 82);
        EXPECT_EQ (panel.clusterTitleLabels["Tags"]->getBounds(), juce::Rectangle<int> (0, 33, 334, 16));
        EXPECT_EQ (panel.clusterTitleLabels["Tags"]->getText(), "Tags:");
        EXPECT_EQ (chip (panel, "bass").getBounds(), juce::Rectangle<int> (5, 58, chipWidth ("bass"), 16));
        EXPECT_EQ (chip (panel, "chords").getBounds(),
                   juce::Rectangle<int> (5 + chipWidth ("bass") + 5, 58, chipWidth ("chords"), 16));
    }

    // two clusters, sorted by name: titles at 30 and 75, chips at 51 and 96, height 120
    useLibrary ({ { "a", "bass, chords" } }, "Style: bass;");
    {
        TagSearchPanel panel (&plugin);
        panel.setWidthForCalculation (363);
        EXPECT_EQ (panel.getHeightCalculated(), 120);
        panel.setBounds (0, 0, 334, 120);
        EXPECT_EQ (panel.clusterTitleLabels["Style"]->getY(), 30);
        EXPECT_EQ (chip (panel, "bass").getY(), 51);
        EXPECT_EQ (panel.clusterTitleLabels["Tags"]->getY(), 75);
        EXPECT_EQ (chip (panel, "chords").getY(), 96);
    }

    // the wrap: rows 21 apart, each starting at x 5, no chip past width - 19; a chip wider than a
    // row starts a new row even as the first chip, leaving the row after the title empty
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add ("tag" + juce::String (i).paddedLeft ('0', 2));
    useLibrary ({ { "a", many.joinIntoString (", ") } });
    {
        TagSearchPanel panel (&plugin);
        panel.setBounds (0, 0, 200, 400);
        int expectedY = 58, lastRight = 0;
        for (const auto& tag : many)
        {
            const auto bounds = chip (panel, tag).getBounds();
            if (bounds.getY() != expectedY)
            {
                EXPECT_EQ (bounds.getY(), expectedY + 21) << tag;
                EXPECT_GT (lastRight + 5 + bounds.getWidth() + 5, 200 - 14) << tag << " wrapped too early";
                expectedY = bounds.getY();
                EXPECT_EQ (bounds.getX(), 5) << tag;
            }
            EXPECT_LE (bounds.getRight(), 200 - 19) << tag;
            lastRight = bounds.getRight();
        }
        EXPECT_GT (expectedY, 58) << "twelve chips fill more than one row of 200 pixels";
        EXPECT_EQ (panel.getHeightCalculated(), expectedY + 24);
    }

    const juce::String wide ("an extraordinarily long tag name");
    useLibrary ({ { "a", wide } });
    {
        TagSearchPanel panel (&plugin);
        panel.setBounds (0, 0, chipWidth (wide) + 20, 200);
        EXPECT_EQ (chip (panel, wide).getBounds(), juce::Rectangle<int> (5, 79, chipWidth (wide), 16));
        EXPECT_EQ (panel.getHeightCalculated(), 103);
    }
}

TEST_F (LeftColumn, TagInTwoClustersShowsItsStateInBoth)
{
    useLibrary (smallLibrary, "Role: bass, chords; Character: bass, dark, bright;");
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& search = searchPanelOf (column);

    ASSERT_EQ (search.tagLabels["bass"].size(), 2);
    // clusters in name order: "Character" first
    auto& inCharacter = chip (search, "bass", 0);
    auto& inRole = chip (search, "bass", 1);
    EXPECT_NE (inRole.getY(), inCharacter.getY());

    click (inCharacter);
    EXPECT_EQ (generator.selectedTags, juce::StringArray ("bass"));
    EXPECT_TRUE (inRole.isSelected);
    EXPECT_TRUE (inCharacter.isSelected);

    const auto image = uitest::paint (search);
    for (auto* c : { &inRole, &inCharacter })
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c->getX() + 1, c->getY() + 1), generator.getTagColour ("bass")));

    click (inRole);
    EXPECT_TRUE (generator.selectedTags.isEmpty());
    EXPECT_FALSE (inCharacter.isSelected);
}

TEST_F (LeftColumn, SearchPanelStateFollowsEachInput)
{
    useLibrary (smallLibrary);
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& search = searchPanelOf (column);

    const auto type = [&search] (const juce::String& text)
    {
        search.searchEditor.setText (text, true);
        testsupport::pumpMessages();
    };

    // each step, then the counter, whether Reset is coloured, the model's search text, the
    // selected tags and the field's text
    const struct
    {
        const char* what;
        std::function<void()> step;
        const char* counter;
        bool resetColoured;
        const char* modelSearch;
        juce::StringArray selected;
        const char* field;
    } steps[] = {
        { "start",                          [] {},                                     "",               false, "",     {},        "" },
        { "select an available chip",       [&] { click (chip (search, "bass")); },    "Found: 2 of 4",  true,  "",     { "bass" }, "" },
        { "click an unavailable chip",      [&] { click (chip (search, "bright")); },  "Found: 2 of 4",  true,  "",     { "bass" }, "" },
        { "an available chip narrows",      [&] { click (chip (search, "dark")); },    "Found: 1 of 4",  true,  "",     { "bass", "dark" }, "" },
        { "a selected chip deselects",      [&] { click (chip (search, "dark")); },    "Found: 2 of 4",  true,  "",     { "bass" }, "" },
        { "typing alone does not filter",   [&] { type ("deep"); },                    "Found: 2 of 4",  true,  "",     { "bass" }, "deep" },
        { "a chip click keeps typed text",  [&] { click (chip (search, "bass")); },    "",               false, "",     {},        "deep" },
        { "Search applies the text",        [&] { click (search.searchButton); },      "Found: 1 of 4",  true,  "deep", {},        "deep" },
        { "Return applies the text",        [&] { type ("SOFT"); search.searchEditor.onReturnKey(); testsupport::pumpMessages(); },
                                                                                       "Found: 1 of 4",  true,  "SOFT", {},        "SOFT" },
        { "a search without a match",       [&] { type ("nothing"); click (search.searchButton); },
                                                                                       "Found: 0 of 4",  true,  "nothing", {},     "nothing" },
        { "Reset clears text and tags",     [&] { generator.selectTag ("bass", true); click (search.resetButton); },
                                                                                       "",               false, "",     {},        "" },
    };

    for (const auto& s : steps)
    {
        s.step();
        EXPECT_EQ (search.foundLabel.getText(), s.counter) << s.what;
        EXPECT_EQ (search.resetButton.isColourSpecified (juce::TextButton::buttonColourId), s.resetColoured) << s.what;
        if (s.resetColoured)
        {
            EXPECT_EQ (search.resetButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff586c8c)) << s.what;
        }
        EXPECT_EQ (generator.searchString, s.modelSearch) << s.what;
        EXPECT_EQ (generator.selectedTags, s.selected) << s.what;
        EXPECT_EQ (search.searchEditor.getText(), s.field) << s.what;
    }

    // the chips as the last state paints them: all available, none selected
    const auto image = uitest::paint (search);
    auto& bass = chip (search, "bass");
    EXPECT_TRUE (coloursMatch (image.getPixelAt (bass.getX(), bass.getY() + 8), generator.getTagColour ("bass"))) << "stripe";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (bass.getX() + 4, bass.getY() + 1), juce::Colour (0xff4e4e4e))) << "body";
    EXPECT_EQ (bass.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // a model search text that arrives from elsewhere (a restored state) replaces the field
    generator.setSearchString ("pad");
    testsupport::pumpMessages();
    EXPECT_EQ (search.searchEditor.getText(), "pad");
    EXPECT_EQ (search.foundLabel.getText(), "Found: 1 of 4");
    const auto faded = uitest::paint (search);
    auto& bright = chip (search, "bright");
    EXPECT_FALSE (bright.isAvailable);
    EXPECT_TRUE (coloursMatch (faded.getPixelAt (bright.getX(), bright.getY() + 1),
                               juce::Colour (0xff4e4e4e).withAlpha ((juce::uint8) 0x4c)));
    EXPECT_EQ (bright.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

namespace
{
    // Notes, for each refresh that finds the search field focused, whether the refresh left it so.
    // A bare X server may move the focus by itself between messages; that is not counted.
    class WatchedColumn : public ModificatorComponentsHolder
    {
    public:
        using ModificatorComponentsHolder::ModificatorComponentsHolder;

        void actionListenerCallback (const juce::String& message) override
        {
            auto& field = dynamic_cast<TagSearchPanel&> (*panels[0]->content).searchEditor;
            const bool focusedBefore = field.hasKeyboardFocus (true);
            ModificatorComponentsHolder::actionListenerCallback (message);
            if (focusedBefore)
            {
                ++refreshesWhileTyping;
                if (! field.hasKeyboardFocus (true))
                    ++focusTakenByRefresh;
            }
        }

        int refreshesWhileTyping = 0;
        int focusTakenByRefresh = 0;
    };
}

TEST_F (LeftColumn, TypingWhileABackgroundRenderSendsMessagesKeepsTheText)
{
    ASSERT_TRUE (uitest::screenAvailable);
    useLibrary (smallLibrary);
    WatchedColumn column (&plugin);
    column.setSize (350, 483);
    column.addToDesktop (0);
    column.setVisible (true);
    auto& editor = searchPanelOf (column).searchEditor;

    // On a bare X server the window's own focus event may come late and hand the focus to the
    // column; the field takes the focus until it keeps it for half a second.
    column.getPeer()->grabFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return column.getPeer()->isFocused(); }));
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        editor.grabKeyboardFocus();
        testsupport::pumpMessages();
        if (editor.hasKeyboardFocus (true))
            break;
    }
    ASSERT_TRUE (editor.hasKeyboardFocus (true));

    std::atomic<bool> typing { true };
    std::atomic<int> sent { 0 };
    std::thread renderThread ([&]
    {
        while (typing)
        {
            generator.sendActionMessage ("gmNewRenderedPatch");
            ++sent;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // typing starts once the render thread is sending, and each key comes after some messages
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sent.load() > 0; }));
    for (auto character : juce::String ("soft"))
    {
        if (! editor.hasKeyboardFocus (true))
            editor.grabKeyboardFocus();
        editor.keyPressed (juce::KeyPress (character, 0, character));
        const int before = column.refreshesWhileTyping;
        // A late focus event of the bare X server's own can still move the focus to the column;
        // the field takes it back, as a user's click would, so that the refreshes go on counting.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
        {
            if (! editor.hasKeyboardFocus (true))
                editor.grabKeyboardFocus();
            return column.refreshesWhileTyping >= before + 3;
        }));
    }
    typing = false;
    renderThread.join();
    testsupport::pumpMessages();

    EXPECT_GE (column.refreshesWhileTyping, 12);
    EXPECT_EQ (column.focusTakenByRefresh, 0);
    EXPECT_EQ (editor.getText(), "soft");
    EXPECT_EQ (generator.searchString, "");

    if (! editor.hasKeyboardFocus (true))
        editor.grabKeyboardFocus();
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    testsupport::pumpMessages();
    EXPECT_EQ (generator.searchString, "soft");
    EXPECT_FALSE (editor.hasKeyboardFocus (true));
    EXPECT_EQ (editor.getText(), "soft");

    column.removeFromDesktop();
}

TEST_F (LeftColumn, GoToMenuListsTheBasicNamesAndSearchesForTheChosenOne)
{
    useLibrary (smallLibrary);
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& search = searchPanelOf (column);

    generator.selectTag ("bass", true);
    platform.menuAnswers = { 3 };
    click (search.goToButton);

    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0], juce::StringArray ({ "chord stabs", "deep bass", "mid bass", "soft pad" }));
    EXPECT_TRUE (platform.tickedMenuItems[0].isEmpty());
    EXPECT_EQ (platform.menuTargets[0], plugin.editor);
    EXPECT_TRUE (generator.selectedTags.isEmpty());
    EXPECT_EQ (generator.searchString, "mid bass");
    EXPECT_EQ (search.searchEditor.getText(), "mid bass");
    EXPECT_EQ (search.foundLabel.getText(), "Found: 1 of 4");

    // the list is kept from the first use; a dismissed menu changes nothing
    generator.patchModels.removeLast();
    click (search.goToButton);
    EXPECT_EQ (platform.menus[1].size(), 4);
    EXPECT_EQ (generator.searchString, "mid bass");

    // a library without patches offers one disabled item
    useLibrary ({});
    TagSearchPanel empty (&plugin);
    click (empty.goToButton);
    EXPECT_EQ (platform.menus[2], juce::StringArray ("No options available."));
    EXPECT_EQ (platform.disabledMenuItems[2], juce::StringArray ("No options available."));
}

// The menu lists what the model read from the installed factory data; nothing here fills a list.
TEST_F (LeftColumn, SoundMenuItemsTickAndChoice)
{
    ModificatorComponentsHolder column (&plugin);
    // as an open editor does: switches are made on the synthesizer's loader thread from now on
    plugin.synthAudioSource.startLoading();
    const juce::StringArray items { "Sound source", "Automatic", "---", "Grand Piano", "Acid Bass", "Synth Bass",
                                    "Psy Lead", "Supersaw", "Pluck", "Trance Piano", "Synth Strings",
                                    "Nylon Guitar", "Percussive Organ" };

    const struct
    {
        const char* what;
        int answer;            // the menu's result: the index in the model's list + 1
        const char* ticked;
        const char* chosen;
        const char* synthSound;
    } cases[] = {
        { "a display name",       10, "Automatic",     "Synth Strings", "msg_synth_strings_2" },
        { "another one",           4, "Synth Strings", "Acid Bass",     "qor_303_5" },
        { "dismissed",             0, "Acid Bass",     "Acid Bass",     "qor_303_5" },
        // without an active patch "Automatic" has nothing to follow: the synthesizer keeps its sound
        { "Automatic",             1, "Acid Bass",     "Automatic",     "qor_303_5" },
    };

    for (const auto& c : cases)
    {
        platform.menuAnswers = { c.answer };
        click (column.soundButton);

        EXPECT_EQ (platform.menus.getLast(), items) << c.what;
        EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray (c.ticked)) << c.what;
        EXPECT_EQ (generator.getSoundName(), c.chosen) << c.what;
        // the switch is made on the synthesizer's loader thread
        ASSERT_TRUE (plugin.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (plugin.synthAudioSource.soundName, c.synthSound) << c.what;
    }

    // a stored name that the list does not hold (a restored project from another machine): the
    // menu says that sound is not installed and ticks nothing, rather than "Automatic" while each
    // patch plays its own sound in its place
    generator.setSoundName ("Gone");
    platform.menuAnswers = { 0 };
    click (column.soundButton);
    const auto said = juce::String (SoundNotices::chosenNotInstalled).replace ("<sound>", "Gone");
    EXPECT_TRUE (platform.menus.getLast().contains (said)) << platform.menus.getLast().joinIntoString ("|");
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray());
    EXPECT_EQ (generator.getSoundName(), "Gone");
}

TEST_F (LeftColumn, SwingDragShowsTheValueAndSetsItOnceOnRelease)
{
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    auto& panel = swingPanelOf (column);
    auto& slider = panel.swingSlider;
    ASSERT_DOUBLE_EQ (slider.getValue(), 0.5);

    const float startX = (float) slider.getPositionOfValue (0.5);
    const float targetX = (float) slider.getPositionOfValue (0.62);
    slider.mouseDown (mouseEvent (slider, startX, startX, false));
    EXPECT_EQ (panel.swingLabel.text, "0.5");
    slider.mouseDrag (mouseEvent (slider, targetX, startX, true));

    EXPECT_EQ (panel.swingLabel.text, "0.62");
    EXPECT_DOUBLE_EQ (generator.swing, 0.5) << "nothing reaches the model during the drag";

    slider.mouseUp (mouseEvent (slider, targetX, startX, true));
    EXPECT_DOUBLE_EQ (generator.swing, 0.62);
    EXPECT_EQ (panel.swingLabel.text, "Swing");

    // a value from the model moves the slider and leaves the label alone
    generator.swing = 0.7;
    column.setDisplayFromModel ("gmSwingChange");
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.7);
    EXPECT_EQ (panel.swingLabel.text, "Swing");

    // the octave reaches the model as a whole number on every change
    for (double value : { -2.0, 1.0, 2.0 })
    {
        panel.octaveSlider.setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (generator.octaveShift, (int) value);
    }
}

TEST_F (LeftColumn, SpeedItemsAndSwingTypeButtons)
{
    const struct { double speed; const char* shown; } speeds[] = {
        { 0.25, "0.25x" }, { 0.5, "0.5x" }, { 1.0, "1.0x" }, { 2.0, "2.0x" }, { 0.75, "1.0x" },
    };

    {
        SwingAndOctavePanel panel (&plugin);
        EXPECT_EQ (panel.speedBox.getNumItems(), 4);
        for (const auto& s : speeds)
        {
            generator.speedModificator = s.speed;
            panel.setDisplayFromModel ({});
            EXPECT_EQ (panel.speedBox.getText(), s.shown) << s.speed;
        }

        panel.speedBox.setSelectedId (4);
        testsupport::pumpMessages();
        EXPECT_DOUBLE_EQ (generator.speedModificator, 2.0);
        panel.speedBox.setSelectedId (1);
        testsupport::pumpMessages();
        EXPECT_DOUBLE_EQ (generator.speedModificator, 0.25);

        const struct { int modelType; bool sixteenOn; } types[] = { { 16, true }, { 8, false }, { 12, false } };
        for (const auto& t : types)
        {
            generator.swingType = t.modelType;
            panel.setDisplayFromModel ({});
            EXPECT_EQ (panel.swingType16Button.getToggleState(), t.sixteenOn) << t.modelType;
            EXPECT_EQ (panel.swingType8Button.getToggleState(), ! t.sixteenOn) << t.modelType;
        }

        generator.swingType = 8;
        panel.setDisplayFromModel ({});
        click (panel.swingType16Button);
        EXPECT_EQ (generator.swingType, 16);
    }

    // without the quarter speed: three items, and a model at 0.25 shows none
    plugin.intVariables.set ("showTempoField025", 0);
    SwingAndOctavePanel panel (&plugin);
    EXPECT_EQ (panel.speedBox.getNumItems(), 3);
    EXPECT_EQ (panel.speedBox.getItemText (0), "0.5x");
    generator.speedModificator = 0.25;
    panel.setDisplayFromModel ({});
    EXPECT_EQ (panel.speedBox.getText(), "");
}

TEST_F (LeftColumn, ButtonsGainAndRefresh)
{
    ModificatorComponentsHolder column (&plugin);
    column.setSize (350, 483);
    generator.setCurrentPageIndex (2);

    // "Edit chords" takes a fresh snapshot every time, also of an unchanged progression
    generator.chordProgressionDataStringBeforeEdit = "stale";
    click (column.editChordsButton);
    EXPECT_EQ (generator.currentPageIndex, 1);
    EXPECT_EQ (generator.chordProgressionDataStringBeforeEdit,
               generator.chordProgressionModel->getChordProgressionDataString());
    EXPECT_TRUE (generator.chordProgressionDataStringBeforeEdit.contains ("^"));

    click (column.changeChordsButton);
    EXPECT_EQ (generator.currentPageIndex, 0);

    // the knob sets the preview's output gain, which the host state carries
    column.gainSlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plugin.synthAudioSource.outputGain.load(), 0.25f);
    EXPECT_TRUE (generator.getXmlFromModel()->getChildByName ("general")->getStringAttribute ("outputGain").startsWith ("0.25"));

    // any generator message refreshes the knob and the panels
    plugin.synthAudioSource.setOutputGain (0.8f);
    generator.octaveShift = -1;
    generator.sendActionMessage ("anything");
    testsupport::pumpMessages();
    EXPECT_NEAR (column.gainSlider.getValue(), 0.8, 1e-6);
    EXPECT_DOUBLE_EQ (swingPanelOf (column).octaveSlider.getValue(), -1.0);

    // the cog comes from the built-in drawing; text that is no SVG gives no drawable
    EXPECT_NE (column.soundButton.getNormalImage(), nullptr);
    EXPECT_EQ (Tools::createDrawableFromSVG ("this is no drawing"), nullptr);
    EXPECT_EQ (Tools::createDrawableFromSVG (nullptr), nullptr);
}

// Two plug-in instances in one process: a refresh of one instance's panel may take the focus only
// from its own editor, never from the field the user types into in the other instance.
TEST_F (LeftColumn, AMessageOfAnotherInstanceLeavesThisInstancesFocusAlone)
{
    ASSERT_TRUE (uitest::screenAvailable);
    useLibrary (smallLibrary);
    ModificatorComponentsHolder typingColumn (&plugin);
    typingColumn.setSize (350, 483);
    typingColumn.addToDesktop (0);
    typingColumn.setVisible (true);
    auto& field = searchPanelOf (typingColumn).searchEditor;

    PluginModel otherPlugin;
    ModificatorComponentsHolder otherColumn (&otherPlugin);
    otherColumn.setSize (350, 483);
    otherColumn.addToDesktop (0);
    otherColumn.setVisible (true);
    auto& otherPanel = searchPanelOf (otherColumn);

    // The focus is checked right before and right after the other instance's refresh, with no
    // message in between, so the X server cannot move it meanwhile.
    const auto refreshKeeps = [&] (juce::Component& focusTarget)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            focusTarget.grabKeyboardFocus();
            testsupport::pumpMessages();
            if (focusTarget.hasKeyboardFocus (true))
            {
                otherPanel.setDisplayFromModel ("gmNewRenderedPatch");
                return std::optional<bool> (focusTarget.hasKeyboardFocus (true));
            }
        }
        return std::optional<bool>();
    };

    const auto typing = refreshKeeps (field);
    ASSERT_TRUE (typing.has_value()) << "the field never took the focus";
    EXPECT_TRUE (*typing);

    // within its own editor the refresh still takes the focus away
    const auto own = refreshKeeps (otherPanel);
    ASSERT_TRUE (own.has_value()) << "the other panel never took the focus";
    EXPECT_FALSE (*own);

    otherColumn.removeFromDesktop();
    typingColumn.removeFromDesktop();
}
