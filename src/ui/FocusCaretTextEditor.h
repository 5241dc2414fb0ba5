#pragma once

#include "JuceIncludes.h"

// A text field whose caret exists only while the field has the keyboard focus.
//
// The framework's caret blinks on a timer of its own that, once the field has placed its caret,
// runs for the field's whole life, focused or not; in a plug-in host every tick is a message the
// host's thread dispatches. A caret is only drawn in a focused field, so without the focus there is
// nothing for it to do.
class FocusCaretTextEditor : public juce::TextEditor
{
public:
    FocusCaretTextEditor() { setCaretVisible (false); }

    void focusGained (FocusChangeType cause) override
    {
        setCaretVisible (true);
        juce::TextEditor::focusGained (cause);
    }

    void focusLost (FocusChangeType cause) override
    {
        juce::TextEditor::focusLost (cause);
        setCaretVisible (false);
    }

    bool hasCaret() const noexcept { return findChildCaret (*this) != nullptr; }

private:
    static const juce::CaretComponent* findChildCaret (const juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* caret = dynamic_cast<const juce::CaretComponent*> (child))
                return caret;
            if (auto* found = findChildCaret (*child))
                return found;
        }
        return nullptr;
    }
};
