#include "plugin/PluginModel.h"
#include "foundation/BuildIdentity.h"
#include "plugin/VariablesText.h"

#include <memory>

namespace
{
    // The built-in variables text of this product variant, parsed: the same for every instance of
    // the process, so it is parsed once and never changed afterwards.
    struct BuiltInVariables
    {
        VariablesText::StringMap strings { 101 };
        VariablesText::IntMap ints { 101 };
        VariablesText::DoubleMap doubles { 101 };
        VariablesText::ColourMap colours { 101 };
    };

    const BuiltInVariables& builtInVariables()
    {
        static const std::unique_ptr<const BuiltInVariables> parsed = []
        {
            auto variables = std::make_unique<BuiltInVariables>();
            VariablesText::parse (VariablesText::getText (BuildIdentity::productVariantCode()), variables->strings, variables->ints,
                                  variables->doubles, variables->colours);
            return variables;
        }();
        return *parsed;
    }

    template <typename Map>
    void copyInto (const Map& from, Map& to)
    {
        for (typename Map::Iterator entry (from); entry.next();)
            to.set (entry.getKey(), entry.getValue());
    }
}

void PluginModel::loadVariables()
{
    // Parsing into maps that hold entries already would extend them ("+=" lines); only empty ones
    // take the parsed copy.
    if (stringVariables.size() == 0 && intVariables.size() == 0 && doubleVariables.size() == 0 && colourVariables.size() == 0)
    {
        const auto& parsed = builtInVariables();
        copyInto (parsed.strings, stringVariables);
        copyInto (parsed.ints, intVariables);
        copyInto (parsed.doubles, doubleVariables);
        copyInto (parsed.colours, colourVariables);
        return;
    }

    VariablesText::parse (VariablesText::getText (BuildIdentity::productVariantCode()),
                          stringVariables, intVariables, doubleVariables, colourVariables);
}

int PluginModel::getIntVariable (juce::String key, int defaultValue)
{
    return intVariables.contains (key) ? intVariables[key] : defaultValue;
}

double PluginModel::getDoubleVariable (juce::String key, double defaultValue)
{
    return doubleVariables.contains (key) ? doubleVariables[key] : defaultValue;
}

juce::Colour PluginModel::getColourVariable (juce::String key)
{
    return colourVariables.contains (key) ? colourVariables[key] : juce::Colour (0xff000000);
}
