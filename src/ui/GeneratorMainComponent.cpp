#include "ui/GeneratorMainComponent.h"

#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"
#include "generator/GeneratorMessages.h"

GeneratorMainComponent::GeneratorMainComponent (PluginModel* model)
    : pluginModel (model), generatorModel (model->generatorModel.get()), leftColumn (model)
{
    for (auto* patch : generatorModel->patchModels)
        addAndMakeVisible (tiles.add (new PatchComponent (pluginModel, patch)));

    // after the tiles, so that it lies above them
    addAndMakeVisible (leftColumn);
    leftColumn.setBounds (leftColumnX, listTop, leftColumnWidth, pluginModel->getIntVariable ("uiHeight", 0) - 27);

    generatorModel->addActionListener (this);

    if (showAvailableTiles())
        resized();
    flagVisiblePatchesAndGenerate (false, false);
}

GeneratorMainComponent::~GeneratorMainComponent()
{
    tiles.clear();
    generatorModel->removeActionListener (this);
    tilePositions.clear();
}

bool GeneratorMainComponent::showAvailableTiles()
{
    bool changed = false;
    for (auto* tile : tiles)
    {
        const bool available = tile->patchModel->isAvailable.load();
        if (tile->isVisible() != available)
        {
            tile->setVisible (available);
            changed = true;
        }
    }
    return changed;
}

void GeneratorMainComponent::computeTilePositions()
{
    tilePositions.clear();
    int k = 0;
    for (auto* tile : tiles)
        if (tile->patchModel->isAvailable.load())
            tilePositions.set (tile, listTop + tilePitch * k++);
}

void GeneratorMainComponent::resized()
{
    computeTilePositions();

    const int x = getWidth() - tileRightInset;
    for (auto* tile : tiles)
        if (tilePositions.contains (tile))
            tile->setBounds (x, tilePositions[tile], tileWidth, tileHeight);

    // the column stays in view while the page is scrolled
    leftColumn.setBounds (leftColumnX, visibleTop + listTop, leftColumnWidth, pluginModel->getIntVariable ("uiHeight", 0) - 27);
}

void GeneratorMainComponent::flagVisiblePatchesAndGenerate (bool invisible, bool)
{
    computeTilePositions();

    const int bandEnd = visibleTop + visibleHeight;
    const auto insideBand = [&] (int y) { return visibleTop < y && y < bandEnd; };
    auto* active = generatorModel->activePatchModel.load();

    for (auto* tile : tiles)
    {
        bool showing = tile->patchModel == active;
        if (! showing && tilePositions.contains (tile))
        {
            const int y = tilePositions[tile];
            showing = insideBand (y) || insideBand (y + tileHeight);
        }
        tile->patchModel->setIsShowing (showing);
    }

    generatorModel->generatePatchesOutput (true, invisible, false, {});
}

void GeneratorMainComponent::actionListenerCallback (const juce::String& message)
{
    if (showAvailableTiles())
        resized();

    flagVisiblePatchesAndGenerate (false, false);

    if (message == GeneratorMessages::activePatchModelChanged)
        for (auto* tile : tiles)
            if (tile->patchModel->isShowing.load())
                tile->repaint();
}

int GeneratorMainComponent::getTopOfActivePatchTile() const
{
    auto* tile = getTileFor (generatorModel->activePatchModel.load());
    if (tile == nullptr || ! tile->patchModel->isAvailable.load())
        return -1;

    int k = 0;
    for (auto* each : tiles)
    {
        if (each == tile)
            return listTop + tilePitch * k;
        if (each->patchModel->isAvailable.load())
            ++k;
    }
    return -1;
}

PatchComponent* GeneratorMainComponent::getTileFor (const PatchModel* patch) const
{
    if (patch == nullptr)
        return nullptr;
    for (auto* tile : tiles)
        if (tile->patchModel == patch)
            return tile;
    return nullptr;
}
