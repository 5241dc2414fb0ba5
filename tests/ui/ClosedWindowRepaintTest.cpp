#include "UiTestSupport.h"

// The build's patched copy of the framework's Linux windows (cmake/PatchLinuxVBlank.cmake) tells
// whether a window's vblank timer runs.
namespace juce
{
    bool juce_isLinuxVBlankTimerRunning (ComponentPeer&);
}

namespace
{
    // A window without decorations that fills itself with one colour.
    struct PlainWindow : public juce::Component
    {
        PlainWindow (juce::Colour fill, juce::Rectangle<int> bounds) : colour (fill)
        {
            setOpaque (true);
            setBounds (bounds);
            addToDesktop (0);
            setVisible (true);
        }

        ~PlainWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

        juce::Colour colour;
    };

    enum class Closing
    {
        removedFromTheScreen,
        hiddenThenDeleted,
    };

    struct ClosingCase
    {
        const char* name;
        Closing closing;
    };

    // Without it the test framework prints the case's bytes, padding included, which the memory
    // checker reports as a read of uninitialised memory in every run of the program.
    void PrintTo (const ClosingCase& closingCase, std::ostream* out) { *out << closingCase.name; }

    class ClosedWindowRepaint : public ::testing::TestWithParam<ClosingCase>
    {
    };
}

// A window closed over another one (the export's progress box over the main page, when the export
// ends) leaves pixels of its own on the screen until the window below paints that part again. The
// X server asks for that paint at once; it must come without any further input, since on a screen
// where nothing moves none may come for minutes. The test waits on the screen's pixels themselves
// (a hang guard, not a timing), reading them over a connection of its own.
TEST_P (ClosedWindowRepaint, ThePixelsUnderTheClosedWindowArePaintedAgainWithoutInput)
{
    ASSERT_TRUE (uitest::screenAvailable);
    uitest::ScreenReader screen;
    ASSERT_TRUE (screen.isOpen());

    const auto pageColour = juce::Colour (0xff2060a0);
    const auto boxColour = juce::Colour (0xffe0c040);
    PlainWindow page (pageColour, { 60, 50, 480, 320 });
    const juce::Point<int> underTheBox { 260, 200 };

    const auto screenShows = [&] (juce::Colour expected)
    {
        return testsupport::pumpUntil ([&] { return static_cast<bool> (uitest::coloursMatch (screen.pixelAt (underTheBox), expected, 2)); });
    };
    ASSERT_TRUE (screenShows (pageColour));

    auto box = std::make_unique<PlainWindow> (boxColour, juce::Rectangle<int> (180, 140, 200, 120));
    ASSERT_TRUE (screenShows (boxColour)) << "the box was never on the screen above the page";

    // Both windows are idle before the box closes: a paint still in flight would bring an event
    // later, which would wake the loop by chance.
    const auto rests = [] (juce::Component& window) { return ! juce::juce_isLinuxVBlankTimerRunning (*window.getPeer()); };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return rests (page) && rests (*box); }));

    switch (GetParam().closing)
    {
        case Closing::removedFromTheScreen:
            box->removeFromDesktop();
            break;

        case Closing::hiddenThenDeleted:
            // as the progress box of a job goes: hidden when the job ends, deleted with its task
            box->setVisible (false);
            box.reset();
            break;
    }

    EXPECT_TRUE (screenShows (pageColour)) << "the page still shows " << screen.pixelAt (underTheBox).toDisplayString (true)
                                           << " where the box was";

    // and once it has painted, the page rests again
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return rests (page); }));
}

INSTANTIATE_TEST_SUITE_P (Closings, ClosedWindowRepaint,
                          ::testing::Values (ClosingCase { "RemovedFromTheScreen", Closing::removedFromTheScreen },
                                             ClosingCase { "HiddenThenDeleted", Closing::hiddenThenDeleted }),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });
