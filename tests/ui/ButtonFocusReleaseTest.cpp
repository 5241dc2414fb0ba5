#include "UiTestSupport.h"
#include "ui/ButtonFocusRelease.h"

// A click gives a button the keyboard focus; kept, every later Return would click it again. The
// button hands the focus back, so Return reaches the window instead, and a text field beside it
// keeps the focus it takes.
TEST (ButtonFocusRelease, AClickedButtonDoesNotTakeTheNextReturn)
{
    ASSERT_TRUE (uitest::screenAvailable);
    juce::Component window;
    window.setBounds (40, 40, 300, 80);
    juce::TextButton dice ("Dice");
    juce::TextEditor field;
    int clicks = 0;
    dice.onClick = [&] { ++clicks; };
    window.addAndMakeVisible (dice);
    window.addAndMakeVisible (field);
    dice.setBounds (0, 0, 100, 30);
    field.setBounds (0, 40, 300, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing(); }));
    window.getPeer()->grabFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    ButtonFocusRelease release (window);

    // what a mouse click on the button does to the focus
    dice.grabKeyboardFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! dice.hasKeyboardFocus (false); }));
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    testsupport::pumpMessages();
    EXPECT_EQ (clicks, 0);

    field.grabKeyboardFocus();
    testsupport::pumpMessages();
    EXPECT_TRUE (field.hasKeyboardFocus (false));
}
