#include "ui/PluginEditor.h"
#include "foundation/WholeFileWriter.h"

#include "foundation/VersionManager.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "plugin/HostWindowScale.h"
#include "plugin/PluginProcessor.h"
#include "persistence/TagBrowserMessages.h"

PentaloomAudioProcessorEditor::PentaloomAudioProcessorEditor (PentaloomAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      fullScreenComponent (&p.pluginModel, p.productVariantCode),
      tooltips (*this, *p.pluginModel.clock, tooltipDelayMs)
{
    auto& model = processor.pluginModel;
    model.lookAndFeel = &lookAndFeel;
    model.editorThemeManager = &lookAndFeel.themeManager;
    model.editor = this;
    processor.editorOpened();

    if (processor.productVariantCode == "3")
    {
        setResizable (true, true);
        setResizeLimits (550, 400, 1000000, 1000000);
    }

    model.doubleVariables.set ("originalGlobalScaleFactor", (double) juce::Desktop::getInstance().getGlobalScaleFactor());

    fullScreenComponent.setLookAndFeel (nullptr);
    fullScreenComponent.setLookAndFeel (&lookAndFeel);
    content.addAndMakeVisible (fullScreenComponent);
    content.onChildBoundsChanged = [this] { layOutContent(); };
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    fullScreenComponent.setSize (model.getUnscaledPluginWidth(), model.getUnscaledPluginHeight());
    setSize (model.getUnscaledPluginWidth(), model.getUnscaledPluginHeight());
    model.fullScreenComponent = &fullScreenComponent;
    model.rootView = &fullScreenComponent;
    model.midiConverterView = fullScreenComponent.midiConverterComponent.get();

    applySavedScale();

    runFirstOpeningChecks();
    addMouseListener (this, true);
}

// The saved scale, as far as the display holds it. Inside a VST3 or LV2 host's window the root is
// scaled by a transform and the editor opens at the scaled size, which the wrapper hands the host.
void PentaloomAudioProcessorEditor::applySavedScale()
{
    auto& model = processor.pluginModel;
    const auto scale = model.getDoubleVariable ("uiScaleFactor", 1.0);
    if (scalesInsideHostWindow (model.hostedAsVst3, processor.wrapperType))
        model.setUiScaling (scale, true);
    else
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) model.getUiScaleThatFits (scale));
}

void PentaloomAudioProcessorEditor::parentHierarchyChanged()
{
    // The app's own window adds its title bar and border, which the scale must leave room for. It
    // takes the editor before it places itself on the display.
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    if (window != nullptr && window != sizedForWindow)
    {
        sizedForWindow = window;
        applySavedScale();
    }

    // The first native window is the one the host embeds; later changes do not concern it. Only
    // an LV2 host is bound to call its editor on its own UI thread, the one its GTK runs on.
    if (hostPlug == nullptr && processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        if (auto* peer = getPeer())
            hostPlug = std::make_unique<HostPlugShowDeferral> (peer->getNativeHandle());
}

PentaloomAudioProcessorEditor::~PentaloomAudioProcessorEditor()
{
    auto& model = processor.pluginModel;
    processor.editorClosed();

    // a preview nobody can see or stop any more would go on sounding; its listeners are the tiles
    // that are about to go, so they hear the stop while they still exist
    if (model.generatorModel != nullptr && model.generatorModel->generatorMidiPlayer != nullptr)
        model.generatorModel->generatorMidiPlayer->stop();

    if (fullScreenComponent.patternPage.isVisible())
        fullScreenComponent.patternPage.doCancel();

    model.closeOnboardingWindow();

    // closing the editor while converting puts the pattern back
    if (fullScreenComponent.midiConverterComponent != nullptr && fullScreenComponent.midiConverterComponent->isVisible())
        fullScreenComponent.midiConverterComponent->doCancel();

    // nothing of the model may reach this editor once it has gone
    if (model.editor == this)
        model.editor = nullptr;
    if (model.fullScreenComponent == &fullScreenComponent)
    {
        model.fullScreenComponent = nullptr;
        model.rootView = nullptr;
        model.midiConverterView = nullptr;
    }
    if (model.lookAndFeel == &lookAndFeel)
    {
        model.lookAndFeel = nullptr;
        model.editorThemeManager = nullptr;
    }

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    fullScreenComponent.setLookAndFeel (nullptr);
}

// The editor hears the mouse events of all its children (addMouseListener): any of them may
// bring a tip.
void PentaloomAudioProcessorEditor::mouseEnter (const juce::MouseEvent&) { tooltips.mouseActivity(); }
void PentaloomAudioProcessorEditor::mouseMove (const juce::MouseEvent&) { tooltips.mouseActivity(); }
void PentaloomAudioProcessorEditor::mouseDown (const juce::MouseEvent&) { tooltips.mouseActivity(); }
void PentaloomAudioProcessorEditor::mouseDrag (const juce::MouseEvent&) { tooltips.mouseActivity(); }
void PentaloomAudioProcessorEditor::mouseExit (const juce::MouseEvent&) { tooltips.mouseLeft(); }

namespace
{
    // Under variant "0" the first opening brings the preset database up to date with what is in the
    // presets folder, after the factory data is in place there.
    void bringPresetDatabaseUpToDate (PluginModel& model, bool factoryDataWasDue)
    {
        auto* database = model.tagBrowserDataModel.get();
        if (database == nullptr)
            return;

        // Marked as scanned so that the main screen does not scan it again.
        const auto announce = [database]
        {
            database->rescannedSinceCreation = true;
            database->sendActionMessage (TagBrowserMessages::rescanPackageBrowser);
        };

        const bool databaseFileExists = LoadSave::presetsDirectory.getChildFile ("fileData.xml").existsAsFile();
        if (databaseFileExists && ! factoryDataWasDue)
        {
            database->scanBaseDirectoryNonThreaded (nullptr);
            announce();
            return;
        }

        if (databaseFileExists)
            database->initFilesFromDatabase();
        database->rescanInWindow (announce);
    }
}

void PentaloomAudioProcessorEditor::runFirstOpeningChecks()
{
    auto& model = processor.pluginModel;

    // Only a file counts. A folder of that name is a missing marker that cannot be written (it is
    // the user's and stays), so the onboarding is shown again at the next opening.
    const auto marker = LoadSave::settingsDirectory.getChildFile (markerFileName);
    if (! marker.existsAsFile())
    {
        model.setMainScreenPage (2);
        if (! marker.exists())
            WholeFileWriter::replaceWithText (marker, {}, nullptr);
        model.boardingInstructionsPending = true;
    }

    if (model.factoryDataCheckedByEditor)
        return;

    model.factoryDataCheckedByEditor = true;

    // The start's installation is still under way: no second one begins, and it says how it went
    // when it ends.
    if (model.versionManager != nullptr && model.versionManager->isInstallingInBackground())
    {
        model.factoryDataReportWanted = true;
        return;
    }

    const bool factoryDataDue = model.versionManager != nullptr && model.versionManager->shouldWork (false);
    const bool scansPresets = processor.productVariantCode == "0";

    if (! factoryDataDue)
    {
        if (scansPresets)
            bringPresetDatabaseUpToDate (model, false);
        return;
    }

    // Nothing waits here: the host has not been handed this editor yet, and a modal loop inside its
    // call would deliver the editor's own messages meanwhile. The installation's window keeps the
    // user from the views until it has closed; what reads the factory data (the onboarding panel,
    // the preset database) comes after it. The model owns the job, so an editor that the host closes
    // meanwhile cuts nothing short.
    model.versionManager->installInWindow ([&model, scansPresets]
    {
        model.reportFactoryDataInstallation();
        if (model.rootView != nullptr && model.uiShownOnce)
            model.showOnboardingWhenDue();
        if (scansPresets)
            bringPresetDatabaseUpToDate (model, true);
    });
}

void PentaloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
}

void PentaloomAudioProcessorEditor::resized()
{
    // Outside a host's window a fixed-size editor keeps its size whatever its window is given:
    // without a window manager nothing holds a window to the size it asks for. The app's window
    // then goes back to the editor's size. A host's window has the last word on its size: the
    // editor takes what it is given.
    if (! isResizable() && ! scalesInsideHostWindow (processor.pluginModel.hostedAsVst3, processor.wrapperType))
        setResizeLimits (getWidth(), getHeight(), getWidth(), getHeight());

    // A resizable editor's root lays its views out over all the room there is.
    if (isResizable())
    {
        const auto scale = (double) fullScreenComponent.getTransform().mat00;
        fullScreenComponent.setSize ((int) (getWidth() / scale), (int) (getHeight() / scale));
    }

    layOutContent();
}

void PentaloomAudioProcessorEditor::layOutContent()
{
    viewport.setBounds (getLocalBounds());

    // The model sizes the editor with truncated products of the scale: a pixel more for the root
    // is no reason to scroll.
    const auto scaled = fullScreenComponent.getBoundsInParent();
    const auto fit = [] (int needed, int room) { return needed > room && needed - room <= 1 ? room : needed; };
    content.setSize (fit (scaled.getRight(), getWidth()), fit (scaled.getBottom(), getHeight()));
}

//==================================================================================================
// Defined with the views rather than with the processor, so that the processor's own file includes
// none of them.
juce::AudioProcessorEditor* PentaloomAudioProcessor::createEditor()
{
    return new PentaloomAudioProcessorEditor (*this);
}
