#pragma once

#include "JuceIncludes.h"
#include "ui/PageBorderComponent.h"
#include "ui/PatternComponent.h"

class PageModel;

// The body of the page view: the page's pattern-trigger type, its "Page CFX" button and one row per
// pattern, 50 + 30 × 187 pixels high.
class PageBodyComponent : public juce::Component,
                          public juce::ActionListener
{
public:
    explicit PageBodyComponent (PageModel* page);
    ~PageBodyComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void setDisplayFromModel();

    // Moves the body's listener to another page; the rows are re-bound by the caller.
    void setPageModel (PageModel* page);

    PageModel* pageModel = nullptr;
    juce::ComboBox triggerTypeBox;
    juce::TextButton pageCfxButton { "Page CFX" };
    juce::OwnedArray<PatternComponent> patternRows;

    static constexpr int controlStripHeight = 50;
    static constexpr int rowHeight = 187;
    static constexpr int bodyHeight = 5660;
    static constexpr int bodyWidth = 1100;

private:
    void editPageInputTransformer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageBodyComponent)
};

// The page view of the main screen: the scrolling body and the header bar along the bottom.
class PageComponent : public juce::Component
{
public:
    explicit PageComponent (PageModel* page);
    ~PageComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PageModel* pageModel = nullptr;
    PageBorderComponent pageHeader;
    juce::Viewport viewport;
    PageBodyComponent pageBody;

    static constexpr int headerHeight = 50;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageComponent)
};
