/*
 * Edits the extra data of one step in a pop-up panel, kept one per plugin model in a map that owns
 * the panels. bindTo takes a step, saves its data as a string and loads the controls; from then on
 * each change is written to the step at once through writeOption or writePitch. Confirming
 * therefore only hides the panel and lets the step go, while cancelling puts the saved string
 * back. Combo ids are the stored values plus 1000, and valueOf takes the offset off again.
 */
#include "ui/PatternExtraDataComponent.h"

#include "foundation/PlatformServices.h"
#include "patterns/StepData.h"
#include "plugin/PluginModel.h"
#include "ui/FullScreenComponent.h"
#include "ui/ProductVariant.h"

// Being static, the copied data is shared by the panels of all plugin models in the process, so it
// can be carried from one to another.
juce::String PatternExtraDataComponent::copyString;

const std::array<juce::uint32, 11> PatternExtraDataComponent::distinctColors {
    0xffe6194b, 0xfff58231, 0xffffe119, 0xffbfef45, 0xff3cb44b, 0xff42d4f4,
    0xff4363d8, 0xff911eb4, 0xfff032e6, 0xffffe119, 0xffa9a9a9
};

namespace
{
    // The position of a key here is its index into distinctColors: "n" is 3 and "p" is 9.
    // Inserting a key shifts the colours of those after it.
    const juce::String allKeys ("-#rnvosmap");

    // Item texts with the value each stores; an empty text is a separator.
    struct Item
    {
        const char* text;
        int value;
    };

    // The offset of 1000 keeps ids away from 0, which a ComboBox reserves for no selection, and
    // makes room for negative values: -7 becomes 993 and 101 becomes 1101.
    void fill (juce::ComboBox& combo, std::initializer_list<Item> items)
    {
        for (const auto& item : items)
        {
            if (juce::String (item.text).isEmpty())
                combo.addSeparator();
            else
                combo.addItem (item.text, 1000 + item.value);
        }
    }

    // "<prefix>1" .. "<prefix>count" with the values first, first + step, ...
    void fillRun (juce::ComboBox& combo, const juce::String& prefix, const juce::StringArray& names, int first, int step,
                  const juce::String& suffix = {})
    {
        for (int i = 0; i < names.size(); ++i)
            combo.addItem (prefix + names[i] + suffix, 1000 + first + i * step);
    }

    const juce::StringArray oneToSeven { "1", "2", "3", "4", "5", "6", "7" };
    const juce::StringArray oneToFive { "1", "2", "3", "4", "5" };
    const juce::StringArray sizes { "S", "M", "L", "XL", "XXL" };

    // The three runs have their own value ranges: either direction is 101 to 107, up is 1 to 7 and
    // down is -1 to -7, so the stored number alone tells direction and amount.
    void fillNoteCombo (juce::ComboBox& combo)
    {
        fillRun (combo, "+/- ", oneToSeven, 101, 1);
        fillRun (combo, "+ ", oneToSeven, 1, 1);
        fillRun (combo, "- ", oneToSeven, -1, -1);
    }

    void fillSizeCombo (juce::ComboBox& combo)
    {
        fillRun (combo, "Up/down ", sizes, 101, 1);
        fillRun (combo, "Up ", sizes, 1, 1);
        fillRun (combo, "Down ", sizes, -1, -1);
    }

    void fillOctaveCombo (juce::ComboBox& combo)
    {
        fill (combo, { { "+/- 1", 101 }, { "+/- 2", 102 }, { "+ 1", 1 }, { "+ 2", 2 }, { "- 1", -1 }, { "- 2", -2 } });
    }

    // The values are stored in the step and looked up again when it is shown, so renumbering an
    // entry would change what existing steps display. The scale moves use 67 to 73 for plus and 77
    // to 83 for minus.
    void fillNoteMoveCombo (juce::ComboBox& combo)
    {
        // The four-row generator's page has no chord notes to move to.
        const bool chordNotes = ! BuildIdentity::projectIs ("Tessivane");

        fill (combo, { { "1 semitone up", 1 }, { "1 semitone down", 2 }, { "2 semitones up", 3 }, { "2 semitones down", 4 }, { "", 0 },
                       { "Close chord bass", 30 }, { "Close scale tonic", 31 }, { "Close scale 5th", 32 }, { "Close tonic or 5th", 33 } });
        if (chordNotes)
            fill (combo, { { "Close chord note", 36 } });
        fill (combo, { { "", 0 }, { "Next or equal chord bass", 60 }, { "Next or equal scale tonic", 61 },
                       { "Next or equal scale 5th", 62 }, { "Next or equal tonic or 5th", 63 } });
        if (chordNotes)
            fill (combo, { { "Next chord note", 64 } });
        fill (combo, { { "", 0 }, { "Close scale disharmonic", 35 }, { "Next scale disharmonic", 66 }, { "", 0 } });
        fillRun (combo, "Scale +", oneToSeven, 67, 1);
        fillRun (combo, "Scale -", oneToSeven, 77, 1);
    }

    // Here the stored value is not the interval: "+ 1" to "+ 5" store 2 to 6, "- 1" to "- 5" store
    // 21 to 25, and the entries with an added octave use 41 to 45 and 61 to 65. The octave alone
    // is 40, whose id 1040 is also this option's default.
    void fillAddNoteCombo (juce::ComboBox& combo)
    {
        fillRun (combo, "Add extra note: + ", oneToFive, 2, 1);
        fillRun (combo, "Add extra note: - ", oneToFive, 21, 1);
        combo.addSeparator();
        combo.addItem ("Add extra note: + Octave", 1040);
        combo.addSeparator();
        fillRun (combo, "Add extra note: + ", oneToFive, 41, 1, " (+ Oct)");
        fillRun (combo, "Add extra note: - ", oneToFive, 61, 1, " (+ Oct)");
    }

    void setUpProbabilitySlider (juce::Slider& slider, juce::uint32 colour)
    {
        slider.setRange (0.0, 100.0, 1.0);
        slider.setSliderStyle (juce::Slider::LinearBar);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::trackColourId, juce::Colour (colour));
    }

    // A key not in allKeys gives -1, which is raised to 0 and so takes the first colour instead of
    // indexing outside the array.
    juce::uint32 colourOfKey (const juce::String& key)
    {
        return PatternExtraDataComponent::distinctColors[(size_t) juce::jmax (0, allKeys.indexOf (key))];
    }
}

//==================================================================================================
VST3InfoLabel::VST3InfoLabel()
{
    setText (juce::String ("Attention: Not all DAWs support pitchbend output for VST3 plug-ins. Please use the VST2 version whenever possible.\n")
                 + "More info: " + infoAddress,
             juce::dontSendNotification);
    setFont (12.0f);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VST3InfoLabel::~VST3InfoLabel() = default;

void VST3InfoLabel::mouseDown (const juce::MouseEvent&)
{
    PlatformServices::get().openUrl (juce::URL (juce::String ("https://") + infoAddress));
}

//==================================================================================================
PatternExtraDataComponent::PatternExtraDataComponent (PluginModel* model) : pluginModel (model)
{
    // Each row describes one option: y is its position in the panel and defaultId the combo item
    // shown for a step without this key. A defaultId of 0 means the option has a probability but
    // no combo. The loop below copies by index, so options must not hold more entries than the
    // table.
    const struct
    {
        const char* key;
        const char* text;
        int y;
        int defaultId;
    } table[] = {
        { "-", "Turn step into '-'", 33, 0 },  { "#", "Turn step into '#'", 52, 0 }, { "r", "Resume playing notes", 95, 0 },
        { "n", "Randomize note", 114, 1101 },  { "v", "Randomize velocity", 133, 1101 }, { "o", "Randomize octave", 152, 1001 },
        { "s", "Randomize strum", 171, 1101 }, { "m", "Rand. note move", 209, 1001 },  { "a", "Rand. add note", 190, 1040 },
    };

    for (size_t i = 0; i < options.size(); ++i)
    {
        options[i].key = table[i].key;
        options[i].text = table[i].text;
        options[i].y = table[i].y;
        options[i].defaultId = table[i].defaultId;
    }

    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    resetButton.onClick = [this] { reset(); };
    copyButton.onClick = [this] { copy(); };
    pasteButton.onClick = [this] { paste(); };
    for (auto* button : { &okButton, &cancelButton, &resetButton, &copyButton, &pasteButton })
        addAndMakeVisible (*button);

    pitchLabel.setText ("Pitch:", juce::dontSendNotification);
    pitchProbabilityLabel.setText ("Probability", juce::dontSendNotification);
    pitchIntensityLabel.setText ("Intensity", juce::dontSendNotification);
    pitchLengthLabel.setText ("Length", juce::dontSendNotification);

    for (auto* slider : { &pitchProbabilitySlider, &pitchIntensitySlider })
    {
        setUpProbabilitySlider (*slider, colourOfKey ("p"));
        slider->onValueChange = [this] { writePitch(); };
    }

    pitchLengthCombo.addItem ("1 step", 1001);
    fillRun (pitchLengthCombo, {}, { "2", "3", "4", "5", "6", "7", "8" }, 2, 1, " steps");
    fill (pitchCurveCombo, { { "Linear", 1 }, { "Smooth", 2 }, { "Curve 1", 3 }, { "Curve 2", 4 } });
    fill (pitchModeCombo, { { "Pitch down to note", 1 }, { "Pitch up to note", 2 }, { "Pitch up and back", 3 },
                            { "Pitch down and back", 4 } });

    // Other formats pass pitch bend on as it is: the notice concerns VST3 only.
    if (pluginModel != nullptr && pluginModel->hostedAsVst3)
        addAndMakeVisible (infoLabel);
    else
        addChildComponent (infoLabel);

    for (auto* label : { &pitchLabel, &pitchProbabilityLabel, &pitchIntensityLabel, &pitchLengthLabel })
        addAndMakeVisible (*label);
    for (auto* slider : { &pitchProbabilitySlider, &pitchIntensitySlider })
        addAndMakeVisible (*slider);
    for (auto* combo : { &pitchLengthCombo, &pitchCurveCombo, &pitchModeCombo })
    {
        combo->setJustificationType (juce::Justification::centredLeft);
        combo->onChange = [this] { writePitch(); };
        addAndMakeVisible (*combo);
    }

    for (auto& option : options)
    {
        option.label.setText (option.text, juce::dontSendNotification);
        addAndMakeVisible (option.label);
    }
    probabilityHeading.setText ("Probability:", juce::dontSendNotification);
    effectHeading.setText ("Effect:", juce::dontSendNotification);
    noteHeading.setText ("If step is a note:", juce::dontSendNotification);
    for (auto* label : { &probabilityHeading, &effectHeading, &noteHeading })
        addAndMakeVisible (*label);

    for (auto& option : options)
    {
        setUpProbabilitySlider (option.slider, colourOfKey (option.key));
        // The handler keeps a reference into options, so its elements must stay in place as long
        // as the panel lives.
        option.slider.onValueChange = [this, &option] { writeOption (option); };
        addAndMakeVisible (option.slider);
    }

    // findOption's result is used unchecked here, so these six keys, the ones with a non-zero
    // defaultId, have to remain in the table.
    fillNoteCombo (findOption ("n")->combo);
    fillSizeCombo (findOption ("v")->combo);
    fillOctaveCombo (findOption ("o")->combo);
    fillSizeCombo (findOption ("s")->combo);
    fillNoteMoveCombo (findOption ("m")->combo);
    fillAddNoteCombo (findOption ("a")->combo);
    for (auto& option : options)
    {
        if (option.defaultId == 0)
            continue;

        option.combo.setJustificationType (juce::Justification::centredLeft);
        option.combo.onChange = [this, &option] { writeOption (option); };
        addAndMakeVisible (option.combo);
    }
}

PatternExtraDataComponent::~PatternExtraDataComponent() = default;

PatternExtraDataComponent::Option* PatternExtraDataComponent::findOption (const juce::String& key)
{
    for (auto& option : options)
        if (option.key == key)
            return &option;
    return nullptr;
}

//==================================================================================================
std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>>& PatternExtraDataComponent::instances()
{
    // A static inside the function is built on first use, so it does not depend on the
    // initialisation order of other files. The map owns the panels; a parent component merely
    // shows them.
    static std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>> map;
    return map;
}

// Adds a hidden panel to root unless the model has one already. Becoming a child does not transfer
// ownership, so the panel lives until deleteInstance drops it from the map.
void PatternExtraDataComponent::createInstanceIfNeeded (PluginModel* model, juce::Component& root)
{
    auto& map = instances();
    if (map.find (model) != map.end())
        return;

    auto editor = std::make_unique<PatternExtraDataComponent> (model);
    editor->setBounds (100, 181, 823, 276);
    root.addChildComponent (*editor);
    map[model] = std::move (editor);
}

// Returns the model's panel, making it if need be; a null model gives null. If no full-screen
// component exists yet, the panel is made without a parent and is attached by a later call once
// there is one. A new panel starts hidden in both cases.
PatternExtraDataComponent* PatternExtraDataComponent::getOrCreate (PluginModel* model)
{
    if (model == nullptr)
        return nullptr;

    if (auto* existing = getInstance (model))
    {
        // made before the editor opened: it belongs over the editor now
        if (existing->getParentComponent() == nullptr && model->fullScreenComponent != nullptr)
            model->fullScreenComponent->addChildComponent (existing);
        return existing;
    }

    if (model->fullScreenComponent != nullptr)
    {
        createInstanceIfNeeded (model, *model->fullScreenComponent);
    }
    else
    {
        auto editor = std::make_unique<PatternExtraDataComponent> (model);
        editor->setBounds (100, 181, 823, 276);
        editor->setVisible (false);
        instances()[model] = std::move (editor);
    }

    return getInstance (model);
}

void PatternExtraDataComponent::hideFor (PluginModel* model)
{
    // A panel that does not exist yet is hidden anyway.
    if (auto* editor = getInstance (model))
        editor->setVisible (false);
}

// Destroys the panel, which takes itself out of its parent; pointers obtained from getInstance or
// getOrCreate are invalid afterwards. Without a panel nothing happens.
void PatternExtraDataComponent::deleteInstance (PluginModel* model)
{
    instances().erase (model);
}

// Uses find since operator[] would insert a null entry, which createInstanceIfNeeded would then
// take for an existing panel.
PatternExtraDataComponent* PatternExtraDataComponent::getInstance (PluginModel* model)
{
    const auto it = instances().find (model);
    return it != instances().end() ? it->second.get() : nullptr;
}

//==================================================================================================
void PatternExtraDataComponent::bindTo (StepData* step)
{
    // The step is not owned and must stay alive while bound. Its string is taken before any edit,
    // as cancel restores the step from it.
    editedStep = step;
    extraDataAtOpen = step != nullptr ? step->getExtraDataString() : juce::String();
    setDisplayFromModel();
}

// Turns the shown item into the stored value: id 997 gives -3, and an empty box with default 1040
// gives 40.
int PatternExtraDataComponent::valueOf (const juce::ComboBox& combo, int defaultId)
{
    // A box showing nothing (a stored list without this value) writes the option's default, never
    // a value outside every item.
    const int id = combo.getSelectedId();
    return (id != 0 ? id : defaultId) - 1000;
}

void PatternExtraDataComponent::writeOption (Option& option)
{
    if (editedStep == nullptr)
        return;

    // The list is written whole, whichever control changed: a probability of 50 with "- 3" gives {
    // 50, -3 }, while an option without a combo stores the probability alone.
    juce::Array<int> values { (int) option.slider.getValue() };
    if (option.defaultId != 0)
        values.add (valueOf (option.combo, option.defaultId));

    editedStep->setExtraDataValue (option.key, values);
}

void PatternExtraDataComponent::writePitch()
{
    if (editedStep == nullptr)
        return;

    // The order is probability, intensity, length, curve, mode; setDisplayFromModel reads the same
    // indexes 0 to 4.
    editedStep->setExtraDataValue ("p", { (int) pitchProbabilitySlider.getValue(), (int) pitchIntensitySlider.getValue(),
                                          valueOf (pitchLengthCombo, pitchDefaultLengthId),
                                          valueOf (pitchCurveCombo, pitchDefaultCurveId),
                                          valueOf (pitchModeCombo, pitchDefaultModeId) });
}

// Loads the controls from the step without notification, since the change handlers would otherwise
// write defaults into a step that lacks those keys. Nothing is touched without a step or when page
// screens are inert.
void PatternExtraDataComponent::setDisplayFromModel()
{
    if (editedStep == nullptr || ProductVariant::pageScreensAreInert())
        return;

    const auto& data = editedStep->extraData;

    for (auto& option : options)
    {
        const bool present = data.contains (option.key);
        const auto values = present ? data[option.key] : juce::Array<int>();
        option.slider.setValue (values.isEmpty() ? 0 : values.getFirst(), juce::dontSendNotification);

        // A missing key shows the default effect. A present key with a single value gives id 1000,
        // which none of these combos contains, so the box is blank; the next slider move then
        // stores the default effect, which is 101 for "n".
        if (option.defaultId != 0)
            option.combo.setSelectedId (present ? 1000 + (values.size() >= 2 ? values[1] : 0) : option.defaultId,
                                        juce::dontSendNotification);
    }

    const bool pitch = data.contains ("p");
    const auto values = pitch ? data["p"] : juce::Array<int>();
    auto valueOrNothing = [&values] (int index) { return values.size() > index ? values[index] : 0; };

    pitchProbabilitySlider.setValue (valueOrNothing (0), juce::dontSendNotification);
    // Intensity has a default of its own for a step without pitch data, whereas probability falls
    // to 0.
    pitchIntensitySlider.setValue (pitch ? valueOrNothing (1) : pitchDefaultIntensity, juce::dontSendNotification);
    pitchLengthCombo.setSelectedId (pitch ? 1000 + valueOrNothing (2) : pitchDefaultLengthId, juce::dontSendNotification);
    pitchCurveCombo.setSelectedId (pitch ? 1000 + valueOrNothing (3) : pitchDefaultCurveId, juce::dontSendNotification);
    pitchModeCombo.setSelectedId (pitch ? 1000 + valueOrNothing (4) : pitchDefaultModeId, juce::dontSendNotification);
}

//==================================================================================================
void PatternExtraDataComponent::confirm()
{
    setVisible (false);
    // The edits are already in the step. With editedStep null the write methods return at once, so
    // the panel no longer affects it.
    editedStep = nullptr;
    extraDataAtOpen = {};
}

void PatternExtraDataComponent::cancel()
{
    setVisible (false);
    if (editedStep == nullptr)
        return;

    // Clearing first removes keys added since bindTo that the saved string does not list.
    editedStep->clearExtraDataValues();
    editedStep->setExtraDataValuesFromString (extraDataAtOpen);
}

void PatternExtraDataComponent::reset()
{
    if (editedStep == nullptr)
        return;

    // The saved string is left alone, so cancel can still bring back the data from before the
    // reset.
    editedStep->clearExtraDataValues();
    setDisplayFromModel();
}

void PatternExtraDataComponent::copy()
{
    if (editedStep != nullptr)
        copyString = editedStep->getExtraDataString();
}

void PatternExtraDataComponent::paste()
{
    if (editedStep == nullptr)
        return;

    // Clearing first keeps the step's old keys from remaining beside the pasted ones.
    editedStep->clearExtraDataValues();
    editedStep->setExtraDataValuesFromString (copyString);
    setDisplayFromModel();
}

//==================================================================================================
void PatternExtraDataComponent::paint (juce::Graphics& g)
{
    // The colour is asked for only if it is specified, because JUCE's LookAndFeel asserts in
    // findColour for an unknown id.
    const auto background = getLookAndFeel().isColourSpecified (juce::ResizableWindow::backgroundColourId)
                                ? getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)
                                : juce::Colours::black;
    g.fillAll (background);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

// Only the bottom row of buttons follows the panel's size: at 823 by 276 okButton lies at x 731, y
// 238. The rest has fixed positions.
void PatternExtraDataComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    resetButton.setBounds (30, h - 38, 70, 28);
    copyButton.setBounds (108, h - 38, 70, 28);
    pasteButton.setBounds (180, h - 38, 70, 28);
    cancelButton.setBounds (w - 164, h - 38, 70, 28);
    okButton.setBounds (w - 92, h - 38, 70, 28);

    probabilityHeading.setBounds (30, 14, 150, 16);
    effectHeading.setBounds (192, 14, 150, 16);
    noteHeading.setBounds (30, 76, 300, 16);

    for (auto& option : options)
    {
        option.slider.setBounds (30, option.y, 150, 16);
        option.label.setBounds (192, option.y, 150, 16);
        option.combo.setBounds (342, option.y - 1, 165, 18);
    }

    // The notice needs room, so the pitch block moves up from 76 to 14 and the notice follows at
    // 14 + 107 = 121. Visibility is read here, so it has to be settled before setBounds, as the
    // constructor does.
    const int t = infoLabel.isVisible() ? 14 : 76;
    pitchLabel.setBounds (548, t, 72, 16);
    pitchProbabilityLabel.setBounds (548, t + 19, 72, 16);
    pitchIntensityLabel.setBounds (548, t + 38, 72, 16);
    pitchLengthLabel.setBounds (548, t + 57, 72, 16);
    pitchCurveCombo.setBounds (550, t + 75, 76, 18);
    pitchProbabilitySlider.setBounds (629, t + 19, 129, 16);
    pitchIntensitySlider.setBounds (629, t + 38, 129, 16);
    pitchLengthCombo.setBounds (629, t + 56, 129, 18);
    pitchModeCombo.setBounds (629, t + 75, 129, 18);
    if (infoLabel.isVisible())
        infoLabel.setBounds (548, t + 107, 210, 80);
}
