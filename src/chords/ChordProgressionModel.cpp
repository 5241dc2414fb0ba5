#include "chords/ChordProgressionModel.h"

ChordProgressionModel::ChordProgressionModel (PluginModel* owner)
    : pluginModel (owner)
{
}

ChordProgressionModel::~ChordProgressionModel() = default;

void ChordProgressionModel::loadChordProgressionFromDataString (juce::String dataString, bool)
{
    loadedDataString = dataString;
    sendActionMessage ("cpmChordProgressionAvailable");
}
