#pragma once

#include "ui/UiTestSupport.h"
#include "PostedMessages.h"
#include "patterns/PageModel.h"
#include "ui/PageBorderComponent.h"
#include "ui/SubProjectPanels.h"

namespace juce
{
    // A failed comparison of two child tables prints their lines, not their bytes.
    inline void PrintTo (const StringArray& list, std::ostream* os)
    {
        *os << "[" << list.joinIntoString (" | ") << "]";
    }
}

// The page header's children as the variant tests compare them: one line per member control,
// "name shown x y w h" (shown: "visible", "hidden", or "absent" when it is no child of the bar),
// a caption's line followed by its text.
namespace pageheadertest
{
    inline juce::StringArray describe (PageBorderComponent& header)
    {
        const std::pair<const char*, juce::Component*> children[] = {
            { "presetList", &header.presetList },
            { "scaleChooser", &header.scaleChooser },
            { "octaveLabel", &header.octaveLabel },
            { "swingLabel", &header.swingLabel },
            { "tonicLabel", &header.tonicLabel },
            { "swingType8Button", &header.swingType8Button },
            { "swingType16Button", &header.swingType16Button },
            { "swingSlider", &header.swingSlider },
            { "octaveSlider", &header.octaveSlider },
            { "newButton", &header.newButton },
            { "settingsButton", &header.settingsButton },
            { "clipboardButton", &header.clipboardButton },
        };

        juce::StringArray lines;
        for (const auto& [name, child] : children)
        {
            juce::String line (name);
            if (child->getParentComponent() != &header)
                line << " absent";
            else
                line << (child->isVisible() ? " visible " : " hidden ") << child->getBounds().toString();

            if (auto* label = dynamic_cast<LabelComponent*> (child))
                line << " \"" << label->text << "\"";
            lines.add (line);
        }
        return lines;
    }

    // The page header bar that a sub-project puts under its panel, with the panel at the
    // sub-project's size.
    inline PageBorderComponent& headerUnderPanel (SubProject& subProject)
    {
        auto* panel = SubProjectPanels::getOrCreatePanel (subProject);
        panel->setSize (subProject.unscaledWidth, subProject.unscaledHeight);
        return static_cast<SubProjectPageHeaderBar&> (*subProject.pageHeaderBar).bar;
    }

    // Lets a page ask for a scale: its input transformer moves chord notes onto the scale, which
    // counts while the page's patterns follow the input.
    inline void makePageNeedAScale (PageModel& page)
    {
        if (page.patternTriggerType == 0)
            page.setPatternTriggerType (2);
        page.inputTransformer.setFxValue (0, 4);
    }
}
