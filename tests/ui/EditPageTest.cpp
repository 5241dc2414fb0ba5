#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../chords/ChordProgressionEditTestSupport.h"
#include "chords/GeneratorMenu.h"
#include "foundation/SaveChooser.h"
#include "patches/PatchModel.h"
#include "ui/ChordProgressionEditComponent.h"
#include "ui/PatchModelMidiDragDropComponent.h"

using edittest::blocks;

namespace
{
    const auto twoChords = blocks ({ { 0, 384, { 36, 48, 52, 55 } }, { 384, 768, { 33, 45, 52, 57 } } });

    class EditPage : public edittest::EditFixture
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        static int recentFiles()
        {
            return ChordProgressionModel::getRecentChordProgressionsDirectory()
                .getNumberOfChildFiles (juce::File::findFiles, "*.tvs");
        }

        testsupport::RecordingPlatformServices platform;
    };
}

TEST_F (EditPage, LayoutTable)
{
    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    const int y = 460;
    struct Row
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    for (const auto& row : { Row { &page.associatedScaleLabel, { 15, y, 120, 30 } }, Row { &page.scaleChooser, { 135, y, 200, 30 } },
                             Row { &page.suggestedScalesButton, { 345, y, 155, 30 } },
                             Row { &page.generateButton, { 516, y, 45, 30 } }, Row { &page.moreButton, { 560, y, 55, 30 } },
                             Row { &page.chordLane, { 15, 20, 870, 422 } }, Row { page.chordsDragBox.get(), { 790, 393, 90, 45 } },
                             Row { &page.okButton, { 780, y, 105, 30 } }, Row { &page.changeChordsButton, { 628, y, 145, 30 } },
                             Row { &page.playButton, { 468, y, 145, 30 } } })
    {
        ASSERT_NE (row.child, nullptr);
        EXPECT_EQ (row.child->getBounds(), row.bounds) << row.child->getName();
    }
    EXPECT_EQ (page.associatedScaleLabel.getText(), "Associated scale:");
    EXPECT_EQ (page.chordsPatch->name, "Chords");
}

// The drag box of the chords lay over the top rows of the last bar, where the highest notes of a
// progression are: it covered them. It sits in the lane's band now, below every row.
TEST_F (EditPage, TheDragBoxLeavesEveryNoteInView)
{
    load (blocks ({ { 0, 384, { 60, 64, 67 } }, { 384, 768, { 62, 65, 69, 72 } } }));
    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    page.chordLane.takeNewProgression();
    ASSERT_EQ (page.chordLane.highestNote, 72);
    const auto lane = page.chordLane.getBounds();
    const auto geometry = ChordProgressionDisplayComponent::getRowGeometry (lane.getHeight(), page.chordLane.lowestNote,
                                                                            page.chordLane.highestNote);
    const auto box = page.chordsDragBox->getBounds();
    EXPECT_TRUE (page.chordsDragBox->isVisible());
    EXPECT_TRUE (lane.contains (box)) << box.toString();
    EXPECT_GE (box.getY(), lane.getY() + geometry.gridBottom) << box.toString();

    // the top note of the last bar, seen on the page, all along the right end of the lane
    const auto image = uitest::paint (page);
    const int y = lane.getY() + geometry.rowTop (72, page.chordLane.lowestNote) + geometry.blockHeight / 2;
    for (int x = lane.getRight() - 120; x < lane.getRight() - 5; x += 5)
        EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (x, y), juce::Colour (0xffc89f0e))) << x << ", " << y;
}

TEST_F (EditPage, PlayStaysHiddenAndTheDiceComesWithTheFirstGeneration)
{
    auto& generatorOfChords = model.generator;
    ASSERT_FALSE (generatorOfChords.visibleAlgorithmNames.isEmpty());
    generatorOfChords.lastAlgorithmName.clear();

    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    EXPECT_FALSE (page.playButton.isVisible());
    EXPECT_FALSE (page.generateButton.isVisible());
    EXPECT_TRUE (page.moreButton.isVisible());
    EXPECT_EQ (page.moreButton.getConnectedEdgeFlags(), 0);

    // the preview player's notification refreshes too, and Play stays hidden while it plays
    page.togglePlay();
    EXPECT_EQ (page.playButton.getButtonText(), "Stop");
    EXPECT_EQ (page.playButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff487e89));
    EXPECT_FALSE (page.playButton.isVisible());
    page.togglePlay();
    EXPECT_EQ (page.playButton.getButtonText(), "Play");
    EXPECT_EQ (page.playButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff4e4e4e));

    // the dice before any generation takes the first visible algorithm; then both appear joined
    page.rollDice();
    testsupport::pumpMessages();
    EXPECT_EQ (generatorOfChords.lastAlgorithmName, generatorOfChords.visibleAlgorithmNames[0]);
    EXPECT_TRUE (page.generateButton.isVisible());
    EXPECT_EQ (page.moreButton.getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnLeft);
    EXPECT_EQ (page.generateButton.getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnRight);
    EXPECT_FALSE (page.playButton.isVisible());
    EXPECT_EQ (generator.currentPageIndex, 1);

    // "More" opens the generator menu, listing the algorithms once one was used
    page.moreButton.triggerClick();
    testsupport::pumpMessages();
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_TRUE (platform.menus[0].contains (generatorOfChords.visibleAlgorithmNames[0]));
}

TEST_F (EditPage, SuggestedScalesMenu)
{
    const auto flat = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.add (item.isSeparator ? juce::String ("---")
                                        : juce::String (item.itemID) + ":" + item.text + (item.isEnabled ? "" : " (disabled)"));
        }
        return items.joinIntoString ("|");
    };
    EXPECT_EQ (flat (ChordProgressionEditComponent::buildSuggestedScalesMenu ({})), "1:No suggestions available. (disabled)");
    EXPECT_EQ (flat (ChordProgressionEditComponent::buildSuggestedScalesMenu ({ "------", "C Major", "---", "D Dorian" })),
               "---|2:C Major|---|4:D Dorian");

    // the user's choice sets the key through the seam's answer; the chooser follows the model
    load (twoChords);
    ChordProgressionEditComponent page (&plugin);
    const auto suggestions = model.getSuggestedScaleNamesForChordProgression (nullptr);
    const int dorian = suggestions.indexOf ("D Dorian");
    ASSERT_GE (dorian, 0) << suggestions.joinIntoString (",");
    platform.menuAnswers.push_back (dorian + 1);
    page.suggestedScalesButton.triggerClick();
    testsupport::pumpMessages();
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menuTargets[0], plugin.editor);
    EXPECT_EQ (generator.scaleModel.rootNote, 2);
    EXPECT_EQ (generator.scaleModel.scaleNumber, 10);
    EXPECT_EQ (page.scaleChooser.scaleBox.getText(), "Dorian");
    EXPECT_EQ (page.scaleChooser.rootBox.getText(), "D");

    // the page's chooser writes the generator's key too
    page.scaleChooser.rootBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (generator.scaleModel.rootNote, 7);
}

TEST_F (EditPage, OkPaths)
{
    load (twoChords);
    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    testsupport::ActionRecorder messages (model);

    // from the main page without an edit: back to the main page, no seed, no file, no message
    generator.setCurrentPageIndex (2);
    generator.chordProgressionDataStringBeforeEdit = model.getChordProgressionDataString();
    generator.setCurrentPageIndex (1);
    generator.hashCodeForChordsAndScale = 7;
    const int filesBefore = recentFiles();
    page.okButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (generator.currentPageIndex, 2);
    EXPECT_EQ (generator.hashCodeForChordsAndScale.load(), 7);
    EXPECT_EQ (recentFiles(), filesBefore);
    EXPECT_FALSE (messages.collect().contains ("cpmTransformedChordProgressionIsOK"));
    EXPECT_TRUE (generator.chordProgressionDataStringBeforeEdit.isEmpty());
    EXPECT_FALSE (page.chordLane.isTimerRunning());
    EXPECT_FALSE (page.chordLane.followsPlayer());

    // an edit from the main page: the full path
    generator.chordProgressionDataStringBeforeEdit = model.getChordProgressionDataString();
    generator.setCurrentPageIndex (1);
    model.changeAllNotesOfChordProgression ("Transpose all notes one semitone up");
    testsupport::pumpMessages();
    EXPECT_TRUE (page.chordLane.followsPlayer());
    const auto okTakesTheFullPath = [&] (int newFiles)
    {
        messages.clear();
        page.okButton.triggerClick();
        testsupport::pumpMessages();
        EXPECT_EQ (messages.collect().joinIntoString (","), "cpmTransformedChordProgressionIsOK");
        EXPECT_EQ (generator.hashCodeForChordsAndScale.load(),
                   ChordProgressionModel::calculateHashCodeForDataString (model.getChordProgressionDataString()));
        EXPECT_EQ (recentFiles(), filesBefore + newFiles);
        EXPECT_EQ (generator.currentPageIndex, 2);
    };
    okTakesTheFullPath (1);

    // "Change chords" forgets the stored text: OK without an edit then takes the full path too,
    // though the unchanged progression adds no second file
    generator.chordProgressionDataStringBeforeEdit = model.getChordProgressionDataString();
    generator.setCurrentPageIndex (1);
    page.changeChordsButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (generator.currentPageIndex, 0);
    EXPECT_TRUE (generator.chordProgressionDataStringBeforeEdit.isEmpty());
    generator.setCurrentPageIndex (1);
    okTakesTheFullPath (1);

    // after a generation (nothing stored): the full path with one new file
    model.generateChordProgression (model.generator.visibleAlgorithmNames[0]);
    testsupport::pumpMessages();
    EXPECT_EQ (generator.currentPageIndex, 1);
    okTakesTheFullPath (2);
}

// "Save chord progression" from the page's menu onto a file that exists asks first: "No" leaves the
// file byte for byte and offers the chooser again; "Yes" replaces it.
TEST_F (EditPage, SavingAProgressionOverAnExistingFileAsksFirst)
{
    load (twoChords);
    GeneratorMenu::lastSaveFolder = juce::File();
    const auto own = ChordProgressionModel::getOwnChordProgressionsDirectory();
    ASSERT_TRUE (own.createDirectory());
    const auto existing = own.getChildFile ("Evening.tvs");
    const char oldBytes[] = "bpm:90;mt:3;mb:4;tpq:96;data:N40,100:0|n40:96;^bpm:90;mt:3;mb:4;tpq:96;data:N40,100:0|n40:96;\r\n\xff";
    ASSERT_TRUE (existing.replaceWithData (oldBytes, sizeof (oldBytes) - 1));

    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);

    // typed without the extension: the question is about the file the save would write
    platform.menuAnswers.push_back (GeneratorMenu::saveNumber);
    platform.fileAnswers.push_back ({ own.getChildFile ("Evening") });
    platform.okCancelAnswers.push_back (false);
    page.moreButton.triggerClick();
    testsupport::pumpMessages();

    ASSERT_EQ (platform.countBoxes ("okCancel"), 1);
    EXPECT_EQ (platform.boxes.back().title, SaveChooser::replaceFileTitle);
    EXPECT_EQ (platform.boxes.back().message, SaveChooser::replaceFileMessage (existing));
    juce::MemoryBlock now;
    ASSERT_TRUE (existing.loadFileAsData (now));
    EXPECT_EQ (now, juce::MemoryBlock (oldBytes, sizeof (oldBytes) - 1)) << "replaced though the user said No";
    ASSERT_EQ (platform.fileRequests.size(), 2u) << "No offers the chooser again";
    EXPECT_EQ (platform.fileRequests[1].startingPoint, existing);
    EXPECT_EQ (own.getNumberOfChildFiles (juce::File::findFiles), 1);

    platform.menuAnswers.push_back (GeneratorMenu::saveNumber);
    platform.fileAnswers.push_back ({ existing });
    platform.okCancelAnswers.push_back (true);
    page.moreButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (platform.countBoxes ("okCancel"), 2);
    EXPECT_EQ (ChordProgressionModel::readChordProgressionFile (existing), model.getChordProgressionDataString());
    GeneratorMenu::lastSaveFolder = juce::File();
}

TEST_F (EditPage, ChordsPatchDragsTheCurrentChordsAndPlaysThemAgainAfterARestore)
{
    load (twoChords);
    auto page = std::make_unique<ChordProgressionEditComponent> (&plugin);
    page->setSize (900, 510);
    testsupport::pumpMessages();

    page->chordsDragBox->mouseDown (uitest::mouseEvent (*page->chordsDragBox, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    juce::FileInputStream in (platform.draggedFiles[0]);
    juce::MidiFile dragged;
    ASSERT_TRUE (dragged.readFrom (in));
    juce::MidiMessageSequence notes;
    for (const auto* holder : *dragged.getTrack (0))
        if (holder->message.isNoteOnOrOff())
            notes.addEvent (holder->message);
    notes.updateMatchedPairs();
    EXPECT_EQ (edittest::describeChords (notes), edittest::describeChords (twoChords));

    // the drag box made the "Chords" patch active, and the host plays it after the page has gone
    ASSERT_NE (generator.activePatchModel.load(), nullptr);
    EXPECT_EQ (generator.activePatchModel.load()->name, "Chords");
    page.reset();
    const auto saved = generator.getXmlFromModel();
    EXPECT_EQ (saved->getChildByName ("general")->getStringAttribute ("activePatchModelName"), "Chords");

    // a restart: the state comes back before any editor opens, and the same chords play again
    PluginModel restarted;
    auto& other = *restarted.generatorModel;
    other.setModelFromXml (saved.get());
    testsupport::pumpMessages();
    ASSERT_NE (other.activePatchModel.load(), nullptr);
    EXPECT_EQ (other.activePatchModel.load()->name, "Chords");

    juce::Array<juce::MidiMessage> firstTick;
    // a whole number of loops after the start: the first tick of the clip
    other.dawSyncedMidiFilePlayer.newTickHasHappened (3072, 3072, true, nullptr, 0.0, -1000, firstTick);
    juce::Array<int> struck;
    for (const auto& message : firstTick)
        if (message.isNoteOn())
            struck.add (message.getNoteNumber());
    struck.sort();
    EXPECT_EQ (struck, juce::Array<int> ({ 36, 48, 52, 55 }));
}
