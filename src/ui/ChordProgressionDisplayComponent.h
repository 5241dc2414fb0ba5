#pragma once

#include "JuceIncludes.h"
#include "ui/PlaybackWatch.h"

#include <functional>

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;
class PatchModel;
struct ChordProgressionSnapshot;

// The edit page's piano roll of the current chord progression: one row per note of the shown
// octaves, one block per chord note, bar numbers on top. A right click opens the chord menu, a
// drag on a chord's start or end edge changes its length, and the chord under the host's play
// position (or the one last clicked) is drawn green.
//
// Message thread. The host-synced player's position is written by the audio thread; the cursor
// reads it only through the player's atomics and never waits for the host.
class ChordProgressionDisplayComponent : public juce::Component,
                                         public juce::Timer,
                                         private PlaybackWatch::Follower
{
public:
    explicit ChordProgressionDisplayComponent (PluginModel* model);
    ~ChordProgressionDisplayComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;

    // Bar count and note range for the current progression, then the cursor timer (re)starts.
    void takeNewProgression();
    // No cursor, no edge, no drag.
    void resetCursor();
    // Renders the "Chords" patch against the current progression, through the render lock with
    // the same set-up as every patch render; nothing without a patch.
    void renderChordsPatch();

    // Only when resizeEdge is 1 or 2: the edge of the chord nearer to the pointer wins, a tie
    // gives the end.
    void makeSanityCheckForChordResize (double chordNumber, double relativeX);

    // The chord menu: every item's text is its action, and its id the text's index in actions
    // (entry 0 "Nothing"). Items whose text is a chord of scaleChords are ticked.
    static juce::PopupMenu buildChordMenu (juce::StringArray& actions, const juce::StringArray& scaleChords);
    // Carries out a chord-menu action at the position of the press, then renders the patch again.
    void performChordMenuAction (const juce::String& action, double relativeX);

    // The chord-type names of the menu's three groups.
    static const juce::StringArray& getTriadNames();
    static const juce::StringArray& getFourNoteChordNames();
    static const juce::StringArray& getFiveNoteChordNames();

    // The ruler of bar numbers on top and its line; the rows start below both, so that the shadow
    // the ruler casts falls on rows, never on a note.
    static constexpr int rulerHeight = 25, gridTop = rulerHeight + 1;
    // The band below the rows is at least this tall, and the right end of it (bandCornerWidth wide)
    // holds the edit page's drag box of the chords, which so never covers a note.
    static constexpr int minimumBandHeight = 53, bandCornerWidth = 100;

    // Row layout for a height and a note range: the rows from gridTop down to gridBottom.
    struct RowGeometry
    {
        int rowHeight = 1, blockHeight = 1, gridHeight = 0, gridBottom = gridTop;
        int rowTop (int note, int lowest) const { return (int) (gridBottom - (note - lowest + 1) * rowHeight); }
    };
    static RowGeometry getRowGeometry (int height, int lowest, int highest);

    // Bars drawn for the progression: whole bars of its metre up to its last event; a metre
    // without a usable bar (0/4, a bar shorter than a tick) counts as 4/4.
    static int calculateNumberOfBars (const ChordProgressionSnapshot& progressions);

    struct ChordNote
    {
        int note = 0;
        double start = 0.0, end = 0.0;
    };
    // The sounding notes with their note-off within the shown range, in sequence order.
    juce::Array<ChordNote> getChordNotes (const juce::MidiMessageSequence& sequence) const;
    // The resize edge at a pixel x (0 none, 1 start, 2 end); never within ten pixels of the very
    // start or end of the progression.
    int findEdgeAt (int x) const;

    // The time in milliseconds the cursor compares against when the host stops; tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    static constexpr double stopGraceMilliseconds = 100.0;
    static constexpr int timerIntervalMs = 75;

    // Whether the cursor follows the host's player. While it does, the lane's poll runs only while
    // the player plays and until the cursor is gone after a stop; the shared watch wakes it.
    void setFollowsPlayer (bool follow);
    bool followsPlayer() const noexcept { return following; }

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    PatchModel* chordsPatch = nullptr;
    bool wasPlaying = false;
    int lowestNote = 0;
    int highestNote = 127;
    int numberOfBars = 1;
    double cursorPosition = -1.0;
    int resizeEdge = 0;
    int resizeChordNumber = -1;
    bool isResizing = false;

private:
    void lookForNews() override;

    // When the host was first seen stopped after playing; -1 while it plays.
    double stoppedSince = -1.0;
    bool following = true;
    juce::SharedResourcePointer<PlaybackWatch> watch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionDisplayComponent)
};
