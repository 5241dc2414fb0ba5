#pragma once

#include "TestSupport.h"
#include "chords/ChordProgressionGenerator.h"
#include "chords/ChordProgressionRun.h"
#include "foundation/JuceTools.h"

#include <deque>
#include <vector>
#include <map>
#include <memory>

namespace juce
{
    // Readable failure messages for the list types the tests compare.
    inline void PrintTo (const StringArray& list, std::ostream* os)
    {
        *os << "[" << list.joinIntoString (" | ") << "]";
    }

    template <typename Element>
    void PrintTo (const Array<Element>& list, std::ostream* os)
    {
        *os << "{";
        for (int i = 0; i < list.size(); ++i)
            *os << (i > 0 ? ", " : " ") << ::testing::PrintToString (list.getReference (i));
        *os << " }";
    }
}

namespace chordtest
{
    // Draws taken from a script, shared by every generator that a factory hands out, so a test
    // states the whole sequence of draws of a run. Every request is logged with its range.
    struct DrawScript
    {
        std::deque<int> values;
        juce::Array<int> requests;
        bool exhausted = false;

        int next (int maxValue)
        {
            requests.add (maxValue);
            if (values.empty())
            {
                exhausted = true;
                return 0;
            }
            const int value = values.front();
            values.pop_front();
            if (maxValue > 0 && (value < 0 || value >= maxValue))
                ADD_FAILURE() << "scripted draw " << value << " is outside 0.." << maxValue - 1;
            return value;
        }
    };

    class ScriptedRandom : public ChordProgressionRandom
    {
    public:
        explicit ScriptedRandom (std::shared_ptr<DrawScript> s) : script (std::move (s)) {}
        int nextInt (int maxValue) override { return script->next (maxValue); }

    private:
        std::shared_ptr<DrawScript> script;
    };

    inline ChordProgressionRandomFactory factoryFor (std::shared_ptr<DrawScript> script)
    {
        return [script] { return std::unique_ptr<ChordProgressionRandom> (new ScriptedRandom (script)); };
    }

    // A run on a scale with scripted draws; the choice generators of the degree walk draw from a
    // script of their own.
    struct RunFixture
    {
        explicit RunFixture (const juce::String& rootName = "A", const juce::String& scaleName = "Minor")
        {
            scale.setRootNoteFromString (rootName);
            scale.setScaleNameFromString (scaleName);
            run = std::make_unique<ChordProgressionRun> (scale, random, factoryFor (choices));
            run->keyNote = 36 + scale.rootNote;
        }

        void script (std::initializer_list<int> values) { draws->values.insert (draws->values.end(), values); }

        ScaleModel scale;
        std::shared_ptr<DrawScript> draws = std::make_shared<DrawScript>();
        std::shared_ptr<DrawScript> choices = std::make_shared<DrawScript>();
        ScriptedRandom random { draws };
        std::unique_ptr<ChordProgressionRun> run;
    };

    // The variables of the chord-progression part of the variables text, read from the source tree
    // with the text's own line rules (trimmed lines, "//" comments, "=" sets, "+=" appends a line).
    inline std::map<juce::String, juce::String> loadAlgorithmVariables()
    {
        const juce::File file (juce::String (HALVORSINE_SOURCE_DIR) + "/src/resources/variables/chordProgressionAlgorithms.txt");
        std::map<juce::String, juce::String> variables;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto line : lines)
        {
            line = line.upToFirstOccurrenceOf ("//", false, false).trim();
            if (line.contains ("+="))
            {
                const auto key = line.upToFirstOccurrenceOf ("+=", false, false).trim();
                const auto value = line.fromFirstOccurrenceOf ("+=", false, false).trim();
                const auto found = variables.find (key);
                if (found == variables.end())
                    variables[key] = value;
                else
                    found->second << "\n" << value;
            }
            else if (line.contains ("="))
            {
                variables[line.upToFirstOccurrenceOf ("=", false, false).trim()] = line.fromFirstOccurrenceOf ("=", false, false).trim();
            }
        }
        return variables;
    }

    inline void registerBuiltInAlgorithms (ChordProgressionGenerator& generator)
    {
        const auto variables = loadAlgorithmVariables();
        generator.addAlgorithmsFromVariables ([&variables] (const juce::String& key)
        {
            const auto found = variables.find (key);
            return found != variables.end() ? found->second : juce::String();
        });
    }

    // Events as "tick on|off note", in sequence order.
    inline juce::StringArray describe (const juce::MidiMessageSequence& sequence)
    {
        juce::StringArray events;
        for (auto* holder : sequence)
        {
            const auto& m = holder->message;
            events.add (juce::String ((int) m.getTimeStamp()) + (m.isNoteOn() ? " on " : " off ") + juce::String (m.getNoteNumber()));
        }
        return events;
    }

    inline juce::Array<int> ints (std::initializer_list<int> values) { return juce::Array<int> (values); }

    // juce::Array cannot be built from nested braces; these can.
    using Chords = juce::Array<juce::Array<int>>;
    using ChordList = std::vector<juce::Array<int>>;

    inline Chords chords (const ChordList& list)
    {
        Chords result;
        for (const auto& chord : list)
            result.add (chord);
        return result;
    }

    inline juce::Array<juce::StringArray> records (std::initializer_list<juce::StringArray> list)
    {
        juce::Array<juce::StringArray> result;
        for (const auto& record : list)
            result.add (record);
        return result;
    }
}
