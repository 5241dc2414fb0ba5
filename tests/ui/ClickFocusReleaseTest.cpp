#include "UiTestSupport.h"
#include "ui/ClickFocusRelease.h"

// A click gives a button the keyboard focus; kept, every later Return would click it again. The
// button hands the focus back, so Return reaches the window instead, and a text field beside it
// keeps the focus it takes.
TEST (ClickFocusRelease, AClickedButtonDoesNotTakeTheNextReturn)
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

    ClickFocusRelease release (window);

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

// A dropdown clicked open keeps the focus once its menu has closed, and the arrow keys then change
// its value with nothing on screen to say where they went. It hands the focus back as a button does,
// whether the menu closed with a choice or without one.
TEST (ClickFocusRelease, ArrowKeysAfterADropdownsMenuClosedChangeNothing)
{
    ASSERT_TRUE (uitest::screenAvailable);
    juce::Component window;
    window.setBounds (40, 40, 300, 80);
    juce::ComboBox speed;
    speed.addItemList ({ "0.5x", "1.0x", "2.0x" }, 1);
    speed.setSelectedId (2, juce::dontSendNotification);
    window.addAndMakeVisible (speed);
    speed.setBounds (0, 0, 150, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing(); }));
    window.getPeer()->grabFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    ClickFocusRelease release (window);
    // a menu's window is modal while it is open
    const auto menuOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; };

    for (const bool chosen : { false, true })
    {
        // what a click on the box does: the focus, then the menu, which closes again
        speed.grabKeyboardFocus();
        speed.showPopup();
        ASSERT_TRUE (testsupport::pumpUntil (menuOpen)) << chosen;
        if (chosen)
            speed.setSelectedId (3);
        juce::PopupMenu::dismissAllActiveMenus();
        speed.hidePopup();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! menuOpen(); })) << chosen;
        testsupport::pumpMessages();

        const int before = speed.getSelectedId();
        for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
            window.getPeer()->handleKeyPress (juce::KeyPress (key));
        testsupport::pumpMessages();
        EXPECT_EQ (speed.getSelectedId(), before) << chosen;
        EXPECT_FALSE (menuOpen()) << chosen;
    }
}
