/*
 * Draws the current chord progression as a piano roll under a bar ruler and lets the mouse edit
 * it. takeNewProgression() works out the bar count and note range that paint() and the hit tests
 * share, so it has to run after a change of progression for the drawing to fit. Hovering sets
 * resizeEdge, pressing picks the chord, dragging resizes it through the model, and releasing
 * renders the chords patch; a right click opens the chord menu instead. A timer moves the cursor
 * along with the player and stops itself when the lane is hidden or the player has stopped.
 */
#include "ui/ChordProgressionDisplayComponent.h"

#include "chords/ChordEditActions.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"
#include "ui/ShownInItsWindow.h"
#include "ui/WidgetTools.h"

#include <cmath>

namespace
{
    // The position in the list is the pitch class, with sharps throughout. The names also become
    // menu actions, so they are more than labels.
    const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    bool isBlackKey (int note)
    {
        // In C++ the remainder of a negative number is negative; adding 12 brings it back into 0
        // to 11, so -1 gives 11. Note 61 gives 1, a black key.
        const int pitchClass = ((note % 12) + 12) % 12;
        return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
    }

    double lastEventTime (const juce::MidiMessageSequence& sequence)
    {
        // The last event is the latest one because a MIDI sequence is kept in time order. An empty
        // sequence counts as length 0, which callers that divide by it must test.
        return sequence.getNumEvents() > 0 ? sequence.getEventTime (sequence.getNumEvents() - 1) : 0.0;
    }

    double lastEventTime (const juce::MidiFile& file)
    {
        // Tracks may end at different times, so the latest end over all tracks counts; a file
        // without tracks gives 0.
        double last = 0.0;
        for (int t = 0; t < file.getNumTracks(); ++t)
            last = std::max (last, lastEventTime (*file.getTrack (t)));
        return last;
    }
}

// The model may be null, and so may its parts. The other methods test these pointers instead of
// relying on them.
ChordProgressionDisplayComponent::ChordProgressionDisplayComponent (PluginModel* model) : pluginModel (model)
{
    generatorModel = model != nullptr ? model->generatorModel.get() : nullptr;
    chordProgressionModel = generatorModel != nullptr ? generatorModel->chordProgressionModel.get() : nullptr;
    // Joined last, once the pointers that lookForNews() reads are set.
    watch->add (*this);
}

ChordProgressionDisplayComponent::~ChordProgressionDisplayComponent()
{
    // Leaves the watch before stopping the timer; the other way round, a call from the watch could
    // start the timer again.
    watch->remove (*this);
    stopTimer();
}

void ChordProgressionDisplayComponent::setFollowsPlayer (bool follow)
{
    // Following does not start the timer by itself: lookForNews() does so when the player is
    // running and the lane is shown. Turning it off stops the timer at once.
    following = follow;
    if (! following)
        stopTimer();
    else
        lookForNews();
}

void ChordProgressionDisplayComponent::lookForNews()
{
    // An already running timer is left alone, as starting it again would restart its interval and
    // could delay the next tick.
    if (following && generatorModel != nullptr && generatorModel->dawSyncedMidiFilePlayer.isPlaying.load()
        && isShownInItsWindow (*this) && ! isTimerRunning())
    {
        // The direct call shows the cursor at once instead of one interval later. The timer is
        // started first because the callback may decide to stop it.
        startTimer (timerIntervalMs);
        timerCallback();
    }
}

//==================================================================================================
const juce::StringArray& ChordProgressionDisplayComponent::getTriadNames()
{
    // These spellings are matched, not just shown: root, space and type form the text that is
    // compared with the chords of the scale and handed to the model as the action. The same holds
    // for the two lists below.
    static const juce::StringArray names { "+5", "5", "9+5", "dim", "m+5", "m", "m9+5", "major", "sus2", "sus4" };
    return names;
}

const juce::StringArray& ChordProgressionDisplayComponent::getFourNoteChordNames()
{
    static const juce::StringArray names { "6", "7+5", "7", "7-5", "7sus2", "7sus4", "m6", "m7+5", "m7", "m7-5", "maj7" };
    return names;
}

const juce::StringArray& ChordProgressionDisplayComponent::getFiveNoteChordNames()
{
    static const juce::StringArray names { "6*9", "7+5-9", "7-9", "7-10", "9", "9sus4", "m6*9", "m7+5-9", "m7-9", "m9", "maj9" };
    return names;
}

int ChordProgressionDisplayComponent::calculateNumberOfBars (const ChordProgressionSnapshot& progressions)
{
    // The bar of a metre such as 6/8 is no whole number of quarters, so it is never worked out in
    // integer quarters: the model's bar length handles every metre and falls back to 4/4.
    const int barTicks = ChordProgressionModel::getBarLengthInTicks (progressions.timeSigNumerator,
                                                                     progressions.timeSigDenominator);
    const double last = lastEventTime (progressions.currentFile);
    // One tick is taken off so that an event exactly on a bar line does not open another bar. With
    // 384 ticks to a bar, an end at 1536 gives 1535 / 384 + 1 = 4 bars, and an end at 1537 gives
    // 5.
    const auto lastTick = (juce::int64) std::max (last - 1.0, 0.0);
    // An empty file still gets one bar, and the upper limit bounds the loops over bars in paint().
    // The limit is applied in 64 bits, before the value is narrowed to int.
    return (int) juce::jlimit<juce::int64> (1, 100000, lastTick / barTicks + 1);
}

void ChordProgressionDisplayComponent::takeNewProgression()
{
    if (chordProgressionModel != nullptr)
    {
        // One snapshot is held for the whole calculation, so the bar count and the note range
        // belong to the same progression.
        const auto progressions = chordProgressionModel->getProgressions();
        numberOfBars = calculateNumberOfBars (*progressions);

        // The start values are the wrong way round on purpose: the first note found replaces both.
        int lowest = 127, highest = 0;
        for (const auto* holder : progressions->currentSequence)
        {
            const auto& m = holder->message;
            if (m.isNoteOn() && m.getVelocity() > 0)
            {
                lowest = std::min (lowest, m.getNoteNumber());
                highest = std::max (highest, m.getNoteNumber());
            }
        }
        lowest = std::max (lowest, 0);
        highest = std::min (highest, 127);
        // Still at its start value, so no note was found; the lane then shows the two octaves from
        // 36 to 60.
        if (lowest == 127)
        {
            lowest = 36;
            highest = 60;
        }

        // The range is widened to whole octaves from C to C. Notes 38 to 67 give 36 to 72, while a
        // highest note of 72 stays. A highest note of 127 gives 132, so row numbers can go beyond
        // the MIDI range.
        lowestNote = lowest - lowest % 12;
        highestNote = highest % 12 == 0 ? highest : highest + 12 - highest % 12;
        // When all notes are the same C, both ends coincide; one octave is added, for example 48
        // to 60.
        if (highestNote <= lowestNote)
            highestNote = lowestNote + 12;
    }

    setFollowsPlayer (true);
}

void ChordProgressionDisplayComponent::resetCursor()
{
    // -1 means no cursor. In pixels it lies left of the lane, where no note starts, so none is
    // highlighted.
    cursorPosition = -1.0;
    resizeEdge = 0;
    isResizing = false;
}

void ChordProgressionDisplayComponent::renderChordsPatch()
{
    if (chordsPatch != nullptr && generatorModel != nullptr)
        generatorModel->renderPatch (chordsPatch);
}

//==================================================================================================
ChordProgressionDisplayComponent::RowGeometry ChordProgressionDisplayComponent::getRowGeometry (int height, int lowest,
                                                                                                int highest)
{
    RowGeometry geometry;
    // Both end notes have a row: 36 to 60 makes 25 rows.
    const int rows = std::max (1, highest - lowest + 1);
    // Whole pixels per row keep the rows equally high, and the remainder goes to the band below:
    // 260 pixels for 25 rows give 10 each and 10 left over. In a very low lane the minimum of 1
    // can push the grid past the bottom, so paint() tests the band height.
    geometry.rowHeight = std::max (1, (height - gridTop - minimumBandHeight) / rows);
    // One pixel less than the row, so the background shows through as a line between rows, unless
    // the row is a single pixel high.
    geometry.blockHeight = std::max (1, geometry.rowHeight - 1);
    geometry.gridHeight = rows * geometry.rowHeight;
    geometry.gridBottom = gridTop + geometry.gridHeight;
    return geometry;
}

// Used for painting as well as for finding edges, so what can be grabbed is what is drawn.
juce::Array<ChordProgressionDisplayComponent::ChordNote>
ChordProgressionDisplayComponent::getChordNotes (const juce::MidiMessageSequence& sequence) const
{
    juce::Array<ChordNote> notes;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        // A note without a matching note-off has no end and could not be drawn. Velocity 0 counts
        // as a note-off in MIDI.
        if (! m.isNoteOn() || m.getVelocity() == 0 || holder->noteOffObject == nullptr)
            continue;
        // The range dates from the last takeNewProgression(); a note outside it has no row in the
        // grid.
        if (m.getNoteNumber() < lowestNote || m.getNoteNumber() > highestNote)
            continue;
        notes.add ({ m.getNoteNumber(), m.getTimeStamp(), holder->noteOffObject->message.getTimeStamp() });
    }
    return notes;
}

void ChordProgressionDisplayComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Kept as a fraction and rounded at each use, so the bar lines do not drift when the width
    // does not divide evenly.
    const double barWidth = (double) w / std::max (1, numberOfBars);
    const auto geometry = getRowGeometry (h, lowestNote, highestNote);

    g.fillAll (juce::Colour (0xff3a3a3a));
    g.setColour (juce::Colour (0xff5e5e5e));
    g.fillRect (0, 0, w, rulerHeight);
    g.setColour (juce::Colour (0xff202020));
    g.fillRect (0, rulerHeight, w, 1);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    for (int i = 0; i < numberOfBars; ++i)
        g.drawText (juce::String (i + 1), (int) (i * barWidth + 5), 0, (int) barWidth, rulerHeight,
                    juce::Justification::centredLeft, true);

    for (int n = lowestNote; n <= highestNote; ++n)
    {
        g.setColour (juce::Colour (isBlackKey (n) ? 0xff3e3e3e : 0xff464646));
        g.fillRect (0, geometry.rowTop (n, lowestNote), w, geometry.blockHeight);
    }

    g.setColour (juce::Colour (0xff3a3a3a));
    // Each line sits one pixel left of its bar, so that of the first bar falls outside the lane.
    for (int i = 0; i < numberOfBars; ++i)
        g.fillRect ((int) (i * barWidth - 1), 0, 1, rulerHeight);

    std::shared_ptr<const ChordProgressionSnapshot> progressions;
    // The shared pointer keeps this snapshot alive until painting is done, even if the model
    // replaces its own meanwhile.
    if (chordProgressionModel != nullptr)
        progressions = chordProgressionModel->getProgressions();

    // A metre can arrive as 0/4 from outside input: no beat lines then rather than a division by 0.
    const int numerator = progressions != nullptr ? progressions->timeSigNumerator : 4;
    if (numberOfBars > 0 && numerator > 0 && geometry.gridHeight > 0)
    {
        const double beatWidth = barWidth / numerator;
        // Drawn in the colour still set from the ruler lines. The bar start is cut to whole pixels
        // before the beat is added, so the first beat meets the ruler line: with bars of 100
        // pixels and four beats, bar two has lines at 99, 124, 149 and 174.
        for (int i = 0; i < numberOfBars; ++i)
            for (int j = 0; j < numerator; ++j)
                g.fillRect ((int) (j * beatWidth + (int) (i * barWidth) - 1), gridTop, 1, geometry.gridHeight);
    }

    // The shadows of the ruler and of the band fall on the rows, under the notes.
    GraphicTools::drawLinearShadowVertical (g, 0, gridTop, w, 4, 0.0f, juce::Colours::black);
    const int bandHeight = h - geometry.gridBottom;
    if (bandHeight > 0)
    {
        g.setColour (juce::Colour (0xff5e5e5e));
        g.fillRect (0, geometry.gridBottom, w, bandHeight);
        g.setColour (juce::Colour (0xff202020));
        g.fillRect (0, geometry.gridBottom - 1, w, 1);
        GraphicTools::drawLinearShadowVertical (g, 0, geometry.gridBottom, w, -4, 0.0f, juce::Colours::black);
    }

    if (progressions != nullptr)
    {
        const auto& sequence = progressions->currentSequence;
        // Notes are scaled so that the last event falls on the right edge. A length of 0 is ruled
        // out before it is divided by.
        const double length = lastEventTime (sequence);
        if (sequence.getNumEvents() > 0 && length > 0.0)
        {
            const int cursorX = (int) (cursorPosition * w);
            // While an edge is held or a drag is under way, no note gets the highlight.
            const bool edgeHeld = isMouseButtonDown() && resizeEdge != 0;
            for (const auto& note : getChordNotes (sequence))
            {
                const int x1 = (int) (note.start / length * w);
                const int x2 = (int) (note.end / length * w);
                // The last pixel of a note is the gap to the next and does not count. At 800
                // pixels, a note from 0 to 384 of 1536 ticks gives x1 = 0 and x2 = 200: it is
                // filled 199 wide and highlighted for cursor positions 0 to 198.
                const bool current = x1 <= cursorX && cursorX < x2 - 1 && ! isResizing && ! edgeHeld;
                const int y = geometry.rowTop (note.note, lowestNote);
                if (x2 - x1 - 1 > 0)
                {
                    g.setColour (juce::Colour (current ? 0xff00a65b : 0xffc89f0e));
                    g.fillRect (x1, y, x2 - x1 - 1, geometry.blockHeight);
                }
                g.setColour (juce::Colour (0xff202020));
                g.setFont ((float) geometry.rowHeight);
                g.drawText (MidiTools::getNoteNameForNote (note.note, {}), x1 + 4, y, x2 - x1 - 1,
                            geometry.blockHeight, juce::Justification::centredLeft, true);
            }
        }
    }

    if (bandHeight > 0 && chordProgressionModel != nullptr && ! chordProgressionModel->bassTreatmentNotes.isEmpty())
    {
        g.setColour (juce::Colour (0xffd4d4d4));
        g.setFont (14.0f);
        g.drawText ("The MIDI importer adjusted your chords: " + chordProgressionModel->bassTreatmentNotes.joinIntoString (" ")
                        + " Right-click the chords for more options.",
                    0, geometry.gridBottom, w - bandCornerWidth, bandHeight, juce::Justification::centred, true);
    }

    // The frame goes on last, over rows, notes and band.
    g.setColour (juce::Colour (0xff202020));
    g.drawRect (getLocalBounds(), 1);
}

//==================================================================================================
int ChordProgressionDisplayComponent::findEdgeAt (int x) const
{
    // The result is 0 for no edge, 1 for the start of a chord and 2 for its end, the same values
    // resizeEdge holds.
    if (chordProgressionModel == nullptr || getWidth() <= 0)
        return 0;

    const auto progressions = chordProgressionModel->getProgressions();
    const auto& sequence = progressions->currentSequence;
    const double length = lastEventTime (sequence);
    if (sequence.getNumEvents() == 0)
        return 0;

    const double w = getWidth();
    const int tick = (int) (x / w * length);
    // The grab zone is ten pixels wide on screen and is converted to ticks, so it covers more time
    // the more the lane is squeezed.
    const double tenPixels = 10.0 / w * length;
    for (const auto& note : getChordNotes (sequence))
    {
        const int start = (int) note.start, end = (int) note.end;
        // The start zone lies right of the boundary and the end zone left of it. At 800 pixels for
        // 1536 ticks the zone is 19.2 ticks: for a boundary at 384, x = 202 is tick 387 and gives
        // 1, x = 195 is tick 374 and gives 2.
        if (note.start != 0.0 && start <= tick && tick <= start + tenPixels)
            return note.start >= tenPixels ? 1 : 0;
        // The outer ends of the progression cannot be dragged: an end within ten pixels of the
        // right edge gives 0, as does a start that close to the left edge.
        if (end - tenPixels <= tick && tick < end)
            return end < length - tenPixels ? 2 : 0;
    }
    return 0;
}

void ChordProgressionDisplayComponent::mouseMove (const juce::MouseEvent& e)
{
    const int edge = findEdgeAt (e.x);
    // The mouse cursor is set only when the edge changes, not on each move.
    if (edge != resizeEdge)
    {
        setMouseCursor (edge != 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
        resizeEdge = edge;
    }
}

void ChordProgressionDisplayComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    resizeEdge = 0;
}

// The hover test looks at single notes, while the chord is looked up by position, so the two may
// mean different sides of a boundary. This picks the edge of the chord found that is nearer to the
// pointer; without a grabbed edge it changes nothing, so pressing in the middle of a chord does
// not turn into a resize.
void ChordProgressionDisplayComponent::makeSanityCheckForChordResize (double chordNumber, double relativeX)
{
    if ((resizeEdge != 1 && resizeEdge != 2) || chordProgressionModel == nullptr)
        return;

    // The first note stands for the whole chord. Without it or its note-off there is nothing to
    // compare, and the hovered edge stays.
    const auto holders = chordProgressionModel->getHoldersForChordNumber ((int) chordNumber);
    if (holders.isEmpty() || holders.getFirst()->noteOffObject == nullptr)
        return;

    const double length = lastEventTime (chordProgressionModel->getProgressions()->currentSequence);
    const int start = (int) holders.getFirst()->message.getTimeStamp();
    const int end = (int) holders.getFirst()->noteOffObject->message.getTimeStamp();
    const int pointer = (int) (length * relativeX);
    // For a chord from 384 to 768 and a pointer at 390 the distances are 6 and 378, so the start
    // is taken. An equal distance gives the end.
    resizeEdge = std::abs (start - pointer) < std::abs (end - pointer) ? 1 : 2;
}

void ChordProgressionDisplayComponent::mouseDown (const juce::MouseEvent& e)
{
    // Cleared at the press, so a click without movement makes mouseUp() do nothing.
    isResizing = false;
    if (chordProgressionModel == nullptr || getWidth() <= 0)
        return;

    const double relativeX = std::round (e.position.x) / getWidth();
    // Highlights the chord under the click. The timer writes the same field, so during playback
    // the next tick moves the highlight back to the player's position.
    cursorPosition = relativeX;
    // The chord number has to be known before the check on the next line, which may switch
    // resizeEdge to the other end of that chord.
    resizeChordNumber = chordProgressionModel->getChordNumberForRelativePosition (relativeX);
    makeSanityCheckForChordResize (resizeChordNumber, relativeX);
    repaint();

    juce::PopupMenu::dismissAllActiveMenus();
    if (! e.mods.isRightButtonDown())
        return;

    juce::StringArray actions;
    // generatorModel needs no test of its own here: chordProgressionModel was taken from it and
    // has been tested above.
    const auto menu = buildChordMenu (actions, generatorModel->scaleModel.getChordNamesForChordsOnScale());
    const int chosen = ComponentTools::showPopupMenuAtMouse (menu, pluginModel->editor);
    // Id 0 means the menu was closed without a choice. Any other id is the index of its text in
    // actions.
    if (chosen > 0 && chosen < actions.size())
        performChordMenuAction (actions[chosen], relativeX);
}

juce::PopupMenu ChordProgressionDisplayComponent::buildChordMenu (juce::StringArray& actions,
                                                                  const juce::StringArray& scaleChords)
{
    // The placeholder occupies index 0, so the ids of real items start at 1.
    actions = { "Nothing" };
    const auto addItem = [&actions] (juce::PopupMenu& menu, const juce::String& text, bool ticked)
    {
        // The text is added first, so the last index is the new item's id. Ids and list stay in
        // step as long as selectable items go through this function.
        actions.add (text);
        menu.addItem (actions.size() - 1, text, true, ticked);
    };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Modify chord");
    using ChordEditActions::Id;
    using ChordEditActions::textOf;
    for (const auto id : { Id::invertUp, Id::invertDown, Id::chordOctaveUp, Id::chordOctaveDown })
        addItem (menu, textOf (id), false);

    juce::PopupMenu changeChord;
    // Four items come before this loop and each root adds 32, so "C +5" has id 5, "C major" 12 and
    // "C# +5" 37.
    for (const auto& root : noteNames)
    {
        juce::PopupMenu rootMenu;
        const auto addGroup = [&] (const char* header, const juce::StringArray& types)
        {
            rootMenu.addSectionHeader (header);
            for (const auto& type : types)
            {
                const auto text = root + " " + type;
                // A tick marks a chord that belongs to the current scale, not the chord that was
                // clicked.
                addItem (rootMenu, text, scaleChords.contains (text));
            }
        };
        addGroup ("Triads", getTriadNames());
        rootMenu.addSeparator();
        addGroup ("Four note chords", getFourNoteChordNames());
        rootMenu.addSeparator();
        addGroup ("Five note chords", getFiveNoteChordNames());
        changeChord.addSubMenu (root, rootMenu);
    }
    menu.addSubMenu ("Change chord (including bass)", changeChord);

    menu.addSeparator();
    menu.addSectionHeader ("Modify bass note");
    addItem (menu, textOf (Id::bassOctaveUp), false);
    addItem (menu, textOf (Id::bassOctaveDown), false);

    juce::PopupMenu changeBass;
    // The action is the bare note name; a chord action has a space and a type after the root, so
    // the two cannot be confused.
    for (const auto& note : noteNames)
        addItem (changeBass, note, false);
    menu.addSubMenu ("Change bass note", changeBass);

    menu.addSeparator();
    menu.addSectionHeader ("Modify chord progression");
    addItem (menu, textOf (Id::transposeUp), false);
    addItem (menu, textOf (Id::transposeDown), false);
    return menu;
}

void ChordProgressionDisplayComponent::performChordMenuAction (const juce::String& action, double relativeX)
{
    if (chordProgressionModel == nullptr)
        return;

    // A transposition applies to the whole progression and needs no position. Everything else,
    // including texts that are no edit id such as "C major", goes to the chord at the clicked
    // position.
    if (const auto id = ChordEditActions::idOf (action); id.has_value() && ChordEditActions::isTransposition (*id))
        chordProgressionModel->changeAllNotesOfChordProgression (action);
    else
        chordProgressionModel->changeChordAtRelativePosition (relativeX, action);

    // Comes after the change, so that the patch is rendered from the edited chords.
    renderChordsPatch();
}

void ChordProgressionDisplayComponent::mouseDrag (const juce::MouseEvent& e)
{
    const bool first = ! isResizing;
    // Set for a drag without a grabbed edge too: the highlight then goes out, and mouseUp() still
    // renders and repaints.
    isResizing = true;
    if ((resizeEdge != 1 && resizeEdge != 2) || chordProgressionModel == nullptr || getWidth() <= 0)
        return;

    const double relativeX = e.position.x / getWidth();
    // The pointer may have moved between press and first drag, so chord and edge are settled once
    // more here. After that they stay fixed, and crossing into a neighbour does not switch chords.
    if (first)
    {
        resizeChordNumber = chordProgressionModel->getChordNumberForRelativePosition (relativeX);
        makeSanityCheckForChordResize (resizeChordNumber, relativeX);
    }
    // The model is changed with each movement, while rendering the patch waits for the release.
    chordProgressionModel->resizeChord (resizeChordNumber, relativeX, resizeEdge);
}

void ChordProgressionDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    if (! isResizing)
        return;

    // Cleared before the repaint, so the highlight can appear again.
    isResizing = false;
    renderChordsPatch();
    repaint();
}

//==================================================================================================
void ChordProgressionDisplayComponent::timerCallback()
{
    if (generatorModel == nullptr)
    {
        stopTimer();
        return;
    }

    // A lane that is not shown follows nothing; the watch starts it again once it shows.
    if (! isShownInItsWindow (*this))
    {
        stopTimer();
        stoppedSince = -1.0;
        // Playback had been shown, so the cursor is dropped now and does not reappear at an old
        // position later. No repaint is needed while the lane is hidden.
        if (wasPlaying)
        {
            wasPlaying = false;
            resetCursor();
        }
        return;
    }

    auto& player = generatorModel->dawSyncedMidiFilePlayer;
    if (player.isPlaying.load())
    {
        // Remembered so that a later tick can tell a player that has just stopped from one that
        // was not running. Clearing stoppedSince means short pauses do not add up.
        wasPlaying = true;
        stoppedSince = -1.0;
        // The position and the length are two atomics that a new clip changes one after the
        // other: a length of 0 (no clip yet) shows no cursor, and a position from the longer clip
        // stays inside the lane.
        const int length = player.loopLength.load();
        const int position = player.position.load();
        // The cursor is a fraction of the lane: position 384 of a loop of 1536 gives 0.25.
        cursorPosition = length > 0 ? juce::jlimit (0.0, 1.0, (double) position / length) : -1.0;
        repaint();
        return;
    }

    // Nothing moves until the player starts again, which the watch sees.
    if (! wasPlaying)
    {
        stopTimer();
        return;
    }

    // The host may only pause between two of its blocks: the cursor goes only once the host has
    // stayed stopped for a while, which a later tick sees; the message thread never waits for it.
    const double now = clock();
    // The first tick that finds the player stopped just notes the time; later ones measure from
    // there. A negative value means that no stop is being timed.
    if (stoppedSince < 0.0)
    {
        stoppedSince = now;
        return;
    }
    if (now - stoppedSince < stopGraceMilliseconds)
        return;

    // The grace time is over: both fields go back to their idle state, so the next start is
    // treated as a new one, and the timer ends after the cursor has been removed.
    stoppedSince = -1.0;
    wasPlaying = false;
    resetCursor();
    repaint();
    stopTimer();
}
