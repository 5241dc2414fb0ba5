#include "UiTestSupport.h"

// The build's patched copy of the framework's Linux windows (cmake/PatchLinuxVBlank.cmake) tells
// whether a window's vblank timer runs.
namespace juce
{
    bool juce_isLinuxVBlankTimerRunning (ComponentPeer&);
}

namespace
{
    struct CountingWindow : public juce::Component
    {
        CountingWindow()
        {
            setOpaque (true);
            setBounds (40, 40, 120, 80);
            addToDesktop (0);
            setVisible (true);
        }

        ~CountingWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkslategrey);
            ++paints;
        }

        bool timerRuns() { return juce::juce_isLinuxVBlankTimerRunning (*getPeer()); }

        int paints = 0;
    };
}

// A window's vblank timer runs only while it has work: it stops once the window has painted what
// was due and let go of its back buffer, a repaint starts it again and is painted, and a vblank
// listener keeps it running until it goes. Nothing here waits for a time: each step waits until
// the window has reached the state it checks.
TEST (WindowVBlank, TheTimerRunsOnlyWhileAPaintOrAListenerIsDue)
{
    ASSERT_TRUE (uitest::screenAvailable);
    CountingWindow window;
    ASSERT_NE (window.getPeer(), nullptr);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.paints > 0; }));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! window.timerRuns(); }));

    // a repaint wakes it at once, and what it marked is painted on a tick of its own
    const auto paintsBefore = window.paints;
    window.repaint();
    EXPECT_TRUE (window.timerRuns());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.paints > paintsBefore; }));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! window.timerRuns(); }));

    // an attachment added to a resting window is called, and the timer stays while it exists
    int ticks = 0;
    {
        juce::VBlankAttachment attachment (&window, [&] { ++ticks; });
        EXPECT_TRUE (window.timerRuns());
        // The timer ticks at most every 10 ms (the display's rate, 100 a second when it gives
        // none): 400 ticks take longer than the 3 s after which the window lets go of its back
        // buffer, so from then on only the attachment keeps the timer running.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ticks >= 400; }));
        EXPECT_TRUE (window.timerRuns());
    }
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! window.timerRuns(); }));
    // Nothing was painted for the attachment's sake: painting per tick would add hundreds. The
    // X server may still expose the window once or twice on a loaded machine, so a few are allowed.
    EXPECT_GE (window.paints, paintsBefore + 1);
    EXPECT_LE (window.paints, paintsBefore + 4);
}
