/*
 * Drives a four-row page generator: the top, chords, bottom and extra rows take a concept file, a
 * mixer setting and effects, and generate() writes the resulting patterns into the current page.
 * The constructor builds the parameters first, because the buttons and lookup tables point into
 * them. On a run, the chords concept is placed first and its top-level groups then decide how
 * often the other rows are drawn from their concepts. Each added pattern passes through
 * applyRowSettings(), which calls applyFx() for row and page effects. One seeded random generator
 * feeds the choices, so the order of its draws is part of the result.
 */
#include "subprojects/SubProjectTessivane.h"
#include "foundation/WholeFileWriter.h"
#include "foundation/JuceTools.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "foundation/PlatformServices.h"

TessivaneEditors* SubProjectTessivane::editors = nullptr;

namespace
{
    constexpr auto noBox = juce::Slider::NoTextBox;
    const char* const zorodEzuz = "Make it ZorodEzuz";
    const char* const restartOnChordChange = "Restart on chord change";
    constexpr int melodyPickLength = 100;
    constexpr int lowestChannel = 1;
    constexpr int highestChannel = 16;

    bool isChordsOnlyEffect (const juce::String& name) { return name.startsWith (zorodEzuz); }

    // Steps that are neither notes nor stops.
    bool isHold (const StepData* step) { return ! step->isNote && ! step->isStop; }

    // Safe for parameters without an editor: the editor is tested for null first, and the label
    // follows only where the parameter shows a display name.
    void setEditorVisible (SubProjectParameter& parameter, bool visible)
    {
        if (parameter.editor != nullptr)
            parameter.editor->setVisible (visible);

        if (parameter.showsDisplayName())
            parameter.displayLabel.setVisible (visible);
    }

    // Only the exact value 1 counts as active, and empty slots are skipped. The result decides
    // whether a concept is editable, whether an own pattern applies and whether the chords fit on
    // the page.
    int countActivePatterns (PageModel& page)
    {
        int count = 0;
        for (auto* pattern : page.getPatternModels())
            if (pattern != nullptr && pattern->active == 1)
                ++count;
        return count;
    }

    // The bounds are filled as width, height, x, y. With the mode box at x 74 and a width of 47,
    // the label starts at x 27 and ends where the box begins.
    void putLabelLeftOfEditor (SubProjectParameter& parameter, int width, int height)
    {
        const auto e = parameter.editorBounds;
        parameter.displayLabelBounds = { width, height, e.x - width, e.y };
        parameter.displayLabel.setJustificationType (juce::Justification::centredLeft);
    }
}

//==================================================================================================
EditButton::EditButton (SubProjectTessivane* ownerToUse, SubProjectParameterString* pattern,
                        SubProjectParameterString* ownPattern, juce::String nameToUse, juce::String displayNameToUse,
                        int y, juce::String defaultState)
    : SubProjectStateComponent (ownerToUse, nameToUse, displayNameToUse, 50, 18, 359, y, defaultState, "button"),
      patternParameter (pattern), ownPatternParameter (ownPattern), tessivane (ownerToUse)
{
    excludedFromChecksum = true;
    // A private scratch page for counting the patterns of a concept file, so that checking the
    // state leaves the page being played alone.
    workPage = std::make_unique<PageModel> (ownerToUse->pluginModel, PageModel::temporaryPageIndex);
}

EditButton::~EditButton() = default;

juce::File EditButton::getConceptFolder() const
{
    // Only the chords button has its own folder here. The bottom button shares the folder of top
    // and extra, which works because the constructor points both at "merged"; if those two ever
    // differ, this choice has to follow.
    return name.startsWith ("chords") ? tessivane->chordsConceptFolder : tessivane->topExtraConceptFolder;
}

// Keeps the state text "concept|editable" or "concept|noneditable" in step with the chosen
// pattern. The file is read only when the stored concept differs from the pattern or no state is
// stored yet, so repeated calls with an unchanged pattern just redraw. This can empty the own
// pattern, so code that reads it has to run afterwards.
void EditButton::calculateDataString (int)
{
    const auto parts = juce::StringArray::fromTokens (getValue (-1), "|", {});
    const auto storedConcept = (parts.size() >= 2 ? parts[0] : juce::String()).trim();
    const auto patternName = patternParameter->getValue (-1).trim();

    // An empty state is unknown (an element saved without it), not another concept.
    const bool stateKnown = parts.size() >= 2;

    // The second test matters when both names are empty: they would compare equal and an unknown
    // state would never be worked out.
    if (storedConcept != patternName || ! stateKnown)
    {
        const auto file = Tools::getPatternForConceptName (getConceptFolder(), patternName, -42);
        bool editable = false;

        // A concept counts as editable only with exactly one active pattern, the same condition
        // under which applyRowSettings() uses the own pattern. A missing or unreadable file leaves
        // it noneditable.
        if (file.existsAsFile() && owner->pluginModel != nullptr && owner->pluginModel->loadSave != nullptr
            && owner->pluginModel->loadSave->setPageModelFromFile (workPage.get(), file, true, true))
            editable = countActivePatterns (*workPage) == 1;

        // Another concept: the pattern edited by hand for the old one no longer applies.
        if (stateKnown)
            ownPatternParameter->setValue ({}, -1, true);
        // Written even when the file could not be loaded, so the next call finds a known state and
        // does not read the file again.
        setValue (patternName + "|" + (editable ? "editable" : "noneditable"), -1, false);
    }

    triggerDrawing();
}

void EditButton::triggerDrawing()
{
    if (stateButton == nullptr)
        return;

    // An empty state gives no tokens, and a StringArray returns an empty string for an index out
    // of range. The button is then disabled and reads "Edit". The starred text needs both an
    // editable concept and a stored own pattern.
    const auto parts = juce::StringArray::fromTokens (getValue (-1), "|", {});
    const bool editable = parts[1] == "editable";
    const juce::String text = editable && ownPatternParameter->getValue (-1).isNotEmpty() ? "* Edit *" : "Edit";

    stateButton->setEnabled (editable);
    if (editable)
        stateButton->setColour (juce::TextButton::buttonColourId, juce::Colour (editableColour));
    if (stateButton->getButtonText() != text)
        stateButton->setButtonText (text);
}

void EditButton::performAction()
{
    auto* model = owner->pluginModel;
    // The editors are told before the concept file is loaded, because that load overwrites the
    // current page. Whatever they need from the page as it stands has to be taken during this
    // call.
    if (SubProjectTessivane::editors != nullptr)
        SubProjectTessivane::editors->beginRowEdit (*tessivane, *this);

    const auto patternName = patternParameter->getValue (-1).trim();
    // The row prefix is recovered from the button name that buildRow() composed, so "bottomEdit"
    // gives "bottom". Names matching none of the three tests fall through to "extra".
    const auto prefix = name.startsWith ("chords") ? "chords" : name.startsWith ("bottom") ? "bottom" : name.startsWith ("top") ? "top" : "extra";
    const auto file = Tools::getPatternForConceptName (getConceptFolder(), patternName, -42);

    TessivaneEditors::RowEdit edit;
    auto* row = tessivane->getRowByPrefix (prefix);

    // Unlike calculateDataString(), this loads into the page currently in use rather than the
    // scratch page. The row is checked in the same condition, so the block below can dereference
    // it.
    if (file.existsAsFile() && model != nullptr && model->loadSave != nullptr && row != nullptr
        && model->loadSave->setPageModelFromFile (model->pages[model->currentPageNumber], file, false, true))
    {
        edit.loaded = true;
        edit.channel = SubProjectTessivane::getChannelForRow (*row);
        edit.octave = tessivane->getOctaveShiftForRow (prefix);
        edit.speedText = row->speed->getValue (-1);
        // Here On is 1 and Off is 0, while generate() passes 0 for On and -1 for Off to
        // applyRowSettings(). The two codings must not be mixed.
        edit.repeat = row->repeat->getValue (-1) == "On" ? 1 : 0;
        edit.velocityFactor = row->velocity->getValue (-1);
        edit.triggerType = tessivane->operationMode->getValue (-1) == restartOnChordChange ? 1 : 2;
        edit.transformData = row->inputTransformData->getValue (-1);
        edit.patternString = ownPatternParameter->getValue (-1);
    }

    // Called even when nothing could be loaded; the edit then keeps its default values, and its
    // loaded field is what tells the two cases apart.
    if (SubProjectTessivane::editors != nullptr)
        SubProjectTessivane::editors->editRowPattern (*tessivane, *this, edit);
}

void EditButton::callback (juce::String text)
{
    // Stores the edited text and redraws, so the star on the button appears or goes at once.
    // Listeners are not notified here; that is left to finalize().
    ownPatternParameter->setValue (text, -1, true);
    triggerDrawing();
}

void EditButton::finalize (juce::String)
{
    // The argument is ignored, so the message goes out whatever text is passed. It is the message
    // for a changed value that keeps the current seed.
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

//==================================================================================================
InputTransformButton::InputTransformButton (SubProjectTessivane* ownerToUse, SubProjectParameterString* data,
                                            juce::String nameToUse, juce::String displayNameToUse, int width, int height,
                                            int x, int y, juce::String defaultState)
    : SubProjectStateComponent (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, defaultState, "button"),
      dataParameter (data), tessivane (ownerToUse)
{
    excludedFromChecksum = true;
}

InputTransformButton::~InputTransformButton() = default;

void InputTransformButton::calculateDataString (int)
{
    // The state is a constant because this button can always be pressed; what varies is its
    // colour, which shows whether the data parameter holds anything.
    setValue ("clickable", -1, false);
    triggerDrawing();
}

void InputTransformButton::triggerDrawing()
{
    if (stateButton == nullptr)
        return;

    stateButton->setEnabled (true);
    stateButton->setColour (juce::TextButton::buttonColourId,
                            juce::Colour (dataParameter->getValue (-1).isNotEmpty() ? withDataColour : withoutDataColour));
}

void InputTransformButton::performAction()
{
    if (SubProjectTessivane::editors == nullptr)
        return;

    auto* page = tessivane->getCurrentPage();
    // Trigger type 2 is what generate() sets for any mode other than restarting on a chord change.
    // It is read from the page, so it reflects the last value written there rather than the mode
    // box.
    const bool offerChordChange = page != nullptr && page->patternTriggerType == 2;
    const auto result = SubProjectTessivane::editors->editInputTransformerData (*tessivane, dataParameter->getValue (-1),
                                                                               offerChordChange);
    // Only the exact text "cancel" leaves the data alone. An empty result is stored like any other
    // and clears the transform, which turns the button back to its no-data colour.
    if (result == "cancel")
        return;

    // The value is stored before the message is sent, so whoever reacts to the message reads the
    // new data.
    callback (result);
    finalize ("OK");
}

void InputTransformButton::callback (juce::String text)
{
    dataParameter->setValue (text, -1, true);
    triggerDrawing();
}

void InputTransformButton::finalize (juce::String)
{
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

//==================================================================================================
const juce::StringArray& SubProjectTessivane::getFxNames()
{
    // These texts are also the keys by which applyFx() and generate() recognise an effect.
    // Changing one here without changing its comparison there leaves a menu entry that does
    // nothing, and stored values with the old text no longer match.
    static const juce::StringArray names {
        "Add notes (S)", "Add notes (M)", "Add notes (L)", "Add notes (XL)", "Add notes (XXL)",
        "Make it ZorodEzuz (play once)", "Make it ZorodEzuz (no repeat)", "Make it ZorodEzuz (repeat forever)",
        "Pattern length * 2", "Pattern length * 3", "Pattern length * 4",
        "Randomize note length: 1 to 2 steps", "Randomize note length: 1 to 4 steps", "Randomize note length: 2 to 4 steps",
        "Randomize note length: 2 to 6 steps", "Randomize note length: 4 to 6 steps", "Randomize note length: 4 to 8 steps",
        "Randomize note length: 4 to 10 steps",
        "Randomize notes (S)", "Randomize notes (M)", "Randomize notes (L)", "Randomize notes (XL)", "Randomize notes (XXL)",
        "Randomize velocity (S)", "Randomize velocity (M)", "Randomize velocity (L)", "Randomize velocity (XL)",
        "Remove note stops", "Remove step effects", "Remove velocity changes",
        "Remove notes (S)", "Remove notes (M)", "Remove notes (L)", "Remove notes (XL)", "Remove notes (XXL)"
    };
    return names;
}

// Builds the choices for one effect box. An unknown kind yields just the empty choice and a
// separator. The "fx" kind lists the non-chords effects twice, the second time with a prefix that
// makes applyFx() skip the chords row.
juce::StringArray SubProjectTessivane::getFxList (const juce::String& kind)
{
    juce::StringArray list { nothing, separator };
    juce::StringArray nonChords;

    // The ZorodEzuz effects are acted on only in the chords part of generate(), so they are kept
    // out of the lists for the other rows and for the page.
    for (const auto& effect : getFxNames())
        if (! isChordsOnlyEffect (effect))
            nonChords.add (effect);

    if (kind == "nonchords")
    {
        list.addArray (nonChords);
    }
    else if (kind == "chords")
    {
        list.addArray (getFxNames());
    }
    else if (kind == "fx")
    {
        list.add (pickOneMelodyRow);
        list.add (separator);
        list.addArray (nonChords);
        list.add (separator);
        for (const auto& effect : nonChords)
            list.add (nonChordsPrefix + effect);
    }

    return list;
}

//==================================================================================================
void SubProjectTessivane::buildRow (Row& row, const juce::String& prefix, int y, const juce::String& patternDefault,
                                    const juce::String& fxKind)
{
    // The prefix becomes the start of each parameter name, such as "topPattern" or "chordsEdit".
    // The edit button and getRowByPrefix() rely on it to find the row again.
    row.prefix = prefix;
    row.y = y;
    const auto fxList = getFxList (fxKind);
    juce::StringArray channels;
    for (int c = lowestChannel; c <= highestChannel; ++c)
        channels.add (juce::String (c));

    row.pattern = std::make_unique<SubProjectParameterString> (this, prefix + "Pattern", "Pattern", 240, 25, 184, y, false,
                                                               juce::StringArray { nothing }, patternDefault, "comboboxWithArrows");
    row.velocity = std::make_unique<SubProjectParameterDouble> (this, prefix + "Velocity", "Vel.", 38, 25, 437, y, false, 0.0, 1.0, 1.0,
                                                                juce::String(), "slider", noBox);
    row.octave = std::make_unique<SubProjectParameterString> (this, prefix + "Octave", "Octave", 60, 25, 486, y, false,
                                                              juce::StringArray { "+3", "+2", "+1", "0", "-1", "-2", "-3" }, "0", "combobox");
    row.repeat = std::make_unique<SubProjectParameterString> (this, prefix + "Repeat", "Repeat", 50, 18, 259, y + 29, false,
                                                              juce::StringArray { "On", "Off" }, "On", "buttonInv");
    row.speed = std::make_unique<SubProjectParameterString> (this, prefix + "Speed", "Speed", 65, 25, 547, y, false,
                                                             juce::StringArray { "2x", "1x", "0.5x" }, "1x", "combobox");
    row.solo = std::make_unique<SubProjectParameterString> (this, prefix + "Solo", "S", 21, 21, 33, y + 22, false,
                                                            juce::StringArray { "Off", "On" }, "Off", "button");
    row.mute = std::make_unique<SubProjectParameterString> (this, prefix + "Mute", "M", 21, 21, 55, y + 22, false,
                                                            juce::StringArray { "Off", "On" }, "Off", "button");
    row.channel = std::make_unique<SubProjectParameterString> (this, prefix + "Channel", "Channel", 57, 25, 97, y, false, channels, "1",
                                                               "combobox");
    row.fx1 = std::make_unique<SubProjectParameterString> (this, prefix + "Fx1", "FX 1", 191, 21, 682, y - 1, false, fxList, nothing,
                                                           "combobox");
    row.fx2 = std::make_unique<SubProjectParameterString> (this, prefix + "Fx2", "FX 2", 191, 21, 682, y + 21, false, fxList, nothing,
                                                           "combobox");
    // Has no size and no choices; it exists so that the hand-edited pattern is held as a parameter
    // value next to the visible settings.
    row.ownPattern = std::make_unique<SubProjectParameterString> (this, prefix + "OwnPattern", "", 0, 0, 0, 0, false,
                                                                  juce::StringArray(), juce::String(), "hidden");
    // The button keeps raw pointers to the pattern and own-pattern parameters, so both must exist
    // before it and must not be replaced while it lives. The same holds for the transform button
    // and its data below.
    row.edit = std::make_unique<EditButton> (this, row.pattern.get(), row.ownPattern.get(), prefix + "Edit", "Edit", y + 29, juce::String());
    row.inputTransformData = std::make_unique<SubProjectParameterString> (this, prefix + "InputTransformData", "", 0, 0, 0, 0, false,
                                                                          juce::StringArray(), juce::String(), "hidden");
    row.inputTransform = std::make_unique<InputTransformButton> (this, row.inputTransformData.get(), prefix + "InputTransform", "CFX",
                                                                 38, 18, 315, y + 29, juce::String());
}

SubProjectTessivane::SubProjectTessivane (PluginModel* model)
    : SubProject (model)
{
    buildRow (top, "top", 100, nothing, "nonchords");
    buildRow (chords, "chords", 31, "04s beat", "chords");
    buildRow (bottom, "bottom", 169, nothing, "nonchords");
    buildRow (extra, "extra", 238, nothing, "nonchords");

    operationMode = std::make_unique<SubProjectParameterString> (this, "operationMode", "Mode", 193, 21, 74, 338, false,
                                                                 juce::StringArray { restartOnChordChange, "Keep on running" },
                                                                 restartOnChordChange, "combobox");
    arpMode = std::make_unique<SubProjectParameterString> (this, "arpMode", "Arp", 193, 21, 74, 363, false,
                                                           juce::StringArray { "Constant direction", "Octave cycle" }, "Constant direction",
                                                           "combobox");
    tripletize = std::make_unique<SubProjectParameterString> (this, "tripletize", "Tripletize", 70, 21, 289, 338, false,
                                                              juce::StringArray { "Off", "On" }, "Off", "button");
    globalInputTransformData = std::make_unique<SubProjectParameterString> (this, "globalInputTransformData", "", 0, 0, 0, 0, false,
                                                                            juce::StringArray(), juce::String(), "hidden");
    globalInputTransform = std::make_unique<InputTransformButton> (this, globalInputTransformData.get(), "globalInputTransform", "Page CFX",
                                                                   70, 21, 289, 363, juce::String());
    fx1 = std::make_unique<SubProjectParameterString> (this, "fx1", "FX 1", 214, 21, 411, 338, false, getFxList ("fx"), nothing, "combobox");
    fx2 = std::make_unique<SubProjectParameterString> (this, "fx2", "FX 2", 214, 21, 411, 363, false, getFxList ("fx"), nothing, "combobox");

    unscaledWidth = 900;
    unscaledHeight = 510;
    showOctaveInPageHeader = true;
    showPageHeader = true;
    showSwingInPageHeader = true;
    pageHeaderScaleChooserMode = 0;

    chordsConceptFolder = LoadSave::dataDirectory.getChildFile ("chords");
    bottomConceptFolder = LoadSave::dataDirectory.getChildFile ("merged");
    // Bottom, top and extra draw from the same folder, but each list is read through its own
    // variable, so the folders can be told apart in generate().
    topExtraConceptFolder = LoadSave::dataDirectory.getChildFile ("merged");

    auto bottomNames = Tools::getAllConceptNamesForDirectory (bottomConceptFolder);
    auto chordsNames = Tools::getAllConceptNamesForDirectory (chordsConceptFolder);
    auto topExtraNames = Tools::getAllConceptNamesForDirectory (topExtraConceptFolder);
    // The empty choice goes in front of the sorted-out names, so a row can be switched off
    // whatever the folder contains, even when it is empty.
    for (auto* names : { &bottomNames, &chordsNames, &topExtraNames })
        names->insert (0, nothing);

    const std::pair<Row*, juce::StringArray*> patternLists[] = {
        { &top, &topExtraNames }, { &chords, &chordsNames }, { &bottom, &bottomNames }, { &extra, &topExtraNames }
    };
    for (auto& [row, names] : patternLists)
    {
        auto* box = row->pattern->comboBox;
        // The value stays as constructed; only the offered items change.
        box->clear (juce::dontSendNotification);
        // JUCE reserves item ID 0 for "nothing selected", so the IDs start at 1: the empty choice
        // gets 1 and the first concept 2.
        for (int i = 0; i < names->size(); ++i)
            box->addItem ((*names)[i], i + 1);
        // The options are kept equal to the items in the box. Clearing the box dropped its
        // selection, so the current value has to be shown again afterwards.
        row->pattern->options = *names;
        row->pattern->showCurrentValue();
    }

    // The flag is cleared for all parameters first and then set again for the four pattern
    // choices. In the opposite order the patterns would lose it too.
    for (auto* parameter : parameters)
        parameter->valueChangeCreatesNewRndSeed = false;
    for (auto* row : getRows())
        row->pattern->valueChangeCreatesNewRndSeed = true;

    for (auto* row : getRows())
        for (auto* parameter : std::initializer_list<SubProjectParameter*> { row->fx1.get(), row->fx2.get(), row->ownPattern.get(),
                                                                             row->inputTransformData.get(), row->solo.get(),
                                                                             row->mute.get(), row->channel.get() })
            parameter->inChecksumEvenIfDefault = false;
    for (auto* parameter : std::initializer_list<SubProjectParameter*> { fx1.get(), fx2.get(), arpMode.get(), globalInputTransformData.get() })
        parameter->inChecksumEvenIfDefault = false;

    // The conditions differ by kind: a pattern is tested for the text "Random" in its value, an
    // effect for being anything but the empty choice.
    for (auto* row : getRows())
        addRandomizeCondition (row->pattern.get(), "contains", "Random");
    for (auto* parameter : { fx1.get(), fx2.get(), top.fx1.get(), top.fx2.get(), chords.fx1.get(), chords.fx2.get(),
                             bottom.fx1.get(), bottom.fx2.get(), extra.fx1.get(), extra.fx2.get() })
        addRandomizeCondition (parameter, "isNot", nothing);

    // The common placement is applied first; the individual label bounds below come after it so
    // that they have the last word.
    for (auto* parameter : parameters)
        parameter->showDisplayNameBelowEditor();

    for (auto* row : getRows())
    {
        auto& p = *row->pattern;
        const auto e = p.editorBounds;
        // For the top row the box is 240 by 25 at 184, 100, which puts the label at 196, 130 with
        // a width of 228.
        p.displayLabelBounds = { e.width - 12, 15, e.x + 12, e.y + e.height + 5 };
        p.displayLabel.setJustificationType (juce::Justification::centredLeft);
    }
    putLabelLeftOfEditor (*operationMode, 47, 21);
    putLabelLeftOfEditor (*arpMode, 47, 21);
    // The width of 0 leaves the label no room, since the button itself carries the text's place at
    // that position.
    tripletize->displayLabelBounds = { 0, 25, tripletize->editorBounds.x, tripletize->editorBounds.y };
    tripletize->displayLabel.setJustificationType (juce::Justification::centredLeft);
    putLabelLeftOfEditor (*fx1, 33, 21);
    putLabelLeftOfEditor (*fx2, 33, 21);
    for (auto* row : getRows())
    {
        putLabelLeftOfEditor (*row->fx1, 33, 21);
        putLabelLeftOfEditor (*row->fx2, 33, 21);
    }

    const char* const coverTexts[] = { "xxxxxx", "xxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx" };
    for (auto* row : getRows())
    {
        for (int i = 0; i < 3; ++i)
        {
            auto& label = row->coverLabels[i];
            label.setText (coverTexts[i], juce::dontSendNotification);
            label.setFont (juce::Font (14.0f));
            label.setJustificationType (juce::Justification::centred);
            // JUCE reads this as alpha, red, green, blue: black at about half opacity. The labels
            // stay invisible until checkTheEditAndInputTransformButtons() finds a row not in use.
            label.setColour (juce::Label::textColourId, juce::Colour (0x80000000));
            label.setVisible (false);
        }
    }
}

SubProjectTessivane::~SubProjectTessivane()
{
    // Runs while the rows and their parameters still exist, because members are destroyed only
    // after the destructor body has finished.
    deletePanel();
}

//==================================================================================================
SubProjectTessivane::Row* SubProjectTessivane::getRowForEffects (const juce::String& rowName)
{
    // Takes the capitalised names that getRowNameForEffects() returns, not the lower-case
    // prefixes. The bottom row answers to "Bottom" as well as to "Bass", the name that function
    // gives it. An unknown name gives null, which applyFx() treats as no effect.
    if (rowName == "Top") return &top;
    if (rowName == "Chords") return &chords;
    if (rowName == "Bottom" || rowName == "Bass") return &bottom;
    if (rowName == "Extra") return &extra;
    return nullptr;
}

SubProjectTessivane::Row* SubProjectTessivane::getRowByPrefix (const juce::String& prefix)
{
    for (auto* row : getRows())
        if (row->prefix == prefix)
            return row;
    return nullptr;
}

juce::String SubProjectTessivane::getRowNameForEffects (const Row& row)
{
    if (row.prefix == "chords") return "Chords";
    if (row.prefix == "top") return "Top";
    if (row.prefix == "bottom") return "Bass";
    return "Extra";
}

int SubProjectTessivane::getChannelForRow (const Row& row)
{
    // Clamped to 1 to 16, so a stored value outside that range still gives a valid MIDI channel:
    // 20 becomes 16 and 0 becomes 1.
    return juce::jlimit (lowestChannel, highestChannel, StringTools::readSaturatedInt (row.channel->getValue (-1)));
}

int SubProjectTessivane::getOctaveShiftForRow (juce::String rowText)
{
    auto* row = getRowByPrefix (rowText);
    if (row == nullptr)
        return 0;

    const auto value = row->octave->getValue (-1);
    // The position in the table minus 3 is the shift: "+2" stands at index 5 and gives 2, "-3" at
    // index 0 gives -3. The middle slot is never compared, so "0" and any unknown text end in the
    // final return of 0.
    const char* const texts[] = { "-3", "-2", "-1", "", "+1", "+2", "+3" };
    for (int i = 0; i < 7; ++i)
        if (i != 3 && value == texts[i])
            return i - 3;
    return 0;
}

// Applies one effect in place to the transformer's pattern. With rowFx set, the effect comes from
// the named row, otherwise from the page; number 1 means the first box and any other number the
// second. Effects are found by comparing the full text, and a text that matches nothing leaves the
// pattern unchanged.
void SubProjectTessivane::applyFx (int fxNumber, juce::String rowName, PatternTransformer* transformer, bool rowFx)
{
    if (transformer == nullptr || transformer->pattern == nullptr)
        return;

    juce::String effect;
    if (rowFx)
    {
        if (auto* row = getRowForEffects (rowName))
            effect = (fxNumber == 1 ? row->fx1 : row->fx2)->getValue (-1);
    }
    else
    {
        effect = (fxNumber == 1 ? fx1 : fx2)->getValue (-1);
    }

    // This test has to come before the prefix is stripped, because afterwards a non-chords effect
    // looks the same as a plain one.
    if (effect.startsWith (nonChordsPrefix) && rowName == "Chords")
        return;
    effect = effect.replace (nonChordsPrefix, "");

    auto* pattern = transformer->pattern;
    // Bounded by the steps that exist as well as by the declared length, so the loops cannot index
    // past the array. The matched transformers below return at once, so this value is not used
    // after one of them has changed the pattern.
    const int length = juce::jmin (pattern->length, pattern->steps.size());
    auto& t = *transformer;

    struct Velocity { const char* name; double amount; };
    for (const auto& v : { Velocity { "Randomize velocity (S)", 0.15 }, Velocity { "Randomize velocity (M)", 0.35 },
                           Velocity { "Randomize velocity (L)", 0.65 }, Velocity { "Randomize velocity (XL)", 0.9 } })
        if (effect == v.name)
            return t.randomizeVelocity (1.0, v.amount, 1.0, v.amount);

    if (effect.startsWith ("Add notes ("))
    {
        if (length == 0)
            return;

        // Stays true when no odd-numbered step holds a note, for example with notes on steps 0, 4
        // and 8. Free places are then counted on even steps only, which keeps the coarser grid.
        bool evenOnly = true;
        for (int s = 1; s < length; s += 2)
            evenOnly = evenOnly && ! pattern->steps[s]->isNote;

        int free = 0;
        bool anyNote = false;
        int lowNote = 0, highNote = 0;
        // These ranges hold only for a pattern without notes. The first note found replaces all
        // four limits, and later ones widen them, so added notes get the range already in use.
        double lowVelocity = 0.01, highVelocity = 1.0;
        for (int s = 0; s < length; ++s)
        {
            auto* step = pattern->steps[s];
            if (isHold (step) && (! evenOnly || s % 2 == 0))
                ++free;
            if (step->isNote)
            {
                lowNote = anyNote ? juce::jmin (lowNote, step->noteValue) : step->noteValue;
                highNote = anyNote ? juce::jmax (highNote, step->noteValue) : step->noteValue;
                lowVelocity = anyNote ? juce::jmin (lowVelocity, step->velocity) : step->velocity;
                highVelocity = anyNote ? juce::jmax (highVelocity, step->velocity) : step->velocity;
                anyNote = true;
            }
        }

        if (free == 0)
            return;

        struct Adding { const char* name; double share; bool all; bool even; };
        const Adding table[] = { { "Add notes (S)", -1.0, false, true }, { "Add notes (M)", 0.35, false, true },
                                 { "Add notes (L)", 0.5, false, true }, { "Add notes (XL)", 0.8, false, false },
                                 { "Add notes (XXL)", 1.0, true, false } };
        for (const auto& a : table)
        {
            if (effect != a.name)
                continue;
            // With 16 steps, notes on 0, 4, 8 and 12 and no stops, four even steps are free. S
            // then adds 1, M 1 (4 * 0.35 = 1.4, cut to 1), L 2, XL 3 and XXL all 4. The lower
            // limit of 1 keeps M from adding nothing when only two places are free.
            const int count = a.all ? free : (a.share < 0.0 ? 1 : juce::jmax (1, (int) (free * a.share)));
            return t.addSomeNotes (0.0, count, lowNote, highNote, a.even && evenOnly, lowVelocity, highVelocity);
        }
        return;
    }

    if (effect.startsWith ("Remove notes ("))
    {
        // A pattern without notes is left alone. Whether it contains stops is passed on to the
        // removal, so that has to be determined before any step is changed.
        bool anyNote = false, hasStops = false;
        for (int s = 0; s < length; ++s)
        {
            anyNote = anyNote || pattern->steps[s]->isNote;
            hasStops = hasStops || pattern->steps[s]->isStop;
        }
        if (! anyNote)
            return;

        struct Removing { const char* name; double amount; };
        for (const auto& r : { Removing { "Remove notes (S)", 0.0 }, Removing { "Remove notes (M)", 0.25 },
                               Removing { "Remove notes (L)", 0.5 }, Removing { "Remove notes (XL)", 0.75 },
                               Removing { "Remove notes (XXL)", 1.0 } })
            if (effect == r.name)
                return t.removeSomeNotes (0.0, r.amount, hasStops);
        return;
    }

    struct Lengths { const char* name; int minimum, maximum; };
    for (const auto& l : { Lengths { "Randomize note length: 1 to 2 steps", 1, 2 }, Lengths { "Randomize note length: 1 to 4 steps", 1, 4 },
                           Lengths { "Randomize note length: 2 to 4 steps", 2, 4 }, Lengths { "Randomize note length: 2 to 6 steps", 2, 6 },
                           Lengths { "Randomize note length: 4 to 6 steps", 4, 6 }, Lengths { "Randomize note length: 4 to 8 steps", 4, 8 },
                           Lengths { "Randomize note length: 4 to 10 steps", 4, 10 } })
        if (effect == l.name)
            return t.randomizeNoteLength (0.0, l.minimum, l.maximum);

    for (int factor = 2; factor <= 4; ++factor)
        if (effect == "Pattern length * " + juce::String (factor))
        {
            t.multiplyLength (factor);
            return;
        }

    struct Changing { const char* name; double amount; int maximum; bool up; };
    for (const auto& c : { Changing { "Randomize notes (S)", 0.0, 1, true }, Changing { "Randomize notes (M)", 0.3, 1, true },
                           Changing { "Randomize notes (L)", 0.6, 1, false }, Changing { "Randomize notes (XL)", 1.0, 1, false },
                           Changing { "Randomize notes (XXL)", 1.0, 2, false } })
        if (effect == c.name)
            return t.changeSomeNotes (0.0, c.amount, c.maximum, c.up, "none");

    // What is left are the effects that work step by step. The empty choice and the ZorodEzuz
    // texts also arrive here and pass through without a change.
    for (int s = 0; s < length; ++s)
    {
        auto* step = pattern->steps[s];
        if (effect == "Remove note stops" && step->isStop)
            step->setAsEmpty();
        else if (effect == "Remove step effects")
            step->clearExtraDataValues();
        else if (effect == "Remove velocity changes" && step->isNote)
            step->setVelocityD (1.0);
    }
}

//==================================================================================================
void SubProjectTessivane::removeRepeatedStops (PatternModel* pattern)
{
    // Keeps the first stop after a note and empties later ones until the next note; steps that
    // hold do not reset this. Note, stop, hold, stop, note, stop becomes note, stop, hold, empty,
    // note, stop. A stop before the first note is kept, as nothing is pending at the start.
    bool stopPending = false;
    const int length = juce::jmin (pattern->length, pattern->steps.size());

    for (int s = 0; s < length; ++s)
    {
        auto* step = pattern->steps[s];
        if (step->isStop)
        {
            if (stopPending)
                step->setAsEmpty();
            stopPending = true;
        }
        else if (step->isNote)
        {
            stopPending = false;
        }
    }
}

// Turns a freshly copied pattern into its final form for a row. The order is deliberate in effect:
// the own pattern replaces the contents first, effects work on that, velocity and octave are
// scaled on the result, and silencing comes last so that no earlier step can bring notes back.
void SubProjectTessivane::applyRowSettings (PatternModel* pattern, Row& row, const RowPatternSettings& settings)
{
    pattern->setRepeat (settings.repeat);
    pattern->setChannel (getChannelForRow (row));
    pattern->inputTransformer.setValuesFromString (row.inputTransformData->getValue (-1));

    const auto ownPattern = row.ownPattern->getValue (-1);
    // An own pattern belongs to a concept with a single pattern. With more than one it would be
    // written over each of them, so it is ignored.
    if (settings.conceptPatternCount == 1 && ownPattern.isNotEmpty())
        pattern->setFromPatternString (ownPattern);

    // The seed comes from the generator in generate(), so the random effects on this pattern
    // repeat for the same project seed.
    PatternTransformer transformer (pluginModel, pattern, settings.seed);
    const auto rowName = getRowNameForEffects (row);
    // Row effects run before page effects, and box 1 before box 2. Swapping them changes the
    // result: doubling the length before adding notes offers more free steps than doing it
    // afterwards.
    applyFx (1, rowName, &transformer, true);
    applyFx (2, rowName, &transformer, true);
    applyFx (1, rowName, &transformer, false);
    applyFx (2, rowName, &transformer, false);

    // Comes after the effects because removing notes can leave several stops in a row where a note
    // used to separate them.
    removeRepeatedStops (pattern);
    transformer.sanitizeVelocity();

    const double factor = row.velocity->getValue (-1);
    if (factor != 1.0)
    {
        // The length is read again because an effect may have changed it. Only notes are scaled,
        // so a note at 0.8 with the slider at 0.5 ends at 0.4.
        const int length = juce::jmin (pattern->length, pattern->steps.size());
        for (int s = 0; s < length; ++s)
            if (auto* step = pattern->steps[s]; step->isNote)
                step->setVelocityD (juce::jlimit (0.0, 1.0, step->velocity * factor));
    }

    // Added to the shift the pattern already carries, then limited to four octaves either way: 3
    // plus 2 gives 4, not 5.
    if (const int shift = getOctaveShiftForRow (row.prefix); shift != 0)
        pattern->setOctShift (juce::jlimit (-4, 4, pattern->octShift + shift));

    if (tripletize->getValue (-1) == "On")
        transformer.tripletize();

    const auto speed = row.speed->getValue (-1);
    // Double speed halves the note length and half speed doubles it, within 2 to 384. A length of
    // 3 halves to 1 and is raised to 2; 384 doubled stays 384. "1x" matches neither branch.
    if (speed == "2x")
        pattern->setNoteLength (juce::jlimit (2, 384, (int) (pattern->noteLength * 0.5)));
    else if (speed == "0.5x")
        pattern->setNoteLength (juce::jlimit (2, 384, pattern->noteLength * 2));

    if (settings.silence)
    {
        // Silenced rows other than chords shrink to one step, unless the pattern is inactive. The
        // chords keep their length, and with it the time their groups take up.
        if (&row != &chords && pattern->active != 0)
            pattern->setLength (1);
        transformer.removeAllNotes (0.0, false, true, true);
        transformer.setEverythingToStopSymbols (0.0, true);
        transformer.removeAllExtraData (0.0);
    }
}

//==================================================================================================
void SubProjectTessivane::generate()
{
    // Set for the whole run and cleared on both ways out. The early return below also reports
    // completion, so a caller waiting for that call is not left hanging.
    isGenerating = true;

    if (pluginModel != nullptr)
    {
        // The page is rebuilt under the sequencers that play it: each is asked to stop first.
        pluginModel->removeAllInputNotesFromRunningSequencers (true);
        for (auto* sequencer : pluginModel->runningSequencers)
            sequencer->stopRequested = true;
        pluginModel->ccTickManager.reset();
    }

    // Has to run before the own patterns are read below: when a row's concept has changed, this is
    // what discards the pattern edited for the old one.
    checkTheEditAndInputTransformButtons();

    auto* page = getCurrentPage();
    if (page == nullptr || pluginModel == nullptr || pluginModel->loadSave == nullptr)
    {
        isGenerating = false;
        generateHasFinishedSuccessfully();
        return;
    }

    rndSeed = getSeed (currentSlot);
    // The same seed gives the same page for the same settings and files. Adding, removing or
    // moving a draw shifts all later ones and changes what existing seeds produce.
    juce::Random random (rndSeed);

    const bool anySolo = top.solo->getValue (-1) == "On" || chords.solo->getValue (-1) == "On"
                         || bottom.solo->getValue (-1) == "On" || extra.solo->getValue (-1) == "On";
    // Solo outranks mute: as soon as one row is soloed only soloed rows sound, and a row that is
    // both soloed and muted still plays.
    const auto isActive = [anySolo] (const Row& row)
    {
        return row.solo->getValue (-1) == "On" || (! anySolo && row.mute->getValue (-1) != "On");
    };

    const bool melodyPick = fx1->getValue (-1) == pickOneMelodyRow || fx2->getValue (-1) == pickOneMelodyRow;
    int pick[melodyPickLength] = {};
    if (melodyPick)
    {
        juce::Array<int> candidates;
        // The numbers are row identities stored in pick[] and must agree with the second table of
        // the same name further down.
        const std::pair<Row*, int> melodyRows[] = { { &top, 0 }, { &bottom, 1 }, { &extra, 2 } };
        for (auto& [row, index] : melodyRows)
        {
            const auto value = row->pattern->getValue (-1);
            if (isActive (*row) && value.isNotEmpty() && value != nothing)
                candidates.add (index);
        }

        if (! candidates.isEmpty())
        {
            // Only the first group is chosen at random; after that the candidates take turns. With
            // top (0) and extra (2) the picks run random, 2, 0, 2, 0 and so on.
            pick[0] = candidates[random.nextInt (candidates.size())];
            for (int i = 1; i < melodyPickLength; ++i)
                pick[i] = candidates[i % candidates.size()];
        }
    }

    // The page and its patterns are cleared before the new settings are written, so nothing from
    // the previous run carries over into groups that are not filled this time.
    page->setArpType (0);
    page->inputTransformer.reset();
    for (auto* pattern : page->getPatternModels())
        if (pattern != nullptr)
            pattern->init (false, true);
    page->setPatternTriggerType (operationMode->getValue (-1) == restartOnChordChange ? 1 : 2);
    page->setArpType (arpMode->getValue (-1) == "Constant direction" ? 0 : 1);
    page->inputTransformer.setValuesFromString (globalInputTransformData->getValue (-1));

    auto& loadSave = *pluginModel->loadSave;

    // Chords: the page's top-level groups.
    {
        // The random number is drawn even if no file is found, so the draws that follow do not
        // depend on this lookup succeeding.
        const auto file = Tools::getPatternForConceptName (chordsConceptFolder, chords.pattern->getValue (-1), random.nextInt());
        PageModel concept (pluginModel, PageModel::temporaryPageIndex);

        if (file.existsAsFile() && loadSave.setPageModelFromFile (&concept, file, true, true))
        {
            const auto fxA = chords.fx1->getValue (-1);
            const auto fxB = chords.fx2->getValue (-1);
            const bool zorod = fxA.contains (zorodEzuz) || fxB.contains (zorodEzuz);
            // Repeat codes as used for the patterns: 0 when the button is On, -1 when it is Off. A
            // ZorodEzuz effect overrides both below.
            int repeat = chords.repeat->getValue (-1) == "On" ? 0 : -1;

            if (zorod)
            {
                // The concept is copied aside first, because it is about to be the target of the
                // additions and cannot serve as their source as well.
                PageModel copies (pluginModel, PageModel::temporaryPageIndex);
                copies.addActivePatternsFromSecondPage (&concept, 0, false);
                const int c = countActivePatterns (copies);
                const auto ownPattern = chords.ownPattern->getValue (-1);

                for (int k = 0; k < 12; ++k)
                {
                    // The second argument advances by one whole set per round: with three patterns
                    // they start at 0, 3, 6 and so on up to 33.
                    const auto added = concept.addActivePatternsFromSecondPage (&copies, k * c, false);
                    // The own pattern must be written into the copies here, since
                    // applyRowSettings() uses it only if the concept counts a single active
                    // pattern.
                    if (c == 1 && ownPattern.isNotEmpty())
                        for (auto* pattern : added)
                            pattern->setFromPatternString (ownPattern);
                }

                // If the two boxes hold different variants, "repeat forever" wins over "no
                // repeat", and "play once" applies only when neither is present. The row's Repeat
                // button has no say, which is why checkVisibilitiesEtc() hides it.
                if (fxA.contains ("repeat forever") || fxB.contains ("repeat forever"))
                    repeat = -2;
                else if (fxA.contains ("no repeat") || fxB.contains ("no repeat"))
                    repeat = -1;
                else
                    repeat = 0;
            }

            // Counted again because the copies above may have multiplied the patterns. If they
            // exceed the page's capacity no chords are added at all, rather than only part of
            // them.
            const int conceptCount = countActivePatterns (concept);
            if (conceptCount <= PageModel::numPatterns)
            {
                const auto added = page->addActivePatternsFromSecondPage (&concept, 0, false);
                for (auto* pattern : added)
                    applyRowSettings (pattern, chords, { repeat, conceptCount, random.nextInt(), ! isActive (chords) });
            }
        }
    }

    // Melody rows: one group into each chords group.
    const std::pair<Row*, int> melodyRows[] = { { &top, 0 }, { &bottom, 1 }, { &extra, 2 } };
    for (auto& [row, index] : melodyRows)
    {
        const auto folder = row == &bottom ? bottomConceptFolder : topExtraConceptFolder;
        const int repeat = row->repeat->getValue (-1) == "On" ? 0 : -1;

        // The loop has no fixed end: the number of groups is read from the page on each round. The
        // concept is looked up anew as well, so successive groups can receive different files
        // where the lookup depends on the random number.
        for (int k = 0;; ++k)
        {
            const auto file = Tools::getPatternForConceptName (folder, row->pattern->getValue (-1), random.nextInt());
            PageModel concept (pluginModel, PageModel::temporaryPageIndex);

            if (! file.existsAsFile() || ! loadSave.setPageModelFromFile (&concept, file, true, true))
                break;

            const int n = countActivePatterns (concept);
            int g = page->getActiveToplevelPatternIDs (false).size();
            const int t = concept.getActiveToplevelPatternIDs (false).size();
            // Without chords there is no group to join, yet the row should still play once. This
            // is noted before adding, because the added group would otherwise count as one on the
            // next round.
            const bool lastPass = g == 0;
            g = juce::jmax (1, g);

            if (k >= g)
                break;

            // The comma expression draws a number and discards it when the concept has no groups,
            // so both cases use up one draw and the sequence stays aligned.
            const int j = t > 0 ? random.nextInt (t) : (random.nextInt(), 0);
            const auto added = page->addToplevelGroupFromSecondPage (k, &concept, j, true);
            // With the one-melody effect the other rows are still added to the group, but
            // silenced. If pick[3] is 2, only extra sounds in group 3. Groups from number 100 on
            // have no pick and play all active rows.
            const bool pickedOther = melodyPick && k < melodyPickLength && pick[k] != index;

            // A silenced row draws its seed like an active one, so muting it does not by itself
            // shift the draws for the patterns that follow.
            for (auto* pattern : added)
                applyRowSettings (pattern, *row, { repeat, n, random.nextInt(), ! isActive (*row) || pickedOther });

            if (lastPass)
                break;
        }
    }

    isGenerating = false;
    generateHasFinishedSuccessfully();
}

//==================================================================================================
void SubProjectTessivane::checkVisibilitiesEtc()
{
    // The chords Repeat button has a rule of its own: hidden under a ZorodEzuz effect, shown with
    // a pattern, and without a pattern shown only while the row is soloed.
    const bool zorod = chords.fx1->getValue (-1).contains (zorodEzuz) || chords.fx2->getValue (-1).contains (zorodEzuz);
    bool visible = ! zorod;
    if (! zorod && chords.pattern->getValue (-1) == nothing)
        visible = chords.solo->getValue (-1) == "On";

    setEditorVisible (*chords.repeat, visible);
}

void SubProjectTessivane::checkTheEditAndInputTransformButtons()
{
    for (auto* row : getRows())
        row->edit->calculateDataString (-1);

    for (auto* button : { top.inputTransform.get(), chords.inputTransform.get(), bottom.inputTransform.get(),
                          extra.inputTransform.get(), globalInputTransform.get() })
    {
        button->setValue ("clickable", -1, false);
        button->triggerDrawing();
    }

    for (auto* row : { &chords, &top, &extra, &bottom })
    {
        // A soloed row stays in view even without a pattern, because its solo silences the others
        // and the button must remain reachable to undo it.
        const bool inUse = row->pattern->getValue (-1) != nothing || row->solo->getValue (-1) == "On";

        // The pattern box is left out on purpose of this list: hiding it would take away the means
        // to bring an unused row back. The edit button is absent too, as it shows its state by
        // being enabled or disabled.
        for (auto* parameter : std::initializer_list<SubProjectParameter*> {
                 row->velocity.get(), row->octave.get(), row->repeat.get(), row->speed.get(), row->solo.get(), row->mute.get(),
                 row->channel.get(), row->fx1.get(), row->fx2.get(), row->ownPattern.get(), row->inputTransformData.get() })
        {
            if (row == &chords && parameter == row->repeat.get())
                checkVisibilitiesEtc();
            else
                setEditorVisible (*parameter, inUse);
        }

        setEditorVisible (*row->inputTransform, inUse);
        for (auto& label : row->coverLabels)
            label.setVisible (! inUse);
    }
}

//==================================================================================================
void SubProjectTessivane::showBoardingInstructions()
{
    if (boardingInstructionsShown)
        return;
    // The flag limits this to once per object, the marker file to once per settings directory. The
    // marker is written before the window opens, so closing it in any way counts as having seen
    // it.
    boardingInstructionsShown = true;

    const auto marker = LoadSave::settingsDirectory.getChildFile (instructionsMarkerName);
    if (marker.existsAsFile())
        return;

    // A marker that cannot be written only means the window comes again next time.
    WholeFileWriter::replaceWithText (marker, {}, nullptr);

    // Held as a member because the answer arrives later through a callback, after this method has
    // returned.
    welcomeWindow = std::make_unique<juce::AlertWindow> (
        "Welcome!",
        juce::String ("Tessivane is a flexible and powerful songwriting engine.\nThe presets and extra packages will already give you a lot of material to work with.\n")
            + "\nIt is highly recommended to watch the short quickstart tutorial.\n"
            + "Within a few minutes, you will learn to create your own chord transformers.",
        juce::MessageBoxIconType::NoIcon,
        pluginModel != nullptr ? pluginModel->editor : nullptr);
    welcomeWindow->addButton ("Watch quickstart tutorial", 1, juce::KeyPress (juce::KeyPress::returnKey));
    welcomeWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Becomes null when the window is deleted. As the window is owned by this object, a live
    // window also means that the captured this is still valid, so it must be tested before any
    // member is used.
    juce::Component::SafePointer<juce::Component> shown (welcomeWindow.get());
    PlatformServices::get().showModalWindow (*welcomeWindow, [this, shown] (int result)
    {
        // an answer for a window that has gone with its sub-project is no answer
        if (shown == nullptr)
            return;

        // the window is still inside its own callback here; it goes right after
        juce::MessageManager::callAsync ([this, shown] { if (shown != nullptr) welcomeWindow.reset(); });

        // The tutorial button and the return key give 1, Cancel and the escape key give 0.
        if (result != 0)
            PlatformServices::get().openUrl (juce::URL (tutorialAddress));
    });
}

// First of three steps that carry the channels across a preset load: they are noted here, perhaps
// restored in callAfterLoadButBeforeGenerate(), and the flag is dropped in
// callAfterPresetLoadAttempt() if it is still set.
void SubProjectTessivane::callBeforePresetLoad()
{
    isLoadingPreset = true;
    channelsBeforePresetLoad.clear();
    for (auto* row : getRows())
        channelsBeforePresetLoad.add (StringTools::readSaturatedInt (row->channel->getValue (-1)));
}

void SubProjectTessivane::callAfterPresetLoadAttempt()
{
    // Clears the flag even if the load got no further, so that a later load of another kind does
    // not restore old channels.
    isLoadingPreset = false;
}

void SubProjectTessivane::callAfterLoadButBeforeGenerate()
{
    // A preset with all rows on channel 1 is taken as one that assigns no channels. Channels 1, 2,
    // 3, 4 then survive a preset with 1, 1, 1, 1, while one with 1, 1, 2, 1 replaces them.
    bool allChannelsOne = true;
    for (auto* row : getRows())
        allChannelsOne = allChannelsOne && row->channel->getValue (-1) == "1";

    if (isLoadingPreset && allChannelsOne)
    {
        const auto rows = getRows();
        // The saved numbers carry no row names, so this relies on getRows() giving the same order
        // here as in callBeforePresetLoad().
        for (int i = 0; i < 4; ++i)
            rows[(size_t) i]->channel->setValue (juce::String (channelsBeforePresetLoad[i]), -1, false);
    }

    isLoadingPreset = false;
    // Comes after the channels and loaded values are final and before generating, so the buttons
    // and row visibility match what was loaded.
    checkTheEditAndInputTransformButtons();
}

void SubProjectTessivane::callBeforeCalculateGenerateButtonActiveState()
{
    checkTheEditAndInputTransformButtons();
}

void SubProjectTessivane::mainComponentWasResized()
{
    SubProject::mainComponentWasResized();

    // Each y is 10 more than the one passed to buildRow() for that row, 110 against 100 for top.
    // Moving a row means changing both places.
    const std::pair<Row*, int> rowsAndY[] = { { &top, 110 }, { &chords, 41 }, { &bottom, 179 }, { &extra, 248 } };
    for (auto& [row, y] : rowsAndY)
    {
        // The three covers lie over the controls they stand in for: the channel box, the stretch
        // from velocity at 437 to the end of speed at 612, and the effect boxes with their labels
        // up to 873.
        row->coverLabels[0].setBounds (97, y, 57, 25);
        row->coverLabels[1].setBounds (437, y, 175, 25);
        row->coverLabels[2].setBounds (654, y, 219, 25);
    }
}
