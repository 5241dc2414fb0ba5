/*
 * Turns step text into a pattern of its own for each applyTo call, runs one transformer operation
 * on it and reads the steps back as text, so that tests compare strings and nothing carries over
 * between operations.
 */
#pragma once

#include "TestSupport.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patterns/Transformers.h"

#include <functional>
#include <memory>

namespace transformertest
{
    using Operation = std::function<void (PatternTransformer&)>;

    // A free-standing pattern (no page, no plug-in model), active unless asked otherwise.
    inline std::unique_ptr<PatternModel> makePattern (const juce::String& steps, bool active = true)
    {
        auto pattern = std::make_unique<PatternModel> (steps, nullptr);
        if (active)
            pattern->setActive (1, false);
        return pattern;
    }

    // The length is read at the call, so a length that an operation changed shows in the text.
    inline juce::String stepsText (PatternModel& pattern)
    {
        return pattern.getPatternStringForArea (0, pattern.length);
    }

    // The steps text after one operation on a fresh pattern.
    inline juce::String applyTo (const juce::String& steps, int seed, const Operation& operation, bool active = true)
    {
        auto pattern = makePattern (steps, active);
        PatternTransformer transformer (nullptr, pattern.get(), seed);
        operation (transformer);
        return stepsText (*pattern);
    }

    // repeated ("0", 3) gives "0|0|0"; a count of zero gives an empty text.
    inline juce::String repeated (const juce::String& token, int count)
    {
        juce::StringArray tokens;
        for (int i = 0; i < count; ++i)
            tokens.add (token);
        return tokens.joinIntoString ("|");
    }

    // Empty tokens count too: "0||1" gives three.
    inline juce::StringArray tokensOf (const juce::String& steps)
    {
        juce::StringArray tokens;
        tokens.addTokens (steps, "|", "");
        return tokens;
    }
}
