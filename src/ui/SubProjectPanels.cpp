/*
 * Builds the panel of a sub-project on first request and leaves it in that sub-project's
 * ownership. A panel's constructor wires its button and then attaches to the owner, which
 * registers it as listener and main component and adds the parameter editors. From then on a
 * button click or a changed-parameters message ends in requestGenerate, which shows the busy bar
 * and starts the generator, and a timer polls the owner until the bar can go. The Tessivane panel
 * also brings the link through which its rows open the pattern and input-transformer editors.
 */
#include "ui/SubProjectPanels.h"
#include "foundation/BuildIdentity.h"

#include "patterns/PageModel.h"
#include "subprojects/SubProjectParameters.h"
#include "subprojects/SubProjectTessivane.h"
#include "subprojects/SubProjectVorrel.h"
#include "plugin/PluginModel.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/InputTransformerEditor.h"
#include "ui/FullScreenComponent.h"

#include "BinaryData.h"

namespace
{
    const juce::Colour generateButtonColour (0xff5187ad);

    // What the four-row generator's buttons open, over the open editor's root component: the
    // pattern page editor for an Edit button, the input-transformer editor for a CFX button.
    // Without an open editor a click opens nothing.
    class EditorsOfTheOpenEditor : public TessivaneEditors
    {
    public:
        // Null while the model or its full-screen component is missing, so callers must test it.
        // The page is a member of that component, so the pointer should not be kept beyond the
        // call.
        static PatternPageComponent* patternPageOf (SubProjectTessivane& owner)
        {
            auto* model = owner.pluginModel;
            return model != nullptr && model->fullScreenComponent != nullptr ? &model->fullScreenComponent->patternPage : nullptr;
        }

        void beginRowEdit (SubProjectTessivane& owner, CallBackReceiver& receiver) override
        {
            if (auto* editor = patternPageOf (owner))
                editor->prepareToEnter (&receiver);
        }

        void editRowPattern (SubProjectTessivane& owner, CallBackReceiver&, const RowEdit& edit) override
        {
            auto* editor = patternPageOf (owner);
            if (editor == nullptr)
                return;

            // Without loaded data the page is still shown, with whatever it already holds.
            if (edit.loaded)
                editor->connectWithFirstActivePattern (edit.patternString, edit.channel, edit.octave, edit.speedText,
                                                       edit.repeat, edit.velocityFactor, edit.triggerType, edit.transformData);
            editor->setVisible (true);
        }

        juce::String editInputTransformerData (SubProjectTessivane& owner, const juce::String& dataString,
                                               bool offerChordChange) override
        {
            auto* model = owner.pluginModel;
            auto* root = model != nullptr ? static_cast<juce::Component*> (model->fullScreenComponent) : nullptr;
            return InputTransformerEditor::editInputTransformerData (dataString, offerChordChange, root, model);
        }
    };

    // Has static storage because SubProjectTessivane::editors keeps its plain address; it holds no
    // state, so one object serves all owners.
    EditorsOfTheOpenEditor editorsOfTheOpenEditor;
}

// Returns a pointer that the sub-project owns. For a type other than the two tested here
// ownedPanel stays empty, so the result is null and the next call tests again.
juce::Component* SubProjectPanels::getOrCreatePanel (SubProject& subProject)
{
    if (subProject.ownedPanel == nullptr)
    {
        if (auto* vorrel = dynamic_cast<SubProjectVorrel*> (&subProject))
            subProject.ownedPanel = std::make_unique<SubProjectVorrelComponent> (vorrel);
        else if (auto* tessivane = dynamic_cast<SubProjectTessivane*> (&subProject))
        {
            subProject.ownedPanel = std::make_unique<SubProjectTessivaneComponent> (tessivane);
            SubProjectTessivane::editors = &editorsOfTheOpenEditor;
        }
    }

    return subProject.ownedPanel.get();
}

SubProject::PageHeaderFactory SubProjectPanels::pageHeaderFactory (SubProject&)
{
    // Captures nothing, so the factory stays valid independently of the sub-project it was
    // requested for.
    return [] (PageModel* page) -> std::unique_ptr<SubProjectPageHeader>
    {
        return std::make_unique<SubProjectPageHeaderBar> (page);
    };
}

void SubProjectPanels::paintBackground (juce::Component& panel, juce::Graphics& g)
{
    // The fill comes first because the image may be missing, or smaller than the panel.
    g.fillAll (panel.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const juce::String resource = juce::String ("backgroundSubProject") + BuildIdentity::projectName() + "_png";
    int size = 0;

    // getNamedResource gives null for an unknown name, which leaves just the fill. ImageCache
    // spares decoding the picture on each repaint.
    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        g.drawImageAt (juce::ImageCache::getFromMemory (data, size), 0, 0);
}

void SubProjectPanels::addParameterEditors (SubProject& subProject, juce::Component& panel)
{
    for (auto* parameter : subProject.parameters)
    {
        if (parameter->editor != nullptr)
        {
            // addAndMakeVisible switches the editor on, so hiding it has to follow. The label
            // depends on showsDisplayName alone, not on editorVisible.
            panel.addAndMakeVisible (parameter->editor);
            if (! parameter->editorVisible)
                parameter->editor->setVisible (false);
        }

        if (parameter->showsDisplayName())
            panel.addAndMakeVisible (parameter->displayLabel);
    }
}

//==================================================================================================
SubProjectPageHeaderBar::SubProjectPageHeaderBar (PageModel* page)
    : bar (page, true)
{
    addAndMakeVisible (bar);
}

void SubProjectPageHeaderBar::setNewPageModel (PageModel* page)
{
    bar.setNewPageModel (page);
}

void SubProjectPageHeaderBar::resized()
{
    bar.setBounds (getLocalBounds());
}

//==================================================================================================
SubProjectPanel::SubProjectPanel (SubProject& owner, const juce::String& generateText)
    : generateButton (generateText), subProject (owner)
{
    generateButton.setColour (juce::TextButton::buttonColourId, generateButtonColour);
    addAndMakeVisible (generateButton);

    busyBar.setPercentageDisplay (false);
    // Added hidden; requestGenerate shows it.
    addChildComponent (busyBar);
}

// Uses the sub-project, which must therefore still be alive here. The two pointers are cleared
// only if they still refer to this panel, so those set by another panel survive.
SubProjectPanel::~SubProjectPanel()
{
    subProject.removeActionListener (this);
    if (subProject.mainComponent == this)
        subProject.mainComponent = nullptr;
    if (subProject.generateButton == &generateButton)
        subProject.generateButton = nullptr;
}

// Called from the derived constructors rather than the base one, because owner and the derived
// overrides are not in place until the base part is built.
void SubProjectPanel::attachToOwner()
{
    subProject.addActionListener (this);
    subProject.setMainComponent (this, SubProjectPanels::pageHeaderFactory (subProject));
    SubProjectPanels::addParameterEditors (subProject, *this);
}

void SubProjectPanel::requestGenerate()
{
    busyBar.setVisible (true);
    // A juce::ProgressBar draws a moving busy pattern for a value outside 0 to 1, so 2.0 means
    // "working, length unknown".
    busyProgress = 2.0;
    // A further request while the bar is showing restarts this first wait.
    startTimer (busyFirstMs);
    busyBar.repaint();
    subProject.generate();
}

// A parameter change regenerates without drawing a new seed, unlike a click on the Tessivane
// button. Every message, this one included, then goes on to messageReceived.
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
        // Replaces the first interval with the repeat interval for the remaining polls.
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
    // The bar sits directly under the button and is as wide: 278 + 50 = 328.
    busyBar.setBounds (652, 328, 200, 7);
}

//==================================================================================================
SubProjectTessivaneComponent::SubProjectTessivaneComponent (SubProjectTessivane* ownerToUse)
    : SubProjectPanel (*ownerToUse, "Generate new variation"), owner (ownerToUse)
{
    generateButton.onClick = [this]
    {
        // The seed has to change before the request, so that this run already uses it.
        owner->createNewRndSeed();
        requestGenerate();
    };
    owner->generateButton = &generateButton;
    // Attaching adds the parameter editors, and the cover labels come after it so that they lie in
    // front of them. They start hidden.
    attachToOwner();

    for (auto* row : owner->getRows())
        for (auto& label : row->coverLabels)
            addChildComponent (label);
}

bool SubProjectTessivaneComponent::ownerIsGenerating() const
{
    return owner->isGenerating;
}

// Runs on every message whatever its text, so visibilities follow each change the owner announces.
void SubProjectTessivaneComponent::messageReceived (const juce::String&)
{
    owner->checkVisibilitiesEtc();
}

void SubProjectTessivaneComponent::paint (juce::Graphics& g)
{
    auto* look = owner->pluginModel != nullptr ? owner->pluginModel->lookAndFeel : nullptr;

    // A named theme replaces the build's own background completely: if its image is invalid, the
    // plain fill remains. The build's background is used for "noTheme" or when there is no model
    // or look.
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
    // Directly under the button again: 345 + 31 = 376.
    busyBar.setBounds (676, 376, 198, 7);
}
