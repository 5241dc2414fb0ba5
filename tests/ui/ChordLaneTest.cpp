#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../chords/ChordProgressionEditTestSupport.h"
#include "patches/PatchModel.h"
#include "ui/ChordProgressionDisplayComponent.h"
#include "ui/ChordProgressionEditComponent.h"
#include "ui/PlaybackWatch.h"

using edittest::blocks;
using uitest::coloursMatch;

namespace
{
    juce::MouseEvent rightClickOn (juce::Component& component, juce::Point<float> position)
    {
        return uitest::mouseEvent (component, position, position, false,
                                   juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    }

    // Every item of a menu and its submenus, depth first: "text" for items, "[header]", "---",
    // ">name" where a submenu starts and "<" where it ends.
    void flatten (const juce::PopupMenu& menu, juce::StringArray& out)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                out.add ("---");
            else if (item.isSectionHeader)
                out.add ("[" + item.text + "]");
            else if (item.subMenu != nullptr)
            {
                out.add (">" + item.text);
                flatten (*item.subMenu, out);
                out.add ("<");
            }
            else
                out.add (item.text);
        }
    }

    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return &it.getItem();
        return nullptr;
    }

    // Four whole-bar 4/4 chords as the bass treatment leaves them: C, F, G and C again, each a
    // root-position triad over a bass note of its own.
    const auto fourChords = blocks ({ { 0, 384, { 36, 48, 52, 55 } }, { 384, 768, { 41, 53, 57, 60 } },
                                      { 768, 1152, { 43, 55, 59, 62 } }, { 1152, 1536, { 36, 48, 52, 55 } } });

    class ChordLane : public edittest::EditFixture
    {
    protected:
        void TearDown() override { testsupport::pumpMessages(); }

        testsupport::RecordingPlatformServices platform;
    };
}

TEST_F (ChordLane, EveryMetreThatCanArriveIsDrawnOrFallsBackToFourFour)
{
    load (fourChords);
    ChordProgressionDisplayComponent lane (&plugin);
    lane.setSize (800, 422);

    struct Case
    {
        int numerator, denominator, bars;
    };
    // 1535 ticks: 4 bars of 384, 6 of 288 (6/8, 3/4), 5 of 336 (7/8); a metre without a bar is 4/4
    for (const auto& c : { Case { 4, 4, 4 }, Case { 6, 8, 6 }, Case { 7, 8, 5 }, Case { 3, 4, 6 }, Case { 0, 4, 4 },
                           Case { 4, 0, 4 }, Case { -3, 8, 4 }, Case { 5, 4, 4 } })
    {
        model.setTimeSignature (c.numerator, c.denominator);
        lane.takeNewProgression();
        EXPECT_EQ (lane.numberOfBars, c.bars) << c.numerator << "/" << c.denominator;

        const auto image = uitest::paint (lane);
        // the second beat line of the first bar, in a white-key row free of blocks (row of note 69)
        const auto geometry = ChordProgressionDisplayComponent::getRowGeometry (422, lane.lowestNote, lane.highestNote);
        const int y = geometry.rowTop (69, lane.lowestNote) + 2;
        if (c.numerator > 0 && c.numerator <= 16)
        {
            const double beat = 800.0 / c.bars / c.numerator;
            EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) beat - 1, y), juce::Colour (0xff3a3a3a))) << c.numerator;
            EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) beat + 3, y), juce::Colour (0xff464646))) << c.numerator;
        }
    }
}

TEST_F (ChordLane, OneOctaveRangeGivesTheRowGeometryAndTheBottomBand)
{
    load (blocks ({ { 0, 384, { 60, 64, 67 } }, { 384, 768, { 62, 65, 69 } } }));
    ChordProgressionDisplayComponent lane (&plugin);
    lane.setSize (600, 422);
    lane.takeNewProgression();
    EXPECT_EQ (lane.lowestNote, 60);
    EXPECT_EQ (lane.highestNote, 72);

    // 13 rows below the ruler and its line, over a band of at least 53 pixels
    const auto geometry = ChordProgressionDisplayComponent::getRowGeometry (422, lane.lowestNote, lane.highestNote);
    EXPECT_EQ (geometry.rowHeight, 26);
    EXPECT_EQ (geometry.gridHeight, 338);
    EXPECT_EQ (geometry.gridBottom, 364);

    const auto image = uitest::paint (lane);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 405), juce::Colour (0xff5e5e5e)));   // the 58-pixel band
    // C4 of the first chord: amber (no cursor), in the row of note 60
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, geometry.rowTop (60, 60) + 14), juce::Colour (0xffc89f0e)));
    // a press on the first chord turns it green
    lane.cursorPosition = 0.1;
    EXPECT_TRUE (coloursMatch (uitest::paint (lane).getPixelAt (100, geometry.rowTop (60, 60) + 14), juce::Colour (0xff00a65b)));

    // one pitch class in one octave: that octave's C up to the next C; no note: rows 36 to 60
    load (blocks ({ { 0, 384, { 62 } } }));
    lane.takeNewProgression();
    EXPECT_EQ (lane.lowestNote, 60);
    EXPECT_EQ (lane.highestNote, 72);
    load ({});
    lane.takeNewProgression();
    EXPECT_EQ (lane.lowestNote, 36);
    EXPECT_EQ (lane.highestNote, 60);
    uitest::paint (lane);
}

// The highest note sits in the top row, right under the bar ruler, and the lowest in the bottom row,
// right over the band. The ruler's line and the shadows of the ruler and the band were drawn over
// the notes: the top note half hidden with its name cut, the bottom one darkened. Both C blocks
// are whole, and their names look alike.
TEST_F (ChordLane, NotesInTheTopAndBottomRowsAreDrawnWholeBesideTheRulerAndTheBand)
{
    load (blocks ({ { 0, 384, { 60, 64, 67, 72 } }, { 384, 768, { 62, 65, 69 } } }));
    ChordProgressionDisplayComponent lane (&plugin);
    const int w = 600, h = 422;
    lane.setSize (w, h);
    for (const int rowsHigh : { 13, 49 })   // one octave, four octaves
    {
        if (rowsHigh == 49)
            load (blocks ({ { 0, 384, { 36, 60, 64, 67, 84 } }, { 384, 768, { 38, 62, 65, 69 } } }));
        lane.takeNewProgression();
        ASSERT_EQ (lane.highestNote - lane.lowestNote + 1, rowsHigh);
        const int top = lane.highestNote, bottom = lane.lowestNote;

        const auto image = uitest::paint (lane);
        const auto geometry = ChordProgressionDisplayComponent::getRowGeometry (h, lane.lowestNote, lane.highestNote);
        const auto what = juce::String (rowsHigh) + " rows";

        // the ruler's line stays whole above the top note
        EXPECT_TRUE (coloursMatch (image.getPixelAt (250, ChordProgressionDisplayComponent::rulerHeight), juce::Colour (0xff202020))) << what;
        // every line of both blocks is the block's colour, right of their names
        for (const int note : { top, bottom })
            for (int y = geometry.rowTop (note, lane.lowestNote); y < geometry.rowTop (note, lane.lowestNote) + geometry.blockHeight; ++y)
                EXPECT_TRUE (coloursMatch (image.getPixelAt (250, y), juce::Colour (0xffc89f0e))) << what << ", note " << note << " at y " << y;

        // the two names "C", pixel for pixel
        const auto name = [&] (int note)
        {
            return image.getClippedImage ({ 0, geometry.rowTop (note, lane.lowestNote), 4 + 2 * geometry.rowHeight, geometry.blockHeight });
        };
        const auto topName = name (top), bottomName = name (bottom);
        int differing = 0, dark = 0;
        for (int y = 0; y < topName.getHeight(); ++y)
            for (int x = 0; x < topName.getWidth(); ++x)
            {
                differing += topName.getPixelAt (x, y) != bottomName.getPixelAt (x, y) ? 1 : 0;
                dark += topName.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << what;
        EXPECT_GT (dark, 0) << what << ": the name is drawn";
    }
}

TEST_F (ChordLane, ChordMenuStructureTicksAndItsCalls)
{
    juce::StringArray actions;
    const auto menu = ChordProgressionDisplayComponent::buildChordMenu (actions, { "C major", "A m", "D m7" });
    juce::StringArray flat;
    flatten (menu, flat);

    const auto top = flat.joinIntoString ("|");
    EXPECT_TRUE (top.startsWith ("[Modify chord]|Invert up|Invert down|Chord one octave up|Chord one octave down|"
                                 ">Change chord (including bass)|>C|[Triads]|C +5|C 5|C 9+5|C dim|C m+5|C m|C m9+5|C major|"
                                 "C sus2|C sus4|---|[Four note chords]|C 6|C 7+5|C 7|C 7-5|C 7sus2|C 7sus4|C m6|C m7+5|C m7|"
                                 "C m7-5|C maj7|---|[Five note chords]|C 6*9|C 7+5-9|C 7-9|C 7-10|C 9|C 9sus4|C m6*9|"
                                 "C m7+5-9|C m7-9|C m9|C maj9|<|>C#|[Triads]|C# +5|"))
        << top;
    EXPECT_TRUE (top.endsWith ("|B maj9|<|<|---|[Modify bass note]|Bass note one octave up|Bass note one octave down|"
                               ">Change bass note|C|C#|D|D#|E|F|F#|G|G#|A|A#|B|<|---|[Modify chord progression]|"
                               "Transpose all notes one semitone up|Transpose all notes one semitone down"))
        << top;
    EXPECT_EQ (flat.indexOf (">B"), flat.indexOf (">A#") + 39);   // 32 chords, 3 headers, 2 separators, "<"

    // chord items carry root and type, ids give their text back, and only scale chords are ticked
    EXPECT_EQ (actions[0], "Nothing");
    EXPECT_EQ (actions.size(), 1 + 4 + 12 * 32 + 2 + 12 + 2);
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID > 0)
        {
            EXPECT_EQ (actions[item.itemID], item.text);
            EXPECT_TRUE (item.isEnabled);
        }
        ticked += item.isTicked ? 1 : 0;
    }
    EXPECT_EQ (ticked, 3);
    ASSERT_NE (findItem (menu, "D m7"), nullptr);
    EXPECT_TRUE (findItem (menu, "D m7")->isTicked);
    EXPECT_FALSE (findItem (menu, "D m")->isTicked);
    ASSERT_NE (findItem (menu, "F# m7-5"), nullptr);

    // a right click shows the menu through the platform seam at the editor, and the choice runs
    load (fourChords);
    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    auto& lane = page.chordLane;
    testsupport::pumpMessages();

    generator.scaleModel.setRootNote (0);
    generator.scaleModel.setScaleNameFromString ("Major");
    juce::StringArray laneActions;
    ChordProgressionDisplayComponent::buildChordMenu (laneActions, {});

    // the bass note "D" under the second chord (F major): a note name goes to the chord edit
    platform.menuAnswers.push_back (laneActions.indexOf ("D"));
    const float secondChord = (float) lane.getWidth() * 0.375f;
    lane.mouseDown (rightClickOn (lane, { secondChord, 100.0f }));
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menuTargets[0], plugin.editor);
    EXPECT_TRUE (findItem (platform.shownMenus[0], "F major")->isTicked);
    EXPECT_FALSE (findItem (platform.shownMenus[0], "F# major")->isTicked);
    const auto afterBass = edittest::describeChords (model.getProgressions()->currentSequence);
    EXPECT_NE (afterBass, edittest::describeChords (fourChords));
    EXPECT_EQ (lane.cursorPosition, std::round (secondChord) / lane.getWidth());

    // the "Chords" patch follows every choice at once: its clip holds the current chords
    const auto chordsOfClip = [&]
    {
        juce::MidiMessageSequence clip (*page.chordsPatch->getClip()->midiFile.getTrack (0));
        juce::MidiMessageSequence notes;
        for (const auto* holder : clip)
            if (holder->message.isNoteOnOrOff())
                notes.addEvent (holder->message);
        notes.updateMatchedPairs();
        return edittest::describeChords (notes);
    };
    EXPECT_EQ (chordsOfClip(), afterBass);

    // "all notes" goes to the whole progression (and the key) instead
    platform.menuAnswers.push_back (laneActions.indexOf ("Transpose all notes one semitone up"));
    lane.mouseDown (rightClickOn (lane, { 10.0f, 100.0f }));
    EXPECT_EQ (generator.scaleModel.rootNote, 1);
    const auto transposed = edittest::describeChords (model.getProgressions()->currentSequence);
    EXPECT_NE (transposed, afterBass);
    EXPECT_EQ (chordsOfClip(), transposed);

    // dismissed: nothing changes
    lane.mouseDown (rightClickOn (lane, { 10.0f, 100.0f }));
    EXPECT_EQ (edittest::describeChords (model.getProgressions()->currentSequence), transposed);
}

TEST_F (ChordLane, CursorFollowsTheHostThroughAtomicsAndResetsAfterAStopWithoutWaiting)
{
    load (fourChords);
    ChordProgressionDisplayComponent lane (&plugin);
    lane.setSize (800, 422);
    lane.setVisible (true);
    double now = 1000.0;
    lane.clock = [&now] { return now; };

    auto& host = generator.dawSyncedMidiFilePlayer;
    struct Case
    {
        int position, length;
        double cursor;
    };
    // no clip yet (length 0) shows no cursor; a position of a longer clip stays inside the lane
    for (const auto& c : { Case { 192, 768, 0.25 }, Case { 0, 1536, 0.0 }, Case { 500, 0, -1.0 }, Case { 900, 768, 1.0 },
                           Case { 10, -5, -1.0 } })
    {
        host.isPlaying = true;
        host.loopLength = c.length;
        host.position = c.position;
        lane.timerCallback();
        EXPECT_DOUBLE_EQ (lane.cursorPosition, c.cursor) << c.position << "/" << c.length;
    }

    host.loopLength = 768;
    host.position = 384;
    lane.timerCallback();
    lane.resizeEdge = 2;

    // the host stops: the cursor stays while the clock stands still, however often the timer runs
    host.isPlaying = false;
    for (int i = 0; i < 3; ++i)
        lane.timerCallback();
    EXPECT_DOUBLE_EQ (lane.cursorPosition, 0.5);

    // a restart within the grace keeps it; a stop that lasts 100 ms removes it
    now += 60.0;
    host.isPlaying = true;
    lane.timerCallback();
    host.isPlaying = false;
    lane.timerCallback();
    now += 99.0;
    lane.timerCallback();
    EXPECT_DOUBLE_EQ (lane.cursorPosition, 0.5);
    now += 1.0;
    lane.timerCallback();
    EXPECT_DOUBLE_EQ (lane.cursorPosition, -1.0);
    EXPECT_EQ (lane.resizeEdge, 0);
    EXPECT_FALSE (lane.wasPlaying);

    // stopped and not playing before: a click's cursor stays
    lane.cursorPosition = 0.3;
    now += 500.0;
    lane.timerCallback();
    EXPECT_DOUBLE_EQ (lane.cursorPosition, 0.3);
}

TEST_F (ChordLane, EdgesAndDraggingAChordEnd)
{
    load (fourChords);
    ChordProgressionEditComponent page (&plugin);
    page.setSize (900, 510);
    auto& lane = page.chordLane;
    const int w = lane.getWidth();   // 870: 1536 ticks, one chord every 217.5 pixels
    const auto pixel = [w] (double tick) { return (int) std::round (tick / 1536.0 * w); };

    // the very start and the very end are no edges; each inner boundary is the start of a chord
    EXPECT_EQ (lane.findEdgeAt (0), 0);
    EXPECT_EQ (lane.findEdgeAt (3), 0);
    EXPECT_EQ (lane.findEdgeAt (w - 3), 0);
    EXPECT_EQ (lane.findEdgeAt (pixel (384) - 5), 2);
    EXPECT_EQ (lane.findEdgeAt (pixel (384) + 2), 1);
    EXPECT_EQ (lane.findEdgeAt (pixel (200)), 0);

    // nearer edge of the chord the model finds at the press; the same distance gives the end
    lane.resizeEdge = 1;
    lane.makeSanityCheckForChordResize (1, 400.0 / 1536.0);
    EXPECT_EQ (lane.resizeEdge, 1);
    lane.makeSanityCheckForChordResize (1, 740.0 / 1536.0);
    EXPECT_EQ (lane.resizeEdge, 2);
    lane.makeSanityCheckForChordResize (1, 576.0 / 1536.0);
    EXPECT_EQ (lane.resizeEdge, 2);
    lane.resizeEdge = 0;
    lane.makeSanityCheckForChordResize (1, 400.0 / 1536.0);
    EXPECT_EQ (lane.resizeEdge, 0);

    testsupport::ActionRecorder renders (*page.chordsPatch);
    testsupport::pumpMessages();
    renders.clear();

    // drag the end of the first chord to the half of the second bar
    const juce::Point<float> from ((float) pixel (384) - 4.0f, 100.0f);
    lane.mouseMove (uitest::mouseEvent (lane, from, from, false));
    EXPECT_EQ (lane.resizeEdge, 2);
    lane.mouseDown (uitest::mouseEvent (lane, from, from, false));
    for (double tick : { 450.0, 520.0, 576.0 })
    {
        const juce::Point<float> to ((float) (tick / 1535.0 * w), 100.0f);
        lane.mouseDrag (uitest::mouseEvent (lane, to, from, true));
        EXPECT_TRUE (lane.isResizing);
        testsupport::pumpMessages();
    }
    // while dragging every model message leaves the patch alone; the release renders it once
    EXPECT_EQ (renders.collect().size(), 0);
    lane.mouseUp (uitest::mouseEvent (lane, from, from, false));
    EXPECT_FALSE (lane.isResizing);
    EXPECT_EQ (renders.collect().indexOf (PatchMessages::newMidiFile), 0);
    EXPECT_TRUE (current().startsWith ("0-576:36,48,52,55 576-768:41,53,57,60")) << current();

    // a plain drag without an edge still counts as a drag: all amber, one render at the release
    renders.clear();
    lane.resizeEdge = 0;
    const juce::Point<float> middle ((float) pixel (1000), 100.0f);
    lane.mouseDown (uitest::mouseEvent (lane, middle, middle, false));
    lane.mouseDrag (uitest::mouseEvent (lane, middle + juce::Point<float> (30.0f, 0.0f), middle, true));
    EXPECT_TRUE (lane.isResizing);
    const auto image = uitest::paint (lane);
    const auto geometry = ChordProgressionDisplayComponent::getRowGeometry (422, lane.lowestNote, lane.highestNote);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (pixel (1000), geometry.rowTop (55, lane.lowestNote) + 3),
                               juce::Colour (0xffc89f0e)));
    lane.mouseUp (uitest::mouseEvent (lane, middle, middle, false));
    int newClips = 0;
    for (const auto& m : renders.collect())
        newClips += m == PatchMessages::newMidiFile ? 1 : 0;
    EXPECT_EQ (newClips, 1);
}

// The lane's poll runs while the host plays and until the cursor is gone after a stop; while the
// host stands still only the shared watch looks, and a lane that stopped following is not woken.
TEST_F (ChordLane, PollRunsOnlyWhileTheHostPlays)
{
    load (fourChords);
    ChordProgressionDisplayComponent lane (&plugin);
    juce::SharedResourcePointer<PlaybackWatch> watch;
    lane.setSize (800, 422);
    lane.setVisible (true);
    double now = 1000.0;
    lane.clock = [&now] { return now; };
    auto& host = generator.dawSyncedMidiFilePlayer;

    lane.takeNewProgression();
    watch->poll();
    EXPECT_FALSE (lane.isTimerRunning());

    host.loopLength = 768;
    host.position = 192;
    host.isPlaying = true;
    watch->poll();
    EXPECT_TRUE (lane.isTimerRunning());
    EXPECT_EQ (lane.getTimerInterval(), ChordProgressionDisplayComponent::timerIntervalMs);
    EXPECT_DOUBLE_EQ (lane.cursorPosition, 0.25);

    // a stop keeps polling through the grace, then rests with the cursor gone
    host.isPlaying = false;
    lane.timerCallback();
    now += ChordProgressionDisplayComponent::stopGraceMilliseconds - 1.0;
    lane.timerCallback();
    EXPECT_TRUE (lane.isTimerRunning());
    now += 1.0;
    lane.timerCallback();
    EXPECT_DOUBLE_EQ (lane.cursorPosition, -1.0);
    EXPECT_FALSE (lane.isTimerRunning());

    lane.setFollowsPlayer (false);
    host.isPlaying = true;
    watch->poll();
    EXPECT_FALSE (lane.isTimerRunning());
    lane.setFollowsPlayer (true);
    EXPECT_TRUE (lane.isTimerRunning()) << "following again while the host plays picks it up at once";

    // a lane on a page that is not shown follows nothing and leaves no cursor behind
    juce::Component page;
    page.addAndMakeVisible (lane);
    page.setVisible (false);
    lane.timerCallback();
    EXPECT_FALSE (lane.isTimerRunning());
    EXPECT_DOUBLE_EQ (lane.cursorPosition, -1.0);
    watch->poll();
    EXPECT_FALSE (lane.isTimerRunning());
    page.setVisible (true);
    watch->poll();
    EXPECT_TRUE (lane.isTimerRunning());
    EXPECT_DOUBLE_EQ (lane.cursorPosition, 0.25);
    page.removeChildComponent (&lane);
}
