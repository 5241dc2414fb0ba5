#pragma once

#include "JuceIncludes.h"
#include "plugin/PluginModel.h"
#include "ui/ModificatorComponentsHolder.h"


// Stand-in for the generator's main page until its tiles are built: the visible band the view
// writes, the left column (real) that follows the scroll position, and no tiles yet.
class GeneratorMainComponent : public juce::Component
{
public:
    explicit GeneratorMainComponent (PluginModel* model) : pluginModel (model), leftColumn (model)
    {
        leftColumn.setSize (leftColumnWidth, model->getUnscaledPluginHeight() - 27);
        addAndMakeVisible (leftColumn);
    }

    // Flags the tiles in the visible band and asks for their rendering (no tiles yet).
    void flagVisiblePatchesAndGenerate (bool, bool) {}
    // The top of the first tile that shows the active patch and passes the filter; -1 when none.
    int getTopOfActivePatchTile() const { return -1; }

    static constexpr int listTop = 17;
    static constexpr int tilePitch = 95;
    static constexpr int leftColumnWidth = 350;

    PluginModel* pluginModel = nullptr;
    int visibleTop = 0;
    int visibleHeight = 660;
    ModificatorComponentsHolder leftColumn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorMainComponent)
};
