#pragma once

#include "TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's error handler, declared here without Xlib's header, whose macros clash with JUCE's names.
extern "C" int (*XSetErrorHandler (int (*handler) (void*, void*))) (void*, void*);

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
    // Without one, the test program starts a virtual screen of its own (Xvfb picks a free display
    // number) before JUCE starts, and ends it when the program ends.
    inline pid_t virtualScreenProcess = 0;

    inline const bool screenAvailable = []
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return true;

        int fds[2];
        if (pipe (fds) != 0)
            return false;

        const auto pid = fork();
        if (pid == 0)
        {
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                    (char*) nullptr);
            _exit (127);
        }

        close (fds[1]);
        if (pid < 0)
        {
            close (fds[0]);
            return false;
        }

        // Xvfb writes its display number once it accepts clients
        std::string number;
        char c = 0;
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);

        if (number.empty())
            return false;

        virtualScreenProcess = pid;
        setenv ("DISPLAY", (":" + number).c_str(), 1);
        std::atexit ([]
        {
            kill (virtualScreenProcess, SIGTERM);
            waitpid (virtualScreenProcess, nullptr, 0);
        });
        return true;
    }();

    // The component drawn as it would be on screen, into an ARGB image of its size on a transparent
    // background.
    inline juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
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
