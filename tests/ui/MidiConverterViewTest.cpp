/*
 * Checks the converter's piano roll and the menu of a single note. Most roll tests import a
 * fixture file into the model, copy its time signature, key range and bar count to the view, and
 * paint. Painting stores the pixel bounds of notes and markers, and mouse events are matched
 * against these, so a paint has to come before a click. The menu tests mostly need no view: the
 * entries are built from a note, and a choice, made by id or by text, writes to the note and
 * reports through the model.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../converter/ConverterTestSupport.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "converter/MidiConverterNoteMenu.h"
#include "plugin/PluginModel.h"
#include "ui/MidiEditorComponent.h"

using convertertest::fixture;

namespace
{
    // Model and roll are held by pointer so that they are built after the base class has set up
    // and are gone before it tears down.
    class PianoRoll : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
            // Borrowed from the model, so it dangles once TearDown has reset the model.
            converter = model->midiConverterModel.get();
            roll = std::make_unique<MidiEditorComponent> (model.get());
            // 13 rows of 15 pixels below the 25-pixel header: the roll ends at y 220
            roll->setSize (400, 226);
        }

        void TearDown() override
        {
            // The roll was built on the model, so it has to go first.
            roll.reset();
            model.reset();
            FreshDataFolder::TearDown();
        }

        // Imports the fixture and hands the view the model's copies, as the converter window does.
        void load (const char* name)
        {
            ASSERT_TRUE (converter->loadMidiFile (fixture (name)));
            // Painting works from the view's own copies, so a test can change these later without
            // touching the model.
            roll->numerator = converter->numerator;
            roll->denominator = converter->denominator;
            roll->lowestNoteShown = converter->lowestNoteShown;
            roll->highestNoteShown = converter->highestNoteShown;
            roll->numberOfBars = converter->numberOfBars;
        }

        juce::Image paint() { return uitest::paint (*roll); }

        // Coordinates are relative to the roll. The press position equals the current one and the
        // event is not marked as dragged, even when it is passed to mouseDrag.
        juce::MouseEvent mouse (int x, int y, juce::ModifierKeys mods = {}, int clicks = 1)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, roll.get(), roll.get(), now,
                                     { (float) x, (float) y }, now, clicks, false);
        }

        // Puts the flag and the four edges in one string, so a single comparison covers them and a
        // failure prints them together.
        juce::String bounds (const MidiConverterNoteModel& note)
        {
            return juce::String (note.isDrawn ? "drawn " : "hidden ") + juce::String (note.drawnLeft) + " "
                   + juce::String (note.drawnTop) + " " + juce::String (note.drawnRight) + " " + juce::String (note.drawnBottom);
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
        MidiConverterModel* converter = nullptr;
        std::unique_ptr<MidiEditorComponent> roll;
    };
}

TEST_F (PianoRoll, ANoteIsDrawnWhereItsTicksAndPitchPutIt)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("tpq480.mid");   // note 60 from tick 192 to 288, one bar of 4/4, keys 60 to 72
    // Painting computes the note bounds, timeline fields and marker areas checked below.
    auto image = paint();

    // x = tick / 384 x 400: 200 and 300; row of 60: 220 - 15; 14 pixels high
    auto& note = *converter->notes[0];
    // The edges stop at 299 and 219, one pixel short of 300 and 220, which keeps adjoining notes
    // apart.
    EXPECT_EQ (bounds (note), "drawn 200 205 299 219");
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (250, 210), juce::Colour (0xff505050)));
    EXPECT_EQ (roll->timelineStartX, 0);
    EXPECT_EQ (roll->timelineEndX, 400);
    EXPECT_EQ (roll->timelineLengthInTicks, 384);

    // start marker right of tick 0, end marker left of tick 384
    EXPECT_EQ (roll->startMarkerArea, juce::Rectangle<int> (0, 0, 20, 22));
    EXPECT_EQ (roll->endMarkerArea, juce::Rectangle<int> (380, 0, 20, 22));
    const auto header = image.getPixelAt (200, 10);
    EXPECT_TRUE (uitest::coloursMatch (header, juce::Colour (0xff6c6f7c)));
    // 0x99 / 255 is 0.6, so this marker pixel is white at 60 percent over the header colour, with
    // a tolerance of 3 for rounding.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (16, 3), juce::Colour (0xff6c6f7c).interpolatedWith (juce::Colours::white, 0x99 / 255.0f), 3));

    // grouped and selected: group colour, a black outline and a label
    converter->setCurrentlySelectedNote (&note);
    note.setGroupId (2);
    note.triggerValue = 3;
    image = paint();
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (290, 212), juce::Colour (0xffffe119)));
    // This pixel is on the note's left edge, where the outline covers the group colour.
    EXPECT_FALSE (uitest::coloursMatch (image.getPixelAt (200, 212), juce::Colour (0xffffe119), 30));

    // a note outside the key range is neither drawn nor hit
    roll->lowestNoteShown = 72;
    roll->highestNoteShown = 84;
    paint();
    EXPECT_EQ (bounds (note), "hidden -1 -1 -1 -1");
    // A hidden note has -1 for each edge, so a search by bounds alone could find it at this point.
    EXPECT_EQ (roll->findNoteAt (-1, -1), nullptr);
}

TEST_F (PianoRoll, WithoutNotesItShowsTheDropHint)
{
    // time signature, keys and bars set, still no notes
    roll->numberOfBars = 4;
    roll->numerator = 3;
    auto image = paint();
    // The image starts out transparent, so the hint's own alpha can be read: black at 0x33 here,
    // white at 0x1a while a file is dragged over.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (10, 100), juce::Colours::black.withAlpha ((juce::uint8) 0x33)));
    EXPECT_TRUE (roll->startMarkerArea.isEmpty());

    const juce::StringArray drag { fixture ("tpq480.mid").getFullPathName() };
    roll->fileDragEnter (drag, 0, 0);
    image = paint();
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (10, 100), juce::Colours::white.withAlpha ((juce::uint8) 0x1a)));
    roll->fileDragExit (drag);
    EXPECT_FALSE (roll->isFileDragOver);
}

TEST_F (PianoRoll, SixEightShowsFiveBeatLinesPerBar)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("six-eight.mid");   // 3 bars of 288 ticks
    // Three bars over 300 pixels make 100 pixels a bar.
    roll->setSize (300, 226);
    const auto image = paint();

    // in the row of pitch 70 (no note), the columns of bar 0 clear of its bar lines
    const int y = 220 - (70 - 60 + 1) * 15 + 5;
    // x 50 lies between the lines at 49 and 65, so it gives the plain row colour.
    const auto row = image.getPixelAt (50, y);
    juce::Array<int> lines;
    // A column starts a line if it differs from its left neighbour and from the row colour; the
    // second condition drops the step from a line back to the row.
    for (int x = 2; x < 99; ++x)
        if (! uitest::coloursMatch (image.getPixelAt (x, y), image.getPixelAt (x - 1, y), 0)
            && ! uitest::coloursMatch (image.getPixelAt (x, y), row, 0))
            lines.add (x);
    // int(k x 100 / 6 - 1) for k = 1 to 5
    EXPECT_EQ (lines, juce::Array<int> ({ 15, 32, 49, 65, 82 }));
    EXPECT_EQ (roll->timelineLengthInTicks, 864);
}

TEST_F (PianoRoll, ClicksGroupAndSelectNotesAndADoubleClickUngroupsThem)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("narrow.mid");   // 61 at 0..96, 70 at 96..192, 65 at 192..288
    paint();
    converter->setCurrentGroupId (2);
    testsupport::ActionRecorder recorder (*converter);
    // Empties the record, so what is collected next comes from the click alone.
    recorder.collect();
    recorder.clear();

    auto& first = *converter->notes[0];
    roll->mouseDown (mouse (first.drawnLeft + 5, first.drawnTop + 2));
    EXPECT_EQ (converter->currentlySelectedNote, &first);
    EXPECT_EQ (first.groupId, 2);
    // The order counts: the note is selected first and then grouped.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcmSetCurrentlySelectedNote", "mcnmSetGroupId" }));

    // the same note again: already selected, already grouped
    recorder.clear();
    // Setting a value that is already there sends nothing, so repeated mouse events cause no
    // further updates.
    roll->mouseDown (mouse (first.drawnLeft + 6, first.drawnTop + 3));
    EXPECT_TRUE (recorder.collect().isEmpty());

    // beside every note: nothing changes, the selection stays
    roll->mouseDown (mouse (395, 100));
    EXPECT_EQ (converter->currentlySelectedNote, &first);

    // a drag from an empty spot across the other two notes paints them and selects the last
    roll->mouseDown (mouse (395, 100));
    for (auto* note : { converter->notes[1], converter->notes[2] })
        roll->mouseDrag (mouse (note->drawnLeft + 3, note->drawnTop + 3));
    EXPECT_EQ (converter->notes[1]->groupId, 2);
    EXPECT_EQ (converter->notes[2]->groupId, 2);
    EXPECT_EQ (converter->currentlySelectedNote, converter->notes[2]);

    // Group -1 means no group. The double click also moves the selection from the third note back
    // to the first.
    roll->mouseDoubleClick (mouse (first.drawnLeft + 5, first.drawnTop + 2, {}, 2));
    EXPECT_EQ (first.groupId, -1);
    EXPECT_EQ (converter->currentlySelectedNote, &first);
    EXPECT_TRUE (platform.menus.isEmpty());
}

TEST_F (PianoRoll, MarkersAreDraggedAndTheStartSnapsToSteps)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("six-eight.mid");   // 864 ticks across 300 pixels
    roll->setSize (384, 226);
    // The file only supplies notes, without which there are no markers; its length and bars are
    // replaced to get a round scale.
    converter->lengthInTicks = 1536;
    roll->numerator = 4;
    roll->denominator = 4;
    roll->numberOfBars = 4;
    converter->setEndPositionInTicks (1536);
    paint();   // 4 bars of 384 ticks over 384 pixels: one pixel is four ticks

    // a right click on the start marker drags it and opens no menu
    roll->mouseDown (mouse (5, 5, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (roll->dragMode, 1);
    EXPECT_EQ (roll->dragOffsetX, 5);
    EXPECT_TRUE (platform.menus.isEmpty());

    const struct
    {
        // Steps are 24 ticks and an exact half goes down: 36 gives (36 + 11) / 24 = 1 step, 40
        // gives 2. A drag past the left stops at 0, one past the right 96 ticks before the end.
        int x, start;
    } drags[] = { { 5 + 9, 24 }, { 5 + 10, 48 }, { 5 - 50, 0 }, { 5 + 1000, 1536 - 96 } };   // 36 ticks, 40 ticks, ...
    // Each position is measured from the offset stored at the press, not from the previous drag,
    // so the cases do not add up.
    for (const auto& d : drags)
    {
        roll->mouseDrag (mouse (d.x, 5));
        EXPECT_EQ (converter->startPositionInTicks, d.start) << d.x;
    }

    // the end marker lies left of the end; its offset adds the marker's width
    converter->setStartPositionInTicks (0);
    paint();
    EXPECT_EQ (roll->endMarkerArea, juce::Rectangle<int> (364, 0, 20, 22));
    roll->mouseDown (mouse (370, 10));
    EXPECT_EQ (roll->dragMode, 2);
    EXPECT_EQ (roll->dragOffsetX, 370 - 364 + 20);
    roll->mouseDrag (mouse (370 - 100, 10));
    // (270 - 26) x 4 = 976 ticks, rounded to a step and two steps on
    EXPECT_EQ (converter->endPositionInTicks, (976 + 11) / 24 * 24 + 48);
}

TEST_F (PianoRoll, CopyAndPasteKeysNeedASelectionAndExactlyTheCommandKey)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("narrow.mid");
    auto& source = *converter->notes[0];
    auto& target = *converter->notes[1];
    // Each setting of the target differs from the source's, so a paste that left one out would
    // show.
    source.groupId = 1;
    source.strum = 5;
    target.groupId = 3;
    target.triggerValue = 4;
    target.octave = -1;
    target.resumePlayingNotes = true;
    target.addExtraNotes = 23;

    const juce::KeyPress commandC ('c', juce::ModifierKeys::commandModifier, 0);
    // Nothing is selected, so the key is not used; by returning false the roll lets JUCE offer it
    // to the parent component.
    EXPECT_FALSE (roll->keyPressed (commandC));

    converter->setCurrentlySelectedNote (&source);
    EXPECT_FALSE (roll->keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (roll->keyPressed (juce::KeyPress ('c', juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (roll->keyPressed (juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0)));
    // Still the initial value: none of the refused keys copied anything.
    EXPECT_EQ (converter->copiedNoteSettings.groupId, -1);
    // JUCE's commandModifier is Ctrl on Windows and Linux. A capital C counts as well as a small
    // one.
    EXPECT_TRUE (roll->keyPressed (juce::KeyPress ('C', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (converter->copiedNoteSettings.groupId, 1);

    converter->setCurrentlySelectedNote (&target);
    EXPECT_TRUE (roll->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));
    // The copy carries zeros too, so pasting overwrites 4, -1 and 23 instead of keeping them.
    EXPECT_EQ (juce::Array<int> ({ target.groupId, target.strum, target.triggerValue, target.octave, target.addExtraNotes }),
               juce::Array<int> ({ 1, 5, 0, 0, 0 }));
    EXPECT_FALSE (target.resumePlayingNotes);
}

TEST_F (PianoRoll, DropFilterTakesOneMidiFileByName)
{
    // The folder is never created, so only names can decide. The last extension counts, in either
    // case, and the list must hold exactly one file.
    const auto folder = testsupport::testHome().getChildFile ("drops");
    const struct
    {
        juce::StringArray files;
        bool accepted;
    } cases[] = {
        { { folder.getChildFile ("song.mid").getFullPathName() }, true },
        { { folder.getChildFile ("SONG.MIDI").getFullPathName() }, true },
        { { folder.getChildFile ("song.Mid").getFullPathName() }, true },
        { { folder.getChildFile ("song.mp3").getFullPathName() }, false },
        { { folder.getChildFile ("song.mid.txt").getFullPathName() }, false },
        { { folder.getChildFile ("a.mid").getFullPathName(), folder.getChildFile ("b.mid").getFullPathName() }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roll->isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (", ");
}

TEST_F (PianoRoll, DroppingAFileLoadsItAndFoldersOrMissingFilesLoadNothing)
{
    CONVERTER_NEEDS_FIXTURES();
    // A folder whose name passes the drop filter, so the load itself has to notice that it is not
    // a file.
    const auto folder = testsupport::testHome().getChildFile ("dropped.mid");
    folder.createDirectory();

    // Sets the drag flag, so the check below shows that a drop clears it even when nothing is
    // loaded.
    roll->fileDragEnter ({ folder.getFullPathName() }, 0, 0);
    roll->filesDropped ({ folder.getFullPathName() }, 0, 0);
    roll->filesDropped ({ fixture ("vanished.mid").getFullPathName() }, 0, 0);
    roll->filesDropped ({ "relative.mid" }, 0, 0);
    EXPECT_FALSE (roll->isFileDragOver);
    EXPECT_TRUE (converter->notes.isEmpty());
    EXPECT_TRUE (platform.boxes.empty());

    roll->filesDropped ({ fixture ("narrow.mid").getFullPathName() }, 0, 0);
    EXPECT_EQ (converter->notes.size(), 3);
    // A second import replaces the notes of the first: 160, not 163.
    roll->filesDropped ({ fixture ("long.mid").getFullPathName() }, 0, 0);
    EXPECT_EQ (converter->notes.size(), 160);
    EXPECT_EQ (converter->midiFileName, "long.mid");
}

TEST_F (PianoRoll, PaintingSurvivesLengthsOfZeroAndAbsurdFiles)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("sustain-held.mid");
    // Zeros here must not end in a division by zero when bar length and scale are worked out; the
    // timeline becomes empty and has no markers.
    roll->numberOfBars = 0;
    roll->numerator = 0;
    roll->denominator = 0;
    paint();
    EXPECT_EQ (roll->timelineLengthInTicks, 0);
    EXPECT_TRUE (roll->startMarkerArea.isEmpty());

    // bars far narrower than a pixel
    roll->numerator = 1;
    roll->denominator = 64;
    // A 1/64 bar is 6 ticks, so this makes 12,000,000 ticks, or 5,000 bars for each of the 400
    // pixels.
    roll->numberOfBars = 2000000;
    paint();
    // With no width there is nothing to scale to. Getting through the paint is the whole check.
    roll->setSize (0, 0);
    paint();
}

//==================================================================================================
// The note menu

namespace
{
    // Walks the menu depth first, putting a submenu's items in its place and dropping its title
    // and the separators. The full list has id and text, the ticked one text alone.
    juce::StringArray flatten (const std::vector<MidiConverterNoteMenu::Entry>& entries, bool ticksOnly = false)
    {
        juce::StringArray list;
        for (const auto& e : entries)
        {
            if (e.kind == MidiConverterNoteMenu::Entry::Kind::submenu)
                list.addArray (flatten (e.children, ticksOnly));
            else if (e.kind == MidiConverterNoteMenu::Entry::Kind::item && (! ticksOnly || e.ticked))
                list.add (ticksOnly ? e.text : juce::String (e.id) + " " + e.text);
        }
        return list;
    }
}

TEST (NoteMenu, ItemsAndIdsInOrder)
{
    MidiConverterNoteModel note;
    const MidiConverterNoteMenu menu (note);
    const auto items = flatten (menu.entries);
    ASSERT_EQ (items.size(), 65);
    // Ids start at 1 and index itemTexts directly. Entry 0 stands for a menu closed without a
    // choice, hence 66 texts for 65 items.
    EXPECT_EQ (menu.itemTexts[0], "Nothing");
    EXPECT_EQ (menu.itemTexts.size(), 66);

    // Ids 27 to 32 are six items for strums from 8 down to 1, so some values are left out and an
    // id cannot be worked out from its value.
    const juce::StringArray expectedSome { "1 Reset", "2 Copy", "3 Paste", "4 Resume playing notes", "5 Add extra note: + 5",
                                           "10 Add no extra note", "16 Add extra note: + 5 (+ Oct)", "21 Add extra note: + Octave",
                                           "26 Add extra note: - 5 (+ Oct)", "27 Strum + 8", "33 Strum 0", "39 Strum - 8",
                                           "40 Octave + 1", "41 Octave + 2", "44 Octave - 2", "45 + 5", "50 0", "55 - 5",
                                           "56 + 10", "61 - 6", "65 - 10" };
    for (const auto& item : expectedSome)
        EXPECT_TRUE (items.contains (item)) << item;
    // The space after the number keeps 1 from matching 10.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_TRUE (items[i].startsWith (juce::String (i + 1) + " ")) << items[i];

    // top level: submenus and separators where they belong
    juce::StringArray top;
    for (const auto& e : menu.entries)
        top.add (e.kind == MidiConverterNoteMenu::Entry::Kind::separator ? "---" : e.text);
    EXPECT_EQ (top.joinIntoString ("|"), "Reset|---|Copy|Paste|---|Resume playing notes|Add extra note|---|Strum|Octave + 1|"
                                         "Octave|---|+ 5|+ 4|+ 3|+ 2|+ 1|0|- 1|- 2|- 3|- 4|- 5|More|---");
    // on a note of default settings the zero items are ticked
    EXPECT_EQ (flatten (menu.entries, true), juce::StringArray ({ "Add no extra note", "Strum 0", "Octave 0", "0" }));
}

TEST (NoteMenu, ChoicesStoreTheirValuesAndTickThemNextTime)
{
    MidiConverterModel model (nullptr);
    auto& note = convertertest::addNote (model, 60, 0, 24);

    // The member pointer lets each row name the field it checks. Strum, octave and trigger value
    // store the number shown; addExtraNotes stores a code, such as 2 for + 1 and 23 for - 3.
    const struct
    {
        const char* text;
        int MidiConverterNoteModel::*field;
        int stored;
    } cases[] = {
        { "Add extra note: - 3", &MidiConverterNoteModel::addExtraNotes, 23 },
        { "Add extra note: - 2 (+ Oct)", &MidiConverterNoteModel::addExtraNotes, 62 },
        { "Add extra note: + Octave", &MidiConverterNoteModel::addExtraNotes, 40 },
        { "Add extra note: + 1", &MidiConverterNoteModel::addExtraNotes, 2 },
        { "Strum - 7", &MidiConverterNoteModel::strum, -7 },
        { "Octave - 2", &MidiConverterNoteModel::octave, -2 },
        { "+ 9", &MidiConverterNoteModel::triggerValue, 9 },
        { "- 4", &MidiConverterNoteModel::triggerValue, -4 },
    };

    for (const auto& c : cases)
    {
        const MidiConverterNoteMenu before (note);
        const int id = before.itemTexts.indexOf (c.text);
        // A missing text gives -1 and 0 is no choice, so a usable id is above 0.
        ASSERT_GT (id, 0) << c.text;
        before.choose (id, note, model);
        EXPECT_EQ (note.*(c.field), c.stored) << c.text;

        // Ticks are set when a menu is built, so the new value needs a new menu to show.
        const MidiConverterNoteMenu after (note);
        EXPECT_TRUE (flatten (after.entries, true).contains (c.text)) << c.text;
    }

    // the switches
    note.octave = 1;
    MidiConverterNoteMenu::apply ("Octave + 1", note, model);
    EXPECT_EQ (note.octave, 0);
    note.octave = 2;
    MidiConverterNoteMenu::apply ("Octave + 1", note, model);
    EXPECT_EQ (note.octave, 1);
    EXPECT_TRUE (flatten (MidiConverterNoteMenu (note).entries, true).contains ("Octave + 1"));
    note.resumePlayingNotes = true;
    EXPECT_TRUE (flatten (MidiConverterNoteMenu (note).entries, true).contains ("Resume playing notes"));
    MidiConverterNoteMenu::apply ("Resume playing notes", note, model);
    EXPECT_FALSE (note.resumePlayingNotes);

    // dismissed
    const int before = note.triggerValue;
    MidiConverterNoteMenu (note).choose (0, note, model);
    EXPECT_EQ (note.triggerValue, before);
}

TEST (NoteMenu, ResetSendsOnlyWhatChangedAndKeepsTheGroup)
{
    MidiConverterModel model (nullptr);
    auto& note = convertertest::addNote (model, 60, 0, 24, 127, 4);
    // Written to the field directly, which sends nothing, so the record holds only the messages of
    // the reset.
    note.strum = 4;
    testsupport::ActionRecorder recorder (model);

    MidiConverterNoteMenu::apply ("Reset", note, model);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcnmSetStrum" }));
    EXPECT_EQ (note.groupId, 4);

    recorder.clear();
    // Strum is already 0 from the first reset and is therefore missing from the second list.
    note.triggerValue = 2;
    note.octave = 1;
    note.resumePlayingNotes = true;
    note.addExtraNotes = 5;
    MidiConverterNoteMenu::apply ("Reset", note, model);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcnmSetTriggerValue", "mcnmSetOctave", "mcnmSetResumePlayingNotes",
                                                        "mcnmSetAddExtraNotes" }));
}

TEST_F (PianoRoll, ARightClickOpensTheMenuAtTheEditorAndCarriesOutTheChoice)
{
    CONVERTER_NEEDS_FIXTURES();
    load ("narrow.mid");
    paint();
    juce::Component editorStandIn;
    model->editor = &editorStandIn;
    converter->setCurrentGroupId (1);

    auto& note = *converter->notes[1];
    // The answer has to be queued before the click, because the menu is opened and its choice
    // carried out within mouseDown.
    platform.menuAnswers.push_back (MidiConverterNoteMenu (note).itemTexts.indexOf ("Strum + 5"));
    roll->mouseDown (mouse (note.drawnLeft + 2, note.drawnTop + 2, juce::ModifierKeys::rightButtonModifier));

    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menuTargets[0], &editorStandIn);
    // No width: the menu opens at a point, not beside an area.
    EXPECT_EQ (platform.menuAreas[0].getWidth(), 0);
    EXPECT_EQ (platform.menus[0][0], "Reset");
    // A right click groups and selects the note just as a left click does.
    EXPECT_EQ (note.groupId, 1);
    EXPECT_EQ (converter->currentlySelectedNote, &note);
    EXPECT_EQ (note.strum, 5);

    // "Paste" before any copy clears the note and takes it out of its group
    platform.menuAnswers.push_back (3);
    roll->mouseDown (mouse (note.drawnLeft + 2, note.drawnTop + 2, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (note.groupId, -1);
    EXPECT_EQ (note.strum, 0);
    // The component is local to this test and is gone before TearDown destroys the roll and the
    // model, so the model must not keep its address.
    model->editor = nullptr;
}
