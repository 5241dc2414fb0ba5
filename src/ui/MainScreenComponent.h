#pragma once

#include "JuceIncludes.h"

class PluginModel;

#include "ui/MainScreenBorderComponent.h"
#include "ui/PatternExtraDataComponent.h"
#include "ui/PatternPageComponent.h"
#include "ui/PageComponent.h"
#include "ui/TagBrowserComponent.h"

// An invisible click area over the "More" picture.
class OverlayComponent : public juce::Button
{
public:
    explicit OverlayComponent (float unusedOpacity);
    ~OverlayComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void paintButton (juce::Graphics&, bool, bool) override {}

    float overlayOpacity = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};

// Main-screen page 0: the page view of the plug-in's current page. One view is made for the page
// current at construction and re-bound to whatever page becomes current.
class MainScreenPagesComponent : public juce::Component,
                                 public juce::ActionListener
{
public:
    explicit MainScreenPagesComponent (PluginModel* model);
    ~MainScreenPagesComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    // Shows the plug-in model's current page; an index that names no page changes nothing.
    void showCurrentPage();

    PluginModel* pluginModel = nullptr;
    juce::OwnedArray<PageComponent> pageViews;
    int currentPageIndex = 0;

private:
    void scrollToTop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenPagesComponent)
};

// Main-screen page 2, "More": a picture whose areas open the product's web pages, and a notice.
class MainScreenSettingsComponent : public juce::Component
{
public:
    explicit MainScreenSettingsComponent (PluginModel* model);
    ~MainScreenSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    OverlayComponent overlayQuickStartPicture { 0.0f }, overlayQuickStart { 0.0f }, overlaySequences { 0.0f }, overlayManual { 0.0f };
    PluginModel* pluginModel = nullptr;
    juce::Label noticeLabel;

    static constexpr const char* quickStartUrl = "https://www.lanternfold.com/halvorsine/quick-start";
    static constexpr const char* sequencesUrl = "https://www.lanternfold.com/halvorsine/sequences";
    static constexpr const char* manualUrl = "https://www.lanternfold.com/halvorsine/manual";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenSettingsComponent)
};

// Main-screen page 1: the preset and package browser.
class MainScreenPresetsComponent : public juce::Component
{
public:
    explicit MainScreenPresetsComponent (PluginModel* model);
    ~MainScreenPresetsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PluginModel* pluginModel = nullptr;
    TagBrowserComponent tagBrowser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenPresetsComponent)
};

// The working surface of the page-and-pattern products: the bar and, below it, the page the
// plug-in model's main-screen page picks (page view, presets, "More"), or a sub-project's panel.
// The generator product builds it hidden; it still answers the root component's
// "calledByFullscreenPaint" by telling the model that the editor is now visible.
class MainScreenComponent : public juce::Component,
                            public juce::ActionListener
{
public:
    explicit MainScreenComponent (PluginModel* model);
    ~MainScreenComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    PluginModel* pluginModel = nullptr;
    MainScreenBorderComponent borderBar;
    MainScreenPagesComponent pagesPage;
    MainScreenSettingsComponent morePage;
    MainScreenPresetsComponent presetsPage;
    juce::Component* subProjectPanel = nullptr;

    static constexpr int barHeight = 50;

private:
    void applyVisibility();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenComponent)
};
