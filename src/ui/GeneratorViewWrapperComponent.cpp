#include "ui/GeneratorViewWrapperComponent.h"
#include "foundation/BuildIdentity.h"

#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"
#include "generator/GeneratorMessages.h"
#include "generator/PatchFilter.h"

#include <BinaryData.h>

GeneratorViewWrapperComponent::GeneratorViewWrapperComponent (PluginModel* model)
    : juce::Viewport (juce::String()),
      pluginModel (model),
      generatorModel (model->generatorModel.get()),
      choosePage (model),
      editPage (model),
      mainPage (model)
{
    setScrollBarThickness (scrollBarThickness);
    getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff353535));

    // the viewport shows one page at a time and never owns it
    for (auto* page : std::initializer_list<juce::Component*> { &choosePage, &editPage, &mainPage })
        page->setVisible (false);

    generatorModel->addActionListener (this);
    setDisplayFromModel();
    setWantsKeyboardFocus (true);
}

GeneratorViewWrapperComponent::~GeneratorViewWrapperComponent()
{
    generatorModel->removeActionListener (this);
    setViewedComponent (nullptr, false);
}

juce::String GeneratorViewWrapperComponent::getBackgroundResourceName (int pageIndex)
{
    const char* suffix = pageIndex == 0 ? "Choose_png" : pageIndex == 2 ? "Main_png" : "Edit_png";
    return juce::String ("bg") + BuildIdentity::projectName() + suffix;
}

void GeneratorViewWrapperComponent::setDisplayFromModel (int)
{
    const int page = generatorModel->currentPageIndex;

    if (page == 2)
    {
        if (getViewedComponent() == &mainPage)
            return;

        setViewedComponent (&mainPage, false);
        updateVisibleBand (false);
        return;
    }

    if (page == 1)
    {
        if (getViewedComponent() != &editPage)
            setViewedComponent (&editPage, false);
        return;
    }

    choosePage.setDisplayFromModel();
    if (getViewedComponent() != &choosePage)
        setViewedComponent (&choosePage, false);
}

void GeneratorViewWrapperComponent::updateVisibleBand (bool scrolled)
{
    mainPage.visibleTop = getViewPositionY();
    mainPage.visibleHeight = visibleBandHeight;
    mainPage.leftColumn.setTopLeftPosition (15, mainPage.visibleTop + 17);
    mainPage.flagVisiblePatchesAndGenerate (scrolled && mainPage.visibleTop != 0, false);
}

void GeneratorViewWrapperComponent::paint (juce::Graphics& g)
{
    int size = 0;
    const auto name = getBackgroundResourceName (generatorModel->currentPageIndex);
    const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);

    if (data == nullptr)
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        return;
    }

    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

void GeneratorViewWrapperComponent::resized()
{
    juce::Viewport::resized();

    choosePage.setBounds (0, 0, getWidth(), getHeight());
    editPage.setBounds (0, 0, getWidth(), getHeight());

    const int tiles = generatorModel->getAvailablePatchModels().size();
    mainPage.setBounds (0, 0, getWidth() - scrollBarThickness,
                        juce::jmax (getHeight(), GeneratorMainComponent::listTop + GeneratorMainComponent::tilePitch * tiles));
}

void GeneratorViewWrapperComponent::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (generatorModel->currentPageIndex == 2)
        updateVisibleBand (true);
}

void GeneratorViewWrapperComponent::scrollToActivePatch()
{
    const int top = mainPage.getTopOfActivePatchTile();
    if (top < 0)
        return;

    // the active tile's top lands 37 pixels below the top of the view
    setViewPosition (0, top >= 38 ? top - 37 : 0);
}

void GeneratorViewWrapperComponent::actionListenerCallback (const juce::String& message)
{
    if (message == PatchFilterMessages::filterPatches)
    {
        setViewPositionProportionately (0.0, 0.0);
        updateVisibleBand (false);
        resized();
        return;
    }

    setDisplayFromModel();

    if ((message == GeneratorMessages::pageIndex || message == GeneratorMessages::scrollToCurrentPatchIfPossible)
        && generatorModel->currentPageIndex == 2)
        scrollToActivePatch();
}
