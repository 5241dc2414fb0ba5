/*
 * Runs the bar at the top of a page: swing, octave, key, presets, and the clipboard and settings
 * menus. Controls write to the page model, whose messages come back through
 * actionListenerCallback() and lead to setDisplayFromModel(), which sets the controls without
 * notification so that no loop arises. The bar listens to both the page and the plugin model, and
 * setNewPageModel() moves the page registration when another page is shown. Preset choices and
 * new-page templates both end in loadPageFile(). A sub-project, when there is one, decides which
 * rows appear and wraps the loading of presets.
 */
#include "ui/PageBorderComponent.h"
#include "foundation/BuildIdentity.h"
#include "subprojects/SubProject.h"

#include "foundation/PlatformServices.h"
#include "patterns/PageModel.h"
#include "patterns/PageScale.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "plugin/SettingsHelper.h"
#include "ui/FullScreenComponent.h"
#include "ui/InputTransformerEditor.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/ProductVariant.h"
#include "foundation/InputTransformerMessages.h"
#include "patterns/PageMessages.h"
#include "patterns/PatternMessages.h"

namespace
{
    // Our own line icons, light grey (#ddd) as the bar's other texts.
    const char* const cogIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512"><g fill="#ddd">)"
        R"(<path d="M224 16h64l10 62 44 18 51-37 45 45-37 51 18 44 62 10v64l-62 10-18 44 37 51-45 45-51-37-44 18-10 62h-64l-10-62-44-18-51 37-45-45 37-51-18-44-62-10v-64l62-10 18-44-37-51 45-45 51 37 44-18zM256 176a80 80 0 1 0 0.1 0z"/>)"
        R"(</g></svg>)";

    const char* const clipboardIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 384 512"><g fill="#ddd">)"
        R"(<path d="M128 32h128v32h64a32 32 0 0 1 32 32v352a32 32 0 0 1-32 32H64a32 32 0 0 1-32-32V96a32 32 0 0 1 32-32h64zM80 112v328h224V112h-48v32H128v-32z"/>)"
        R"(</g></svg>)";

    // Gives null when the text does not parse as XML.
    std::unique_ptr<juce::Drawable> drawableFromSvg (const char* svg)
    {
        if (auto xml = juce::parseXML (juce::String (svg)))
            return juce::Drawable::createFromSVG (*xml);
        return {};
    }

    const char* const scalingWarning =
        "The new UI size is getting really large and might not fit on the monitor anymore. Do you really want to "
        "continue?\n\nTip: You can always reset the UI size by right-clicking the version information label (top border).";
}

// The page must not be null: the address of its scale model is taken before the constructor's body
// runs.
PageBorderComponent::PageBorderComponent (PageModel* page, bool withPresetList)
    : pageModel (page),
      scaleChooser (&page->scaleModel, scaleChooserModeFor (page))
{
    addAndMakeVisible (presetList);
    auto& box = *presetList.comboBox;
    box.setJustificationType (juce::Justification::centred);
    // Any notified change of the box loads a page, which is why this code fills and selects it
    // with dontSendNotification throughout.
    box.onChange = [this] { loadPresetFromList (presetList.comboBox->getSelectedId()); };
    if (withPresetList)
    {
        preparePresetListForFolder ({}, false);
        box.setSelectedId (1, juce::dontSendNotification);
    }
    else
    {
        presetList.setVisible (false);
    }

    // The engine reads the page's key while it plays: the page changes it between two blocks.
    scaleChooser.changeModel = [this] (const std::function<void (ScaleModel&)>& change) { PageScale::change (*pageModel, change); };
    // Set again after construction because the followed model may be null, while the constructor
    // was given the page's own.
    scaleChooser.setScaleModel (followedScaleModel());
    addAndMakeVisible (scaleChooser);

    addAndMakeVisible (octaveLabel);
    addAndMakeVisible (swingLabel);
    // The answer is kept because setDisplayFromModel() sets the label's visibility again on each
    // refresh. The label is a child in both cases, only hidden in the second.
    showsTonicLabel = BuildIdentity::projectIs ("Tessivane");
    if (showsTonicLabel)
        addAndMakeVisible (tonicLabel);
    else
        addChildComponent (tonicLabel);

    // The shared radio group makes the two exclusive: switching one on switches the other off, so
    // a refresh needs to set only one.
    for (auto* button : { &swingType8Button, &swingType16Button })
    {
        button->setRadioGroupId (swingTypeRadioGroup);
        button->setClickingTogglesState (true);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (accentColour));
    }
    swingType8Button.setConnectedEdges (juce::Button::ConnectedOnRight);
    swingType16Button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    swingType8Button.onClick = [this] { pageModel->setSwingType (8); };
    swingType16Button.onClick = [this] { pageModel->setSwingType (16); };
    addAndMakeVisible (swingType8Button);
    addAndMakeVisible (swingType16Button);

    addAndMakeVisible (swingSlider);
    swingSlider.setRange (0.5, 0.8, 0.01);
    swingSlider.setSliderStyle (juce::Slider::LinearBar);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The slider has no text box, so its value appears in a bubble while dragging and, for 2000
    // ms, on hovering.
    swingSlider.setPopupDisplayEnabled (true, true, this, 2000);
    swingSlider.setTextValueSuffix (" swing amount");
    swingSlider.setColour (juce::Slider::trackColourId, juce::Colour (accentColour));
    // The handlers read pageModel when they run, so they follow a later setNewPageModel() without
    // being set again.
    swingSlider.onValueChange = [this] { pageModel->setSwing (swingSlider.getValue()); };

    octaveSlider.setSliderStyle (juce::Slider::LinearBar);
    octaveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (octaveSlider);
    octaveSlider.setRange (-4.0, 4.0, 1.0);
    octaveSlider.setLookAndFeel (&sliderLookAndFeel);
    octaveSlider.setColour (juce::Slider::trackColourId, juce::Colour (accentColour));
    // The range has a step of 1, so the slider's values are whole and the cast loses nothing.
    octaveSlider.onValueChange = [this] { pageModel->setOctaveShift ((int) octaveSlider.getValue()); };

    addAndMakeVisible (newButton);
    newButton.onClick = [this] { clickOnNew(); };
    // The templates are looked up for this decision only once, at construction; clickOnNew() reads
    // the list afresh for its menu.
    if (LoadSave::getPresetsNew().isEmpty())
        newButton.setVisible (false);

    // The button keeps its own copy of the drawable, so the temporary may be freed at the end of
    // the statement.
    clipboardButton.setImages (drawableFromSvg (clipboardIcon).get());
    clipboardButton.onClick = [this] { clickOnClipboard(); };
    addAndMakeVisible (clipboardButton);
    settingsButton.setImages (drawableFromSvg (cogIcon).get());
    settingsButton.onClick = [this] { clickOnSettings(); };
    addAndMakeVisible (settingsButton);

    pageModel->addActionListener (this);
    if (auto* model = getPluginModel())
        model->addActionListener (this);
    setDisplayFromModel();
}

// Unregisters from the page followed now, which need not be the one given at construction. Both
// models must still exist at this point.
PageBorderComponent::~PageBorderComponent()
{
    pageModel->removeActionListener (this);
    if (auto* model = getPluginModel())
        model->removeActionListener (this);
    // Detached by hand so that the slider no longer refers to sliderLookAndFeel when the two
    // members are destroyed, in whichever order.
    octaveSlider.setLookAndFeel (nullptr);
}

PluginModel* PageBorderComponent::getPluginModel() const
{
    return pageModel != nullptr ? pageModel->pluginModel : nullptr;
}

SubProject* PageBorderComponent::getSubProject() const
{
    auto* model = getPluginModel();
    return model != nullptr ? model->subProject.get() : nullptr;
}

ScaleModel* PageBorderComponent::followedScaleModel() const
{
    // The pattern generator's hidden screens ignore their page: its renders set every page's key
    // on their own threads, and the chooser keeps what its construction showed.
    return ProductVariant::pageScreensAreInert() ? nullptr : &pageModel->scaleModel;
}

// Runs in the constructor's initialiser list, so it works from its argument and not from members.
// Without a plugin model or a sub-project the mode is 0.
int PageBorderComponent::scaleChooserModeFor (PageModel* page)
{
    auto* model = page != nullptr ? page->pluginModel : nullptr;
    return model != nullptr && model->subProject != nullptr ? model->subProject->pageHeaderScaleChooserMode : 0;
}

void PageBorderComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The body leaves out the top pixel row, where the dark line drawn last goes. That line is 2
    // thick and centred on y = 0, so only its lower half is visible.
    const juce::Rectangle<float> area (0.0f, 1.0f, w, h - 1.0f);
    g.setColour (juce::Colour (0xff3b3f40));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff101010));
    g.drawRect (area, 1.0f);
    g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
}

void PageBorderComponent::resized()
{
    const int w = getWidth();
    // The top pixel row belongs to the border line, so the layout counts one pixel less than the
    // height. A height of 51 gives u = 50, top = 12 and r = 26; with u = 51 the rounding leaves
    // top at 12 and r becomes 27.
    const int u = getHeight() > 0 ? getHeight() - 1 : 0;
    const int top = (u - 26) / 2;
    const int r = u - 2 * top;
    auto* subProject = getSubProject();
    // The left edge of the swing and octave rows; the scale chooser is placed relative to it as
    // well.
    const int x0 = subProject != nullptr ? 31 : 73;

    if (subProject == nullptr)
    {
        swingSlider.setBounds (x0 + 58, 13, 66, 11);
        octaveSlider.setBounds (x0 + 58, 27, 101, 11);
        swingType8Button.setBounds (x0 + 127, 13, 16, 11);
        swingType16Button.setBounds (x0 + 143, 13, 16, 11);
        swingLabel.setBounds (x0, 12, 53, 12);
        octaveLabel.setBounds (x0, 27, 53, 12);
    }
    else
    {
        layOutSwingAndOctaveRows (x0);
    }

    if (subProject != nullptr && subProject->pageHeaderScaleChooserMode == 1)
    {
        // The root-note box on the upper half, its caption under it.
        scaleChooser.setBounds (x0 + 169, top, 200, r / 2 + 1);
        // With r = 26 the chooser is 14 high and the caption starts 15 below top with a height of
        // 11, so both end within the same 26 pixels.
        tonicLabel.setBounds (x0 + 169, top + (r - r / 2) + 2, 200, r - r / 2 - 2);
    }
    else
    {
        scaleChooser.setBounds (x0 + 200, top, 200, r);
    }

    // Only one of the two gets bounds here: the template button without a sub-project, the preset
    // list with one.
    if (subProject == nullptr)
        newButton.setBounds (w - 166, top, 53, r);
    else
        presetList.setBounds (w - 424, top, 290, r);

    settingsButton.setVisible (true);
    // Placed from the right edge, so the two icons stay there at any width: this one ends at w -
    // 70 and the clipboard starts at w - 62.
    settingsButton.setBounds (w - 105, top, 35, r);
    clipboardButton.setBounds (w - 62, top, 35, r);
}

// Needs a sub-project, which it uses without a check; resized() calls it only when there is one.
void PageBorderComponent::layOutSwingAndOctaveRows (int x0)
{
    // Two rows when the sub-project shows both, one centred row when it shows one. A slider whose
    // row is not shown keeps its bounds; the captions and buttons of such a row go out of sight.
    auto* subProject = getSubProject();
    const bool swing = subProject->showSwingInPageHeader;
    const bool octave = subProject->showOctaveInPageHeader;
    // A y far below the bar, where a child is clipped away. Visibility flags are not touched, so
    // moving a control back is enough to show it again.
    constexpr int outOfSight = 1000;

    if (swing)
    {
        // Rows at 13 and 27, each 11 high, span 13 to 38; a single row at 20 spans 20 to 31. Both
        // are centred on 25.5.
        const int y = octave ? 13 : 20;
        swingSlider.setBounds (x0 + 58, y, 66, 11);
        swingType8Button.setBounds (x0 + 127, y, 16, 11);
        swingType16Button.setBounds (x0 + 143, y, 16, 11);
        swingLabel.setBounds (x0, y - 1, 53, 12);
    }
    else
    {
        swingType8Button.setBounds (x0 + 127, outOfSight, 16, 11);
        swingType16Button.setBounds (x0 + 143, outOfSight, 16, 11);
        swingLabel.setBounds (x0, outOfSight - 1, 53, 12);
    }

    if (octave)
    {
        const int y = swing ? 27 : 20;
        octaveSlider.setBounds (x0 + 58, y, 101, 11);
        octaveLabel.setBounds (x0, y, 53, 12);
    }
    else if (swing)
    {
        octaveLabel.setBounds (x0, outOfSight, 53, 12);
    }
}

// Copies the page's state into the controls. Each value is set without notification, otherwise a
// refresh would write back to the model or load a preset.
void PageBorderComponent::setDisplayFromModel()
{
    swingSlider.setValue (pageModel->swing, juce::dontSendNotification);
    octaveSlider.setValue (pageModel->octaveShift, juce::dontSendNotification);

    // Any swing type other than 16 is shown as 8.
    if (pageModel->swingType == 16)
        swingType16Button.setToggleState (true, juce::dontSendNotification);
    else
        swingType8Button.setToggleState (true, juce::dontSendNotification);

    if (presetList.isVisible())
    {
        auto& box = *presetList.comboBox;
        // Both slash styles are accepted and only the first one splits: "Pack\Groove" gives the
        // folder "Pack" and the shown name "Groove", while "A/B/C" gives "A" and "B/C".
        const auto name = pageModel->presetName.replace ("\\", "/");
        juce::String folder, shown = name;
        if (name.contains ("/"))
        {
            folder = name.upToFirstOccurrenceOf ("/", false, false);
            shown = name.fromFirstOccurrenceOf ("/", false, false);
        }

        // The list has to hold the right folder before the name is set below, because the text is
        // matched against its items.
        if (folder != currentPresetFolder)
            preparePresetListForFolder (folder, false);

        if (name.isNotEmpty())
        {
            box.setText (shown, juce::dontSendNotification);
            // No item matches the name, for example because its file is gone: the heading, always
            // id 1, is selected instead.
            if (box.getSelectedId() == 0)
                box.setSelectedId (1, juce::dontSendNotification);
        }
        else
        {
            box.setSelectedId (1, juce::dontSendNotification);
        }
    }

    // The page-based product always edits the page's key here; the others only when the page
    // uses a scale.
    const bool scaleShown = pageModel->needsAScale()
                            || (! BuildIdentity::projectIs ("Tessivane") && BuildIdentity::variantIs ("0"));
    scaleChooser.setVisible (scaleShown);
    tonicLabel.setVisible (scaleShown && showsTonicLabel);
    // A direct call, not a broadcast, so the chooser handles it within this refresh.
    scaleChooser.actionListenerCallback ({});
}

// The old page must still be alive here, since the bar unregisters from it first, and the new one
// must not be null. The message at the end goes out through the new page and comes back to this
// bar as a refresh.
void PageBorderComponent::setNewPageModel (PageModel* page)
{
    pageModel->removeActionListener (this);
    pageModel = page;
    pageModel->addActionListener (this);
    scaleChooser.setScaleModel (followedScaleModel());
    pageModel->sendActionMessage (PageMessages::pageModelSetDisplayFromModel);
}

void PageBorderComponent::preparePresetListForFolder (juce::String folder, bool force)
{
    // Refilling is skipped for the folder already listed. Force is for the case where the folder
    // is the same but its presets have changed.
    if (folder == currentPresetFolder && ! force)
        return;

    currentPresetFolder = folder;
    const auto presets = LoadSave::getPresetsList (nullptr, folder);
    auto& box = *presetList.comboBox;
    box.clear (juce::dontSendNotification);

    // Ids start at 1 because a combo box uses 0 for no selection. At the top level with two
    // packages the heading is 1, the packages are 2 and 3 and the presets start at 4; inside a
    // package the way back is 2 and the presets start at 3.
    int id = 1;
    if (folder.isEmpty())
    {
        box.addItem ("< Presets >", id++);
        for (const auto& package : LoadSave::getPackagesList (nullptr))
            box.addItem ("[ " + package + " ]", id++);
    }
    else
    {
        box.addItem ("< Presets in '" + folder + "' >", id++);
        box.addItem ("[ .. ]", id++);
    }

    for (const auto& preset : presets)
        box.addItem (preset, id++);
}

// Works from the chosen text and ignores the id. The brackets added by
// preparePresetListForFolder() tell the kinds apart: "[ " marks a package or the way up, "< " the
// heading, and anything else is a preset name.
void PageBorderComponent::loadPresetFromList (int)
{
    const auto text = presetList.comboBox->getText();
    auto name = text;

    if (text.contains ("[ "))
    {
        auto folder = text.replace ("[ ", "").replace (" ]", "");
        if (folder == "..")
            folder = {};
        // Opening a folder also loads its first preset. This call updates currentPresetFolder, so
        // the prefix added further down is already that of the new folder.
        preparePresetListForFolder (folder, false);
        name = LoadSave::getPresetNameOfFirstPresetInPackage (folder);
    }
    else if (text.contains ("< "))
    {
        // Choosing the heading loads the first preset of the folder being listed.
        name = LoadSave::getPresetNameOfFirstPresetInPackage (currentPresetFolder);
    }

    // In the folder "Pack" the entry "Groove" becomes "Pack/Groove", which serves both as the path
    // below the presets directory and as the name that setDisplayFromModel() splits again.
    if (currentPresetFolder.isNotEmpty())
        name = currentPresetFolder + "/" + name;

    const auto file = LoadSave::presetsDirectory.getChildFile (name + ".pge");
    // The loader handed to a sub-project below captures the file and name by reference, so it is
    // valid only during that call.
    auto* model = getPluginModel();

    // A sub-project remembers its state around the load, and forgets it again however it ends.
    if (model != nullptr && model->subProject != nullptr)
        model->subProject->loadPreset ([&] { return loadPageFile (file, name); });
    else
        loadPageFile (file, name);
}

// Returns whether the page was loaded. A missing file or loader gives false without a message; a
// failed load shows the reason if there is one.
bool PageBorderComponent::loadPageFile (const juce::File& file, const juce::String& nameOnSuccess)
{
    auto* model = getPluginModel();
    if (! file.existsAsFile() || model == nullptr || model->loadSave == nullptr)
        return false;

    if (model->loadSave->setPageModelFromFile (pageModel, file, false, true))
    {
        // The name is set only after a successful load, so a failed one does not rename the page
        // here. Templates pass an empty name and skip this step.
        if (nameOnSuccess.isNotEmpty())
            pageModel->setPresetName (nameOnSuccess);
        return true;
    }

    const auto error = model->loadSave->getLastError();
    if (error.isNotEmpty())
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Attention",
                                                "Couldn't load file. Reason:\n" + error, "OK", model->editor);
    return false;
}

// Receives the messages of both the page and the plugin model. Those not named here are ignored.
void PageBorderComponent::actionListenerCallback (const juce::String& message)
{
    if (ProductVariant::pageScreensAreInert())
        return;

    if (message == PageMessages::patternTriggerTypeChange)
    {
        setDisplayFromModel();
        // Besides refreshing the bar, this change is passed on to the page's patterns.
        pageModel->sendNewMessageToAllPatterns (PatternMessages::patternTriggerTypeChange);
    }
    else if (message == PageMessages::swingChange || message == PageMessages::swingTypeChange || message == PageMessages::presetNameChange
             || message == PageMessages::octShiftChange || message == PatternMessages::modeChange || message == InputTransformerMessages::values
             || message == PageMessages::pageModelSetDisplayFromModel)
    {
        setDisplayFromModel();
    }
    else if (message == PageMessages::thePresetListHasChanged)
    {
        // The folder is unchanged here, so without force the call would return early and keep the
        // old entries.
        preparePresetListForFolder (currentPresetFolder, true);
        setDisplayFromModel();
    }
}

//==================================================================================================
int PageBorderComponent::showMenu (const juce::PopupMenu& menu)
{
    auto* model = getPluginModel();
    const auto mouse = juce::Desktop::getMousePosition();
    return PlatformServices::get().showPopupMenu (menu, model != nullptr ? model->editor : nullptr,
                                                  juce::Rectangle<int> (mouse.x, mouse.y, 0, 0));
}

void PageBorderComponent::clickOnNew()
{
    // The list is read once and kept while the menu is open, so the chosen id minus 1 still points
    // to the name that was shown.
    const auto names = LoadSave::getPresetsNew();
    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    const int chosen = showMenu (menu);
    if (chosen >= 1 && chosen <= names.size())
        loadPageFile (LoadSave::presetsNewDirectory.getChildFile (names[chosen - 1] + ".pge"), {});
}

void PageBorderComponent::clickOnClipboard()
{
    auto* model = getPluginModel();
    if (model == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Copy to clipboard");
    menu.addItem (2, "Paste from clipboard");
    menu.addSeparator();
    menu.addItem (3, "Copy page");
    // Greyed out while no page has been copied.
    menu.addItem (4, "Paste page", model->pageCopyBuffer.isNotEmpty());
    menu.addItem (5, "Load page");
    menu.addItem (6, "Save page");
    menu.addSeparator();
    menu.addItem (7, "Import package");

    switch (showMenu (menu))
    {
        case 1: copyPageToClipboard(); break;
        case 2: LoadSave::handleQorString (pageModel, PlatformServices::get().getTextFromClipboard(), true); break;
        case 3: model->copyPage (pageModel, -1, false); break;
        case 4: model->pasteToPage (pageModel, false); break;
        // Loading a page and importing a package take the same route.
        case 5:
        case 7: model->loadPage (pageModel, -1); break;
        case 6: model->savePage (pageModel, -1); break;
        default: break;
    }
}

// Relies on clickOnClipboard() having checked the plugin model. Without XML the clipboard keeps
// its content.
void PageBorderComponent::copyPageToClipboard()
{
    auto* model = getPluginModel();
    std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (pageModel, model->currentPageNumber, true));
    if (xml == nullptr)
        return;

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    PlatformServices::get().copyTextToClipboard (
        LoadSave::convertStringToDatastring (xml->toString (format), ProductVariant::pageDatastringTag()));
}

// Gives 16 entries, "50%" to "200%" in steps of 10. clickOnSettings() builds its menu ids on this
// count.
juce::StringArray PageBorderComponent::getUiScalingEntries()
{
    juce::StringArray entries;
    for (int percent = 50; percent <= 200; percent += 10)
        entries.add (juce::String (percent) + "%");
    return entries;
}

juce::String PageBorderComponent::getUiScalingTick (double factor)
{
    // The factor is stored as a double; 0.7 × 100 may come out a hair below 70. The percentage is
    // rounded to a millionth before its integer part is taken, so only a real fraction (125 % of
    // 1.25 is fine, 1.255 gives 125) decides.
    const auto percent = std::floor (std::round (factor * 100.0 * 1.0e6) / 1.0e6);
    // The text is compared with the menu entries, so a factor of 1.25 gives "125%", matches none
    // of them and leaves the menu without a tick.
    return juce::String ((int) percent) + "%";
}

void PageBorderComponent::clickOnSettings()
{
    auto* model = getPluginModel();
    if (model == nullptr)
        return;

    juce::StringArray themes;
    juce::String currentTheme;
    // Without a look and feel the theme list stays empty, and the scaling ids then start at 1.
    if (model->lookAndFeel != nullptr)
    {
        themes = model->lookAndFeel->themeManager.themeNames;
        currentTheme = model->lookAndFeel->themeManager.themeName;
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("Themes:");
    for (int i = 0; i < themes.size(); ++i)
        menu.addItem (i + 1, "Theme: " + themes[i], true, themes[i] == currentTheme);
    menu.addSeparator();

    menu.addSectionHeader ("UI scaling:");
    // Scaling ids follow the themes: with 3 themes they run from 4 to 19.
    const int firstScalingId = themes.size() + 1;
    const auto entries = getUiScalingEntries();
    const auto tick = getUiScalingTick (model->getDoubleVariable ("uiScaleFactor", 1.0));
    for (int i = 0; i < entries.size(); ++i)
        menu.addItem (firstScalingId + i, entries[i], true, entries[i] == tick);

    // Must stay above the last scaling id. The 16 entries use offsets 0 to 15, so 17 leaves one id
    // free; more than 17 entries would collide with it.
    const int defaultCfxId = firstScalingId + 17;
    if (model->getIntVariable ("enableDefaultCFX", 0) == 1)
        menu.addItem (defaultCfxId, "Default CFX", true, model->inputTransformer.dataString.isNotEmpty());

    const int chosen = showMenu (menu);
    // An id in this range means there is at least one theme, so the look and feel is known to
    // exist.
    if (chosen >= 1 && chosen <= themes.size())
    {
        model->lookAndFeel->themeManager.setTheme (themes[chosen - 1], true);
        if (model->fullScreenComponent != nullptr)
            model->fullScreenComponent->repaint();
        SettingsHelper::updateSettingsInAllInstances();
    }
    else if (chosen >= firstScalingId && chosen < firstScalingId + entries.size())
    {
        // The integer is read up to the percent sign: "70%" gives 70 and a scale of 0.7.
        chooseUiScaling (entries[chosen - firstScalingId].getIntValue() / 100.0);
    }
    else if (chosen == defaultCfxId && model->getIntVariable ("enableDefaultCFX", 0) == 1)
    {
        editDefaultInputTransformer();
    }
}

// Asks before applying a size that would take more than 80 % of the display's width or height. For
// a 1000 x 600 window at 1.5 on a usable area of 1920 x 1040, the width 1500 is within 1536, but
// the height 900 exceeds 832, so the question appears.
void PageBorderComponent::chooseUiScaling (double scale)
{
    auto* model = getPluginModel();
    const auto w = model->getUnscaledPluginWidth();
    const auto h = model->getUnscaledPluginHeight();

    // The display is the one under the mouse. If none is found, the scale is applied without
    // asking.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (juce::Desktop::getMousePosition()))
    {
        const auto area = display->userArea;
        const bool tooLarge = w * scale > 0.8 * area.getWidth() || h * scale > 0.8 * area.getHeight();
        // The box opens only for a size that is too large; cancelling it leaves the current
        // scaling as it is.
        if (tooLarge
            && ! PlatformServices::get().showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Warning", scalingWarning,
                                                          "OK", "Cancel", model->editor, nullptr))
            return;
    }

    model->setUiScaling (scale, false);
}

void PageBorderComponent::editDefaultInputTransformer()
{
    auto* model = getPluginModel();
    const auto result = InputTransformerEditor::editInputTransformerData (model->inputTransformer.dataString, true,
                                                                          model->fullScreenComponent, model);
    // Cancelling is told by its own result value and must be tested before the text is stored.
    if (result == InputTransformerEditor::cancelResult)
        return;

    model->inputTransformer.setValuesFromString (result);
    // Saved after the new values are in place, so that the settings are written with them.
    if (model->loadSave != nullptr)
        model->loadSave->saveSettings();
    pageModel->sendActionMessage (PageMessages::pageModelSetDisplayFromModel);
}
