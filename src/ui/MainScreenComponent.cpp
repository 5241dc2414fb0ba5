/*
 * Fills the main screen below the bar with one of three pages, chosen by the model's
 * mainScreenPage, or with a sub-project's panel instead. The pages exist from the start and are
 * only shown or hidden. The sequencer page keeps a single page view and binds it to another page
 * model when the current page changes, so switching builds no new components. Changes arrive as
 * action messages from the model. If the settings folder is not writable, no page is added and an
 * error text is painted instead.
 */
#include "ui/MainScreenComponent.h"

#include "foundation/PlatformServices.h"
#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginMessages.h"

OverlayComponent::OverlayComponent (float)
    : juce::Button (juce::String())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

OverlayComponent::~OverlayComponent() = default;

// Takes the place of Button's own paint, which would call paintButton. No button state is read
// here, so hovering or pressing does not change the look.
void OverlayComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (overlayOpacity));
}

namespace
{
    void paintSettingsFolderError (juce::Graphics& g, juce::Component& component, const PluginModel& model)
    {
        g.fillAll (component.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawFittedText (model.settingsFolderErrorText, component.getLocalBounds(), juce::Justification::centred, 1, 0.0f);
    }
}

//==================================================================================================
MainScreenPagesComponent::MainScreenPagesComponent (PluginModel* model)
    : pluginModel (model),
      currentPageIndex (model->currentPageNumber)
{
    // The only view made here. Without a page model at this index there is none, and
    // showCurrentPage then returns early from that time on.
    if (auto* page = pluginModel->pages[currentPageIndex])
        addAndMakeVisible (pageViews.add (new PageComponent (page)));
    pluginModel->addActionListener (this);
}

MainScreenPagesComponent::~MainScreenPagesComponent()
{
    // Unregisters first, so that no message reaches the views while they are being deleted.
    pluginModel->removeActionListener (this);
    pageViews.clear();
}

void MainScreenPagesComponent::resized()
{
    for (auto* view : pageViews)
        view->setBounds (getLocalBounds());
}

void MainScreenPagesComponent::actionListenerCallback (const juce::String& message)
{
    if (message == PluginModelMessages::pageChange)
        showCurrentPage();
    else if (message == PluginModelMessages::scrollSequencerPageToTop)
        scrollToTop();
    else if (message == PluginModelMessages::repaintEverything)
        for (auto* view : pageViews)
            for (auto* row : view->pageBody.patternRows)
                row->repaint();
}

void MainScreenPagesComponent::scrollToTop()
{
    // Moving the viewed component is enough: the Viewport watches its position and updates the
    // scroll bars.
    for (auto* view : pageViews)
        if (auto* viewed = view->viewport.getViewedComponent())
            viewed->setTopLeftPosition (0, 0);
}

void MainScreenPagesComponent::showCurrentPage()
{
    const int index = pluginModel->currentPageNumber;
    auto* page = pluginModel->pages[index];
    auto* view = pageViews.getFirst();
    // Leaves the old page on view, and currentPageIndex with it, if there is nothing to bind.
    if (page == nullptr || view == nullptr)
        return;

    view->pageModel = page;
    view->pageHeader.setNewPageModel (page);
    view->pageBody.setPageModel (page);

    const auto patterns = page->getPatternModels();
    // Row i gets pattern i; a pattern without a row is passed over.
    for (int i = 0; i < patterns.size(); ++i)
        if (auto* row = view->pageBody.patternRows[i])
            row->rebindTo (patterns[i]);

    // Follows the rebinding, so that the body is refreshed with its rows already on the new page's
    // patterns.
    view->pageBody.setDisplayFromModel();
    scrollToTop();
    currentPageIndex = index;
}

//==================================================================================================
MainScreenSettingsComponent::MainScreenSettingsComponent (PluginModel* model)
    : pluginModel (model)
{
    const std::pair<OverlayComponent*, const char*> links[] = {
        { &overlayQuickStartPicture, quickStartUrl }, { &overlayQuickStart, quickStartUrl },
        { &overlaySequences, sequencesUrl }, { &overlayManual, manualUrl }
    };
    // Each handler keeps its own String, since links and its bindings are gone when the
    // constructor ends.
    for (auto [overlay, url] : links)
        overlay->onClick = [address = juce::String (url)] { PlatformServices::get().openUrl (juce::URL (address)); };

    noticeLabel.setText ("Pages of step patterns, played by the chords you hold.", juce::dontSendNotification);
    noticeLabel.setJustificationType (juce::Justification::centred);
    noticeLabel.setAlpha (0.5f);
    addAndMakeVisible (noticeLabel);
    // Added after the notice and so in front of it. The notice covers the lowest 89 pixels, and in
    // a component less than 471 high it reaches over the areas, which end at 326 + 56 = 382;
    // behind it they would lose clicks.
    for (auto [overlay, url] : links)
        addAndMakeVisible (overlay);
}

MainScreenSettingsComponent::~MainScreenSettingsComponent() = default;

void MainScreenSettingsComponent::paint (juce::Graphics& g)
{
    // The error fills the whole component; resized() stops early in the same case, so the click
    // areas are given no bounds.
    if (pluginModel->settingsFolderNotWritable)
    {
        paintSettingsFolderError (g, *this, *pluginModel);
        return;
    }

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // Captions of the click areas, drawn where the areas lie.
    g.setColour (juce::Colours::white);
    g.setFont (18.0f);
    // Painted by the parent, so the overlays, as children, are drawn on top and tint the captions.
    // Taking the text positions from getBounds() keeps both together when resized() changes.
    g.drawFittedText ("Quick start guide", overlayQuickStart.getBounds(), juce::Justification::centredLeft, 1);
    g.drawFittedText ("Example sequences", overlaySequences.getBounds(), juce::Justification::centredLeft, 1);
    g.drawFittedText ("Online manual", overlayManual.getBounds(), juce::Justification::centredLeft, 1);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRect (overlayQuickStartPicture.getBounds(), 1);
}

void MainScreenSettingsComponent::resized()
{
    if (pluginModel->settingsFolderNotWritable)
        return;

    overlayQuickStartPicture.setBounds (389, 38, 316, 344);
    overlayQuickStart.setBounds (29, 169, 294, 56);
    overlaySequences.setBounds (29, 245, 294, 56);
    overlayManual.setBounds (29, 326, 294, 56);
    noticeLabel.setBounds (0, getHeight() - 89, getWidth(), 89);
}

//==================================================================================================
MainScreenPresetsComponent::MainScreenPresetsComponent (PluginModel* model)
    : pluginModel (model),
      tagBrowser (model->tagBrowserDataModel.get(), this)
{
    addAndMakeVisible (tagBrowser);
    // What the browser announces goes straight to the model, not through this component. The
    // destructor has to undo it.
    tagBrowser.addActionListener (pluginModel);
}

MainScreenPresetsComponent::~MainScreenPresetsComponent()
{
    tagBrowser.removeActionListener (pluginModel);
}

void MainScreenPresetsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainScreenPresetsComponent::resized()
{
    // Margins of 22 at the sides and 10 above and below. The limits keep the size from going
    // negative: a width of 30 would give -14.
    tagBrowser.setBounds (22, 10, juce::jmax (getWidth() - 44, 0), juce::jmax (getHeight() - 20, 0));
}

//==================================================================================================
MainScreenComponent::MainScreenComponent (PluginModel* model)
    : pluginModel (model),
      borderBar (model),
      pagesPage (model),
      morePage (model),
      presetsPage (model)
{
    // With no children added, nothing covers the error text that paint() draws.
    if (! pluginModel->settingsFolderNotWritable)
    {
        addAndMakeVisible (borderBar);
        addAndMakeVisible (pagesPage);
        // Added without being made visible; applyVisibility() below decides which page shows.
        addChildComponent (morePage);
        addChildComponent (presetsPage);
    }

    // The generator product answers the root component's paint message even when the settings
    // folder is not writable: it is how the model learns that the editor has opened.
    pluginModel->addActionListener (this);
    applyVisibility();
}

MainScreenComponent::~MainScreenComponent()
{
    pluginModel->removeActionListener (this);
}

void MainScreenComponent::applyVisibility()
{
    // A sub-project's panel takes precedence over mainScreenPage for as long as it is set.
    if (subProjectPanel != nullptr)
    {
        subProjectPanel->setVisible (true);
        pagesPage.setVisible (false);
        presetsPage.setVisible (false);
        morePage.setVisible (false);
        return;
    }

    // The numbers match those of the bar's buttons: 0 "Sequencer", 1 "Presets", 2 "More". Another
    // value would hide all three pages.
    const int page = pluginModel->mainScreenPage;
    pagesPage.setVisible (page == 0);
    presetsPage.setVisible (page == 1);
    morePage.setVisible (page == 2);
}

void MainScreenComponent::actionListenerCallback (const juce::String& message)
{
    // The bar's buttons only set the page in the model; the switch happens here, when the model
    // announces it.
    if (message == PluginModelMessages::mainScreenPageChange)
        applyVisibility();
    else if (message == PluginModelMessages::calledByFullscreenPaint)
        pluginModel->theUiOpensAndIsVisibleNow();
}

void MainScreenComponent::paint (juce::Graphics& g)
{
    if (pluginModel->settingsFolderNotWritable)
        paintSettingsFolderError (g, *this, *pluginModel);
}

void MainScreenComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // In a window lower than the bar, the bar takes the whole height and the pages get H - b = 0.
    const int b = juce::jmin (H, barHeight);
    borderBar.setBounds (0, 0, W, b);
    // Hidden pages are sized as well, so showing one later needs no new layout. The casts give the
    // list one element type; the panel may be null.
    for (auto* page : { static_cast<juce::Component*> (&pagesPage), static_cast<juce::Component*> (&presetsPage),
                        static_cast<juce::Component*> (&morePage), subProjectPanel })
        if (page != nullptr)
            page->setBounds (0, b, W, H - b);
}
