#include "patches/PageScriptConditions.h"
#include "patches/PageScriptRun.h"

namespace PageScriptConditions
{
    const std::vector<Entry>& getTable()
    {
        static const std::vector<Entry> table;
        return table;
    }

    bool apply (PageScriptRun& run, juce::String& text)
    {
        text = text.trim();

        for (;;)
        {
            const Entry* match = nullptr;
            for (auto& entry : getTable())
                if (text.startsWith (entry.keyword))
                {
                    match = &entry;
                    break;
                }

            if (match == nullptr)
                return true;

            if (! match->condition (run, text))
            {
                text = {};
                return false;
            }

            text = text.trim();
        }
    }
}
