#include "UiTestSupport.h"
#include "ui/FocusCaretTextEditor.h"

// A text field's caret blinks on a timer of its own: it exists only while the field has the focus.
TEST (FocusCaretTextEditor, HasACaretOnlyWhileItHasTheKeyboardFocus)
{
    ASSERT_TRUE (uitest::screenAvailable);
    juce::Component window;
    window.setBounds (40, 40, 300, 80);
    FocusCaretTextEditor field, other;
    for (auto* editor : { &field, &other })
    {
        editor->setText ("some text");
        window.addAndMakeVisible (*editor);
    }
    field.setBounds (0, 0, 300, 30);
    other.setBounds (0, 40, 300, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing(); }));
    window.getPeer()->grabFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    EXPECT_FALSE (field.hasCaret());
    EXPECT_FALSE (other.hasCaret());

    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_TRUE (field.hasCaret());
    EXPECT_FALSE (other.hasCaret());

    // typing places the caret as before
    field.insertTextAtCaret ("!");
    EXPECT_EQ (field.getText(), "some text!");
    EXPECT_TRUE (field.hasCaret());

    other.grabKeyboardFocus();
    ASSERT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_FALSE (field.hasCaret());
    EXPECT_TRUE (other.hasCaret());

    window.removeFromDesktop();
}
