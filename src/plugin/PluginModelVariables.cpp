#include "plugin/PluginModel.h"
#include "plugin/VariablesText.h"

void PluginModel::loadVariables()
{
    VariablesText::parse (VariablesText::getText (HALVORSINE_PRODUCT_VARIANT_CODE),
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
