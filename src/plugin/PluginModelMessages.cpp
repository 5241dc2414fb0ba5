#include "plugin/PluginModel.h"
#include "foundation/BuildIdentity.h"
#include "subprojects/SubProject.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "foundation/JuceTools.h"
#include "foundation/PlatformServices.h"
#include "foundation/VersionManager.h"
#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"
#include "converter/MidiConverterModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "plugin/ThemeManager.h"
#include "persistence/TagBrowserMessages.h"
#include "plugin/PluginMessages.h"
#include "plugin/SettingsMessages.h"

void PluginModel::actionListenerCallback (const juce::String& message)
{
    if (message == TagBrowserMessages::newPresetSelected)
    {
        if (tagBrowserDataModel != nullptr)
            loadPageFromFilename (pages[currentPageNumber], tagBrowserDataModel->lastSelectedFile);

        sendActionMessage (PluginModelMessages::scrollSequencerPageToTop);
    }
    else if (message == TagBrowserMessages::doubleClick)
    {
        if (mainScreenPage != 0)
        {
            mainScreenPage = 0;
            sendActionMessage (PluginModelMessages::mainScreenPageChange);
        }
    }
    else if (message == PluginModelMessages::versionManagerTestWriteDidntWork)
    {
        showAttentionMessage (juce::String ("Error: It is not possible to write to the settings directory.\n"
                                            "This is a severe error that means that the product cannot be used properly.")
                              + "\n\nSettings directory:\n" + LoadSave::settingsDirectory.getFullPathName());
    }
    else if (message == SettingsMessages::updateSettingsInAllInstances)
    {
        if (editorThemeManager != nullptr)
            editorThemeManager->setThemeFromSettings();

        if (loadSave != nullptr)
            loadSave->loadSettings();

        if (rootView != nullptr)
            rootView->repaint();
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
    sendActionMessage (PluginModelMessages::internalChangeNumberChange);
}

void PluginModel::setCurrentPageNumber (int page, bool force)
{
    // An index that names no page would leave every page view and the engine without a page.
    if (! juce::isPositiveAndBelow (page, pages.size()))
        return;

    // Counted before the switch may be refused below.
    const int current = currentPageNumber.load();
    if (page != current)
        informHostAboutChanges();

    if ((! force && page == current) || ! pageSwitchingAllowed)
        return;

    // The engine stops the sequencers and takes the new page between two blocks.
    postEngineCommand ({ EngineCommand::Kind::switchPage, page });
    currentPageNumber = page;

    // Every page switch (the bar's page buttons, a program change) takes the sub-project along.
    if (subProject != nullptr)
    {
        subProject->setPageNumber (page, false);
        bringSubProjectToCurrentPage();
    }

    sendActionMessage (PluginModelMessages::pageChange);
}

void PluginModel::setMainScreenPage (int screenPage)
{
    if (screenPage == mainScreenPage)
        return;

    // The page shows the database, so it opens once the scan has ended. The scan runs without a
    // modal loop inside this call: the button that asked may belong to an editor the host closes
    // meanwhile. A page switch made during the scan wins over this one.
    if (screenPage == 1 && tagBrowserDataModel != nullptr && ! tagBrowserDataModel->rescannedSinceCreation)
    {
        tagBrowserDataModel->rescanInWindow ([this, pageBefore = mainScreenPage]
        {
            if (mainScreenPage != pageBefore)
                return;
            mainScreenPage = 1;
            sendActionMessage (PluginModelMessages::mainScreenPageChange);
        });
        return;
    }

    mainScreenPage = screenPage;
    sendActionMessage (PluginModelMessages::mainScreenPageChange);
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

    showOnboardingWhenDue();
}

void PluginModel::showOnboardingWhenDue()
{
    if (! boardingInstructionsPending)
        return;
    if (versionManager != nullptr && (versionManager->isInstallingInWindow() || versionManager->isInstallingInBackground()))
        return;

    boardingInstructionsPending = false;

    if (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png").existsAsFile())
        showOnboardingWindow();
}

juce::File PluginModel::getExampleChordProgressionFile()
{
    auto name = stringVariables.contains ("demoFileName") ? stringVariables["demoFileName"] : juce::String();
    if (name.isEmpty())
        name = "fileNotFound";

    return Tools::getBaseDirectory (BuildIdentity::projectName(), false)
        .getChildFile ("data")
        .getChildFile ("chord progressions")
        .getChildFile (name);
}

bool PluginModel::loadExampleChordProgression()
{
    const auto file = getExampleChordProgressionFile();
    if (! file.existsAsFile() || generatorModel == nullptr)
        return false;

    // The example loads without being asked for: a damaged one is passed over without a box.
    auto& progressions = *generatorModel->chordProgressionModel;
    const auto text = ChordProgressionModel::readChordProgressionFile (file);
    return text.isNotEmpty() && progressions.loadChordProgressionFromDataString (text, false);
}

namespace
{
// Drawn inside the editor rather than as a window of its own: a plug-in's first opening happens in
// the host's window, where a second top-level window may have no window manager to place it (an
// X server without one refuses the window's properties and ends the host's process), and it is
// modal without a nested message loop, so the host's own calls keep running while it is shown.
class OnboardingPanel : public juce::Component
{
public:
    OnboardingPanel (const juce::Image& image, bool examplePresent, juce::Component& editorToHold)
        : editorHeld (editorToHold)
    {
        setName ("Onboarding");

        imageComponent.setImage (image);
        imageComponent.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (imageComponent);

        okButton.onClick = [this] { exitModalState (2); };
        addAndMakeVisible (okButton);

        exampleButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff586c8c));
        exampleButton.onClick = [this] { exitModalState (3); };
        addChildComponent (exampleButton);

        // The picture sets the size, but never below the row of buttons: a small picture must not
        // leave the only way out of a modal panel outside it.
        const int width = juce::jmax (image.getWidth() + 2, minimumWidth);
        const int height = image.getHeight() + 58;
        setSize (width, height);
        imageComponent.setBounds ((width - image.getWidth()) / 2, 1, image.getWidth(), image.getHeight());

        const int half = width / 2;
        const int buttonY = image.getHeight() + 8;
        okButton.setSize (80, 40);
        exampleButton.setSize (200, 40);
        if (examplePresent)
        {
            okButton.setTopLeftPosition (half - 142, buttonY);
            exampleButton.setTopLeftPosition (half - 58, buttonY);
            exampleButton.setVisible (true);
        }
        else
        {
            okButton.setTopLeftPosition (half - 40, buttonY);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::AlertWindow::backgroundColourId));
        g.setColour (getLookAndFeel().findColour (juce::AlertWindow::outlineColourId));
        g.drawRect (getLocalBounds());
    }

    // Modal for the editor only. The window around it is the host's or the Standalone app's, and
    // its own buttons must keep working: the app's close button did nothing while the panel was up.
    bool canModalEventBeSentToComponent (const juce::Component* target) override
    {
        return target != nullptr && target != &editorHeld && ! editorHeld.isParentOf (target);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
        {
            exitModalState (2);
            return true;
        }
        return false;
    }

    // both buttons side by side with a margin of 8 on either side
    static constexpr int minimumWidth = 300;

    juce::Component& editorHeld;

    juce::ImageComponent imageComponent;
    juce::TextButton okButton { "OK" };
    juce::TextButton exampleButton { "Start with example chords" };
};
} // namespace

void PluginModel::showOnboardingWindow()
{
    auto* parent = rootView != nullptr ? rootView : editor;
    if (parent == nullptr)
        return;

    closeOnboardingWindow();

    // The panel says everything through its picture: one that does not decode (a damaged or cut
    // file) counts as missing, and nothing is shown, as for a picture that is not there.
    const auto image = OutsideFile::loadImage (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png"));
    if (! image.isValid())
        return;
    const bool examplePresent = getExampleChordProgressionFile().existsAsFile();

    auto panel = std::make_unique<OnboardingPanel> (image, examplePresent, editor != nullptr ? *editor : *parent);
    panel->setCentrePosition (parent->getLocalBounds().getCentre());
    parent->addAndMakeVisible (*panel);
    onboardingWindow = std::move (panel);

    juce::Component::SafePointer<juce::Component> shown (onboardingWindow.get());
    PlatformServices::get().showModalWindow (*onboardingWindow, [this, shown, examplePresent] (int result)
    {
        // an answer for a panel that has gone with its editor is no answer
        if (shown == nullptr || shown.getComponent() != onboardingWindow.get())
            return;

        juce::MessageManager::callAsync ([this, shown] { if (shown != nullptr) closeOnboardingWindow(); });

        if (result == 3 && examplePresent)
            loadExampleChordProgression();
    });
}

void PluginModel::closeOnboardingWindow()
{
    if (onboardingWindow == nullptr)
        return;

    auto panel = std::move (onboardingWindow);
    if (panel->isCurrentlyModal (false))
        panel->exitModalState (0);
    if (auto* parent = panel->getParentComponent())
        parent->removeChildComponent (panel.get());
}

void PluginModel::showMidiConverterComponent (PatternModel* pattern)
{
    if (rootView == nullptr || pattern == nullptr)
        return;

    midiConverterModel->targetPatternModel = pattern;
    midiConverterModel->patternStringBeforeConversion = pattern->getPatternStringForArea (0, pattern->length);
    midiConverterModel->setTicksPerStep (pattern->noteLength);
    midiConverterModel->setPatternModelToCurrentState();

    if (midiConverterView != nullptr)
        midiConverterView->setVisible (true);
}
