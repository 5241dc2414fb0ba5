#pragma once

#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/OutsideXml.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

namespace generatortest
{
    // Host-state texts of the tests are parsed here only, with the reader for outside XML.
    inline std::unique_ptr<juce::XmlElement> parseState (const juce::String& text)
    {
        return OutsideXml::parse (text).element;
    }

    // Takes the built-in patch library out of a freshly constructed generator, for tests that
    // build their own patches and collections (the constructor always reads the built-in text).
    inline void removeBuiltInLibrary (GeneratorModel& generator)
    {
        generator.activePatchModel = nullptr;
        generator.patchModels.clear();
        generator.patternCollections.clear();
        generator.tagsForName.clear();
        generator.patternStringLineNumbers.clear();
        generator.patchCountForName.clear();
        generator.allTags.clear();
        generator.tagColours.clear();
        generator.tagTextColours.clear();
    }

    inline juce::String singleLine (const juce::XmlElement& xml)
    {
        return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    inline juce::String stateText (GeneratorModel& generator)
    {
        return singleLine (*generator.getXmlFromModel());
    }

    // The empty progression record at the generator's default tempo and scale.
    inline juce::String emptyRecord (const juce::String& bpm = "120")
    {
        return "bpm:" + bpm + ";mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:;";
    }

    // Collects the messages of several broadcasters in the one order in which they arrive.
    class MessageLog : public juce::ActionListener
    {
    public:
        explicit MessageLog (std::initializer_list<juce::ActionBroadcaster*> sources) : broadcasters (sources)
        {
            for (auto* b : broadcasters)
                b->addActionListener (this);
        }

        ~MessageLog() override
        {
            for (auto* b : broadcasters)
                b->removeActionListener (this);
        }

        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        juce::StringArray collect()
        {
            testsupport::pumpMessages();
            return messages;
        }

        juce::StringArray messages;

    private:
        std::vector<juce::ActionBroadcaster*> broadcasters;
    };
}
