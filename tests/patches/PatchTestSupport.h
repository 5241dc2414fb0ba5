#pragma once

#include "TestSupport.h"
#include "patches/PageScriptRun.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <memory>

namespace patchtest
{
    // The generator's side of the patch scripts, filled by each test.
    class FakeServices : public PatchScriptServices
    {
    public:
        const juce::StringArray* findCollection (const juce::String& name) const override
        {
            return collections.contains (name) ? &collections.getReference (name) : nullptr;
        }

        bool findDeveloperInfo (const juce::String& patternString, juce::String& lineNumbers) const override
        {
            if (! developerMap.contains (patternString))
                return false;
            lineNumbers = developerMap[patternString];
            return true;
        }

        int countPatchWithBaseName (const juce::String& baseName) override
        {
            const int n = nameCounter.contains (baseName) ? nameCounter[baseName] + 1 : 1;
            nameCounter.set (baseName, n);
            return n;
        }

        int getHashCodeForChordsAndScale() const override { return hashCode; }
        bool arePatchMessagesEnabled() const override { return messagesEnabled; }

        mutable juce::HashMap<juce::String, juce::StringArray> collections;
        juce::HashMap<juce::String, juce::String> developerMap;
        juce::HashMap<juce::String, int> nameCounter;
        int hashCode = 0;
        bool messagesEnabled = true;
    };

    inline juce::String stepsOf (PatternModel& pattern)
    {
        return pattern.getPatternStringForArea (0, pattern.length);
    }

    // The n-th active pattern (from 1) of a page, as "Action target" counts; null when none.
    inline PatternModel* activePattern (PluginModel& model, PageModel& page, int n)
    {
        int count = 0;
        for (auto id : page.patternIds)
            if (auto* pattern = model.getPatternModelForId (id); pattern != nullptr && pattern->active == 1)
                if (++count == n)
                    return pattern;
        return nullptr;
    }

    // A plug-in model with the generator's services and a patch, plus helpers to run page scripts.
    class PatchFixture : public ::testing::Test
    {
    protected:
        // A page preset datastring whose first patterns are active and hold the given strings.
        juce::String presetDatastring (const juce::StringArray& patternStrings)
        {
            auto& source = *model.pages[11];
            source.init (true, true);
            for (int i = 0; i < patternStrings.size(); ++i)
            {
                auto& pattern = *model.getPatternModelForId (source.patternIds[i]);
                pattern.setActive (1, true);
                pattern.setFromPatternString (patternStrings[i]);
            }
            std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (&source, 0, true));
            const auto datastring = LoadSave::convertStringToDatastring (element->toString(), "wdp1");
            source.init (true, true);
            return datastring;
        }

        // A patch with one page: "Page 1:", the preset line (when given) and the body lines.
        std::unique_ptr<PatchModel> makePatch (const juce::String& name, const juce::StringArray& presetPatterns,
                                               const juce::String& body)
        {
            auto patch = std::make_unique<PatchModel> (&model, &services);
            juce::String script;
            script << "Name: " << name << "\nPage 1:\n";
            if (! presetPatterns.isEmpty())
                script << "Preset data: " << presetDatastring (presetPatterns) << "\n";
            script << body << "\n";
            patch->setModelFromScript (script);
            return patch;
        }

        // Runs the first page of the patch and returns the page it built, read back from the
        // stored XML into a page of the model as a render would apply it.
        PageModel& runFirstPage (PatchModel& patch)
        {
            patch.pages[0]->generateQorStringEtcFromOriginalScript();
            return builtPage (patch);
        }

        PageModel& builtPage (PatchModel& patch)
        {
            auto& page = *model.pages[10];
            page.init (true, true);
            if (auto* xml = patch.pages[0]->pageXml.get())
                model.loadSave->setPageModelFromXml (&page, xml, false, false);
            return page;
        }

        // The steps of the n-th active pattern of the page the first page script built.
        juce::String resultSteps (PatchModel& patch, int n = 1)
        {
            auto& page = builtPage (patch);
            auto* pattern = activePattern (model, page, n);
            return pattern != nullptr ? stepsOf (*pattern) : juce::String ("<no pattern>");
        }

        // One body on a fresh patch with one active pattern; the steps afterwards.
        juce::String runBody (const juce::String& startSteps, const juce::String& body, const juce::String& name = "fixture")
        {
            auto patch = makePatch (name, { startSteps }, "Action target: 1\n" + body);
            runFirstPage (*patch);
            return resultSteps (*patch);
        }

        // A run of the given lines on a fresh page built from one preset, kept for inspection.
        struct DirectRun
        {
            std::unique_ptr<PatchModel> patch;
            std::unique_ptr<PageModel> page;
            std::unique_ptr<PageScriptRun> run;
        };

        DirectRun runDirectly (const juce::String& name, const juce::StringArray& presetPatterns, const juce::String& body,
                               int totalTicks = 384)
        {
            DirectRun result;
            result.patch = makePatch (name, presetPatterns, body);
            result.patch->totalTicks = totalTicks;
            result.page = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
            LoadSave::handleQorString (result.page.get(), result.patch->pages[0]->script, false);
            result.run = std::make_unique<PageScriptRun> (*result.patch->pages[0], result.page.get());
            juce::StringArray lines;
            lines.addLines (result.patch->pages[0]->script);
            result.run->run (lines);
            return result;
        }

        PluginModel model;
        FakeServices services;
    };
}
