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
            testsupport::pumpMessages (60);
            return messages;
        }

        juce::StringArray messages;

    private:
        std::vector<juce::ActionBroadcaster*> broadcasters;
    };
}
