#include "UiTestSupport.h"
#include "ui/ModificatorPanel.h"
#include "ui/PlaybackDisplayComponent.h"
#include "ui/PlaybackWatch.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

using uitest::coloursMatch;

namespace
{
    // Runs the message loop until a timer started now with a delay just longer than the bar's
    // deferred stop check has fired: timers fire in the order they are due, so the bar's check,
    // started before, has run by then (whatever it decided), on any machine.
    bool afterTheStopCheck()
    {
        auto fired = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (PlaybackDisplayComponent::stopConfirmDelay + 1, [fired] { *fired = true; });
        return testsupport::pumpUntil ([fired] { return *fired; });
    }

    class RecordingContent : public ModificatorPanelContent
    {
    public:
        explicit RecordingContent (int heightToReport) : ModificatorPanelContent (nullptr), height (heightToReport) {}

        void setWidthForCalculation (int width) override { widths.add (width); }
        void setDisplayFromModel (juce::String message) override { messages.add (message); }
        int getHeightCalculated() override { return height; }

        int height;
        juce::Array<int> widths;
        juce::StringArray messages;
    };
}

TEST (SidePanelFrame, ContentBoundsWithAndWithoutTitle)
{
    const struct { const char* title; int contentY; } cases[] = { { "Search", 30 }, { "", 8 } };

    for (const auto& c : cases)
    {
        auto* content = new RecordingContent (40);
        ModificatorPanel panel (nullptr, c.title, 379, content);

        // the content is laid out for the width given at construction, then refreshed once
        EXPECT_EQ (content->widths, juce::Array<int> (363));
        EXPECT_EQ (content->messages, juce::StringArray (""));
        EXPECT_TRUE (content->isVisible());
        EXPECT_EQ (panel.contentHeight, 40);

        panel.setSize (350, 40 + c.contentY + 8);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (8, c.contentY, 334, 40)) << c.title;

        // a later height of the content does not reach the frame
        content->height = 90;
        panel.resized();
        EXPECT_EQ (content->getHeight(), 40);
    }

    ModificatorPanel empty (nullptr, "Title", 200, nullptr);
    EXPECT_EQ (empty.contentHeight, 10);
    empty.setSize (200, 48);
    const auto image = uitest::paint (empty);
    // without a model every colour variable reads as opaque black: title bar and body are painted
    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 2), juce::Colours::black, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 40), juce::Colours::black, 0));
}

TEST (SidePanelFrame, LabelDrawsItsArrowEvenWhenTooNarrowForText)
{
    const juce::Colour dark (0xff1d1d1d);
    const struct { int width; bool withArrow; } cases[] = { { 49, true }, { 49, false }, { 4, true } };

    for (const auto& c : cases)
    {
        LabelComponent label ("Octave", c.withArrow);
        label.setSize (c.width, 12);
        const auto image = uitest::paint (label);
        const bool hasTextArea = c.width > 5 || ! c.withArrow;
        const int nearRight = c.width - 4;

        EXPECT_EQ (coloursMatch (image.getPixelAt (2, 6), dark, 8), hasTextArea) << c.width;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (nearRight, 6), dark, 8)) << c.width;
        // beside the arrow's point the text area has ended
        EXPECT_EQ (image.getPixelAt (nearRight, 1).getAlpha() == 0, c.withArrow) << c.width;
    }
}

TEST (PlaybackBar, FilledWidthFollowsThePlayerAndItsPollRunsOnlyWhilePlaying)
{
    DawSyncedMidiFilePlayer player;
    PlaybackDisplayComponent bar (player);
    juce::SharedResourcePointer<PlaybackWatch> watch;
    bar.setSize (200, 3);
    bar.setVisible (true);
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_TRUE (watch->isListening());

    const juce::Colour played (0xff45b46a), rest (0xff464646);
    const auto filledWidth = [&bar]
    {
        const auto image = uitest::paint (bar);
        int width = 0;
        while (width < image.getWidth() && image.getPixelAt (width, 1) == juce::Colour (0xff45b46a))
            ++width;
        return width;
    };

    // stopped: nothing drawn, and the watch leaves the bar's own poll resting
    player.loopLength = 384;
    player.position = 96;
    watch->poll();
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_EQ (uitest::paint (bar).getPixelAt (10, 1).getAlpha(), 0);

    // the player starts: the watch's next look shows the position and starts the fast poll
    player.isPlaying = true;
    watch->poll();
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), PlaybackDisplayComponent::playingInterval);
    EXPECT_EQ (filledWidth(), 50);
    EXPECT_TRUE (coloursMatch (uitest::paint (bar).getPixelAt (120, 1), rest, 0));

    player.position = 383;
    bar.timerCallback();
    EXPECT_EQ (filledWidth(), 199);

    // the first tick of the loop draws nothing, nor does a player without a clip
    player.position = 0;
    bar.timerCallback();
    EXPECT_EQ (uitest::paint (bar).getPixelAt (100, 1).getAlpha(), 0);
    player.loopLength = 0;
    bar.timerCallback();
    EXPECT_EQ (uitest::paint (bar).getPixelAt (100, 1).getAlpha(), 0);

    // a stop: the poll rests at once, the bar stays until the player is still stopped 100 ms later
    player.loopLength = 384;
    player.position = 192;
    bar.timerCallback();
    player.isPlaying = false;
    bar.timerCallback();
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_EQ (filledWidth(), 100);
    ASSERT_TRUE (afterTheStopCheck());
    EXPECT_LT (bar.progress, 0.0);
    EXPECT_EQ (filledWidth(), 0);
    watch->poll();
    EXPECT_FALSE (bar.isTimerRunning());
}

TEST (PlaybackBar, StopAndRestartWithinTheDelayKeepsTheBar)
{
    DawSyncedMidiFilePlayer player;
    PlaybackDisplayComponent bar (player);
    juce::SharedResourcePointer<PlaybackWatch> watch;
    bar.setSize (100, 3);
    bar.setVisible (true);

    player.loopLength = 96;
    player.position = 48;
    player.isPlaying = true;
    watch->poll();
    player.isPlaying = false;
    bar.timerCallback();
    player.isPlaying = true;  // the host starts again before the check

    EXPECT_FALSE (bar.isTimerRunning());
    ASSERT_TRUE (afterTheStopCheck());
    EXPECT_DOUBLE_EQ (bar.progress, 0.5);

    // the watch's next look sees the player playing again
    watch->poll();
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), PlaybackDisplayComponent::playingInterval);
}

// A bar on a page that is not shown follows nothing: the watch leaves it resting, a bar that is hidden
// while it polls rests at its next tick, and what it showed does not come back stale.
TEST (PlaybackBar, FollowsThePlayerOnlyWhereItIsShown)
{
    DawSyncedMidiFilePlayer player;
    juce::Component page;
    PlaybackDisplayComponent bar (player);
    juce::SharedResourcePointer<PlaybackWatch> watch;
    page.addAndMakeVisible (bar);
    bar.setSize (100, 3);
    page.setVisible (false);

    player.loopLength = 384;
    player.position = 96;
    player.isPlaying = true;
    watch->poll();
    EXPECT_FALSE (bar.isTimerRunning());

    page.setVisible (true);
    watch->poll();
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_TRUE (coloursMatch (uitest::paint (bar).getPixelAt (10, 1), juce::Colour (0xff45b46a), 0));

    page.setVisible (false);
    bar.timerCallback();
    EXPECT_FALSE (bar.isTimerRunning());
    player.isPlaying = false;
    page.setVisible (true);
    watch->poll();
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_EQ (uitest::paint (bar).getPixelAt (10, 1).getAlpha(), 0);
    page.removeChildComponent (&bar);
}
