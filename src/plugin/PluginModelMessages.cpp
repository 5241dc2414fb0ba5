#include "plugin/PluginModel.h"
#include "subprojects/SubProject.h"
#include "foundation/OutsideXml.h"
#include "foundation/JuceTools.h"
#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"
#include "converter/MidiConverterModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "ui/FullScreenComponent.h"
#include "ui/PluginLookAndFeel.h"

void PluginModel::actionListenerCallback (const juce::String& message)
{
    if (message == "newPresetSelected")
    {
        if (tagBrowserDataModel != nullptr)
            loadPageFromFilename (pages[currentPageNumber], tagBrowserDataModel->lastSelectedFile);

        sendActionMessage ("scrollSequencerPageToTop");
    }
    else if (message == "tagBrowserDoubleclick")
    {
        if (mainScreenPage != 0)
        {
            mainScreenPage = 0;
            sendActionMessage ("mainScreenPageChange");
        }
    }
    else if (message == "versionManagerTestWriteDidntWork")
    {
        showAttentionMessage (juce::String ("Error: It is not possible to write to the settings directory.\n"
                                            "This is a severe error that means that the product cannot be used properly.")
                              + "\n\nSettings directory:\n" + LoadSave::settingsDirectory.getFullPathName());
    }
    else if (message == "updateSettingsInAllInstances")
    {
        if (lookAndFeel != nullptr)
            lookAndFeel->themeManager.setThemeFromSettings();

        if (loadSave != nullptr)
            loadSave->loadSettings();

        if (fullScreenComponent != nullptr)
            fullScreenComponent->repaint();
    }
}

void PluginModel::loadPageFromFilename (PageModel* page, juce::String path)
{
    if (page == nullptr || path.isEmpty())
        return;

    const auto parsed = OutsideXml::parseFile (juce::File (path));
    if (parsed.element == nullptr)
        return;

    const bool ok = loadSave->setPageModelFromXml (page, parsed.element.get(), false, true);
    informHostAboutChanges();

    if (! ok && loadSave->getLastError().isNotEmpty())
        showAttentionMessage ("Couldn't load file. Reason:\n" + loadSave->getLastError());
}

void PluginModel::showAttentionMessage (const juce::String& text)
{
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Attention", text, "OK", editor);
}

//==================================================================================================
void PluginModel::setInternalChangeNumber (int number)
{
    if (number == internalChangeNumber)
        return;

    internalChangeNumber = number;
    sendActionMessage ("internalChangeNumberChange");
}

void PluginModel::setCurrentPageNumber (int page, bool force)
{
    // Counted before the switch may be refused below.
    if (page != currentPageNumber)
        informHostAboutChanges();

    if ((! force && page == currentPageNumber) || ! pageSwitchingAllowed)
        return;

    hardStopAllSequencersAndReuseInputNotesToStartNewSequencers();
    currentPageNumber = page;

    if (subProject != nullptr)
        subProject->setPageNumber (page, false);

    sendActionMessage ("pageChange");
}

void PluginModel::setMainScreenPage (int screenPage)
{
    if (screenPage == mainScreenPage)
        return;

    if (screenPage == 1 && tagBrowserDataModel != nullptr && ! tagBrowserDataModel->rescannedSinceCreation)
    {
        ScanTask scan (tagBrowserDataModel);
        scan.runThread (juce::Thread::Priority::normal);
        tagBrowserDataModel->rescannedSinceCreation = true;
    }

    mainScreenPage = screenPage;
    sendActionMessage ("mainScreenPageChange");
}

//==================================================================================================
void PluginModel::theUiOpensAndIsVisibleNow()
{
    if (generatorModel != nullptr)
        generatorModel->signalThatUiOpens();

    if (! uiShownOnce)
    {
        uiShownOnce = true;

        if (subProject != nullptr)
            subProject->showBoardingInstructions();
    }

    if (boardingInstructionsPending)
    {
        boardingInstructionsPending = false;

        if (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png").existsAsFile())
            showOnboardingWindow();
    }
}

juce::File PluginModel::getExampleChordProgressionFile()
{
    auto name = stringVariables.contains ("demoFileName") ? stringVariables["demoFileName"] : juce::String();
    if (name.isEmpty())
        name = "fileNotFound";

    return Tools::getBaseDirectory (HALVORSINE_PROJECT_NAME, false)
        .getChildFile ("data")
        .getChildFile ("chord progressions")
        .getChildFile (name);
}

bool PluginModel::loadExampleChordProgression()
{
    const auto file = getExampleChordProgressionFile();
    if (! file.existsAsFile() || generatorModel == nullptr)
        return false;

    generatorModel->chordProgressionModel->loadChordProgressionFromDataString (file.loadFileAsString().trim(), false);
    return true;
}

void PluginModel::showOnboardingWindow()
{
    const auto image = juce::ImageFileFormat::loadFrom (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png"));

    juce::AlertWindow window ({}, {}, juce::MessageBoxIconType::NoIcon, editor);
    window.setName ("Onboarding");
    if (hostedAsAudioUnit)
        window.setAlwaysOnTop (true);

    juce::ImageComponent imageComponent;
    imageComponent.setImage (image);
    imageComponent.setSize (image.getWidth(), image.getHeight());
    imageComponent.addMouseListener (&window, true);
    window.addCustomComponent (&imageComponent);

    juce::TextButton okButton ("OK");
    okButton.setSize (80, 40);
    okButton.onClick = [&window] { window.exitModalState (2); };

    juce::TextButton exampleButton ("Start with example chords");
    exampleButton.setSize (200, 40);
    exampleButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff586c8c));
    exampleButton.onClick = [&window] { window.exitModalState (3); };

    window.addAndMakeVisible (okButton);
    window.addAndMakeVisible (exampleButton);

    const bool examplePresent = getExampleChordProgressionFile().existsAsFile();

    const int width = image.getWidth() + 2;
    const int height = image.getHeight() + 58;
    window.setSize (width, height);
    imageComponent.setTopLeftPosition (1, 1);

    const int half = width / 2;
    const int buttonY = image.getHeight() + 8;
    if (examplePresent)
    {
        okButton.setTopLeftPosition (half - 142, buttonY);
        exampleButton.setTopLeftPosition (half - 58, buttonY);
    }
    else
    {
        okButton.setTopLeftPosition (half - 40, buttonY);
    }

    if (fullScreenComponent != nullptr)
        window.centreAroundComponent (fullScreenComponent, width, height);

    const int result = PlatformServices::get().runModalWindow (window);
    window.removeCustomComponent (0);

    if (result == 3 && examplePresent)
        loadExampleChordProgression();
}

void PluginModel::showMidiConverterComponent (PatternModel* pattern)
{
    if (fullScreenComponent == nullptr || pattern == nullptr)
        return;

    midiConverterModel->targetPatternModel = pattern;
    midiConverterModel->patternString = pattern->getPatternStringForArea (0, pattern->length);
    midiConverterModel->setTicksPerStep (pattern->noteLength);
    midiConverterModel->setPatternModelToCurrentState();

    if (fullScreenComponent->midiConverterComponent != nullptr)
        fullScreenComponent->midiConverterComponent->setVisible (true);
}
