#include "UiTestSupport.h"

// While any global mouse listener exists, the framework's Desktop polls the pointer on a timer of
// its own (cmake/PatchTextEditorMousePoll.cmake). Desktop keeps that timer as a private base; a
// C-style cast is the only way to it.
namespace
{
    bool pointerPollRuns()
    {
        return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
    }

    struct FieldWindow : public juce::Component
    {
        FieldWindow()
        {
            setOpaque (true);
            setBounds (600, 400, 300, 80);
            field.setBounds (0, 0, 150, 30);
            addAndMakeVisible (field);
            addToDesktop (0);
            setVisible (true);
        }

        ~FieldWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

        // a press and release of the left button, delivered as the window's X events are; each
        // click a second after the last, so that none makes a double click
        void click (juce::Point<float> position)
        {
            auto* peer = getPeer();
            const auto time = (lastClickTime += 1000);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time + 1);
        }

        juce::TextEditor field;
        juce::int64 lastClickTime = 0;
    };
}

// A text field, focused or not, leaves the pointer poll off. The field's record of where the last
// click landed is kept only while clicks outside are to dismiss its keyboard, the one setting that
// reads it: then the poll runs and the record follows clicks inside and outside, as before.
TEST (TextFieldMousePoll, APollRunsOnlyWhileClicksOutsideAreToDismissTheKeyboard)
{
    ASSERT_TRUE (uitest::screenAvailable);
    ASSERT_FALSE (pointerPollRuns()) << "another test left a global mouse listener behind";

    {
        FieldWindow window;
        ASSERT_NE (window.getPeer(), nullptr);
        window.field.grabKeyboardFocus();
        EXPECT_FALSE (pointerPollRuns());

        window.field.setClicksOutsideDismissVirtualKeyboard (true);
        EXPECT_TRUE (pointerPollRuns());

        const struct { const char* where; juce::Point<float> position; bool active; } clicks[] {
            { "inside", { 20.0f, 15.0f }, true },
            { "outside", { 250.0f, 50.0f }, false },
            { "inside again", { 100.0f, 10.0f }, true },
        };
        for (const auto& c : clicks)
        {
            window.click (c.position);
            EXPECT_EQ (window.field.isTextInputActive(), c.active) << "after a click " << c.where;
        }

        window.field.setClicksOutsideDismissVirtualKeyboard (false);
        EXPECT_FALSE (pointerPollRuns());
        EXPECT_TRUE (window.field.isTextInputActive());

        // a field that goes while the setting is on takes its listener with it
        window.field.setClicksOutsideDismissVirtualKeyboard (true);
        ASSERT_TRUE (pointerPollRuns());
    }
    EXPECT_FALSE (pointerPollRuns());
    // what the closed window still has coming is handled here, not in the next test
    EXPECT_TRUE (testsupport::flushMessages());
}
