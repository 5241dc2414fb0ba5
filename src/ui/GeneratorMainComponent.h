#pragma once

#include "JuceIncludes.h"
#include "ui/ModificatorComponentsHolder.h"
#include "ui/PatchComponent.h"

class PluginModel;
class GeneratorModel;

// The generator's main page: one tile per patch of the library, stacked without gaps in library
// order on the right (only the tiles of the patches that pass the filter show), and the left
// column of settings. The page decides which patches count as showing, those whose tiles lie in
// the visible band that the generator view writes, plus the active patch wherever its tile is, and
// after every change asks the generator model to render the showing patches that are not rendered
// yet. So a long list renders as the user scrolls through it.
//
// Message thread.
class GeneratorMainComponent : public juce::Component,
                               public juce::ActionListener
{
public:
    explicit GeneratorMainComponent (PluginModel* model);
    ~GeneratorMainComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    // Every message of the generator model: tiles shown for the available patches, the showing
    // flags and the render request renewed; a new active patch repaints the showing tiles.
    void actionListenerCallback (const juce::String& message) override;

    // Places the tiles, sets every patch's showing flag from the band and asks for the rendering
    // of the showing patches; invisible is handed on to the render request, the second argument is
    // not used.
    void flagVisiblePatchesAndGenerate (bool invisible, bool unused);
    // The top of the active patch's tile when the patch passes the filter; -1 otherwise.
    int getTopOfActivePatchTile() const;
    // The tile of a patch; null for a patch not in the library.
    PatchComponent* getTileFor (const PatchModel* patch) const;

    static constexpr int listTop = 17;
    static constexpr int tilePitch = 95;
    static constexpr int tileWidth = 472;
    static constexpr int tileHeight = 85;
    // From the page's right edge to the tile's left edge.
    static constexpr int tileRightInset = 488;
    static constexpr int leftColumnX = 15;
    static constexpr int leftColumnWidth = 350;

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    // The band of the page in view, written by the generator view; until the page is first shown
    // the first screen counts as in view.
    int visibleTop = 0;
    int visibleHeight = 660;
    // The top of every tile whose patch passes the filter.
    juce::HashMap<PatchComponent*, int> tilePositions;
    juce::OwnedArray<PatchComponent> tiles;
    ModificatorComponentsHolder leftColumn;

private:
    void computeTilePositions();
    // Shows exactly the tiles of available patches; true when one changed.
    bool showAvailableTiles();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorMainComponent)
};
