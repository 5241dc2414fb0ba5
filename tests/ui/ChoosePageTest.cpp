/*
 * Tests the page on which a user chooses a chord progression: its layout, buttons, menus, list of
 * recent progressions, drop box and the converter for developers. The fixture's platform object
 * takes the place of real menus, file choosers, message boxes and the clipboard. A test queues its
 * answers there, calls a control's onClick or handler directly, then reads what the platform
 * recorded and what the models hold; an answer has to be queued before the click that uses it, and
 * a click without one counts as dismissed or cancelled. Page changes arrive through the message
 * loop, with index 0 for this page, 1 for editing and 2 for the main page.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "chords/ChordProgressionClipboard.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/ChordProgressionChooseComponent.h"
#include "ui/MidiDragTargetComponent.h"

namespace
{
    // A progression data string whose original starts with the given note, so a test can tell
    // which of several stored progressions was loaded.
    juce::String progressionStartingWith (int note)
    {
        // For note 60 the data part reads N60,100:0|N64,100:0|n60:384|n64:384|; so that
        // firstNoteLoaded gives 60 after loading. Tests give each stored progression its own note
        // and recognise it by that.
        const auto record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:N" + juce::String (note) + ",100:0|N"
                          + juce::String (note + 4) + ",100:0|n" + juce::String (note) + ":384|n" + juce::String (note + 4)
                          + ":384|;";
        // The same record stands on both sides of the separator, so both halves start with the
        // given note.
        return record + "^" + record;
    }

    juce::String clipboardFormOf (int note)
    {
        // The last argument names the kind of datastring: "tvs1" is the one the clipboard item
        // accepts, while the tests use "wdp1" as an example of another kind.
        return LoadSave::convertStringToDatastring (progressionStartingWith (note), "tvs1");
    }

    // A standard MIDI file of block chords, one per bar, at 96 ticks per quarter note.
    void writeChordFile (const juce::File& file, std::initializer_list<std::initializer_list<int>> chords)
    {
        juce::MidiMessageSequence track;
        int bar = 0;
        for (const auto& chord : chords)
        {
            for (const int note : chord)
            {
                // A bar is 4 x 96 = 384 ticks. The second chord starts at 384 and ends at 767, one
                // tick before the third starts at 768, so neighbouring chords never overlap and
                // are counted separately.
                track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), bar * 384);
                track.addEvent (juce::MidiMessage::noteOff (1, note), bar * 384 + 383);
            }
            ++bar;
        }
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (96);
        midi.addTrack (track);
        // A FileOutputStream on an existing file writes behind its old content, so the file has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out));
    }

    // The id of the first item with this text anywhere in the menu or its sub-menus; 0 when none.
    int idOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        // JUCE reports 0 for a dismissed menu, so no item that can be chosen has this id. Where a
        // test relies on an item being there, it should compare the result with 0, as the
        // converter test does.
        return 0;
    }

    const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        // Only the top level is searched, unlike idOf. The pointer returned belongs to the menu
        // passed in and must not be used after that menu has gone.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return it.getItem().subMenu.get();
        return nullptr;
    }

    juce::StringArray textsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        // Section headers count as items too, so they appear in the list with their text; the
        // items inside sub-menus do not.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        return texts;
    }

    juce::String settingsAttribute (const juce::String& name)
    {
        // The file is read afresh from disk, which proves that a setting was saved and not merely
        // held in the model. The two marker texts keep a missing file and a missing attribute
        // apart from an attribute saved as empty.
        const auto xml = juce::parseXML (LoadSave::settingsDirectory.getChildFile ("settings.xml"));
        return xml == nullptr ? juce::String ("<no settings file>") : xml->getStringAttribute (name, "<missing>");
    }

    // Records the glyphs a paint draws, in drawing order, while drawing them as usual.
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}
        void drawGlyph (int glyph, const juce::AffineTransform& transform) override
        {
            glyphs.add (glyph);
            // Passing the glyph on keeps the image the same as in an ordinary paint; the recording
            // is only a by-product.
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
        }
        juce::Array<int> glyphs;
    };

    juce::Array<int> paintedGlyphs (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        // paint is called directly, so only what the component itself draws is recorded, without
        // its child components.
        component.paint (g);
        return recorder.glyphs;
    }

    // The glyphs a text is drawn with in this font; blanks and line breaks draw nothing.
    juce::Array<int> glyphsOf (const juce::String& text, const juce::Font& font)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Glyph numbers belong to a typeface, so the result can be compared with a paint only if
        // the font here is the one the component draws with.
        font.getGlyphPositions (text.removeCharacters (" \n"), glyphs, offsets);
        return glyphs;
    }

    // Gives each test fresh models, a recording platform and a bare component in the role of the
    // editor. The order of the members matters: they are built from top to bottom and destroyed
    // from bottom to top, so the platform is there before the plugin model and outlasts it.
    class ChoosePage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // the recent folder is shared by every test of this program
            for (const auto& file : LoadSave::lastChordProgressionsDirectoryShared.findChildFiles (juce::File::findFiles, false, "*.tvs"))
                file.deleteFile();
            // Tests that open a menu or a box expect it to be attached to this component.
            plugin.editor = &editor;
        }

        void TearDown() override
        {
            // The editor is declared after the plugin and therefore destroyed before it; clearing
            // the pointer keeps the model from holding a dead component.
            plugin.editor = nullptr;
            // Messages still queued are delivered while the models they may refer to exist, and do
            // not spill into the next test.
            testsupport::pumpMessages();
        }

        // The first note of the original progression; -1 when it is empty.
        int firstNoteLoaded() const
        {
            for (const auto* holder : model.getProgressions()->originalSequence)
                if (holder->message.isNoteOn())
                    return holder->message.getNoteNumber();
            return -1;
        }

        // Waits, because the switch comes through the message loop, and returns false only after
        // the hang guard. To show that a page did not change, the tests deliver the pending
        // messages and compare currentPageIndex instead of waiting here.
        bool reachesPage (int index) { return testsupport::pumpUntil ([&] { return generator.currentPageIndex == index; }); }

        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        // Both references point into objects reached through the plugin, so they must stay
        // declared below it.
        GeneratorModel& generator = *plugin.generatorModel;
        ChordProgressionModel& model = *generator.chordProgressionModel;
        juce::Component editor;
        testsupport::TemporaryFolder temp;
    };

    // Moves the factory progressions aside for one test and puts them back afterwards.
    class FactoryFolderSwap
    {
    public:
        // aside is computed from folder, which works because folder is declared first and so
        // initialised first.
        FactoryFolderSwap() : folder (ChordProgressionModel::getFactoryChordProgressionsDirectory()),
                              aside (folder.getSiblingFile (folder.getFileName() + " (aside)"))
        {
            // A folder left here by a run that was broken off would stand in the way of the move.
            aside.deleteRecursively();
            if (folder.exists())
            {
                // A constructor cannot use ASSERT_TRUE, which returns from the function, so a
                // failed move is reported and the test goes on.
                EXPECT_TRUE (folder.moveFileTo (aside));
            }
        }
        ~FactoryFolderSwap()
        {
            // What the test wrote goes first, to make room for the move back. If there was no
            // factory folder at the start, there is none afterwards either.
            folder.deleteRecursively();
            if (aside.exists())
                aside.moveFileTo (folder);
        }
        const juce::File folder, aside;
    };
}

//==================================================================================================
// Layout

TEST_F (ChoosePage, ColumnAndDropBoxFollowTheShownButtons)
{
    struct Bounds { juce::Component* control; juce::Rectangle<int> expected; };

    ChordProgressionChooseComponent page (&plugin);
    page.setBounds (0, 0, 900, 510);
    // The generate button is shown only when there are algorithms to offer, so the expected bounds
    // below hold only with a list that isn't empty.
    ASSERT_FALSE (model.generator.visibleAlgorithmNames.isEmpty());
    EXPECT_FALSE (page.backToExistingChordsButton.isVisible());
    EXPECT_TRUE (page.generateChordProgressionButton.isVisible());
    EXPECT_FALSE (page.loadFactoryChordProgressionButton.isVisible());
    EXPECT_FALSE (page.loadTestChordProgressionButton.isVisible());

    // Three buttons 26 high stand 32 apart, at 342, 374 and 406. The drop box spans exactly this
    // column: from 342 to 406 + 26 = 432, which makes its height 90.
    for (const auto& b : std::initializer_list<Bounds> {
             { &page.infoMainLabel, { 26, 303, 848, 25 } },
             { &page.generateChordProgressionButton, { 183, 342, 258, 26 } },
             { &page.loadMidiFileButton, { 183, 374, 258, 26 } },
             { &page.generalLoadButton, { 183, 406, 258, 26 } },
             { &page.infoExtraLabel, { 226, 446, 448, 25 } },
             { &page.midiDragTarget, { 468, 342, 258, 90 } },
             { &page.versionInformationLabel, { 688, 14, 198, 25 } },
             { &page.settingsButton, { 14, 14, 32, 25 } } })
        EXPECT_EQ (b.control->getBounds(), b.expected) << "without a progression: " << b.control->getName();

    // A progression appears; the page learns it when it is shown again.
    ASSERT_TRUE (model.loadChordProgressionFromDataString (progressionStartingWith (60), false));
    page.setDisplayFromModel();
    EXPECT_TRUE (page.backToExistingChordsButton.isVisible());

    // The fourth button moves the column up and closes it to steps of 31: 326, 357, 388 and 419.
    // The drop box follows, from 326 to 419 + 26 = 445, a height of 119.
    for (const auto& b : std::initializer_list<Bounds> {
             { &page.infoMainLabel, { 26, 287, 848, 25 } },
             { &page.generateChordProgressionButton, { 183, 326, 258, 26 } },
             { &page.loadMidiFileButton, { 183, 357, 258, 26 } },
             { &page.generalLoadButton, { 183, 388, 258, 26 } },
             { &page.backToExistingChordsButton, { 183, 419, 258, 26 } },
             { &page.infoExtraLabel, { 226, 458, 448, 25 } },
             { &page.midiDragTarget, { 468, 326, 258, 119 } } })
        EXPECT_EQ (b.control->getBounds(), b.expected) << "with a progression: " << b.control->getName();
}

TEST_F (ChoosePage, WithoutVisibleAlgorithmsTheImportButtonLeadsTheColumn)
{
    // The list is emptied before the page is built, because a page already shown learns of a
    // change in the model only through setDisplayFromModel.
    model.generator.visibleAlgorithmNames.clear();
    ChordProgressionChooseComponent page (&plugin);
    page.setBounds (0, 0, 900, 510);

    EXPECT_FALSE (page.generateChordProgressionButton.isVisible());
    EXPECT_EQ (page.loadMidiFileButton.getBounds(), juce::Rectangle<int> (183, 342, 258, 26));
    EXPECT_EQ (page.generalLoadButton.getBounds(), juce::Rectangle<int> (183, 374, 258, 26));
    EXPECT_EQ (page.infoExtraLabel.getBounds(), juce::Rectangle<int> (226, 414, 448, 25));
    // With two buttons left, the box reaches from 342 to 374 + 26 = 400, a height of 58.
    EXPECT_EQ (page.midiDragTarget.getBounds(), juce::Rectangle<int> (468, 342, 258, 58));
}

//==================================================================================================
// Buttons

TEST_F (ChoosePage, BackToExistingChordsConfirmsWithoutStoringOrANewSeed)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (progressionStartingWith (62), false));
    // Loading leads to the edit page by itself. Waiting for that here makes sure the later arrival
    // at page 2 is the work of the button.
    ASSERT_TRUE (reachesPage (1));
    // A known value is set so that a new seed drawn by the button would show as a difference.
    generator.setHashCodeForChordsAndScale (12345);
    const int hashBefore = generator.getHashCodeForChordsAndScale();

    ChordProgressionChooseComponent page (&plugin);
    ASSERT_TRUE (page.backToExistingChordsButton.isVisible());
    page.backToExistingChordsButton.onClick();

    EXPECT_TRUE (reachesPage (2));
    EXPECT_EQ (generator.getHashCodeForChordsAndScale(), hashBefore);
    // SetUp emptied the recent folder, so a progression stored by the button would be the one
    // entry in this list.
    EXPECT_TRUE (model.getListOfLastChordProgressions().isEmpty());
}

TEST_F (ChoosePage, GenerateOffersTheAlgorithmsWithoutSettingsAndTheTestProgressionForgetsTheAlgorithm)
{
    ChordProgressionChooseComponent page (&plugin);
    const auto& algorithms = model.generator.visibleAlgorithmNames;
    ASSERT_FALSE (algorithms.isEmpty());

    // No answer is queued, so this menu is recorded and then dismissed.
    page.generateChordProgressionButton.onClick();
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0][0], "Choose your generator algorithm:");
    EXPECT_FALSE (platform.menus[0].contains ("Generator settings:"));
    EXPECT_TRUE (platform.tickedMenuItems[0].isEmpty());
    // Messages posted by the click have to be delivered first, or a page switch still waiting in
    // the queue would go unnoticed.
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (generator.currentPageIndex, 0) << "a dismissed menu switches nothing";

    // The id comes from the first menu but answers the second. That works because both are built
    // from the same unchanged list of algorithms.
    platform.menuAnswers.push_back (idOf (platform.shownMenus[0], algorithms[0]));
    page.generateChordProgressionButton.onClick();
    EXPECT_TRUE (reachesPage (1));
    EXPECT_EQ (model.generator.lastAlgorithmName, algorithms[0]);

    // onClick runs although this button is hidden on the page; calling the handler directly does
    // not depend on visibility.
    page.loadTestChordProgressionButton.onClick();
    EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty());
    EXPECT_GT (MidiTools::getNumberOfChords (model.getProgressions()->originalSequence), 1);
}

TEST_F (ChoosePage, ImportThroughTheChooserOpensTheEditPageAndRemembersTheFolder)
{
    ChordProgressionChooseComponent page (&plugin);
    const auto folder = temp.get().getChildFile ("midi");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("four chords.mid");
    writeChordFile (file, { { 48, 52, 55 }, { 45, 48, 52 }, { 41, 45, 48 }, { 43, 47, 50 } });
    // A folder that does not exist is stored, to see that the chooser is not sent there and that
    // cancelling leaves the stored value alone.
    plugin.stringVariables.set ("lastMidiImportFolder", temp.get().getChildFile ("gone").getFullPathName());

    // A cancelled chooser changes nothing.
    page.loadMidiFileButton.onClick();
    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose a MIDI chord progression...");
    EXPECT_EQ (platform.fileRequests[0].patterns, "*.mid; *.midi");
    EXPECT_EQ (platform.fileRequests[0].startingPoint, juce::File()) << "a stored folder that is gone";
    EXPECT_FALSE (platform.fileRequests[0].multiple);
    EXPECT_FALSE (platform.fileRequests[0].save);
    testsupport::pumpMessages();
    EXPECT_EQ (generator.currentPageIndex, 0);
    EXPECT_EQ (firstNoteLoaded(), -1);
    EXPECT_EQ (plugin.stringVariables["lastMidiImportFolder"], temp.get().getChildFile ("gone").getFullPathName());

    // One queued entry answers one chooser and is itself a list of files, here with a single file.
    platform.fileAnswers.push_back ({ file });
    page.loadMidiFileButton.onClick();
    EXPECT_TRUE (reachesPage (1));
    EXPECT_EQ (MidiTools::getNumberOfChords (model.getProgressions()->originalSequence), 4);
    EXPECT_EQ (plugin.stringVariables["lastMidiImportFolder"], folder.getFullPathName());
    // The settings file holds the path in the form makeStringXmlSave gives it, so the expected
    // value goes through the same conversion.
    EXPECT_EQ (settingsAttribute ("lastMidiImportFolder"), Tools::makeStringXmlSave (folder.getFullPathName()));

    // The next chooser starts in that folder.
    page.loadMidiFileButton.onClick();
    // The requests add up over the whole test: the cancelled one, the import and this one, which
    // therefore has index 2.
    ASSERT_EQ (platform.fileRequests.size(), 3u);
    EXPECT_EQ (platform.fileRequests[2].startingPoint, folder);
}

TEST_F (ChoosePage, ScaleMenuTicksTheSizeInUseAndSavesTheChoice)
{
    plugin.hostedAsVst3 = true;   // scales the editor alone, not the test's whole desktop
    ChordProgressionChooseComponent page (&plugin);

    page.settingsButton.onClick();
    ASSERT_EQ (platform.menus.size(), 1);
    juce::StringArray expected { "UI scaling" };
    // From 50 to 200 in steps of 10 makes 16 sizes. With the header at index 0, the text at index
    // n of this list belongs to the menu item with id n.
    for (int percent = 50; percent <= 200; percent += 10)
        expected.add (juce::String (percent) + "%");
    EXPECT_EQ (platform.menus[0], expected);
    EXPECT_EQ (platform.tickedMenuItems[0], juce::StringArray { "100%" });
    EXPECT_EQ (platform.menuTargets[0], &editor);

    // Every size comes back ticked once chosen, and is what the settings file holds.
    for (int id = 1; id <= 16; ++id)
    {
        const auto text = expected[id];
        platform.menuAnswers.push_back (id);
        page.settingsButton.onClick();
        // The id gives the size as 40 + 10 x id per cent: id 1 is 0.5, id 6 is 1.0 and id 16 is
        // 2.0.
        EXPECT_DOUBLE_EQ (plugin.getDoubleVariable ("uiScaleFactor", 0.0), (40 + 10 * id) / 100.0) << text;
        EXPECT_DOUBLE_EQ (settingsAttribute ("uiScaleFactor").getDoubleValue(), (40 + 10 * id) / 100.0) << text;
        // The second click has no answer queued. It only opens the menu again, to show which item
        // is ticked now.
        page.settingsButton.onClick();
        EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray { text });
    }

    // A size between the steps ticks nothing; dismissing keeps it.
    plugin.doubleVariables.set ("uiScaleFactor", 1.25);
    // 125 % lies between the items 120% and 130%, and neither may be ticked in its place.
    page.settingsButton.onClick();
    EXPECT_TRUE (platform.tickedMenuItems.getLast().isEmpty());
    EXPECT_DOUBLE_EQ (plugin.getDoubleVariable ("uiScaleFactor", 0.0), 1.25);
}

// On a screen of 1600 x 1000 the editor of 900 x 510 fits up to 177 %: 180 %, 190 % and 200 % all
// show at 177 %. The menu says so beside each of them, ticks the choice, and keeps it as chosen.
TEST_F (ChoosePage, ScaleMenuSaysWhichSizesAreReducedToFitTheScreen)
{
    plugin.hostedAsVst3 = true;
    // The width is the tighter limit: 1600 / 900 is about 1.777 and 1000 / 510 about 1.96, so
    // sizes are cut to 177 %.
    platform.displayUserArea = { 0, 0, 1600, 1000 };
    plugin.doubleVariables.set ("uiScaleFactor", 2.0);
    ChordProgressionChooseComponent page (&plugin);

    page.settingsButton.onClick();
    ASSERT_EQ (platform.menus.size(), 1);
    juce::StringArray expected { "UI scaling" };
    for (int percent = 50; percent <= 170; percent += 10)
        expected.add (juce::String (percent) + "%");
    for (const auto* reduced : { "180% (shown at 177%)", "190% (shown at 177%)", "200% (shown at 177%)" })
        expected.add (reduced);
    EXPECT_EQ (platform.menus[0], expected);
    EXPECT_EQ (platform.tickedMenuItems[0], juce::StringArray { "200% (shown at 177%)" });

    // choosing a reduced size keeps the choice itself
    platform.menuAnswers.push_back (14);
    // Id 14 stands for 40 + 140 = 180 per cent. The stored factor has to be 1.8, not the 1.77 at
    // which the editor is shown.
    page.settingsButton.onClick();
    EXPECT_DOUBLE_EQ (plugin.getDoubleVariable ("uiScaleFactor", 0.0), 1.8);
}

TEST_F (ChoosePage, AboutBoxOpensOnlyFromTheVersionLabelAndNamesTheFormat)
{
    ChordProgressionChooseComponent page (&plugin);
    page.setBounds (0, 0, 900, 510);
    EXPECT_EQ (page.versionInformationLabel.getText(), "Halvorsine v1.2.0");

    // The events go straight to the page's handler, so only the component named in each event
    // tells the version label from anything else. The page itself and another label must open
    // nothing.
    for (auto* other : { static_cast<juce::Component*> (&page), static_cast<juce::Component*> (&page.infoMainLabel) })
        page.mouseUp (uitest::mouseEvent (*other, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
    EXPECT_TRUE (platform.boxes.empty());

    struct Case { bool audioUnit, vst3; const char* type; };
    // Neither flag set means the standalone program. Both flags are written in each round, so no
    // case inherits one from the case before.
    for (const auto& c : { Case { false, false, "Standalone" }, Case { true, false, "AU" }, Case { false, true, "VST3" } })
    {
        plugin.hostedAsAudioUnit = c.audioUnit;
        plugin.hostedAsVst3 = c.vst3;
        platform.boxes.clear();
        page.mouseUp (uitest::mouseEvent (page.versionInformationLabel, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
        ASSERT_EQ (platform.boxes.size(), 1u);
        EXPECT_EQ (platform.boxes[0].title, "About v1.2.0");
        EXPECT_TRUE (platform.boxes[0].message.startsWith (juce::String ("Build date: 2023-12-13\nPlug-in type: ") + c.type + "\n\n"))
            << platform.boxes[0].message;
        EXPECT_EQ (platform.boxes[0].button1, "OK");
        EXPECT_EQ (platform.boxes[0].associatedComponent, &editor);
    }

    platform.boxes.clear();
    page.infoExtraLabel.onClick();
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].title, "MIDI import requirements");
    EXPECT_TRUE (platform.boxes[0].message.endsWith ("4) Recommended: Dedicated bass notes."));
}

//==================================================================================================
// Drop box

TEST_F (ChoosePage, DropBoxTakesOneMidiFileByName)
{
    MidiDragTargetComponent box (&plugin);
    struct Case { juce::StringArray files; bool accepted; };
    // The cases pin down the rule: upper and lower case are alike, only the end of the file's own
    // name counts (not a folder called songs.mid), and exactly one file is taken, so an empty list
    // is refused as well.
    for (const auto& c : std::initializer_list<Case> {
             { { "/songs/SONG.MID" }, true },
             { { "/songs/song.midi" }, true },
             { { "/songs/Song.Mid" }, true },
             { { "/songs/song.mid.txt" }, false },
             { { "/songs/song.mi" }, false },
             { { "/songs.mid/song" }, false },
             { { "/songs/a.mid", "/songs/b.mid" }, false },
             { {}, false } })
        EXPECT_EQ (box.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (", ");
}

TEST_F (ChoosePage, DroppedFileIsImportedAndAGoneFileOrAFolderIsIgnored)
{
    ChordProgressionChooseComponent page (&plugin);
    auto& box = page.midiDragTarget;
    const auto gone = temp.get().getChildFile ("gone.mid");
    writeChordFile (gone, { { 60, 64, 67 } });
    const auto folder = temp.get().getChildFile ("folder.mid");
    // This folder has a name the drop box would accept, so the name alone must not be enough for
    // an import.
    ASSERT_TRUE (folder.createDirectory());

    // Two files run together would name this one; two files are never taken.
    const auto joined = temp.get().getChildFile ("a.mid").getChildFile ("b.mid");
    ASSERT_TRUE (joined.getParentDirectory().createDirectory());
    writeChordFile (joined, { { 62, 65, 69 } });

    // The file exists when the drag enters and is deleted before the drop, as can happen while a
    // user holds the mouse.
    box.fileDragEnter ({ gone.getFullPathName() }, 10, 10);
    ASSERT_TRUE (gone.deleteFile());
    box.filesDropped ({ gone.getFullPathName() }, 10, 10);
    box.filesDropped ({ folder.getFullPathName() }, 10, 10);
    // Joined without a separator, these two paths give the path of b.mid inside the folder a.mid,
    // a real MIDI file. If the box ran them together, a progression starting with 62 would be
    // loaded.
    box.filesDropped ({ temp.get().getChildFile ("a.mid").getFullPathName(), "/b.mid" }, 10, 10);
    // The highlight has to be cleared even by drops that import nothing.
    EXPECT_FALSE (box.isDragOver);
    testsupport::pumpMessages();
    EXPECT_TRUE (platform.boxes.empty());
    EXPECT_EQ (firstNoteLoaded(), -1);
    EXPECT_EQ (generator.currentPageIndex, 0);

    const auto song = temp.get().getChildFile ("SONG.MID");
    writeChordFile (song, { { 48, 52, 55 }, { 53, 57, 60 } });
    // This drop comes without a fileDragEnter before it, and the name is in capitals; the import
    // must need neither the one nor small letters.
    box.filesDropped ({ song.getFullPathName() }, 10, 10);
    EXPECT_TRUE (reachesPage (1));
    EXPECT_EQ (MidiTools::getNumberOfChords (model.getProgressions()->originalSequence), 2);
}

TEST_F (ChoosePage, DropBoxSaysWhatADropWillDo)
{
    MidiDragTargetComponent box (&plugin);
    box.setBounds (0, 0, 258, 90);
    const juce::Font font (14.0f);
    const auto idle = glyphsOf ("Drop a MIDI\nchord progression here", font);
    const auto over = glyphsOf ("Drop file to load\nchord progression", font);
    // If the font yielded no glyphs, both lists would be empty and every comparison below would
    // pass without proving anything.
    ASSERT_NE (idle, over);

    EXPECT_EQ (paintedGlyphs (box), idle);
    box.fileDragEnter ({ "/songs/a.mid" }, 10, 10);
    EXPECT_EQ (paintedGlyphs (box), over);
    box.fileDragExit ({ "/songs/a.mid" });
    EXPECT_EQ (paintedGlyphs (box), idle);

    // The box lightens while a file is over it.
    const auto centreOf = [&box] { return uitest::paint (box).getPixelAt (20, 20); };
    // The colour is taken at 20, 20, near the top left corner of the 258 x 90 box, and not at its
    // middle, where text could cover the fill.
    const auto idleFill = centreOf();
    box.fileDragEnter ({ "/songs/a.mid" }, 10, 10);
    EXPECT_GT (centreOf().getBrightness(), idleFill.getBrightness());
    // The idle fill is pure black at an alpha of 76 out of 255, about 30 %. Black has brightness
    // 0, so the check above passes as soon as the fill under a drag is anything lighter than
    // black.
    EXPECT_TRUE (uitest::coloursMatch (idleFill, juce::Colours::black.withAlpha ((juce::uint8) 0x4c)));
}

//==================================================================================================
// Load menu

TEST_F (ChoosePage, LoadMenuWithNothingStoredOffersFileAndClipboardOnly)
{
    // Declared before the page, so the factory folder comes back only after the page has been
    // destroyed.
    const FactoryFolderSwap noFactoryData;
    ChordProgressionChooseComponent page (&plugin);

    plugin.intVariables.set ("factoryChordProgressionsAvailable", 0);
    page.generalLoadButton.onClick();
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0], (juce::StringArray { "Load chord progression...", "... from file (*.tvs format)", "... from clipboard" }));
    // The clipboard is empty here, so its item is shown but cannot be chosen.
    EXPECT_EQ (platform.disabledMenuItems[0], juce::StringArray { "... from clipboard" });
    // Later tests queue this constant as their answer without looking the item up, so it has to be
    // the id the menu really uses.
    EXPECT_EQ (idOf (platform.shownMenus[0], "... from clipboard"), ChordProgressionChooseComponent::clipboardItemId);
    EXPECT_EQ (platform.menuTargets[0], &editor);

    // The variable missing counts as 1: an empty factory sub-menu, which the menu shows disabled.
    plugin.intVariables.remove ("factoryChordProgressionsAvailable");
    page.generalLoadButton.onClick();
    EXPECT_EQ (platform.menus[1], (juce::StringArray { "Load chord progression...", "... from file (*.tvs format)",
                                                       "... from clipboard", "---", "Factory presets" }));
    const auto* factory = subMenuOf (platform.shownMenus[1], "Factory presets");
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->getNumItems(), 0);

    // "from file" hands the own folder to the model's chooser.
    ChordProgressionModel::getOwnChordProgressionsDirectory().createDirectory();
    // The id is looked up in the second menu and answers the third, opened by the next click.
    platform.menuAnswers.push_back (idOf (platform.shownMenus[1], "... from file (*.tvs format)"));
    page.generalLoadButton.onClick();
    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose a chord progression...");
}

TEST_F (ChoosePage, FactorySubMenuListsNestedFilesByNameAndLoadsTheChosenOne)
{
    const FactoryFolderSwap swap;
    const auto& folder = swap.folder;
    struct Stored { const char* path; int note; };
    // The notes differ by file, so the note found after loading names the file it came from. The
    // folders are of different depths to show that the search goes all the way down.
    for (const auto& s : { Stored { "b.tvs", 50 }, Stored { "A.tvs", 52 }, Stored { "sub/a##1.tvs", 54 },
                           Stored { "sub/deeper/4 bars Minor journey 01.tvs", 56 } })
    {
        const auto file = folder.getChildFile (s.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (ChordProgressionModel::writeChordProgressionFile (file, progressionStartingWith (s.note)));
    }
    ASSERT_TRUE (folder.getChildFile ("sub/readme.txt").replaceWithText ("not a progression"));

    ChordProgressionChooseComponent page (&plugin);
    page.generalLoadButton.onClick();
    const auto* factory = subMenuOf (platform.shownMenus[0], "Factory presets");
    ASSERT_NE (factory, nullptr);
    // The order goes by file name alone, without regard to folder or case, so "A" stands before
    // "a:1" and "b" last. A ## in a file name is shown as a colon, and the text file is left out.
    EXPECT_EQ (textsOf (*factory), (juce::StringArray { "4 bars Minor journey 01", "A", "a:1", "b" }));

    platform.menuAnswers.push_back (idOf (*factory, "a:1"));
    page.generalLoadButton.onClick();
    EXPECT_TRUE (reachesPage (1));
    // 54 is the note stored in sub/a##1.tvs, the file behind "a:1".
    EXPECT_EQ (firstNoteLoaded(), 54);
    EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty());

    // A file removed after the menu was built loads nothing.
    page.generalLoadButton.onClick();
    const int bId = idOf (*subMenuOf (platform.shownMenus.back(), "Factory presets"), "b");
    ASSERT_TRUE (folder.getChildFile ("b.tvs").deleteFile());
    platform.menuAnswers.push_back (bId);
    page.generalLoadButton.onClick();
    testsupport::pumpMessages();
    // The progression loaded before stays; b.tvs would have brought 50.
    EXPECT_EQ (firstNoteLoaded(), 54);
}

TEST_F (ChoosePage, RecentProgressionsAreListedNewestFirstAndLoadFromMenuOrList)
{
    const auto recent = LoadSave::lastChordProgressionsDirectoryShared;
    ASSERT_TRUE (recent.createDirectory());
    // The names begin with year, month and day, so sorting them as text in descending order puts
    // the newest first.
    ASSERT_TRUE (ChordProgressionModel::writeChordProgressionFile (recent.getChildFile ("2024-03-05 17##42 C Minor (4 chords).tvs"),
                                                                    progressionStartingWith (60)));
    ASSERT_TRUE (ChordProgressionModel::writeChordProgressionFile (recent.getChildFile ("2024-03-06 09##05 D Major (2 chords).tvs"),
                                                                    progressionStartingWith (62)));
    plugin.intVariables.set ("factoryChordProgressionsAvailable", 0);

    ChordProgressionChooseComponent page (&plugin);
    page.setBounds (0, 0, 900, 510);
    // The page keeps the bare file names, with ## and extension, while the menu below shows the
    // same entries with a colon and without .tvs.
    EXPECT_EQ (page.recentChordProgressionNames, (juce::StringArray { "2024-03-06 09##05 D Major (2 chords).tvs",
                                                                       "2024-03-05 17##42 C Minor (4 chords).tvs" }));

    page.generalLoadButton.onClick();
    EXPECT_EQ (platform.menus[0].joinIntoString ("|"),
               "Load chord progression...|... from file (*.tvs format)|... from clipboard|---|Recent chord progressions");
    const auto* sub = subMenuOf (platform.shownMenus[0], "Recent chord progressions");
    ASSERT_NE (sub, nullptr);
    // The order has to match the list on the page: newest on top in both places.
    EXPECT_EQ (textsOf (*sub), (juce::StringArray { "2024-03-06 09:05 D Major (2 chords)", "2024-03-05 17:42 C Minor (4 chords)" }));

    // From the menu: for editing.
    platform.menuAnswers.push_back (idOf (*sub, "2024-03-05 17:42 C Minor (4 chords)"));
    page.generalLoadButton.onClick();
    EXPECT_TRUE (reachesPage (1));
    EXPECT_EQ (firstNoteLoaded(), 60);

    // A double click in the list: as confirmed, straight to the main page.
    page.recentChordProgressionsList.selectRow (0);
    // Row 0 is the newest entry, the one stored with note 62. The menu choice above stopped at the
    // edit page; this way passes it by.
    page.listBoxItemDoubleClicked (0, uitest::mouseEvent (page, { 1.0f, 1.0f }, { 1.0f, 1.0f }, false));
    EXPECT_TRUE (reachesPage (2));
    EXPECT_EQ (firstNoteLoaded(), 62);
}

TEST_F (ChoosePage, ClipboardItemLoadsTheFirstProgressionOnlyAndIgnoresOtherKinds)
{
    plugin.intVariables.set ("factoryChordProgressionsAvailable", 0);
    ChordProgressionChooseComponent page (&plugin);
    // Opens the menu without an answer, so the click changes nothing, and reports whether that
    // latest menu showed the clipboard item as disabled.
    const auto clipboardItemDisabled = [&]
    {
        page.generalLoadButton.onClick();
        return platform.disabledMenuItems.getLast().contains ("... from clipboard");
    };

    // Other kinds of datastring, or a damaged one, leave the item disabled.
    const auto pageString = LoadSave::convertStringToDatastring ("<page/>", "wdp1");
    const auto damaged = clipboardFormOf (60).replaceSection (20, 1, "A");
    // Had the replaced character been an A already, the damaged string would be intact and its
    // case would test nothing.
    ASSERT_NE (damaged, clipboardFormOf (60));
    for (const auto& text : { juce::String(), juce::String ("some text"), pageString, damaged })
    {
        platform.clipboard = text;
        EXPECT_TRUE (clipboardItemDisabled()) << text;
    }

    // Two progressions, as a paste from a mail with CR LF line ends: the first is loaded.
    platform.clipboard = pageString + "\r\n" + clipboardFormOf (64).replace (" ", "\r\n") + "\r\n" + clipboardFormOf (66) + "\r\n";
    // The item is enabled although a string of another kind comes first and line breaks stand
    // where the datastring had blanks.
    EXPECT_FALSE (clipboardItemDisabled());
    platform.menuAnswers.push_back (ChordProgressionChooseComponent::clipboardItemId);
    page.generalLoadButton.onClick();
    EXPECT_TRUE (reachesPage (1));
    // 64 belongs to the first progression in the text; the second one would give 66.
    EXPECT_EQ (firstNoteLoaded(), 64);
    EXPECT_TRUE (model.generator.lastAlgorithmName.isEmpty());
}

TEST_F (ChoosePage, PastedProgressionIsDecodedOnlyWithinTheSizeCap)
{
    ASSERT_TRUE (model.loadChordProgressionFromDataString (progressionStartingWith (60), false));
    // Kept as text, so that any change to the loaded progression shows, not just a different first
    // note.
    const auto before = model.getChordProgressionDataString();

    // An intact datastring that inflates beyond the decoder's cap: a few kilobytes on the clipboard.
    const juce::String huge = juce::String::repeatedString ("N60,100:0|", (int) (LoadSave::maximumDecodedDatastringSize / 10) + 10);
    // The repeated piece has 10 characters. A tenth of the cap plus 10 repetitions therefore
    // exceeds the cap by 91 to 100 characters, before the leading progression is counted.
    const auto bomb = LoadSave::convertStringToDatastring (progressionStartingWith (61) + huge, "tvs1");
    ASSERT_LT (bomb.length(), 200000);
    // The datastring is well formed and is found. Only the reading that decodes it gives up, which
    // shows that the size is the reason.
    EXPECT_TRUE (ChordProgressionClipboard::findFirstDatastring (bomb).isNotEmpty());
    EXPECT_TRUE (ChordProgressionClipboard::readDataString (bomb).isEmpty());

    plugin.intVariables.set ("factoryChordProgressionsAvailable", 0);
    ChordProgressionChooseComponent page (&plugin);
    platform.clipboard = bomb;
    platform.menuAnswers.push_back (ChordProgressionChooseComponent::clipboardItemId);
    page.generalLoadButton.onClick();
    testsupport::pumpMessages();
    EXPECT_EQ (model.getChordProgressionDataString(), before);
    ASSERT_FALSE (platform.boxes.empty());
    // The user gets a message and not silence, because the item could be chosen: the string looks
    // right until it is decoded.
    EXPECT_EQ (platform.boxes.back().message, "The clipboard doesn't hold a chord progression.");
}

TEST_F (ChoosePage, QuickLookAtTheClipboardAgreesWithTheFullReading)
{
    const auto progression = clipboardFormOf (60);
    // mayHold is what the quick look should say, holds what the full search should find.
    struct Case { juce::String text; bool mayHold; bool holds; };
    for (const auto& c : std::initializer_list<Case> {
             { {}, false, false },
             { "qorstvp1_abc_tvp1qore", false, false },
             { LoadSave::convertStringToDatastring ("<page/>", "wdp1"), false, false },
             { progression, true, true },
             { "File: a.tvs\n" + progression, true, true },
             { progression.replace ("qorstvs1_", "qors tvs1\n_"), true, true },
             { progression.replace ("_tvs1qore", "_tvs2qore"), true, false } })
    {
        EXPECT_EQ (ChordProgressionClipboard::mayHoldChordProgression (c.text), c.mayHold) << c.text;
        EXPECT_EQ (ChordProgressionClipboard::findFirstDatastring (c.text).isNotEmpty(), c.holds) << c.text;
        // The quick look may say yes to a text that turns out to hold nothing, as in the last case
        // with its changed end mark. It must not say no to one the full search accepts, or the
        // menu item would be disabled wrongly.
        EXPECT_TRUE (c.mayHold || ! c.holds);
    }
}

//==================================================================================================
// Developer converter

TEST_F (ChoosePage, ConverterWritesIntoAFreshFolderAndStopsAtTheFirstFailure)
{
    plugin.intVariables.set ("factoryChordProgressionsAvailable", 0);
    ChordProgressionChooseComponent page (&plugin);

    // First without developer mode: the sub-menu with the converter must not appear.
    page.generalLoadButton.onClick();
    EXPECT_FALSE (platform.menus.getLast().contains ("DevTools"));

    plugin.developerMode = true;
    page.generalLoadButton.onClick();
    EXPECT_TRUE (platform.menus.getLast().contains ("DevTools"));
    const int converterId = idOf (platform.shownMenus.back(), "Run MidiChordProgressionsConverter..");
    ASSERT_NE (converterId, 0);

    const auto folder = temp.get().getChildFile ("progressions");
    ASSERT_TRUE (folder.createDirectory());
    const auto first = folder.getChildFile ("Am first 01.mid");
    const auto broken = folder.getChildFile ("nokey second.mid");
    const auto third = folder.getChildFile ("C third 01.mid");
    // All three files hold the same four chords, so only its name can make the second one fail.
    for (const auto& file : { first, broken, third })
        writeChordFile (file, { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } });

    // An output folder of an earlier run, with a file of the user's in it, stays as it was.
    const auto earlier = folder.getChildFile ("_output").getChildFile ("keep me.txt");
    ASSERT_TRUE (earlier.getParentDirectory().createDirectory());
    ASSERT_TRUE (earlier.replaceWithText ("mine"));

    // Counts the files below a folder, at any depth, whose names contain the word; a folder that
    // does not exist gives 0.
    const auto outputsNaming = [] (const juce::File& output, const juce::String& word)
    {
        int count = 0;
        for (const auto& f : output.findChildFiles (juce::File::findFiles, true))
            count += f.getFileName().contains (word) ? 1 : 0;
        return count;
    };

    platform.menuAnswers.push_back (converterId);
    // One click uses both answers: the menu's id first, then the files for the chooser it opens.
    // The broken file stands in the middle to show what happens before and after a failure.
    platform.fileAnswers.push_back ({ first, broken, third });
    page.generalLoadButton.onClick();

    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose some MIDI files...");
    EXPECT_TRUE (platform.fileRequests[0].multiple);
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].title, "Done");
    EXPECT_EQ (platform.boxes[0].message, "ERROR: couldn't convert file(s)");
    EXPECT_EQ (earlier.loadFileAsString(), "mine");
    // "_output" is taken by the earlier run, so the new folder gets the next free name.
    const auto fresh = folder.getChildFile ("_output 2");
    EXPECT_GT (outputsNaming (fresh, "first"), 0);
    // The third file would convert well, as the later run shows. No output from it means the
    // converter stopped at the second.
    EXPECT_EQ (outputsNaming (fresh, "third"), 0);
    EXPECT_EQ (settingsAttribute ("lastMidiPatternImportFolder"), Tools::makeStringXmlSave (folder.getFullPathName()));
    // Nothing was stored before this first run, so the chooser had no folder to start in.
    EXPECT_EQ (platform.fileRequests[0].startingPoint, juce::File());

    // A run in which every chosen file has gone converted nothing: a failure, and no new folder.
    platform.boxes.clear();
    platform.menuAnswers.push_back (converterId);
    // One path does not exist and the other is a folder, so there is no file to convert.
    platform.fileAnswers.push_back ({ folder.getChildFile ("gone.mid"), folder.getChildFile ("_output") });
    page.generalLoadButton.onClick();
    EXPECT_EQ (platform.fileRequests.back().startingPoint, folder);
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].message, "ERROR: couldn't convert file(s)");
    // The run must not leave an empty folder behind; the next good run takes this very name.
    EXPECT_FALSE (folder.getChildFile ("_output 3").exists());

    // A good run says so.
    platform.boxes.clear();
    platform.menuAnswers.push_back (converterId);
    platform.fileAnswers.push_back ({ first, third });
    page.generalLoadButton.onClick();
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].message, "All files are converted.");
    EXPECT_GT (outputsNaming (folder.getChildFile ("_output 3"), "third"), 0);

    // Cancelled: no box, and a stored folder that is gone is saved back as empty.
    platform.boxes.clear();
    plugin.stringVariables.set ("lastMidiPatternImportFolder", temp.get().getChildFile ("gone").getFullPathName());
    platform.menuAnswers.push_back (converterId);
    // A menu answer is queued but no file answer, so the converter starts and its chooser is
    // cancelled.
    page.generalLoadButton.onClick();
    EXPECT_TRUE (platform.boxes.empty());
    // An empty text differs from "<missing>": the attribute was written, and written as empty.
    EXPECT_EQ (settingsAttribute ("lastMidiPatternImportFolder"), "");
}
