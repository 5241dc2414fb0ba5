#pragma once

#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "subprojects/SubProject.h"
#include "subprojects/SubProjectParameters.h"

namespace juce
{
    inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
}

namespace subprojecttest
{
    // A sub-project with one parameter of each value class, counting its generations.
    class SmallSubProject : public SubProject
    {
    public:
        explicit SmallSubProject (PluginModel* model) : SubProject (model) {}
        ~SmallSubProject() override { deletePanel(); }

        juce::String getProjectName() override { return "small"; }
        void generate() override
        {
            ++generations;
            generateHasFinishedSuccessfully();
        }

        int generations = 0;
        SubProjectParameterDouble amount { this, "amount", "Amount", 200, 25, 10, 10, false, 0.0, 1.0, 0.5, {}, "slider", juce::Slider::NoTextBox };
        SubProjectParameterInt count { this, "count", "Count", 200, 25, 10, 60, false, 1, 16, 4, {}, "slider", juce::Slider::TextBoxRight };
        SubProjectParameterString kind { this, "kind", "Kind", 200, 25, 10, 110, false, { "A", "B", "C" }, "A", "combobox" };
    };

    // Records what the sub-project tells its panel and generates on "changed", as the panels do.
    class PanelStandIn : public juce::Component,
                         public juce::ActionListener
    {
    public:
        explicit PanelStandIn (SubProject& s) : subProject (s)
        {
            subProject.addActionListener (this);
            subProject.setMainComponent (this);
        }
        ~PanelStandIn() override
        {
            subProject.removeActionListener (this);
            subProject.mainComponent = nullptr;
        }

        void actionListenerCallback (const juce::String& message) override
        {
            messages.add (message);
            if (message == SubProject::changedParametersMessage)
                subProject.generate();
        }

        SubProject& subProject;
        juce::StringArray messages;
    };

    // The draws that the independent reproduction of the framework's generator gives for a seed:
    // "int" for a next integer, a number n for the next integer below n.
    inline juce::StringArray referenceDraws (juce::int64 seed, const juce::StringArray& draws)
    {
        juce::StringArray command { "python3", juce::String (HALVORSINE_SOURCE_DIR) + "/tests/subprojects/juce_random_reference.py",
                                    juce::String (seed) };
        command.addArray (draws);
        const auto process = testsupport::runProcess (command);
        EXPECT_TRUE (process.started && process.exitCode == 0u) << process.output.toStdString();
        return juce::StringArray::fromLines (process.output.trim());
    }

    // The page's patterns as their pattern strings, for comparisons and messages.
    inline juce::StringArray patternStrings (PageModel& page)
    {
        juce::StringArray result;
        for (auto* pattern : page.getPatternModels())
            result.add (pattern->getPatternStringForArea (0, pattern->length));
        return result;
    }
}
