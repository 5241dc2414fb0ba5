#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"

GeneratorModel::GeneratorModel (PluginModel* owner)
    : pluginModel (owner),
      chordProgressionModel (std::make_unique<ChordProgressionModel> (owner))
{
    chordProgressionModel->generatorModel = this;
}

GeneratorModel::~GeneratorModel() = default;

void GeneratorModel::signalThatUiOpens()
{
    if (scrollToCurrentPatchPending)
        sendActionMessage ("gmScrollToCurrentPatchIfPossible");
}
