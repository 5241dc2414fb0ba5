#include "TestSupport.h"
#include "plugin/StandaloneWindowPlace.h"

namespace
{
    struct MoveCounter : juce::ComponentListener
    {
        int moves = 0;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool) override { moves += wasMoved ? 1 : 0; }
    };
}

// The window's first paint can come after a frame's early notice put it at the screen's corner: it
// goes back where it asked to be, once; a place the user gives it later is theirs.
TEST (StandaloneWindowPlace, TheFirstPaintPutsTheWindowBackWhereItAskedToBeAndOnlyTheFirst)
{
    struct Case { const char* what; juce::Point<int> asked, atFirstPaint, expected; int moves; };
    const Case cases[] = {
        { "told it is at the corner", { 300, 200 }, { 0, 0 }, { 300, 200 }, 1 },
        { "told it is elsewhere", { 300, 200 }, { 40, 900 }, { 300, 200 }, 1 },
        { "where it asked", { 300, 200 }, { 300, 200 }, { 300, 200 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TopLevelWindow window ("Halvorsine", false);
        window.setBounds (juce::Rectangle<int> (900, 500).withPosition (c.asked));
        StandaloneWindowPlace place;
        place.asked (c.asked);
        window.setTopLeftPosition (c.atFirstPaint);

        MoveCounter counter;
        window.addComponentListener (&counter);
        place.painted (window);
        EXPECT_EQ (window.getPosition(), c.expected);
        EXPECT_EQ (counter.moves, c.moves);

        // the user's move, then the paints that follow it
        window.setTopLeftPosition (700, 100);
        place.painted (window);
        place.painted (window);
        EXPECT_EQ (window.getPosition(), juce::Point<int> (700, 100));
        window.removeComponentListener (&counter);
    }
}

// A window that was never placed (no place asked) is never moved by a paint.
TEST (StandaloneWindowPlace, AWindowThatAskedForNoPlaceIsNotMoved)
{
    juce::TopLevelWindow window ("Halvorsine", false);
    window.setBounds (10, 20, 900, 500);
    StandaloneWindowPlace place;
    place.painted (window);
    EXPECT_EQ (window.getPosition(), juce::Point<int> (10, 20));
}
