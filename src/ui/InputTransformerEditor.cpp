/*
 * Turns a chain's data string into pick lists in a modal window, and the picks back into a data
 * string. Two tables pair the shown texts with numeric codes: textForCode fills the lists from a
 * chain and codeForText reads them back, so the text is the only link between a list and its code.
 * The window holds two chains, the one it was given and a working one that takes the picks on OK.
 * Reset and Paste replace the working chain and refresh the lists, while Copy reads the lists and
 * stores its text in the model.
 */
#include "ui/InputTransformerEditor.h"

#include "foundation/InputTransformerModel.h"
#include "foundation/PlatformServices.h"
#include "plugin/PluginModel.h"
#include "ui/WidgetTools.h"

namespace
{
    const char* const separator = "--------";

    // The code is what goes into a chain, the text what the user sees. Changing a text only
    // changes the display, changing a code changes what existing data strings mean.
    struct Entry
    {
        const char* text;
        int code;            // -1: separator
        // Such an entry is left out of the list and of both look-ups unless developer mode is on.
        bool developerOnly;
    };

    // The order here is the order in the list; the codes follow none. Apart from the separators
    // the texts have to differ from each other, since codeForText takes the first entry that
    // matches.
    const Entry transformationEntries[] = {
        { "No action", 0, false },
        { separator, -1, false },
        { "Add calculated root bass (3rd oct.)", 8, false },
        { "Add calculated root bass or fifth (3rd oct.)", 18, true },
        { "Add original bass", 11, false },
        { "Add original or calculated bass if needed, then move bass close to tonic (3rd oct.)", 19, true },
        { "Add original or calculated bass if needed, then move bass close to tonic (3rd oct.) or previous bass", 20, true },
        { "Duplicate bass", 23, false },
        { "Keep only bass", 3, false },
        { "Keep only bass and top", 22, false },
        { "Move bass close to tonic (3rd oct.)", 13, true },
        { "Move bass close to tonic (3rd oct.) or previous bass", 14, true },
        { "Move bass close to rest", 16, false },
        { "Remove bass", 1, false },
        { "Remove bass if needed", 12, false },
        { "Stack other notes on top of bass", 21, false },
        { separator, -1, false },
        { "Open chord", 2, false },
        { separator, -1, false },
        { "Set notes close to notes of previous chord", 15, true },
        { "Invert everything to sit above tonic (4th oct.)", 9, true },
        { "Invert rest close to bass", 17, true },
        { "Move everything to sit above tonic (4th oct.)", 5, true },
        { "Move everything close to tonic (4th oct.)", 4, false },
        { "Move everything one octave up", 10, false },
        { "Set to calculated closed root position (4th oct.)", 6, false },
        { separator, -1, false },
        { "Replace with scale notes", 24, false },
    };

    const Entry chordChangeEntries[] = {
        { "No action", 0, false },
        { "Stop all playing notes", 1000, false },
        { "Trigger a '0'", 1001, false },
        { "Repeat last note trigger", 1002, false },
        { "Repeat last note trigger (except 'resume')", 1004, false },
    };

    // Slots from this number on have no list. The copied text relies on it too: five codes from
    // the lists plus the two zeros that copy() appends.
    constexpr int numShownSlots = 5;
    // Differs from the 0 of "Cancel", so that run() can take every other result as a cancel.
    constexpr int okResult = 2;

    // Code 8 gives "Add calculated root bass (3rd oct.)". Code 18 gives its text only in developer
    // mode; otherwise the result is empty, as for an unknown code, and codeForText reads that back
    // as 0.
    template <size_t N>
    juce::String textForCode (const Entry (&entries)[N], int code, bool developerMode)
    {
        for (const auto& entry : entries)
            if (entry.code == code && (developerMode || ! entry.developerOnly))
                return entry.text;
        return {};
    }

    // An empty text counts as "No action"; a text not in the list as 0.
    template <size_t N>
    int codeForText (const Entry (&entries)[N], const juce::String& text, bool developerMode)
    {
        // The test for code >= 0 keeps separators out: "--------" yields 0, not -1.
        for (const auto& entry : entries)
            if (entry.code >= 0 && text == entry.text && (developerMode || ! entry.developerOnly))
                return entry.code;
        return 0;
    }

    // Makes no developer check, which fits as long as no entry of this table is marked
    // developerOnly.
    juce::StringArray chordChangeTexts()
    {
        juce::StringArray texts;
        for (const auto& entry : chordChangeEntries)
            texts.add (entry.text);
        return texts;
    }

    // Lives for one edit: the constructor builds and fills the window, run() shows it and collects
    // the result. The lists and buttons are members because AlertWindow does not own its custom
    // components; they must last until the modal run is over.
    class EditorWindow
    {
    public:
        EditorWindow (const juce::String& givenString, bool withChordChange, PluginModel& pluginModel)
            : showChordChange (withChordChange),
              model (pluginModel),
              developerMode (pluginModel.developerMode),
              window ({}, {}, juce::MessageBoxIconType::NoIcon,
                      juce::Desktop::getInstance().getNumComponents() > 0 ? juce::Desktop::getInstance().getComponent (0) : nullptr)
        {
            original.setValuesFromString (givenString);

            window.addTextBlock ("Input Chord Transformation Chain:");
            for (int i = 0; i < numShownSlots; ++i)
            {
                auto& list = slotLists[(size_t) i];
                list.setSize (280, 21);
                // Filtered by the same developerMode as the look-ups. A text offered here but
                // refused there would read back as 0.
                ComponentTools::comboBoxAddItemListWithSeparators (&list, InputTransformerEditor::getTransformationEntries (developerMode));
                window.addCustomComponent (&list);
            }

            working.setValuesFromString (givenString);
            showChain();

            if (showChordChange)
            {
                window.addTextBlock ({});
                window.addTextBlock ("Do this on chord change:");
                chordChangeList.setSize (280, 21);
                ComponentTools::comboBoxAddItemListWithSeparators (&chordChangeList, chordChangeTexts());
                window.addCustomComponent (&chordChangeList);
                window.addTextBlock ({});
                // At the first showChain() this list had no items yet. Now the text can match one,
                // so that it becomes the selected item.
                showChain();
            }
            else
            {
                window.addTextBlock ({});
            }

            buttonRow.setSize (280, 30);
            for (auto* button : { &resetButton, &copyButton, &pasteButton })
                buttonRow.addAndMakeVisible (button);
            resetButton.setBounds (0, 0, 90, 30);
            copyButton.setBounds (94, 0, 90, 30);
            pasteButton.setBounds (188, 0, 90, 30);
            // There is something to paste if an earlier window, or this one, has stored a copy;
            // copy() enables the button itself.
            pasteButton.setEnabled (storedCopy().isNotEmpty());
            resetButton.onClick = [this] { reset(); };
            copyButton.onClick = [this] { copy(); };
            pasteButton.onClick = [this] { paste(); };
            window.addCustomComponent (&buttonRow);
            window.addTextBlock ({});

            window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            window.addButton ("OK", okResult, juce::KeyPress (juce::KeyPress::returnKey));
        }

        juce::String run (juce::Component* centreOn)
        {
            if (centreOn != nullptr)
                window.centreAroundComponent (centreOn, window.getWidth(), window.getHeight());

            if (PlatformServices::get().runModalWindow (window) != okResult)
                return InputTransformerEditor::cancelResult;

            // Until here the picks exist only in the lists. Only slots 0 to 4 are written, so
            // working still has the other slots as they were given.
            for (int i = 0; i < numShownSlots; ++i)
                working.setFxValue (i, codeForText (transformationEntries, slotLists[(size_t) i].getText(), developerMode));

            // A hidden list is not read: a code missing from chordChangeEntries shows as an empty
            // text and would come back as 0.
            if (showChordChange)
                working.setChordChangeValue (codeForText (chordChangeEntries, chordChangeList.getText(), developerMode));

            return working.dataString;
        }

    private:
        juce::String storedCopy() const
        {
            return model.stringVariables[InputTransformerEditor::storedCopyKey];
        }

        // Writes without notification, and also into the chord-change list when that is not in the
        // window.
        void showChain()
        {
            for (int i = 0; i < numShownSlots; ++i)
                slotLists[(size_t) i].setText (textForCode (transformationEntries, working.fxValues[(size_t) i], developerMode),
                                               juce::dontSendNotification);
            chordChangeList.setText (textForCode (chordChangeEntries, working.chordChangeValue, developerMode),
                                     juce::dontSendNotification);
        }

        // A fresh chain from the text that keeps what the window does not show: slots 5 and 6, and
        // the chord-change code while its list is hidden.
        void replaceWorkingChain (const juce::String& text)
        {
            // Copied text has zeros for slots 5 and 6, and Reset passes no text at all, so these
            // slots are put back from original after the parsing, not before it.
            working.setValuesFromString (text);
            for (int slot = numShownSlots; slot < InputTransformer::numSlots; ++slot)
                working.setFxValue (slot, original.fxValues[(size_t) slot]);
            if (! showChordChange)
                working.setChordChangeValue (original.chordChangeValue);
            showChain();
        }

        void reset() { replaceWorkingChain ({}); }
        void paste() { replaceWorkingChain (storedCopy()); }

        void copy()
        {
            pasteButton.setEnabled (true);

            juce::StringArray codes;
            // Reads the lists, not working, which does not know picks made since the window opened
            // or was last reset or pasted into.
            for (const auto& list : slotLists)
                codes.add (juce::String (codeForText (transformationEntries, list.getText(), developerMode)));

            // With "Open chord" in the first list and nothing else this gives "2,0,0,0,0,0,0_". A
            // chord-change code follows the underscore, as in "2,0,0,0,0,0,0_1000"; code 0 adds
            // nothing.
            auto text = codes.joinIntoString (",") + ",0,0_";
            if (showChordChange)
            {
                const auto code = codeForText (chordChangeEntries, chordChangeList.getText(), developerMode);
                if (code != 0)
                    text << code;
            }

            model.stringVariables.set (InputTransformerEditor::storedCopyKey, text);
            // The clipboard is an extra for developers; paste() reads the model's string variable.
            if (developerMode)
                PlatformServices::get().copyTextToClipboard (text);
        }

        const bool showChordChange;
        PluginModel& model;
        // Taken once, so that the lists and the look-ups agree for as long as the window is open.
        const bool developerMode;
        // Not changed after the constructor has parsed it: the source of the values that the
        // window does not show.
        InputTransformer original;
        InputTransformer working;
        juce::AlertWindow window;
        std::array<juce::ComboBox, numShownSlots> slotLists;
        juce::ComboBox chordChangeList;
        juce::Component buttonRow;
        juce::TextButton resetButton { "Reset" }, copyButton { "Copy" }, pasteButton { "Paste" };
    };
}

juce::String InputTransformerEditor::editInputTransformerData (juce::String dataString, bool showChordChange,
                                                               juce::Component* centreOn, PluginModel* model)
{
    // The model is required: it is dereferenced right below, and jassert checks only in debug
    // builds.
    jassert (model != nullptr);
    EditorWindow editor (dataString, showChordChange, *model);
    return editor.run (centreOn);
}

juce::StringArray InputTransformerEditor::getTransformationEntries (bool developerMode)
{
    juce::StringArray texts;
    for (const auto& entry : transformationEntries)
        if (developerMode || ! entry.developerOnly)
            texts.add (entry.text);
    return texts;
}
