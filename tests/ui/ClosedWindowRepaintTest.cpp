#include "UiTestSupport.h"

// Xlib, declared here without its header (see UiTestSupport.h): the test reads the screen back over
// a connection of its own, so that nothing it does reaches the windows' connection as input.
extern "C"
{
    void* XOpenDisplay (const char*);
    int XCloseDisplay (void*);
    unsigned long XDefaultRootWindow (void*);
    void* XGetImage (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    unsigned long XGetPixel (void*, int, int);
    int XDestroyImage (void*);
}

// The build's patched copy of the framework's Linux windows (cmake/PatchLinuxVBlank.cmake) tells
// whether a window's vblank timer runs.
namespace juce
{
    bool juce_isLinuxVBlankTimerRunning (ComponentPeer&);
}

namespace
{
    // One pixel of the screen as the X server holds it.
    class ScreenReader
    {
    public:
        ScreenReader() : display (XOpenDisplay (nullptr)) {}
        ~ScreenReader()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isOpen() const { return display != nullptr; }

        juce::Colour pixelAt (juce::Point<int> screenPosition)
        {
            constexpr unsigned long allPlanes = ~0ul;
            constexpr int zPixmap = 2;
            auto* image = XGetImage (display, XDefaultRootWindow (display), screenPosition.x, screenPosition.y, 1, 1,
                                     allPlanes, zPixmap);
            if (image == nullptr)
                return {};

            const auto pixel = XGetPixel (image, 0, 0);
            XDestroyImage (image);
            return juce::Colour ((juce::uint32) (0xff000000ul | (pixel & 0xfffffful)));
        }

    private:
        void* display;
    };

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
    ScreenReader screen;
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
    ASSERT_NE (page.getPeer(), nullptr);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! juce::juce_isLinuxVBlankTimerRunning (*page.getPeer()); }));
}

INSTANTIATE_TEST_SUITE_P (Closings, ClosedWindowRepaint,
                          ::testing::Values (ClosingCase { "RemovedFromTheScreen", Closing::removedFromTheScreen },
                                             ClosingCase { "HiddenThenDeleted", Closing::hiddenThenDeleted }),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });
