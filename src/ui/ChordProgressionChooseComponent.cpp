/*
 * Wires buttons and menu items to calls on the chord-progression model and lays the page out by
 * hand. The constructor builds the children and ends in setDisplayFromModel(), which copies the
 * recent names and decides two buttons' visibility; resized() then works out positions from what
 * is visible. Menus and choosers hand their answer back as a return value, so the code after each
 * call handles the choice, and files and folders are checked again before use. Remembered folders
 * live in the plugin model's string variables and are saved through loadSave when there is one.
 */
#include "ui/ChordProgressionChooseComponent.h"
#include "foundation/BuildIdentity.h"

#include "chords/ChordProgressionClipboard.h"
#include "chords/ChordProgressionModel.h"
#include "chords/MidiChordProgressionsConverter.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/FullScreenComponent.h"

#include <cmath>

namespace
{
    const juce::Colour buttonColour (0xff586c8c);

    // The even-odd fill rule turns the circle at the end of the path into a hole in the cog. The
    // arc ends 0.1 beside its start because SVG draws nothing for an arc whose two ends coincide.
    const char* const cogIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
        R"(<path fill="#ddd" fill-rule="evenodd" d="M216 24h80l12 58 40 17 50-33 56 56-33 50 17 40 58 12v80l-58 12-17 40 33 50-56 56-50-33-40 17-12 58h-80l-12-58-40-17-50 33-56-56 33-50-17-40-58-12v-80l58-12 17-40-33-50 56-56 50 33 40-17zM256 168a88 88 0 1 0 0.1 0z"/>)"
        R"(</svg>)";

    const char* const productInformation =
        "Chord progressions in, MIDI patterns out.\nMade by Lanternfold.";

    const char* const importRequirements =
        "When you import a MIDI chord file, it should look like this:      \n\n"
        "1) Contains only chords, no melodies.\n"
        "2) Contains only one MIDI channel with data.\n"
        "3) All notes are quantized to 16th notes.\n"
        "4) Recommended: Dedicated bass notes.";

    const char* const midiPatterns = "*.mid; *.midi";
    // The import and the converter remember their folders under separate keys, so using one does
    // not move the starting folder of the other.
    const char* const importFolderKey = "lastMidiImportFolder";
    const char* const converterFolderKey = "lastMidiPatternImportFolder";

    // The stored folder when it still exists, else empty: a chooser started at a missing folder
    // would start nowhere sensible.
    juce::String existingFolderSetting (PluginModel& model, const char* key)
    {
        // A key that was never stored reads as empty. The absolute-path test comes before a
        // juce::File is made from the text, since juce::File expects a full path and asserts on a
        // relative one in debug builds.
        const auto folder = model.stringVariables.contains (key) ? model.stringVariables[key] : juce::String();
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
            return {};
        return folder;
    }

    juce::File folderOrNothing (const juce::String& path)
    {
        // An empty path becomes a default juce::File, which stands for no file at all and leaves
        // the chooser without a starting point.
        return path.isEmpty() ? juce::File() : juce::File (path);
    }

    // A popup menu whose items are told apart by id, each id with the action it stands for: the
    // platform services answer with the chosen id, and the action runs once the menu has closed.
    struct ActionMenu
    {
        juce::PopupMenu menu;
        std::map<int, std::function<void()>> actions;
        // Counting starts well above clipboardItemId (2), which the load menu puts in by hand, so
        // a counted id cannot collide with it.
        int nextId = 100;

        void add (juce::PopupMenu& into, const juce::String& text, std::function<void()> action)
        {
            // Submenus draw from the same counter as the main menu. An id is therefore unique over
            // the whole tree, and one map is enough to find the action.
            const int id = nextId++;
            into.addItem (id, text);
            actions[id] = std::move (action);
        }

        void showAndPerform (juce::Component* target)
        {
            // An id without an entry in the map, such as the 0 of a menu closed without a choice,
            // simply does nothing.
            const auto found = actions.find (ComponentTools::showPopupMenuAtMouse (menu, target));
            if (found != actions.end())
                found->second();
        }
    };
}

// The plugin model must not be null, as it is dereferenced here; its generator model may be. The
// initialisers rely on the declaration order in the class: generatorModel has to be set before
// chordProgressionModel is read from it.
ChordProgressionChooseComponent::ChordProgressionChooseComponent (PluginModel* model)
    : pluginModel (model),
      generatorModel (model->generatorModel.get()),
      chordProgressionModel (generatorModel != nullptr ? generatorModel->chordProgressionModel.get() : nullptr),
      midiDragTarget (model)
{
    versionInformationLabel.setName ("versionInformationLabel");
    versionInformationLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1a1a1a));
    versionInformationLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionInformationLabel);
    // A label does not act on clicks by itself, so its mouse events are passed to this component,
    // where mouseUp() sorts them by the label's name. The false leaves out events from children of
    // the label.
    versionInformationLabel.addMouseListener (this, false);

    infoMainLabel.setName ("infoMainLabel");
    infoMainLabel.setText ("Pick one of these options to load a chord progression:", juce::dontSendNotification);
    infoMainLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (infoMainLabel);
    infoMainLabel.addMouseListener (this, false);

    infoExtraLabel.setName ("infoExtraLabel");
    infoExtraLabel.setButtonText ("Please read: MIDI import requirements");
    infoExtraLabel.underlined = true;
    infoExtraLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    infoExtraLabel.onClick = [this] { showImportRequirements(); };
    addAndMakeVisible (infoExtraLabel);

    infoRecentChordProgressionsLabel.setName ("infoRecentChordProgressionsLabel");
    infoRecentChordProgressionsLabel.setText ("Recent chord progressions:", juce::dontSendNotification);
    infoRecentChordProgressionsLabel.setJustificationType (juce::Justification::centred);
    infoRecentChordProgressionsLabel.addMouseListener (this, false);
    addChildComponent (infoRecentChordProgressionsLabel);

    generateChordProgressionButton.onClick = [this]
    {
        chordProgressionModel->letUserChooseChordProgressionGeneratorAlgorithm (true, false);
    };
    generateChordProgressionButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    addAndMakeVisible (generateChordProgressionButton);

    loadFactoryChordProgressionButton.onClick = [this]
    {
        chordProgressionModel->loadChordProgressionFromDirectoryWithFileDialog (
            ChordProgressionModel::getFactoryChordProgressionsDirectory().getFullPathName());
    };
    loadFactoryChordProgressionButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    // Added hidden. When it is not visible, resized() leaves out its row, and the buttons below
    // move up without a gap.
    addChildComponent (loadFactoryChordProgressionButton);

    generalLoadButton.onClick = [this] { generalLoadButtonClicked(); };
    generalLoadButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    addAndMakeVisible (generalLoadButton);

    // The drawable may be null if the SVG cannot be parsed; the button then stays without an
    // image. DrawableButton makes its own copies, so the local one may go out of scope.
    if (auto cog = Tools::createDrawableFromSVG (cogIcon))
        settingsButton.setImages (cog.get());
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a3a));
    settingsButton.onClick = [this] { showScaleMenu(); };
    addAndMakeVisible (settingsButton);

    setVersionInformationLabelText();

    loadTestChordProgressionButton.onClick = [this]
    {
        chordProgressionModel->loadTestChordProgression (true);
        // The test progression did not come from a generator algorithm, so the name of the last
        // one used is dropped.
        chordProgressionModel->generator.lastAlgorithmName.clear();
    };
    loadTestChordProgressionButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    addChildComponent (loadTestChordProgressionButton);

    loadMidiFileButton.onClick = [this] { loadMidiFileButtonClicked(); };
    loadMidiFileButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    addAndMakeVisible (loadMidiFileButton);

    backToExistingChordsButton.onClick = [this] { chordProgressionModel->transformedChordProgressionIsOK(); };
    addChildComponent (backToExistingChordsButton);

    addAndMakeVisible (midiDragTarget);

    recentChordProgressionsList.setOutlineThickness (1);
    addChildComponent (recentChordProgressionsList);

    // Comes last because it reads and changes the visibility of buttons that must have been added
    // by then. It also fills the recent list for the first time.
    setDisplayFromModel();
}

ChordProgressionChooseComponent::~ChordProgressionChooseComponent()
{
    // The three labels that had this component added as mouse listener let go of it here, while
    // labels and listener both still exist.
    versionInformationLabel.removeMouseListener (this);
    infoMainLabel.removeMouseListener (this);
    infoRecentChordProgressionsLabel.removeMouseListener (this);
}

void ChordProgressionChooseComponent::setDisplayFromModel()
{
    if (chordProgressionModel == nullptr)
        return;

    // The model's list is copied back to front: names a, b, c become rows c, b, a. A row number is
    // used directly as an index into the copy, so painting and loading agree on the order.
    auto names = chordProgressionModel->getListOfLastChordProgressions();
    recentChordProgressionNames.clear();
    for (int i = names.size(); --i >= 0;)
        recentChordProgressionNames.add (names[i]);
    // The list box keeps its own idea of the row count and has to be told after the names have
    // changed.
    recentChordProgressionsList.updateContent();

    const bool hasProgression = chordProgressionModel->getProgressions()->currentSequence.getNumEvents() > 0;
    const bool hasAlgorithms = ! chordProgressionModel->generator.visibleAlgorithmNames.isEmpty();

    // The button column and the drop box beside it follow which buttons are shown.
    const bool changed = backToExistingChordsButton.isVisible() != hasProgression
                      || generateChordProgressionButton.isVisible() != hasAlgorithms;
    // The comparison above must come before these two calls, which overwrite the old state.
    // isVisible() is the component's own flag, so the comparison also holds while the whole page
    // is hidden.
    backToExistingChordsButton.setVisible (hasProgression);
    generateChordProgressionButton.setVisible (hasAlgorithms);
    if (changed)
        resized();
}

void ChordProgressionChooseComponent::setVersionInformationLabelText()
{
    versionInformationLabel.setText (juce::String (BuildIdentity::projectName()) + " v" + HALVORSINE_VERSION_STRING,
                                     juce::dontSendNotification);
}

void ChordProgressionChooseComponent::mouseUp (const juce::MouseEvent& e)
{
    // Clicks on the page itself arrive here as well as those from the labels, so the source is
    // checked. The match goes by component name: renaming the version label is harmless, but
    // giving another listened-to label the same name would open the box from there too.
    if (e.eventComponent != nullptr && e.eventComponent->getName() == versionInformationLabel.getName())
        showAboutBox();
}

void ChordProgressionChooseComponent::showAboutBox()
{
    // Formats that report themselves through the host wrapper win; elsewhere the process knows.
    juce::String type = PlatformServices::get().getPluginFormatName();
    if (pluginModel->hostedAsAudioUnit)
        type = "AU";
    // Tested last, so VST3 wins if both flags are set.
    if (pluginModel->hostedAsVst3)
        type = "VST3";

    const auto text = juce::String ("Build date: ") + buildDate + "\n" + "Plug-in type: " + type + "\n" + "\n"
                    + productInformation;
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon,
                                            juce::String ("About v") + HALVORSINE_VERSION_STRING, text, "OK",
                                            pluginModel->editor);
}

void ChordProgressionChooseComponent::showImportRequirements()
{
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "MIDI import requirements",
                                            importRequirements, "OK", pluginModel->editor);
}

// The button column, the drop box and the texts around them depend on two flags: whether the back
// button shows and whether the requirements link does. Most other positions are fixed for a page
// 900 wide; the main label, for instance, runs from 26 to 874.
void ChordProgressionChooseComponent::resized()
{
    const int w = getWidth();
    const bool back = backToExistingChordsButton.isVisible();
    const bool link = infoExtraLabel.isVisible();

    // Rows are 26 high, so step is 31 with the back button and 32 without. The longer column
    // starts higher: with the link shown, top is 356 - 30 = 326 with the back button and 356 - 14
    // = 342 without.
    const int gap = back ? 5 : 6;
    const int step = 26 + gap;
    const int e = ! link ? 0 : (back ? 30 : 14);
    const int top = (! back && ! link) ? 369 : 356 - e;

    int y = top;
    // Starts at 1 for the MIDI import button, which is placed below without a visibility test. The
    // count gives the drop box its height.
    int shown = 1;
    // Hidden buttons change neither y nor shown, so the next button takes their place. The calls
    // below must therefore stay in the order of the column from top to bottom.
    const auto placeIfVisible = [&] (juce::Component& button)
    {
        if (! button.isVisible())
            return;
        button.setBounds (183, y, 258, 26);
        y += step;
        ++shown;
    };

    placeIfVisible (generateChordProgressionButton);
    placeIfVisible (loadFactoryChordProgressionButton);
    loadMidiFileButton.setBounds (183, y, 258, 26);
    y += step;
    placeIfVisible (generalLoadButton);
    // y is not moved on here, which is why the link below adds a step itself when the back button
    // shows. With generate, import, load and back visible, the rows lie at 326, 357, 388 and 419,
    // and the link at 419 + 31 + 8 = 458.
    backToExistingChordsButton.setBounds (183, y, 258, 26);
    if (back)
        ++shown;

    infoExtraLabel.setBounds (226, y + (back ? step : 0) + 8, 448, 25);
    recentChordProgressionsList.setBounds (616, 382, 258, 106);
    // The box spans the column exactly. Four buttons give 4 * 26 + 3 * 5 = 119, so it runs from
    // 326 to 445, the lower edge of the button at 419.
    midiDragTarget.setBounds (468, top, 258, shown * 26 + (shown - 1) * gap);
    // The one position taken from the real width: it leaves 14 free at the right, as the cog
    // button does at the left.
    versionInformationLabel.setBounds (w - 212, 14, 198, 25);
    settingsButton.setBounds (14, 14, 32, 25);
    infoMainLabel.setBounds (26, 312 + (link ? 5 : 0) - e, 848, 25);
    infoRecentChordProgressionsLabel.setBounds (616, 356, 258, 20);
    loadTestChordProgressionButton.setBounds (120, 100, 200, 26);
}

//==================================================================================================
juce::String ChordProgressionChooseComponent::getDisplayName (const juce::String& fileName)
{
    // Both replacements apply wherever the text occurs, so "Am##slow.tvs" is shown as "Am:slow".
    // The result is for display; files are opened by the unchanged name, since a colon cannot
    // stand in a Windows file name.
    return fileName.replace (".tvs", {}).replace ("##", ":");
}

void ChordProgressionChooseComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    if (rowIsSelected)
        g.fillAll (look.findColour (juce::PopupMenu::highlightedBackgroundColourId));

    g.setColour (look.findColour (juce::Label::textColourId));
    g.setFont ((float) height * 0.65f);

    // JUCE may ask for a row beyond the end of the list, for which there is no name to draw.
    if (row < getNumRows())
        g.drawText (getDisplayName (recentChordProgressionNames[row]), 5, 0, width, height,
                    juce::Justification::centredLeft, true);
}

void ChordProgressionChooseComponent::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The selected row is used instead of the row passed in; the click has already selected it. It
    // is -1 when nothing is selected.
    const int row = recentChordProgressionsList.getSelectedRow();
    if (row < 0 || row >= getNumRows())
        return;

    // The names were read when the page was last shown, so the folder or the file may have gone
    // since. Either case ends quietly with nothing loaded.
    const auto folder = LoadSave::lastChordProgressionsDirectoryShared;
    if (! folder.isDirectory())
        return;
    const auto file = folder.getChildFile (recentChordProgressionNames[row]);
    if (! file.existsAsFile())
        return;

    // The true is the difference from loadProgressionFile(), which passes false to load for
    // editing. The algorithm name is cleared on success alone, so a refused file leaves it as it
    // was.
    if (chordProgressionModel->loadChordProgressionFromFile (file, true))
        chordProgressionModel->generator.lastAlgorithmName.clear();
}

bool ChordProgressionChooseComponent::loadProgressionFile (const juce::File& file)
{
    // The existence test comes first, so the model is not asked to load a file that has gone.
    // After a refusal the algorithm name stays.
    if (! file.existsAsFile() || ! chordProgressionModel->loadChordProgressionFromFile (file, false))
        return false;
    chordProgressionModel->generator.lastAlgorithmName.clear();
    return true;
}

//==================================================================================================
void ChordProgressionChooseComponent::loadMidiFileButtonClicked()
{
    PlatformServices::FileRequest request;
    request.title = "Choose a MIDI chord progression...";
    request.startingPoint = folderOrNothing (existingFolderSetting (*pluginModel, importFolderKey));
    request.patterns = midiPatterns;
    request.parent = pluginModel->fullScreenComponent;

    const auto chosen = PlatformServices::get().chooseFiles (request);
    // A cancelled chooser gives an empty list. Returning here leaves both the progression and the
    // remembered folder untouched.
    if (chosen.isEmpty() || ! chosen.getFirst().existsAsFile())
        return;

    const auto file = chosen.getFirst();
    chordProgressionModel->loadChordProgressionFromMidiFile (file.getFullPathName());
    // The folder is stored whatever the model made of the file, so the next chooser opens where
    // the user last picked something.
    pluginModel->stringVariables.set (importFolderKey, file.getParentDirectory().getFullPathName());
    if (pluginModel->loadSave != nullptr)
        pluginModel->loadSave->saveSettings();
}

void ChordProgressionChooseComponent::showScaleMenu()
{
    // The menu is built in this order and the answer is turned back into a size by its position,
    // so items and sizes must stay parallel.
    const juce::StringArray sizes { "50%", "60%", "70%", "80%", "90%", "100%", "110%", "120%",
                                    "130%", "140%", "150%", "160%", "170%", "180%", "190%", "200%" };
    // Cut down to a whole percentage for the comparison with the list. A stored factor of 1.25
    // gives "125%", which matches no entry, and then nothing is ticked.
    const auto current = juce::String ((int) (pluginModel->getDoubleVariable ("uiScaleFactor", 1.0) * 100.0)) + "%";

    // A size larger than the screen is shown smaller, as large as fits; the menu says so beside it,
    // or the ticked size and the size on screen would disagree without a word.
    juce::StringArray items;
    juce::String ticked;
    for (const auto& size : sizes)
    {
        // getDoubleValue() reads the leading number and stops at the percent sign, so "120%" gives
        // 1.2.
        const double chosen = size.getDoubleValue() / 100.0;
        const double shown = pluginModel->getUiScaleThatFits (chosen);
        auto item = size;
        // Rounded down, so the menu does not promise more than is shown: if 200% fits only at a
        // factor of 1.347, the item reads "200% (shown at 134%)".
        if (shown < chosen)
            item << " (" << scaleReducedToFitText << " " << (int) std::floor (shown * 100.0) << "%)";
        items.add (item);
        // Takes the finished text with its addition, because the tick is passed to the menu helper
        // as an item's text and not as a number.
        if (size == current)
            ticked = item;
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("UI scaling");
    ComponentTools::popupMenuAddItemList (menu, items, ticked);

    const int chosen = ComponentTools::showPopupMenuAtMouse (menu, pluginModel->editor);
    // Ids count from 1 in list order, and anything outside the list means no choice. Id 3 stands
    // for sizes[2], "70%".
    if (chosen < 1 || chosen > sizes.size())
        return;

    // Reads the plain size and not the item text, so the size asked for is passed on, not the
    // reduced one shown beside it.
    pluginModel->setUiScaling (sizes[chosen - 1].upToFirstOccurrenceOf ("%", false, false).getDoubleValue() / 100.0, false);
}

//==================================================================================================
juce::Array<juce::File> ChordProgressionChooseComponent::getFactoryFilesForMenu (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // The true searches subfolders too; their files end up in one flat list.
    auto files = OutsideFile::findChildFiles (folder, juce::File::findFiles, true, "*.tvs").found;
    // Sorted by file name alone, whatever the subfolder. The comparison is case-sensitive, so
    // "Zeta" comes before "alpha".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compare (b.getFileName()) < 0;
    });
    return files;
}

void ChordProgressionChooseComponent::generalLoadButtonClicked()
{
    ActionMenu load;
    auto& menu = load.menu;

    menu.addSectionHeader ("Load chord progression...");
    load.add (menu, "... from file (*.tvs format)", [this]
    {
        chordProgressionModel->loadChordProgressionFromDirectoryWithFileDialog (
            ChordProgressionModel::getOwnChordProgressionsDirectory().getFullPathName());
    });

    // Only a look at the clipboard here; it is read and decoded again when the item is chosen.
    const bool clipboardUsable = ChordProgressionClipboard::findFirstDatastring (
                                     PlatformServices::get().getTextFromClipboard()).isNotEmpty();
    // The item is present even when the clipboard holds nothing usable, but greyed out. It
    // bypasses ActionMenu::add() to keep its fixed id, so its action is entered by hand below.
    menu.addItem (clipboardItemId, "... from clipboard", clipboardUsable);
    if (clipboardUsable)
        load.actions[clipboardItemId] = [this] { chordProgressionModel->loadChordProgressionFromClipboard(); };

    // Shown by default; a stored value of 0 hides the factory submenu.
    const bool factoryShown = pluginModel->getIntVariable ("factoryChordProgressionsAvailable", 1) != 0;
    if (! recentChordProgressionNames.isEmpty() || factoryShown)
        menu.addSeparator();

    if (! recentChordProgressionNames.isEmpty())
    {
        juce::PopupMenu recent;
        // The name is captured by value because the action runs after this loop has ended.
        for (const auto& name : recentChordProgressionNames)
            load.add (recent, getDisplayName (name), [this, name]
            {
                const auto folder = LoadSave::lastChordProgressionsDirectoryShared;
                if (folder.isDirectory())
                    loadProgressionFile (folder.getChildFile (name));
            });
        // addSubMenu() takes the menu by value, so the submenu has to be filled before it is
        // attached.
        menu.addSubMenu ("Recent chord progressions", recent);
    }

    if (factoryShown)
    {
        const auto folder = ChordProgressionModel::getFactoryChordProgressionsDirectory();
        juce::PopupMenu factory;
        // The folder is searched each time the load menu is opened, so added or removed files show
        // without a restart. The action checks again, as they may go while the menu is open.
        for (const auto& file : getFactoryFilesForMenu (folder))
            load.add (factory, getDisplayName (file.getFileName()), [this, folder, file]
            {
                if (folder.isDirectory())
                    loadProgressionFile (file);
            });
        menu.addSubMenu ("Factory presets", factory);
    }

    if (pluginModel->developerMode)
    {
        juce::PopupMenu developer;
        load.add (developer, "Run MidiChordProgressionsConverter..", [this] { runChordProgressionsConverter(); });
        menu.addSubMenu ("DevTools", developer);
    }

    // The actions live in the local ActionMenu, which is still there while the chosen one runs
    // inside this call.
    load.showAndPerform (pluginModel->editor);
}

void ChordProgressionChooseComponent::runChordProgressionsConverter()
{
    auto lastFolder = existingFolderSetting (*pluginModel, converterFolderKey);

    PlatformServices::FileRequest request;
    request.title = "Choose some MIDI files...";
    request.startingPoint = folderOrNothing (lastFolder);
    request.patterns = midiPatterns;
    request.multiple = true;

    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (! chosen.isEmpty())
    {
        // Stays an empty File until the first existing file is reached, so a run without one
        // creates no folder.
        juce::File outputFolder;
        int converted = 0;
        bool ok = true;

        for (const auto& file : chosen)
        {
            // A file that has gone since it was chosen is skipped and does not count as a failure.
            if (! file.existsAsFile())
                continue;

            // A folder of its own for each run: an earlier run's output, or a folder of the user's
            // that happens to have the name, is never deleted.
            if (outputFolder == juce::File())
            {
                // The first existing file decides the output folder for the whole run, and its own
                // folder is the one remembered.
                lastFolder = file.getParentDirectory().getFullPathName();
                outputFolder = MidiChordProgressionsConverter::createFreshOutputFolder (file.getParentDirectory());
            }

            if (! MidiChordProgressionsConverter::convertFile (file, outputFolder))
            {
                // The first failure ends the run. With three files and a failure at the second,
                // converted is 1 and ok is false, so the failure text is shown.
                ok = false;
                break;
            }
            ++converted;
        }

        // A run that converted nothing did not do what was asked, even if no file failed outright.
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Done",
                                                ok && converted > 0 ? converterSuccessText : converterFailureText,
                                                "OK", nullptr);
    }

    // Also reached after a cancel. That puts back the folder read at the start, or an empty text
    // if the stored one no longer exists.
    pluginModel->stringVariables.set (converterFolderKey, lastFolder);
    if (pluginModel->loadSave != nullptr)
        pluginModel->loadSave->saveSettings();
}
