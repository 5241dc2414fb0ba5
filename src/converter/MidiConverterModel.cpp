#include "converter/MidiConverterModel.h"
#include "patterns/PatternModel.h"

MidiConverterModel::MidiConverterModel (PluginModel* owner)
    : pluginModel (owner)
{
}

MidiConverterModel::~MidiConverterModel() = default;

void MidiConverterModel::setTicksPerStep (int newTicksPerStep)
{
    if (newTicksPerStep == ticksPerStep)
        return;

    ticksPerStep = newTicksPerStep;

    if (notify)
        sendActionMessage ("mcgmSetTicksPerStep");
}

void MidiConverterModel::setPatternModelToCurrentState()
{
    if (targetPatternModel != nullptr && patternString.isNotEmpty())
        targetPatternModel->setFromPatternString (patternString);
}
