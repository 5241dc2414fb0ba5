#pragma once

#include "TestSupport.h"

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
