#include "TestSupport.h"
#include "plugin/SwingPoints.h"

#include <vector>

namespace
{
    // The points one by one, as a sequencer once walked them in every tick.
    std::vector<juce::int64> walk (const SwingPoints& points)
    {
        std::vector<juce::int64> found;
        for (int j = 0;; ++j)
        {
            const int point = points.first + (int) (j * points.spacing);
            if (point > points.last)
                break;
            found.push_back (point);
            if (points.spacing <= 0.0)
                break;
        }
        return found;
    }

    struct Window
    {
        int first;
        int window;
        int period;
    };
}

// The spacings are the ones a swing window gives steps of every length below the swing unit, many
// of them no binary fraction (a window of 31 ticks split into 24 / 7 parts), where a product that
// rounds just below a whole tick decides whether a point lands on it. In windows of 16 and 80 ticks
// of the long swing unit, offset / spacing rounds up past the index that reaches the offset; in one
// of 880 ticks it rounds down short of it. Windows of no length and windows that run backwards (a
// swing amount out of range) have a single point or none.
TEST (SwingPoints, FindsThePointsThatWalkingThemFinds)
{
    const Window windows[] = { { 0, 24, 24 }, { 100, 31, 24 }, { 37, 17, 24 }, { 480, 48, 48 }, { 5, 61, 48 },
                               { 7, 16, 48 }, { 3, 80, 48 }, { 0, 880, 48 },
                               { 12, 0, 24 }, { 9, -7, 24 }, { -30, 29, 24 }, { 2000003, 35, 48 } };

    int cases = 0, startsFound = 0;
    for (const auto& w : windows)
    {
        for (int stepLength = 1; stepLength < w.period; ++stepLength)
        {
            const double spacing = (double) w.window / ((double) w.period / stepLength);
            const SwingPoints points { w.first, spacing, w.first + w.window + (int) spacing };
            const auto expected = walk (points);

            for (juce::int64 tick = points.first - 3; tick <= (juce::int64) points.last + 3; ++tick)
            {
                const bool isPoint = std::find (expected.begin(), expected.end(), tick) != expected.end();
                auto after = SwingPoints::noPoint;
                for (auto point : expected)
                    if (point > tick)
                    {
                        after = point;
                        break;
                    }

                ++cases;
                startsFound += isPoint ? 1 : 0;
                ASSERT_EQ (points.contains (tick), isPoint)
                    << "window " << w.window << " from " << w.first << ", step " << stepLength << ", tick " << tick;
                ASSERT_EQ (points.firstAfter (tick), after)
                    << "window " << w.window << " from " << w.first << ", step " << stepLength << ", tick " << tick;

                const bool nextIsPoint = std::find (expected.begin(), expected.end(), tick + 1) != expected.end();
                const auto both = points.containsTickAndNext (tick);
                ASSERT_EQ (both.atTick, isPoint)
                    << "window " << w.window << " from " << w.first << ", step " << stepLength << ", tick " << tick;
                ASSERT_EQ (both.atNext, nextIsPoint)
                    << "window " << w.window << " from " << w.first << ", step " << stepLength << ", tick " << tick;
            }
        }
    }

    // The table reaches both answers many times over.
    EXPECT_GT (startsFound, 1000);
    EXPECT_GT (cases - startsFound, 1000);
}

// Points that do not move only have the first one, however far the end lies.
TEST (SwingPoints, PointsThatDoNotMoveHaveTheFirstOnly)
{
    for (const double spacing : { 0.0, -2.5 })
    {
        const SwingPoints points { 10, spacing, 20 };
        EXPECT_TRUE (points.contains (10)) << spacing;
        EXPECT_FALSE (points.contains (11)) << spacing;
        EXPECT_FALSE (points.contains (20)) << spacing;
        EXPECT_EQ (points.firstAfter (9), 10) << spacing;
        EXPECT_EQ (points.firstAfter (10), SwingPoints::noPoint) << spacing;
        EXPECT_TRUE (points.containsTickAndNext (9).atNext) << spacing;
        EXPECT_TRUE (points.containsTickAndNext (10).atTick) << spacing;
        EXPECT_FALSE (points.containsTickAndNext (10).atNext) << spacing;
    }
}
