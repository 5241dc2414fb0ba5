/*
 * Drives the transformation editor's window without a user and compares the chain text it returns.
 * Each opening goes through editInputTransformerData, and the onModalWindow callback, which has to
 * be set before that call, receives the window. The callback wraps it in EditorControls, changes
 * lists or clicks buttons by their text, and returns the result of the button bound to a key. A
 * chain is seven comma-separated codes, an underscore and an optional chord change; codes 0 to 4
 * have lists, codes 5 and 6 have none. Copied chains live in the PluginModel, so tests of Copy and
 * Paste keep one model across windows.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginModel.h"
#include "ui/InputTransformerEditor.h"

namespace
{
    // The editor window's controls, found as the user sees them: the slot lists top to bottom, the
    // chord-change list when shown, the button row and the window's own buttons.
    struct EditorControls
    {
        // Indices follow the window's child order: 0 to 4 are the slots, and 5 is the chord-change
        // list, present only when the window was opened with it.
        juce::Array<juce::ComboBox*> lists;
        std::map<juce::String, juce::TextButton*> buttons;

        explicit EditorControls (juce::Component& window)
        {
            // Direct children are sorted by type, and anything else is searched one level deeper,
            // which is how buttons grouped in a row are found. A button nested further down would
            // be missed.
            for (auto* child : window.getChildren())
            {
                if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                    lists.add (box);
                else if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    buttons[button->getButtonText()] = button;
                else
                    for (auto* inner : child->getChildren())
                        if (auto* rowButton = dynamic_cast<juce::TextButton*> (inner))
                            buttons[rowButton->getButtonText()] = rowButton;
            }
        }

        // What the window's key handling gives for the key: the result of the button bound to it.
        int resultOfKey (int keyCode)
        {
            for (auto& [text, button] : buttons)
                if (button->isRegisteredForShortcut (juce::KeyPress (keyCode)))
                    return button->getCommandID();
            // Records a failure instead of stopping, because the callback still has to give the
            // window some result.
            ADD_FAILURE() << "no button for key " << keyCode;
            return -1;
        }

        // Has to return void, since ASSERT_TRUE leaves a failing function with a plain return.
        // Only this function ends then; the caller goes on.
        void click (const juce::String& text)
        {
            // Looked up with count first, because operator[] on an absent text would insert a null
            // button and the click would go through it.
            ASSERT_TRUE (buttons.count (text)) << text;
            buttons[text]->onClick();
        }

        juce::StringArray texts() const
        {
            juce::StringArray shown;
            for (auto* list : lists)
                shown.add (list->getText());
            return shown;
        }
    };

    // One opening of the window: the chain handed in, what the user does, the key that ends it,
    // and the text that must come back.
    struct Case
    {
        const char* name;
        const char* given;
        bool showChordChange;
        bool developerMode;
        std::function<void (EditorControls&)> user;   // plays the user, may leave with a key
        int key;                                     // Return or Escape
        const char* expected;
        const char* expectedShownAtOpening;          // the lists' texts joined by "|", or null
    };
}

TEST (InputTransformerEditor, TableOfOpeningsEditsAndResults)
{
    const auto noEdit = [] (EditorControls&) {};
    const auto ret = juce::KeyPress::returnKey;
    const auto esc = juce::KeyPress::escapeKey;

    // The lists' setText selects the item with exactly that text, so the edits use the entries'
    // full names. Choosing "Duplicate bass" in list 0 of "0,0,0,0,0,3,4_1002" changes only the
    // first code, giving "23,0,0,0,0,3,4_1002". Codes 9 and 20 have no entry outside developer
    // mode: their lists show blank and come back as 0.
    const Case cases[] = {
        { "OK on an unchanged chain", "8,16,0,0,0,0,0_", true, false, noEdit, ret, "8,16,0,0,0,0,0_",
          "Add calculated root bass (3rd oct.)|Move bass close to rest|No action|No action|No action|No action" },
        { "short chain stored without blanks", "8, 16_", false, false, noEdit, ret, "8,16_", nullptr },
        { "short chain rebuilt after a choice", "8, 16_", false, false,
          [] (EditorControls& c) { c.lists[2]->setText ("Open chord"); }, ret, "8,16,2,0,0,0,0_", nullptr },
        { "developer codes without developer mode", "9,20,2,0,0,0,0_", true, false, noEdit, ret, "0,0,2,0,0,0,0_",
          "||Open chord|No action|No action|No action" },
        { "developer codes in developer mode", "9,20,2,0,0,0,0_", true, true, noEdit, ret, "9,20,2,0,0,0,0_", nullptr },
        { "hidden chord list keeps slots 5, 6 and the chord change", "0,0,0,0,0,3,4_1002", false, false,
          [] (EditorControls& c) { c.lists[0]->setText ("Duplicate bass"); }, ret, "23,0,0,0,0,3,4_1002", nullptr },
        { "Reset with the chord list hidden keeps what it hides", "8,0,0,0,0,3,4_1002", false, false,
          [] (EditorControls& c) { c.click ("Reset"); }, ret, "0,0,0,0,0,3,4_1002", nullptr },
        { "Reset with the chord list shown clears the chord change", "8,0,0,0,0,0,0_1002", true, false,
          [] (EditorControls& c) { c.click ("Reset"); }, ret, "", nullptr },
        { "clearing the only code gives the empty chain", "8,0,0,0,0,0,0_", true, false,
          [] (EditorControls& c) { c.lists[0]->setText ("No action"); }, ret, "", nullptr },
        { "Escape after Reset", "8,16,0,0,0,0,0_", true, false,
          [] (EditorControls& c) { c.click ("Reset"); }, esc, "cancel", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new model for each case, so no variable or copied chain carries over from the case
        // before.
        PluginModel model;
        model.developerMode = c.developerMode;
        testsupport::RecordingPlatformServices platform;
        juce::String shownAtOpening;
        platform.onModalWindow = [&] (juce::Component& window)
        {
            EditorControls controls (window);
            EXPECT_EQ (controls.lists.size(), c.showChordChange ? 6 : 5);
            // Read before the user's edits run, otherwise the texts would show the edited state.
            shownAtOpening = controls.texts().joinIntoString ("|");
            c.user (controls);
            return controls.resultOfKey (c.key);
        };

        // A cancelled window returns "cancel", which keeps it distinct from the empty text of a
        // chain with nothing in it.
        EXPECT_EQ (InputTransformerEditor::editInputTransformerData (c.given, c.showChordChange, nullptr, &model),
                   juce::String (c.expected));
        if (c.expectedShownAtOpening != nullptr)
        {
            EXPECT_EQ (shownAtOpening, juce::String (c.expectedShownAtOpening));
        }
    }
}

// Three windows share one model, and each step relies on the copy the step before it left there.
TEST (InputTransformerEditor, CopyEnablesPasteAndReachesLaterWindowsOfTheSameInstance)
{
    PluginModel model;
    testsupport::RecordingPlatformServices platform;

    // the example of the copy rule, in a window with the chord-change list
    platform.onModalWindow = [&] (juce::Component& window)
    {
        EditorControls c (window);
        EXPECT_FALSE (c.buttons["Paste"]->isEnabled());
        c.lists[0]->setText ("Remove bass if needed");
        c.lists[1]->setText ("Move everything close to tonic (4th oct.)");
        c.lists[5]->setText ("Stop all playing notes");
        c.click ("Copy");
        EXPECT_TRUE (c.buttons["Paste"]->isEnabled());
        // Leaving with Escape shows that the copy outlives a cancelled window.
        return c.resultOfKey (juce::KeyPress::escapeKey);
    };
    EXPECT_EQ (InputTransformerEditor::editInputTransformerData ("", true, nullptr, &model), "cancel");
    // The three choices appear as their codes: 12 in slot 0, 4 in slot 1, and 1000 as the chord
    // change after the underscore.
    EXPECT_EQ (model.stringVariables[InputTransformerEditor::storedCopyKey], "12,4,0,0,0,0,0_1000");
    EXPECT_EQ (platform.clipboardWrites, 0) << "the pasteboard is written in developer mode only";

    // a later window, chord list hidden: Paste takes the slots and keeps the hidden parts
    platform.onModalWindow = [&] (juce::Component& window)
    {
        EditorControls c (window);
        EXPECT_TRUE (c.buttons["Paste"]->isEnabled());
        c.click ("Paste");
        EXPECT_EQ (c.lists[0]->getText(), "Remove bass if needed");
        // Copying again after Paste replaces the stored chain, which is checked once the window
        // has closed.
        c.click ("Copy");
        return c.resultOfKey (juce::KeyPress::returnKey);
    };
    // Paste brings 12,4,0,0,0 for the five visible slots. The hidden 3, 4 and 1002 come from the
    // chain given here, so the copied 1000 is not taken over.
    EXPECT_EQ (InputTransformerEditor::editInputTransformerData ("0,0,0,0,0,3,4_1002", false, nullptr, &model),
               "12,4,0,0,0,3,4_1002");
    // a window without the chord list copies slots 5 and 6 as 0 and no chord change
    EXPECT_EQ (model.stringVariables[InputTransformerEditor::storedCopyKey], "12,4,0,0,0,0,0_");

    // developer mode also puts the copy on the pasteboard
    model.developerMode = true;
    platform.onModalWindow = [&] (juce::Component& window)
    {
        EditorControls c (window);
        c.click ("Copy");
        return c.resultOfKey (juce::KeyPress::escapeKey);
    };
    // The result is ignored: Copy itself writes the pasteboard, before Escape closes the window.
    InputTransformerEditor::editInputTransformerData ("3,0,0,0,0,0,0_", false, nullptr, &model);
    EXPECT_EQ (platform.clipboard, "3,0,0,0,0,0,0_");
}

TEST (InputTransformerEditor, DeveloperEntriesAreInEverySlotListOrInNone)
{
    for (bool developerMode : { false, true })
    {
        PluginModel model;
        model.developerMode = developerMode;
        testsupport::RecordingPlatformServices platform;
        platform.onModalWindow = [&] (juce::Component& window)
        {
            EditorControls c (window);
            for (auto* list : c.lists)
            {
                juce::StringArray items;
                for (int i = 0; i < list->getNumItems(); ++i)
                    items.add (list->getItemText (i));
                // The window is opened with the chord-change list, so the last list is that one.
                // It has the same five items in both modes, while each slot list is probed for one
                // developer entry.
                if (list == c.lists.getLast())
                    EXPECT_EQ (items.size(), 5) << "chord-change list";
                else
                    EXPECT_EQ (items.contains ("Invert rest close to bass"), developerMode);
            }
            return 0;
        };
        InputTransformerEditor::editInputTransformerData ("", true, nullptr, &model);
    }
    // Developer mode adds nine entries, 28 against 19; the probe above would not notice a change
    // in the others.
    EXPECT_EQ (InputTransformerEditor::getTransformationEntries (false).size(), 19);
    EXPECT_EQ (InputTransformerEditor::getTransformationEntries (true).size(), 28);
}
