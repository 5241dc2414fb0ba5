/*
 * Builds and runs the window that turns a MIDI file into a pattern string. Controls write into the
 * shared converter model, either directly or through the file chooser and menu; the model answers
 * with messages, and these are gathered into one asynchronous refresh that reads the state back
 * into the controls and the piano roll. That refresh can also push the result into the pattern
 * being edited, so the display follows the model and not the click. A batch conversion borrows the
 * same model for several files in turn and must hold that preview back until its own messages have
 * drained.
 */
#include "ui/MidiConverterComponent.h"

#include "converter/MidiConverterModel.h"
#include "foundation/PlatformServices.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/WidgetTools.h"

namespace
{
    // Indexed by group id without a bounds check, so it needs at least
    // MidiConverterModel::numberOfGroups entries.
    const juce::uint32 groupButtonColours[] = { 0xffe9325f, 0xfff58231, 0xffffe119, 0xffbfef45, 0xff3cb44b, 0xff42d4f4 };

    const char* const importFolderKey = "lastMidiPatternImportFolder";
    const char* const chooserTitle = "Choose a MIDI file...";
    const char* const chooserPatterns = "*.mid; *.midi";

    // These texts also identify the chosen action: showActionsMenu() compares the picked text with
    // them, so the two must stay distinct.
    const char* const moveSustainItem = "Move sustain CCs a bit to the left";
    const char* const batchItem = "Load MIDI files and import pattern strings to clipboard";

    // Items of a combo box: the text and the stored value, whose id is the value + 100.
    void fill (juce::ComboBox& box, std::initializer_list<std::pair<const char*, int>> items)
    {
        // JUCE reserves item id 0 for "nothing selected", so a value of 0 cannot be its own id.
        // The offset also keeps negative values positive: -2 becomes 98 and 8 becomes 108.
        for (const auto& [text, value] : items)
            box.addItem (text, value + 100);
        box.setJustificationType (juce::Justification::centred);
    }
}

// The converter model is borrowed from the plug-in model. It must exist here and outlive the
// window, because the destructor still calls it.
MidiConverterComponent::MidiConverterComponent (PluginModel* model, int mode, const juce::String& variant)
    : pluginModel (model),
      midiConverterModel (model->midiConverterModel.get()),
      converterMode (mode),
      midiEditor (model),
      productVariantCode (variant)
{
    fill (octaveBox, { { "Octave: +2", 2 }, { "Octave: +1", 1 }, { "Octave: 0", 0 }, { "Octave: -1", -1 }, { "Octave: -2", -2 } });
    fill (runModeBox, { { "Repeat: Normal", 0 }, { "Repeat: Stop", -1 }, { "Repeat: Forever", -2 } });
    fill (inputModeBox, { { "Mode: Input notes", 1 }, { "Mode: All input notes together", 2 }, { "Mode: Scale", 3 },
                          { "Mode: Scale (safe)", 4 }, { "Mode: Input notes + scale", 5 },
                          { "Mode: Input notes + scale (safe)", 6 }, { "Mode: Bass note + scale", 7 },
                          { "Mode: Bass note + scale (safe)", 8 } });

    // A button's position in groupButtons is its group id; setDisplayFromModel() relies on that to
    // mark the current one.
    for (int i = 0; i < MidiConverterModel::numberOfGroups; ++i)
    {
        auto* button = groupButtons.add (new juce::TextButton());
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (groupButtonColours[i]));
        button->onClick = [this, i] { midiConverterModel->setCurrentGroupId (i); };
    }

    sustainSwitch.setToggleState (midiConverterModel->considerSustain, juce::dontSendNotification);
    normalizeSwitch.setToggleState (midiConverterModel->normalizeVelocity, juce::dontSendNotification);
    midiConverterModel->addActionListener (this);

    exportButton.onClick = [this]
    {
        // Variant "3" keeps its window open after an export. Elsewhere the window only hides,
        // which leaves the last preview in the pattern, unlike doCancel().
        if (productVariantCode == "3")
        {
            midiConverterModel->exportCurrentPatternString (true);
            return;
        }
        midiConverterModel->exportCurrentPatternString (false);
        setVisible (false);
    };
    cancelButton.onClick = [this] { doCancel(); };
    resetButton.onClick = [this]
    {
        // Covers the notes of the whole model, not just those of the current group.
        for (auto* note : midiConverterModel->notes)
            note->resetOptions();
    };
    selectAllButton.onClick = [this] { midiConverterModel->selectAllNotes(); };
    openButton.onClick = [this] { importFile(); };
    sustainSwitch.onClick = [this] { midiConverterModel->toggleConsiderSustain(); };
    normalizeSwitch.onClick = [this] { midiConverterModel->toggleNormalizeVelocity(); };
    actionsButton.onClick = [this] { showActionsMenu(); };

    // Looked up at the moment of a change, so a box edits whichever group is current then. With no
    // such group the change is dropped.
    const auto currentGroup = [this] { return midiConverterModel->groups[midiConverterModel->currentGroupId]; };
    octaveBox.onChange = [this, currentGroup]
    {
        // Undoes the offset of fill(): "Octave: -1" has id 99, and 99 - 100 gives -1.
        if (auto* group = currentGroup())
            group->setOctave (octaveBox.getSelectedId() - 100);
    };
    runModeBox.onChange = [this, currentGroup]
    {
        if (auto* group = currentGroup())
            group->setRunMode (runModeBox.getSelectedId() - 100);
    };
    inputModeBox.onChange = [this, currentGroup]
    {
        if (auto* group = currentGroup())
            group->setInputMode (inputModeBox.getSelectedId() - 100);
    };

    for (auto* child : std::initializer_list<juce::Component*> { &midiEditor, &exportButton, &resetButton, &selectAllButton,
                                                                  &openButton, &sustainSwitch, &normalizeSwitch, &actionsButton })
        addAndMakeVisible (child);

    // Added without being shown; the converter mode below decides which of these appear.
    addChildComponent (cancelButton);
    for (auto* child : std::initializer_list<juce::Component*> { &octaveBox, &runModeBox, &inputModeBox })
        addChildComponent (child);
    for (auto* button : groupButtons)
        addChildComponent (button);

    if (converterMode == 1)
    {
        exportButton.setButtonText ("Import");
        cancelButton.setVisible (true);
    }
    else
    {
        for (auto* child : std::initializer_list<juce::Component*> { &octaveBox, &runModeBox, &inputModeBox })
            child->setVisible (true);
        for (auto* button : groupButtons)
            button->setVisible (true);
    }
}

MidiConverterComponent::~MidiConverterComponent()
{
    // The listener goes first: a message arriving after the cancel could otherwise queue a new
    // refresh for a window that is being destroyed.
    midiConverterModel->removeActionListener (this);
    cancelPendingUpdate();
}

void MidiConverterComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MidiConverterComponent::resized()
{
    // A margin of 10 on each side. In a 1000 x 600 window w is 980, h is 580 and y is 550: the
    // editor spans 10 to 530 vertically and the button row 550 to 580.
    const int w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);
    const int y = h - 30;

    midiEditor.setBounds (10, 10, w, h - 60);
    sustainSwitch.setBounds (10, y, 155, 30);
    normalizeSwitch.setBounds (170, y, 140, 30);
    actionsButton.setBounds (315, y, 80, 30);

    exportButton.setBounds (w - 70, y, 80, 30);
    // x0 is the left edge of the rightmost buttons, from which the next three are placed
    // leftwards. With w = 980 it is 910, or 825 with Cancel showing, which puts "Open MIDI
    // file..." at 780 or 695. Cancel's visibility therefore has to be settled before the layout
    // runs.
    int x0 = w - 70;
    if (cancelButton.isVisible())
    {
        cancelButton.setBounds (w - 155, y, 80, 30);
        x0 = w - 155;
    }

    openButton.setBounds (x0 - 130, y, 120, 30);
    resetButton.setBounds (x0 - 215, y, 80, 30);
    selectAllButton.setBounds (x0 - 300, y, 80, 30);

    for (int i = 0; i < groupButtons.size(); ++i)
        groupButtons[i]->setBounds (10 + 34 * i, y, 30, 30);

    // With six buttons this is 10 + 34 * 5 = 180, so the boxes start at 234, 438 and 572, 4 pixels
    // apart. Being 24 high and 3 lower than y, they are centred on the 30 pixel row.
    const int lastGroupX = 10 + 34 * (groupButtons.size() - 1);
    inputModeBox.setBounds (lastGroupX + 54, h - 27, 200, 24);
    octaveBox.setBounds (lastGroupX + 258, h - 27, 130, 24);
    runModeBox.setBounds (lastGroupX + 392, h - 27, 130, 24);
}

void MidiConverterComponent::actionListenerCallback (const juce::String&)
{
    triggerAsyncUpdate();
}

void MidiConverterComponent::handleAsyncUpdate()
{
    setDisplayFromModel();
}

void MidiConverterComponent::setDisplayFromModel()
{
    auto& model = *midiConverterModel;
    ++displayRefreshes;

    for (int i = 0; i < groupButtons.size(); ++i)
    {
        // The current group is marked with "x"; comparing first spares the unchanged buttons a
        // repaint.
        const juce::String text (i == model.currentGroupId ? "x" : "");
        if (groupButtons[i]->getButtonText() != text)
        {
            groupButtons[i]->setButtonText (text);
            groupButtons[i]->repaint();
        }
    }

    // Set silently, since a notification would run onChange and write the value straight back into
    // the group. Without a current group the boxes keep what they showed.
    if (auto* group = model.groups[model.currentGroupId])
    {
        inputModeBox.setSelectedId (group->inputMode + 100, juce::dontSendNotification);
        runModeBox.setSelectedId (group->runMode + 100, juce::dontSendNotification);
        octaveBox.setSelectedId (group->octave + 100, juce::dontSendNotification);
    }

    // A click notification here would run onClick and toggle the very setting being displayed.
    sustainSwitch.setToggleState (model.considerSustain, juce::dontSendNotification);
    normalizeSwitch.setToggleState (model.normalizeVelocity, juce::dontSendNotification);

    // These are plain fields that the editor does not watch, hence the explicit repaint after the
    // last one.
    midiEditor.numerator = model.numerator;
    midiEditor.denominator = model.denominator;
    midiEditor.lowestNoteShown = model.lowestNoteShown;
    midiEditor.highestNoteShown = model.highestNoteShown;
    midiEditor.numberOfBars = model.numberOfBars;
    midiEditor.repaint();

    // Neither the converter mode nor the window's visibility is checked here; only the variant and
    // a running batch hold the preview back.
    if (productVariantCode != "3" && ! previewSuspended)
        model.setPatternModelToCurrentState();
}

void MidiConverterComponent::doCancel()
{
    if (productVariantCode == "3")
        return;

    auto& model = *midiConverterModel;
    // An empty saved string counts as nothing to restore: the pattern stays as it is and the
    // window still hides.
    if (model.targetPatternModel != nullptr && model.patternStringBeforeConversion.isNotEmpty())
        model.targetPatternModel->setFromPatternString (model.patternStringBeforeConversion);

    setVisible (false);
}

//==================================================================================================
// Files

juce::File MidiConverterComponent::lastImportFolder() const
{
    const auto& strings = pluginModel->stringVariables;
    const auto path = strings.contains (importFolderKey) ? strings[importFolderKey] : juce::String();
    // The absolute-path test comes first because juce::File asserts on relative paths. A folder
    // that has since disappeared gives an empty File, so the request carries no starting point.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return {};
    return juce::File (path);
}

void MidiConverterComponent::rememberImportFolder (const juce::File& file)
{
    // Keeps the folder, not the file, and saves the settings at once when there is a loadSave to
    // do it.
    pluginModel->stringVariables.set (importFolderKey, file.getParentDirectory().getFullPathName());
    if (pluginModel->loadSave != nullptr)
        pluginModel->loadSave->saveSettings();
}

void MidiConverterComponent::importFile()
{
    PlatformServices::FileRequest request;
    request.title = chooserTitle;
    request.startingPoint = lastImportFolder();
    request.patterns = chooserPatterns;
    request.parent = this;

    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (chosen.isEmpty() || ! chosen.getFirst().existsAsFile())
        return;

    // The load's result is not consulted, so the folder is remembered even for a file that did not
    // import.
    midiConverterModel->loadMidiFile (chosen.getFirst());
    rememberImportFolder (chosen.getFirst());
}

void MidiConverterComponent::showActionsMenu()
{
    const juce::StringArray items { moveSustainItem, juce::String (batchItem) + "...",
                                    juce::String (batchItem) + " (without velocity)..." };
    juce::PopupMenu menu;
    // Ids start at 1 because a dismissed menu returns 0; the choice is mapped back with chosen -
    // 1.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i]);

    const int chosen = PlatformServices::get().showPopupMenu (menu, pluginModel->editor, ComponentTools::mousePointArea());
    if (chosen < 1 || chosen > items.size())
        return;

    const auto& text = items[chosen - 1];
    if (text == moveSustainItem)
        midiConverterModel->moveSustainCCsToTheLeft();
    else if (text.contains (batchItem))
        convertFilesToClipboard (text.contains ("without velocity"));
}

void MidiConverterComponent::convertFilesToClipboard (bool withoutVelocity)
{
    auto& model = *midiConverterModel;

    PlatformServices::FileRequest request;
    request.title = chooserTitle;
    request.startingPoint = lastImportFolder();
    request.patterns = chooserPatterns;
    request.multiple = true;
    request.parent = this;

    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (chosen.isEmpty())
        return;

    // Without a target pattern the step length falls back to 24, giving "[[ticksPerStep24]] ".
    // Only lines written without velocity get this prefix.
    const int ticksPerStep = model.targetPatternModel != nullptr ? model.targetPatternModel->noteLength : 24;
    const auto prefix = "[[ticksPerStep" + juce::String (ticksPerStep) + "]] ";

    // Raised only after the early return, so a cancelled chooser leaves the preview running, and
    // before the first load, so no refresh the batch causes reaches the pattern.
    previewSuspended = true;
    juce::String collected;
    int failures = 0;

    for (int i = 0; i < chosen.size(); ++i)
    {
        const auto& file = chosen.getReference (i);
        // A missing file is counted but adds no line, whereas one that fails to import adds a line
        // with its error. The clipboard can thus hold fewer lines than files were chosen.
        if (file.getFullPathName().isEmpty() || ! file.exists())
        {
            ++failures;
            continue;
        }

        juce::String line;
        if (model.loadMidiFile (file))
        {
            // Selection must come before rendering, as the string is built for one group only.
            model.selectAllNotes();
            line = model.getPatternStringForGroupId (model.currentGroupId);

            if (withoutVelocity)
            {
                // The string is parsed into a temporary pattern, its note steps are set to full
                // velocity and it is written out again; empty steps and steps that are not notes
                // are left alone.
                PatternModel pattern (line, pluginModel);
                for (int step = 0; step < pattern.length; ++step)
                    if (auto* data = pattern.steps[step]; data != nullptr && data->isNote)
                        data->setVelocityD (1.0);
                line = prefix + pattern.getPatternStringForArea (0, pattern.length);
            }
        }
        else
        {
            // A file that did not import must not pass off the file before it as its own.
            ++failures;
            line = "Couldn't convert " + file.getFileName() + ": " + model.lastImportError;
        }

        collected << line << "\n";

        if (i == 0)
            rememberImportFolder (file);
    }

    PlatformServices::get().copyTextToClipboard (collected);

    // One failure among three files reads "1 of 3 files couldn't be converted."
    juce::String message ("Data copied to clipboard");
    if (failures > 0)
        message << "\n\n" << failures << " of " << chosen.size() << (chosen.size() == 1 ? " file" : " files")
                << " couldn't be converted.";
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Done", message, "OK", pluginModel->editor);

    resumePreviewAfterPendingMessages();
}

void MidiConverterComponent::resumePreviewAfterPendingMessages()
{
    // The batch's messages reach the window's refresh in three hops (a note's message to the
    // model, the model's to the window, the window's coalesced refresh); each hop is queued behind
    // the one before.
    juce::Component::SafePointer<MidiConverterComponent> safe (this);
    // Each inner call is posted only when the outer one runs, so it queues behind whatever that
    // hop has just delivered. A further hop in the message path would need a further level here.
    juce::MessageManager::callAsync ([safe]
    {
        juce::MessageManager::callAsync ([safe]
        {
            juce::MessageManager::callAsync ([safe]
            {
                // The pointer turns null if the window was deleted while these calls were waiting.
                if (safe != nullptr)
                    safe->previewSuspended = false;
            });
        });
    });
}
