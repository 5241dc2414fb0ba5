#pragma once

#include "TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's error handler, declared here without Xlib's header, whose macros clash with JUCE's names.
extern "C" int (*XSetErrorHandler (int (*handler) (void*, void*))) (void*, void*);

// What ScreenReader uses of Xlib, declared the same way.
extern "C"
{
    void* XOpenDisplay (const char*);
    int XCloseDisplay (void*);
    unsigned long XDefaultRootWindow (void*);
    void* XGetImage (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    unsigned long XGetPixel (void*, int, int);
    int XDestroyImage (void*);
}

namespace uitest
{
    // A test program is no JUCE application, so JUCE leaves Xlib's default error handler in place,
    // which ends the process on the first protocol error. On a virtual screen without a window
    // manager, asking for window-manager properties gives such errors; a host or the Standalone app
    // installs a handler that ignores them, and so do the UI tests.
    inline const bool xErrorsTolerated = []
    {
        XSetErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();

    // The UI tests build real windows (message boxes, the onboarding window), which need a screen.
    // Without one, the test program starts a virtual screen of its own before JUCE starts and ends it
    // when the program ends. Its number is far from :0, where JUCE looks when DISPLAY is unset, so
    // other test programs running meanwhile never connect to it.
    inline pid_t virtualScreenProcess = 0;

    inline const bool screenAvailable = []
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return true;

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const int number = 1000 + (int) ((getpid() * 13 + attempt * 101) % 20000);
            const auto socket = "/tmp/.X11-unix/X" + std::to_string (number);
            const auto lock = "/tmp/.X" + std::to_string (number) + "-lock";
            if (access (socket.c_str(), F_OK) == 0 || access (lock.c_str(), F_OK) == 0)
                continue;

            const auto parent = getpid();
            const auto pid = fork();
            if (pid < 0)
                return false;

            if (pid == 0)
            {
                // A test program that crashes runs no exit handler: the server goes with it all the
                // same, rather than holding the program's output open until the test's time is up.
                prctl (PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent)
                    _exit (1);
                const auto display = ":" + std::to_string (number);
                execlp ("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                        (char*) nullptr);
                _exit (127);
            }

            // a hang guard of 30 s for the server to accept clients; a server that ends lost the
            // number, and another number is tried
            for (int wait = 0; wait < 600; ++wait)
            {
                if (waitpid (pid, nullptr, WNOHANG) == pid)
                    break;

                if (access (socket.c_str(), F_OK) == 0)
                {
                    virtualScreenProcess = pid;
                    setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
                    std::atexit ([]
                    {
                        kill (virtualScreenProcess, SIGTERM);
                        waitpid (virtualScreenProcess, nullptr, 0);
                    });
                    return true;
                }

                usleep (50000);
            }

            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        return false;
    }();

    // One pixel of the screen as the X server holds it, read over a connection of the test's own, so
    // that nothing the test does reaches the windows' connection as input.
    class ScreenReader
    {
    public:
        ScreenReader() : display (XOpenDisplay (nullptr)) {}
        ~ScreenReader()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        ScreenReader (const ScreenReader&) = delete;
        ScreenReader& operator= (const ScreenReader&) = delete;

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

    // The component drawn as it would be on screen, into an ARGB image of its size on a transparent
    // background.
    inline juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    // A mouse event (left button unless told) on the component at the position, for calling its
    // mouse handlers directly; downPosition is where the button went down.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, bool dragged,
                                        juce::ModifierKeys buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                                 dragged);
    }

    // Writes the image as a PNG file into the build folder, replacing it; false when that fails.
    inline bool writePngToBuildFolder (const juce::Image& image, const juce::String& fileName)
    {
        const auto file = juce::File (HALVORSINE_BINARY_DIR).getChildFile (fileName);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    // Colour channels within tolerance; the alpha channel too.
    inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
        if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
            && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }
}
