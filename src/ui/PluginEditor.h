#pragma once

#include "JuceIncludes.h"
#include "ui/ClickFocusRelease.h"
#include "ui/FullScreenComponent.h"
#include "ui/HostPlugShowDeferral.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/TooltipKeeper.h"

class PentaloomAudioProcessor;

// The plug-in window's content. Each opening of the window builds one; the processor and its model
// live on after it. It installs its look and feel on its views and as the process default, sizes
// itself from the variables and the saved scale, and on the first opening runs the first-opening
// checks: the marker of the very first opening ever and, once per plug-in instance, the
// factory-data check, whose installation runs behind its progress window without the construction
// waiting for it. While it exists the plug-in model holds pointers to it, its look and feel and its
// root component; it clears them when it goes.
class PentaloomAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PentaloomAudioProcessorEditor (PentaloomAudioProcessor& processor);
    ~PentaloomAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override {}
    void parentHierarchyChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    static constexpr const char* markerFileName = "wasShownAtLeastOnce.dat";

    PentaloomAudioProcessor& processor;
    PluginLookAndFeel lookAndFeel;
    FullScreenComponent fullScreenComponent;
    // The window that shows tooltips polls the mouse several times a second: it exists only while
    // the mouse moves over the editor or its children, or a tip shows.
    static constexpr int tooltipDelayMs = 700;
    TooltipKeeper tooltips;
    ClickFocusRelease clickFocusRelease { *this };

private:
    void runFirstOpeningChecks();
    void applySavedScale();
    void layOutContent();

    // The root at its scale, inside a viewport as large as the editor. A host's window may give
    // the editor another size than the one it asked for: where it is smaller the root scrolls,
    // where it is larger the editor's background fills the rest.
    struct ScaledContent : public juce::Component
    {
        std::function<void()> onChildBoundsChanged;
        void childBoundsChanged (juce::Component*) override
        {
            if (onChildBoundsChanged != nullptr)
                onChildBoundsChanged();
        }
    };
    ScaledContent content;

public:
    juce::Viewport viewport;

private:

    // The app's own window that the scale was last fitted into (never dereferenced).
    juce::Component* sizedForWindow = nullptr;

    // Made when the editor first gets a native window (see HostPlugShowDeferral).
    std::unique_ptr<HostPlugShowDeferral> hostPlug;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PentaloomAudioProcessorEditor)
};
