/*
 * Lays out the page view and ties its controls to the page model. Edits in the trigger box and the
 * transformer editor are written to the model, and action messages bring changes back to the
 * controls. The body has a fixed size and scrolls in a viewport, while the header bar stays in
 * view below it.
 */
#include "ui/PageComponent.h"

#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"
#include "ui/FullScreenComponent.h"
#include "ui/InputTransformerEditor.h"
#include "ui/ProductVariant.h"
#include "foundation/InputTransformerMessages.h"
#include "patterns/PageMessages.h"
#include "patterns/PatternMessages.h"

PageBodyComponent::PageBodyComponent (PageModel* page)
    : pageModel (page)
{
    bool first = true;
    for (auto* pattern : pageModel->getPatternModels())
    {
        auto* row = patternRows.add (new PatternComponent (pattern, first, pageModel->pluginModel));
        addAndMakeVisible (row);
        first = false;
    }

    triggerTypeBox.setJustificationType (juce::Justification::centred);
    triggerTypeBox.addItem ("Single notes", 1);
    triggerTypeBox.addItem ("Chords (Restart)", 2);
    triggerTypeBox.addItem ("Chords (Sequence)", 3);
    // Box ids start at 1 because JUCE uses 0 for no selection, so id 3 is trigger type 2. The
    // lambda reads pageModel when it runs and so follows setPageModel.
    triggerTypeBox.onChange = [this] { pageModel->setPatternTriggerType (triggerTypeBox.getSelectedId() - 1); };
    addAndMakeVisible (triggerTypeBox);

    pageModel->addActionListener (this);
    if (pageModel->pluginModel != nullptr)
        pageModel->pluginModel->addActionListener (this);

    pageCfxButton.onClick = [this] { editPageInputTransformer(); };
    addAndMakeVisible (pageCfxButton);
    setDisplayFromModel();
}

PageBodyComponent::~PageBodyComponent()
{
    patternRows.clear();
    pageModel->removeActionListener (this);
    if (pageModel->pluginModel != nullptr)
        pageModel->pluginModel->removeActionListener (this);
}

void PageBodyComponent::setPageModel (PageModel* page)
{
    // The page must not be null and must share the old page's plug-in model, whose registration
    // stays as it is. The controls keep the old values until setDisplayFromModel runs.
    pageModel->removeActionListener (this);
    pageModel = page;
    pageModel->addActionListener (this);
}

void PageBodyComponent::setDisplayFromModel()
{
    if (ProductVariant::pageScreensAreInert())
        return;

    // Without dontSendNotification, onChange would write the value straight back to the model.
    triggerTypeBox.setSelectedId (pageModel->patternTriggerType + 1, juce::dontSendNotification);
    pageCfxButton.setVisible (pageModel->patternTriggerType != 0);
    pageCfxButton.setToggleState (pageModel->inputTransformer.dataString.isNotEmpty(), juce::dontSendNotification);
}

void PageBodyComponent::editPageInputTransformer()
{
    auto* model = pageModel->pluginModel;
    // The flag is true only for the sequence type, 2. A cancelled edit must leave the stored
    // string alone.
    const auto result = InputTransformerEditor::editInputTransformerData (
        pageModel->inputTransformer.dataString, pageModel->patternTriggerType == 2, model->fullScreenComponent, model);
    if (result != InputTransformerEditor::cancelResult)
        pageModel->inputTransformer.setValuesFromString (result);
}

void PageBodyComponent::actionListenerCallback (const juce::String& message)
{
    if (ProductVariant::pageScreensAreInert())
        return;

    if (message == PageMessages::patternTriggerTypeChange)
    {
        setDisplayFromModel();
        pageModel->sendNewMessageToAllPatterns (PatternMessages::patternTriggerTypeChange);
    }
    else if (message == InputTransformerMessages::values || message == PageMessages::pageModelSetDisplayFromModel)
    {
        setDisplayFromModel();
    }
}

void PageBodyComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1c1c));
}

void PageBodyComponent::resized()
{
    triggerTypeBox.setBounds (80, 11, 170, 28);
    pageCfxButton.setBounds (260, 11, 100, 28);

    const int w = getWidth() < 3 ? 0 : getWidth() - 3;
    // Rows are cut off at the bottom edge: at height 300 the first gets 187 pixels from y 50, the
    // second 63 from y 237, and the rest get none.
    int y = juce::jmin (getHeight(), controlStripHeight);
    for (auto* row : patternRows)
    {
        const int h = juce::jmax (0, juce::jmin (rowHeight, getHeight() - y));
        row->setBounds (0, y, w, h);
        y += h;
    }
}

//==================================================================================================
PageComponent::PageComponent (PageModel* page)
    : pageModel (page),
      pageHeader (page, false),
      pageBody (page)
{
    viewport.setViewedComponent (&pageBody, false);
    addAndMakeVisible (viewport);
    addAndMakeVisible (pageHeader);
}

PageComponent::~PageComponent()
{
    // The body is declared after the viewport and so is destroyed first; the viewport has to let
    // go of it before that.
    viewport.setViewedComponent (nullptr, false);
}

void PageComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PageComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // A view lower than 50 pixels gives all its height to the header.
    const int s = juce::jmin (h, headerHeight);
    pageHeader.setBounds (0, h - s, w, s);
    viewport.setBounds (0, 0, w, h - s);
    pageBody.setBounds (0, 0, PageBodyComponent::bodyWidth - viewport.getScrollBarThickness(), PageBodyComponent::bodyHeight);
}
