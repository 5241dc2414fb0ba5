#pragma once

#include "JuceIncludes.h"
#include "ui/GeneratorPages.h"

class PluginModel;
class GeneratorModel;

// The generator's scrolling view: it shows the page that the generator model names (0 choose,
// 1 edit, 2 main) over that page's background image, keeps no page of its own, and on the main page
// tells the page which band of it is in view (always 660 pixels high, so tiles just below the view
// render ahead) while the left column stays 17 pixels below the top of the view.
class GeneratorViewWrapperComponent : public juce::Viewport,
                                      private juce::ActionListener
{
public:
    explicit GeneratorViewWrapperComponent (PluginModel* model);
    ~GeneratorViewWrapperComponent() override;

    // Shows the page of the generator model's page index; the argument is not used.
    void setDisplayFromModel (int unused = 0);

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    // The embedded background of a page index: "bg" + project + "Choose_png" / "Edit_png" /
    // "Main_png"; any other index takes the edit page's.
    static juce::String getBackgroundResourceName (int pageIndex);

    static constexpr int scrollBarThickness = 9;
    static constexpr int visibleBandHeight = 660;

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionChooseComponent choosePage;
    ChordProgressionEditComponent editPage;
    GeneratorMainComponent mainPage;

private:
    void actionListenerCallback (const juce::String& message) override;
    void updateVisibleBand (bool scrolled);
    void scrollToActivePatch();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorViewWrapperComponent)
};
