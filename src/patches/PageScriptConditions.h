#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <vector>

class PageScriptRun;

// The conditions that may begin a line of a page script. Each is recognised by the keyword the
// trimmed text begins with; one that holds removes itself (or rewrites the line) and the text is
// examined again, so conditions stack. One that fails drops the line.
namespace PageScriptConditions
{
    // Tests the condition at the start of text and, when it holds, leaves the rest of the line in
    // text. Returns false when it fails.
    using Condition = std::function<bool (PageScriptRun&, juce::String& text)>;

    struct Entry
    {
        juce::String keyword;
        Condition condition;
    };

    const std::vector<Entry>& getTable();

    // Applies the conditions at the start of the trimmed text; false when one failed and the line
    // has to be dropped. On true, text holds the rest of the line, trimmed.
    bool apply (PageScriptRun& run, juce::String& text);
}
