#include "ui/SubProjectPanels.h"

#include "patterns/PageModel.h"
#include "subprojects/SubProjectParameters.h"
#include "subprojects/SubProjectTessivane.h"
#include "subprojects/SubProjectVorrel.h"
#include "plugin/PluginModel.h"
#include "ui/PluginLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    const juce::Colour generateButtonColour (0xff5187ad);
    constexpr int swingTypeRadioGroup = 4711;
}

juce::Component* SubProjectPanels::getOrCreatePanel (SubProject& subProject)
{
    if (subProject.ownedPanel == nullptr)
    {
        if (auto* vorrel = dynamic_cast<SubProjectVorrel*> (&subProject))
            subProject.ownedPanel = std::make_unique<SubProjectVorrelComponent> (vorrel);
        else if (auto* tessivane = dynamic_cast<SubProjectTessivane*> (&subProject))
            subProject.ownedPanel = std::make_unique<SubProjectTessivaneComponent> (tessivane);
    }

    return subProject.ownedPanel.get();
}

SubProject::PageHeaderFactory SubProjectPanels::pageHeaderFactory (SubProject& subProject)
{
    const bool withSwing = subProject.showSwingInPageHeader;
    const bool withOctave = subProject.showOctaveInPageHeader;

    return [withSwing, withOctave] (PageModel* page) -> std::unique_ptr<SubProjectPageHeader>
    {
        return std::make_unique<SubProjectPageHeaderBar> (page, withSwing, withOctave);
    };
}

void SubProjectPanels::paintBackground (juce::Component& panel, juce::Graphics& g)
{
    g.fillAll (panel.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const juce::String resource = juce::String ("backgroundSubProject") + HALVORSINE_PROJECT_NAME + "_png";
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        g.drawImageAt (juce::ImageCache::getFromMemory (data, size), 0, 0);
}

void SubProjectPanels::addParameterEditors (SubProject& subProject, juce::Component& panel)
{
    for (auto* parameter : subProject.parameters)
    {
        if (parameter->editor != nullptr)
        {
            panel.addAndMakeVisible (parameter->editor);
            if (! parameter->editorVisible)
                parameter->editor->setVisible (false);
        }

        if (parameter->showsDisplayName())
            panel.addAndMakeVisible (parameter->displayLabel);
    }
}

//==================================================================================================
SubProjectPageHeaderBar::SubProjectPageHeaderBar (PageModel* page, bool withSwing, bool withOctave)
    : showSwing (withSwing), showOctave (withOctave)
{
    swing.setSliderStyle (juce::Slider::LinearBar);
    swing.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    swing.setRange (0.5, 0.8, 0.01);
    swing.onValueChange = [this] { if (pageModel != nullptr) pageModel->setSwing (swing.getValue()); };

    for (auto* button : { &eighth, &sixteenth })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (swingTypeRadioGroup);
    }
    eighth.setConnectedEdges (juce::Button::ConnectedOnRight);
    sixteenth.setConnectedEdges (juce::Button::ConnectedOnLeft);
    eighth.onClick = [this] { if (pageModel != nullptr && eighth.getToggleState()) pageModel->setSwingType (8); };
    sixteenth.onClick = [this] { if (pageModel != nullptr && sixteenth.getToggleState()) pageModel->setSwingType (16); };

    octave.setSliderStyle (juce::Slider::LinearBar);
    octave.setTextBoxStyle (juce::Slider::TextBoxRight, true, 0, 0);
    octave.setRange (-2, 2, 1);
    octave.onValueChange = [this] { if (pageModel != nullptr) pageModel->setOctaveShift ((int) octave.getValue()); };

    for (auto* c : std::initializer_list<juce::Component*> { &swingLabel, &swing, &eighth, &sixteenth })
        addChildComponent (c);
    for (auto* c : std::initializer_list<juce::Component*> { &octaveLabel, &octave })
        addChildComponent (c);

    for (auto* c : std::initializer_list<juce::Component*> { &swingLabel, &swing, &eighth, &sixteenth })
        c->setVisible (showSwing);
    for (auto* c : std::initializer_list<juce::Component*> { &octaveLabel, &octave })
        c->setVisible (showOctave);

    setNewPageModel (page);
}

void SubProjectPageHeaderBar::setNewPageModel (PageModel* page)
{
    pageModel = page;
    showPage();
}

void SubProjectPageHeaderBar::showPage()
{
    if (pageModel == nullptr)
        return;

    swing.setValue (pageModel->swing, juce::dontSendNotification);
    (pageModel->swingType == 8 ? eighth : sixteenth).setToggleState (true, juce::dontSendNotification);
    octave.setValue (pageModel->octaveShift, juce::dontSendNotification);
}

void SubProjectPageHeaderBar::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));
}

void SubProjectPageHeaderBar::resized()
{
    auto area = getLocalBounds().reduced (48, juce::jmax (0, (getHeight() - 22) / 2));

    if (showSwing)
    {
        swingLabel.setBounds (area.removeFromLeft (50));
        swing.setBounds (area.removeFromLeft (150));
        area.removeFromLeft (8);
        eighth.setBounds (area.removeFromLeft (30));
        sixteenth.setBounds (area.removeFromLeft (30));
        area.removeFromLeft (30);
    }

    if (showOctave)
    {
        octaveLabel.setBounds (area.removeFromLeft (55));
        octave.setBounds (area.removeFromLeft (100));
    }
}

//==================================================================================================
SubProjectPanel::SubProjectPanel (SubProject& owner, const juce::String& generateText)
    : generateButton (generateText), subProject (owner)
{
    generateButton.setColour (juce::TextButton::buttonColourId, generateButtonColour);
    addAndMakeVisible (generateButton);

    busyBar.setPercentageDisplay (false);
    addChildComponent (busyBar);
}

SubProjectPanel::~SubProjectPanel()
{
    subProject.removeActionListener (this);
    if (subProject.mainComponent == this)
        subProject.mainComponent = nullptr;
    if (subProject.generateButton == &generateButton)
        subProject.generateButton = nullptr;
}

void SubProjectPanel::attachToOwner()
{
    subProject.addActionListener (this);
    subProject.setMainComponent (this, SubProjectPanels::pageHeaderFactory (subProject));
    SubProjectPanels::addParameterEditors (subProject, *this);
}

void SubProjectPanel::requestGenerate()
{
    busyBar.setVisible (true);
    busyProgress = 2.0;
    startTimer (busyFirstMs);
    busyBar.repaint();
    subProject.generate();
}

void SubProjectPanel::actionListenerCallback (const juce::String& message)
{
    if (message == SubProject::changedParametersMessage)
        requestGenerate();

    messageReceived (message);
}

void SubProjectPanel::timerCallback()
{
    if (ownerIsGenerating())
    {
        startTimer (busyRepeatMs);
        return;
    }

    busyProgress = 0.0;
    stopTimer();
    busyBar.setVisible (false);
}

//==================================================================================================
SubProjectVorrelComponent::SubProjectVorrelComponent (SubProjectVorrel* ownerToUse)
    : SubProjectPanel (*ownerToUse, "Generate"), owner (ownerToUse)
{
    // The rhythm generator draws anew on every request; no new seed is involved.
    generateButton.onClick = [this] { requestGenerate(); };
    attachToOwner();
}

bool SubProjectVorrelComponent::ownerIsGenerating() const
{
    return owner->isGenerating;
}

void SubProjectVorrelComponent::paint (juce::Graphics& g)
{
    SubProjectPanels::paintBackground (*this, g);
}

void SubProjectVorrelComponent::resized()
{
    owner->mainComponentWasResized();
    generateButton.setBounds (652, 278, 200, 50);
    busyBar.setBounds (652, 328, 200, 7);
}

//==================================================================================================
SubProjectTessivaneComponent::SubProjectTessivaneComponent (SubProjectTessivane* ownerToUse)
    : SubProjectPanel (*ownerToUse, "Generate new variation"), owner (ownerToUse)
{
    generateButton.onClick = [this]
    {
        owner->createNewRndSeed();
        requestGenerate();
    };
    owner->generateButton = &generateButton;
    attachToOwner();

    for (auto* row : owner->getRows())
        for (auto& label : row->coverLabels)
            addChildComponent (label);
}

bool SubProjectTessivaneComponent::ownerIsGenerating() const
{
    return owner->isGenerating;
}

void SubProjectTessivaneComponent::messageReceived (const juce::String&)
{
    owner->checkVisibilitiesEtc();
}

void SubProjectTessivaneComponent::paint (juce::Graphics& g)
{
    auto* look = owner->pluginModel != nullptr ? owner->pluginModel->lookAndFeel : nullptr;

    if (look != nullptr && look->themeManager.themeName != "noTheme")
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        if (look->themeManager.themeImage.isValid())
            g.drawImageAt (look->themeManager.themeImage, 0, 0);
        return;
    }

    SubProjectPanels::paintBackground (*this, g);
}

void SubProjectTessivaneComponent::resized()
{
    owner->mainComponentWasResized();
    generateButton.setBounds (676, 345, 198, 31);
    busyBar.setBounds (676, 376, 198, 7);
}
