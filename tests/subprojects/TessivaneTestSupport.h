#pragma once

#include "SubProjectTestSupport.h"
#include "persistence/LoadSave.h"
#include "subprojects/SubProjectTessivane.h"

namespace subprojecttest
{
    // A plug-in model whose data folder starts without concept folders; concept pages are written
    // into "chords" and "merged" as the test needs them.
    class TessivaneFixture : public ::testing::Test
    {
    protected:
        TessivaneFixture()
        {
            for (const auto* name : { "chords", "merged" })
                LoadSave::dataDirectory.getChildFile (name).deleteRecursively();
        }

        ~TessivaneFixture() override
        {
            testsupport::pumpMessages();
            for (const auto* name : { "chords", "merged" })
                LoadSave::dataDirectory.getChildFile (name).deleteRecursively();
        }

        // A page file whose first patterns are active with the given strings; an entry starting
        // with "child:" joins the group of the pattern before it.
        void writeConcept (const juce::String& folder, const juce::String& fileName, const juce::StringArray& patterns)
        {
            PageModel page (&model, PageModel::temporaryPageIndex);
            const auto models = page.getPatternModels();
            for (int i = 0; i < patterns.size(); ++i)
            {
                auto text = patterns[i];
                models[i]->setActive (1, true);
                if (text.startsWith ("child:"))
                {
                    models[i]->setInputSource (-1);
                    text = text.fromFirstOccurrenceOf ("child:", false, false);
                }
                models[i]->setFromPatternString (text);
            }
            std::unique_ptr<juce::XmlElement> xml (model.loadSave->getXmlForPageModel (&page, 0, true));
            auto file = LoadSave::dataDirectory.getChildFile (folder).getChildFile (fileName);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (xml->writeTo (file));
        }

        PluginModel model;
    };

    inline PatternModel* makePattern (PluginModel& model, const juce::String& text, bool active = true)
    {
        auto* pattern = model.createNewPatternModelAndAddItToTheMap (text);
        pattern->setFromPatternString (text);
        pattern->setActive (active ? 1 : 0, true);
        return pattern;
    }

    // "n" for a note, "#" for a stop, "-" for a hold, per step.
    inline juce::String stepKinds (PatternModel& pattern)
    {
        juce::String kinds;
        for (int s = 0; s < pattern.length; ++s)
            kinds << (pattern.steps[s]->isNote ? "n" : pattern.steps[s]->isStop ? "#" : "-");
        return kinds;
    }
}
