/*
 * Builds and lays out one pattern's row of controls and keeps it in step with the model. Control
 * handlers write straight to patternModel; changes come back as action messages from the pattern
 * or the plugin, and setDisplayFromModel then reloads the controls without notification, so that
 * loading does not write back. The handlers look patternModel up when they run, which lets
 * rebindTo swap the pattern without rewiring them. The pattern's active state and input source (-1
 * marks a child) decide which controls show, and paint draws from the same two values.
 */
#include "ui/PatternComponent.h"

#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "ui/FullScreenComponent.h"
#include "ui/InputTransformerEditor.h"
#include "ui/ProductVariant.h"
#include "foundation/InputTransformerMessages.h"
#include "patterns/PatternMessages.h"
#include "plugin/PluginMessages.h"

namespace
{
    const juce::Colour iconGrey (0xff959595);
    const juce::Colour linkBlue (0xff5c87c5);

    juce::Path powerSwitchShape()
    {
        juce::Path p;
        // JUCE measures arc angles clockwise from the top, so starting at 0.65 and ending 0.65
        // short of a full turn leaves a gap of 1.3 radians around 12 o'clock, where the vertical
        // bar goes.
        p.addCentredArc (256, 280, 170, 170, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
        p = juce::Path (p);
        juce::PathStrokeType (56.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, p);
        p.addRoundedRectangle (228, 40, 56, 230, 28);
        return p;
    }

    juce::Path arrowOutOfBoxShape()
    {
        juce::Path box;
        box.startNewSubPath (300, 100);
        box.lineTo (80, 100);
        box.lineTo (80, 430);
        box.lineTo (410, 430);
        box.lineTo (410, 220);
        juce::PathStrokeType (48.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath (box, box);
        juce::Path arrow;
        arrow.startNewSubPath (200, 310);
        arrow.lineTo (430, 80);
        juce::PathStrokeType (48.0f).createStrokedPath (arrow, arrow);
        box.addPath (arrow);
        box.addTriangle (460, 50, 460, 200, 310, 50);
        return box;
    }

    std::unique_ptr<juce::Drawable> iconDrawable (const juce::Path& shape, juce::Colour colour)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (shape);
        drawable->setFill (colour);
        return drawable;
    }

    void setSwitchImages (juce::DrawableButton& button, const juce::Path& shape)
    {
        // DrawableButton copies the drawables it is given, so these may end with the function. The
        // null states fall back to the two images that are set.
        const auto off = iconDrawable (shape, iconGrey);
        const auto on = iconDrawable (shape, juce::Colours::white);
        button.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    }

    // A small picture of the shape in white, which the button's overlay colours tint.
    juce::Image shapeImage (int width, int height, const std::function<void (juce::Graphics&, float, float)>& draw)
    {
        // The picture is twice the requested size, so it stays sharp on dense displays; draw
        // receives the doubled measures and must work in those. A 21 by 12 icon is drawn at 42 by
        // 24.
        juce::Image image (juce::Image::ARGB, width * 2, height * 2, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g, (float) width * 2, (float) height * 2);
        return image;
    }

    void setTintedImages (juce::ImageButton& button, const juce::Image& image)
    {
        // The overlays are opaque, so only the image's alpha matters and its white is replaced.
        // ImageButton also uses the down image while toggled on, which makes linkBlue the colour
        // of the on state.
        button.setImages (false, true, true, image, 1.0f, iconGrey, image, 1.0f, iconGrey.withMultipliedBrightness (1.2f),
                          image, 1.0f, linkBlue);
    }

    // The index is the mode number less one: fillModeBox adds entry i with id i + 1, and that id
    // goes to the pattern as its mode. Reordering the texts would attach them to other modes.
    const char* const modeTextsChords[] = { "Input notes", "All input notes together", "Scale", "Scale (safe)", "Input notes + scale",
                                            "Input notes + scale (safe)", "Bass note + scale", "Bass note + scale (safe)" };
}

// Gives a row its colour from the pattern id, repeating after four, so ids 2 and 6 share one. A
// negative remainder lands in the default branch.
juce::Colour PatternComponent::getRowColour (int patternId)
{
    switch (patternId % 4)
    {
        case 0: return juce::Colour (0xff6cba7a);
        case 1: return juce::Colour (0xffd0635f);
        case 2: return juce::Colour (0xffba6cac);
        default: return juce::Colour (0xff4db9be);
    }
}

// Wires up the controls, then registers as listener and loads the model values last, once the
// controls are in place. Registration is skipped for a null pattern or plugin. rowColour is fixed
// by the pattern given now; rebindTo leaves it alone.
PatternComponent::PatternComponent (PatternModel* pattern, bool first, PluginModel* model)
    : patternModel (pattern),
      pluginModel (model),
      rowColour (getRowColour (pattern != nullptr ? pattern->id : 0)),
      stepView (pattern),
      isFirst (first)
{
    addAndMakeVisible (boxLabel);
    addAndMakeVisible (tabLabel);

    setSwitchImages (activeButton, powerSwitchShape());
    activeButton.setClickingTogglesState (true);
    activeButton.setColour (juce::TextButton::buttonOnColourId, rowColour);
    activeButton.onClick = [this]
    {
        patternModel->setActive (patternModel->active == 1 ? 0 : 1, true);
        resized();
    };
    addAndMakeVisible (activeButton);

    resetButton.onClick = [this] { patternModel->doReset(); };
    addAndMakeVisible (resetButton);

    setTintedImages (linkButton, shapeImage (21, 12, [] (juce::Graphics& g, float w, float h)
    {
        g.drawRoundedRectangle (2, 4, w * 0.55f, h - 8, h * 0.3f, 4.0f);
        g.drawRoundedRectangle (w * 0.45f - 2, 4, w * 0.55f, h - 8, h * 0.3f, 4.0f);
    }));
    linkButton.setClickingTogglesState (true);
    linkButton.onClick = [this]
    {
        patternModel->setInputSource (patternModel->inputSource != -1 ? -1 : 0);
        resized();
    };
    addAndMakeVisible (linkButton);

    setSwitchImages (startHereButton, arrowOutOfBoxShape());
    startHereButton.setClickingTogglesState (true);
    startHereButton.setColour (juce::TextButton::buttonOnColourId, rowColour);
    startHereButton.onClick = [this] { patternModel->setStartHere (patternModel->startHere == 1 ? 0 : 1); };
    addAndMakeVisible (startHereButton);

    cfxButton.setColour (juce::TextButton::buttonOnColourId, rowColour);
    cfxButton.onClick = [this] { editInputTransformer(); };
    addAndMakeVisible (cfxButton);

    for (auto* label : { &weightLabel, &modeLabel, &stepSizeLabel, &octaveLabel, &runModeLabel })
        addAndMakeVisible (label);

    modeBox.setJustificationType (juce::Justification::centred);
    const char* const initialModes[] = { "Input", "Input (together)", "Scale", "Scale (safe)", "Input + scale",
                                         "Input + scale (safe)", "Input 1 + scale", "Input 1 + scale (safe)" };
    for (int i = 0; i < 8; ++i)
        modeBox.addItem (initialModes[i], i + 1);
    modeBox.onChange = [this]
    {
        // Id 0 is what a ComboBox reports when nothing is selected, and it is not a mode.
        if (modeBox.getSelectedId() > 0)
            patternModel->setMode (modeBox.getSelectedId());
    };
    addAndMakeVisible (modeBox);

    stepSizeBox.setJustificationType (juce::Justification::centred);
    // The item id is the note length in ticks, with 96 to a quarter note, so it can go to
    // setNoteLength as it is. Triplets take two thirds of the plain value: 96 gives 64 for 1/4 T
    // and 24 gives 16 for 1/16 T.
    const std::pair<int, const char*> stepSizes[] = { { 384, "1" }, { 192, "1/2" }, { 96, "1/4" }, { 64, "1/4 T" }, { 48, "1/8" },
                                                      { 32, "1/8 T" }, { 24, "1/16" }, { 16, "1/16 T" }, { 12, "1/32" },
                                                      { 8, "1/32 T" }, { 6, "1/64" }, { 4, "1/64 T" } };
    for (auto [ticks, text] : stepSizes)
        stepSizeBox.addItem (text, ticks);
    stepSizeBox.onChange = [this]
    {
        if (stepSizeBox.getSelectedId() > 0)
            patternModel->setNoteLength (stepSizeBox.getSelectedId());
    };
    addAndMakeVisible (stepSizeBox);

    octaveSlider.setSliderStyle (juce::Slider::LinearBar);
    octaveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    octaveSlider.setRange (-4.0, 4.0, 1.0);
    octaveSlider.setLookAndFeel (&octaveLookAndFeel);
    octaveSlider.setColour (juce::Slider::trackColourId, linkBlue);
    octaveSlider.onValueChange = [this] { patternModel->setOctShift ((int) octaveSlider.getValue()); };
    addAndMakeVisible (octaveSlider);

    // Position i belongs to runModeButtons[i] in all three arrays, and setDisplayFromModel maps
    // the repeat values 0, -1 and -2 back to the same positions, so both places have to change
    // together.
    const int repeats[] = { 0, -1, -2 };
    const std::function<void (juce::Graphics&, float, float)> arrows[] = {
        [] (juce::Graphics& g, float w, float h) { g.drawArrow ({ 2, h / 2, w - 2, h / 2 }, 4.0f, h * 0.6f, w * 0.5f); },
        [] (juce::Graphics& g, float w, float h) { g.drawArrow ({ 2, h / 2, w - 8, h / 2 }, 4.0f, h * 0.7f, w * 0.5f); g.fillRect (w - 5, 0.0f, 4.0f, h); },
        [] (juce::Graphics& g, float w, float h) { g.drawArrow ({ w / 2, h / 2, w - 1, h / 2 }, 3.0f, h * 0.6f, w * 0.35f);
                                                   g.drawArrow ({ w / 2, h / 2, 1, h / 2 }, 3.0f, h * 0.6f, w * 0.35f); },
    };
    const std::pair<int, int> sizes[] = { { 14, 16 }, { 15, 12 }, { 12, 12 } };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = runModeButtons[(size_t) i];
        setTintedImages (button, shapeImage (sizes[i].first, sizes[i].second, arrows[i]));
        button.setClickingTogglesState (true);
        button.setRadioGroupId (runModeRadioGroup);
        button.onClick = [this, repeat = repeats[i]] { patternModel->setRepeat (repeat); };
        addAndMakeVisible (button);
    }

    lengthSlider.setSliderStyle (juce::Slider::IncDecButtons);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 32, 24);
    lengthSlider.setRange (1.0, PatternModel::maximumLength, 1.0);
    lengthSlider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_AutoDirection);
    lengthSlider.onValueChange = [this] { patternModel->setLength ((int) lengthSlider.getValue()); };
    addAndMakeVisible (lengthSlider);

    weightSlider.setSliderStyle (juce::Slider::LinearBar);
    weightSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    weightSlider.setRange (0.0, 50.0, 1.0);
    weightSlider.setDoubleClickReturnValue (true, defaultWeight);
    weightSlider.setTextValueSuffix (" relative weight");
    weightSlider.setColour (juce::Slider::trackColourId, linkBlue);
    weightSlider.onValueChange = [this] { patternModel->setWeight ((int) weightSlider.getValue()); };
    addAndMakeVisible (weightSlider);

    addAndMakeVisible (stepView);

    copyButton.onClick = [this] { pluginModel->copyPattern (patternModel); };
    pasteButton.onClick = [this] { pluginModel->pasteToPattern (patternModel); };
    pasteButton.setEnabled (false);
    saveButton.onClick = [this] { pluginModel->savePattern (patternModel); };
    loadButton.onClick = [this] { pluginModel->loadPattern (patternModel); };
    importButton.onClick = [this] { pluginModel->showMidiConverterComponent (patternModel); };
    for (auto* button : { &copyButton, &pasteButton, &saveButton, &loadButton, &importButton })
        addAndMakeVisible (button);

    if (patternModel != nullptr)
        patternModel->addActionListener (this);
    if (pluginModel != nullptr)
        pluginModel->addActionListener (this);
    setDisplayFromModel();
}

PatternComponent::~PatternComponent()
{
    if (patternModel != nullptr)
        patternModel->removeActionListener (this);
    if (pluginModel != nullptr)
        pluginModel->removeActionListener (this);
    // JUCE requires that no component still refers to a LookAndFeel when it is destroyed, so the
    // slider lets go of octaveLookAndFeel first.
    octaveSlider.setLookAndFeel (nullptr);
}

// Reads the trigger type of the plugin's current page, not of the page that owns the pattern.
// Without a plugin or page it answers 1, which gives the full list of eight modes.
int PatternComponent::currentTriggerType() const
{
    auto* page = pluginModel != nullptr ? pluginModel->pages[pluginModel->currentPageNumber] : nullptr;
    return page != nullptr ? page->patternTriggerType : 1;
}

// Rebuilds the mode list: trigger type 0 offers five modes, other types all eight. The ids are the
// mode numbers in both lists, so 2, 7 and 8 are simply absent from the short one. Clearing drops
// the selection, which the caller has to set again.
void PatternComponent::fillModeBox (int triggerType)
{
    modeBox.clear (juce::dontSendNotification);
    if (triggerType != 0)
    {
        for (int i = 0; i < 8; ++i)
            modeBox.addItem (modeTextsChords[i], i + 1);
        return;
    }

    const std::pair<int, const char*> singleNoteModes[] = { { 1, "Input note" }, { 3, "Scale" }, { 4, "Scale (safe)" },
                                                            { 5, "Input + scale" }, { 6, "Input + scale (safe)" } };
    for (auto [id, text] : singleNoteModes)
        modeBox.addItem (text, id);
}

// Loads the row from the pattern. Each toggle, box and slider is set with dontSendNotification, as
// its change handler would otherwise write the value back to the model. The mode list is rebuilt
// before a mode is selected, because clearing it loses the selection. With inert page screens or
// no pattern nothing is touched.
void PatternComponent::setDisplayFromModel()
{
    if (ProductVariant::pageScreensAreInert() || patternModel == nullptr)
        return;

    const int triggerType = currentTriggerType();
    fillModeBox (triggerType);

    const bool active = patternModel->active == 1;
    activeButton.setToggleState (active, juce::dontSendNotification);

    const bool child = patternModel->inputSource == -1;
    const auto* ownPage = patternModel->pageModel;
    // An inactive row shows just its activeButton. Among active rows, the first has no link
    // control, and a child hides startHereButton and its weight.
    linkButton.setVisible (active && ! isFirst);
    tabLabel.setVisible (active && ! isFirst);
    startHereButton.setVisible (active && ! child);
    // Here the pattern's own page counts, whereas triggerType above comes from the plugin's
    // current page.
    cfxButton.setVisible (active && ownPage != nullptr && ownPage->patternTriggerType != 0);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &modeBox, &stepSizeBox, &octaveSlider, &lengthSlider, &stepView,
                                                                        &copyButton, &resetButton, &pasteButton, &saveButton, &loadButton,
                                                                        &importButton, &modeLabel, &stepSizeLabel, &octaveLabel,
                                                                        &runModeLabel, &boxLabel })
        c->setVisible (active);
    for (auto& button : runModeButtons)
        button.setVisible (active);
    weightSlider.setVisible (active && ! child);
    weightLabel.setVisible (active && ! child);
    linkButton.setToggleState (child, juce::dontSendNotification);

    startHereButton.setToggleState (patternModel->startHere == 1, juce::dontSendNotification);
    cfxButton.setToggleState (patternModel->inputTransformer.dataString.isNotEmpty(), juce::dontSendNotification);

    // A mode the single-note list lacks is shown as its nearest entry; the pattern keeps its mode.
    int shownMode = patternModel->mode;
    // Mode 2 appears as 1, 7 as 5 and 8 as 6, ids that the five-entry list does contain; selecting
    // a missing id would leave the box blank.
    if (triggerType == 0)
        shownMode = shownMode == 2 ? 1 : shownMode == 7 ? 5 : shownMode == 8 ? 6 : shownMode;
    modeBox.setSelectedId (shownMode, juce::dontSendNotification);
    stepSizeBox.setSelectedId (patternModel->noteLength, juce::dontSendNotification);
    octaveSlider.setValue (patternModel->octShift, juce::dontSendNotification);
    // Any other repeat value gives -1 and leaves the run mode buttons as they were.
    const int repeatIndex = patternModel->repeat == 0 ? 0 : patternModel->repeat == -1 ? 1 : patternModel->repeat == -2 ? 2 : -1;
    if (repeatIndex >= 0)
        runModeButtons[(size_t) repeatIndex].setToggleState (true, juce::dontSendNotification);
    lengthSlider.setValue (patternModel->length, juce::dontSendNotification);
    weightSlider.setValue (patternModel->weight, juce::dontSendNotification);

    const int ticks = patternModel->noteLength;
    // The powers of two are the triplet lengths and get groups of 3: 16 ticks (1/16 T) gives 3,
    // while 24 ticks (1/16) gives 4.
    stepView.setStepsPerBeat (ticks == 2 || ticks == 4 || ticks == 8 || ticks == 16 || ticks == 32 || ticks == 64 ? 3 : 4);
    stepView.setShowStrum (patternModel->mode == 2 && triggerType != 0);
    stepView.setDisplayFromModel();
}

// Receives messages from both the pattern and the plugin. An offset change and the paste notice
// touch one child each; any other message reloads the whole row. Repainting is asked for
// separately, for messages after which the background may differ, since paint reads the active
// state and input source.
void PatternComponent::actionListenerCallback (const juce::String& message)
{
    if (message == PatternMessages::displayStepOffsetChange)
        stepView.pageHasChanged();
    else if (message == PluginModelMessages::pastePatternIsPossibleNow)
        pasteButton.setEnabled (true);
    else
        setDisplayFromModel();

    if (message == PatternMessages::activeChange || message == PatternMessages::doReset || message == PatternMessages::inputSourceChange || message == PluginModelMessages::repaintEverything)
        repaint();

    if (message == PatternMessages::modeChange || message == InputTransformerMessages::values)
    {
        auto* page = pluginModel != nullptr ? pluginModel->pages[pluginModel->currentPageNumber] : nullptr;
        // Mode and transformer changes are also passed on to the host and the page, but only while
        // the page's message gate is open.
        if (page != nullptr && page->isMessageGateOpen())
        {
            pluginModel->informHostAboutChanges();
            page->sendActionMessage (message);
        }
    }
}

// Opens the transformer editor on the pattern's current string and stores what it returns.
// Cancelling is recognised by the special cancelResult, so the pattern is left untouched in that
// case only.
void PatternComponent::editInputTransformer()
{
    const auto result = InputTransformerEditor::editInputTransformerData (patternModel->inputTransformer.dataString,
                                                                          currentTriggerType() == 2,
                                                                          pluginModel->fullScreenComponent, pluginModel);
    if (result != InputTransformerEditor::cancelResult)
        patternModel->inputTransformer.setValuesFromString (result);
}

// The comparison has to come before the swap, while both patterns are at hand, and the listener
// must leave the old pattern before its pointer is lost, or that pattern would go on calling this
// row. Two patterns that differ only in mode or length give false: their controls are reloaded,
// but the painted background is the same.
bool PatternComponent::rebindTo (PatternModel* pattern)
{
    const bool looksDifferent = patternModel == nullptr || pattern == nullptr
                                || patternModel->active != pattern->active
                                || patternModel->inputSource != pattern->inputSource;

    if (patternModel != nullptr)
        patternModel->removeActionListener (this);
    patternModel = pattern;
    stepView.showPattern (pattern);
    if (patternModel != nullptr)
        patternModel->addActionListener (this);

    setDisplayFromModel();
    if (looksDifferent)
        repaint();
    return looksDifferent;
}

// Positions are fixed and ignore the component's size; the rightmost column ends at 1000 + 71 =
// 1071, so a narrower row would cut it off.
void PatternComponent::resized()
{
    activeButton.setBounds (24, 62, 38, 38);
    cfxButton.setBounds (24, 104, 38, 22);
    startHereButton.setBounds (24, 130, 38, 22);
    linkButton.setBounds (117, 5, 24, 12);
    tabLabel.setBounds (109, -3, 40, 26);
    modeBox.setBounds (104, 57, 194, 29);
    modeLabel.setBounds (110, 83, 46, 15);
    stepSizeBox.setBounds (309, 57, 93, 29);
    stepSizeLabel.setBounds (325, 83, 61, 15);
    boxLabel.setBounds (310, 113, 92, 22);
    runModeButtons[0].setBounds (316, 116, 22, 16);
    runModeButtons[1].setBounds (344, 118, 22, 12);
    runModeButtons[2].setBounds (373, 117, 22, 15);
    runModeLabel.setBounds (325, 133, 61, 15);
    weightLabel.setBounds (110, 115, 53, 12);
    weightSlider.setBounds (168, 116, 102, 11);
    octaveLabel.setBounds (110, 130, 53, 12);
    octaveSlider.setBounds (168, 130, 102, 11);
    stepView.setBounds (426, 10, 550, 167);

    int i = 0;
    // Buttons and y positions are paired by order, so a change to one list needs the same change
    // in the other.
    for (auto* button : { &resetButton, &copyButton, &pasteButton, &loadButton, &saveButton, &importButton })
        button->setBounds (1000, std::array<int, 6> { 10, 35, 54, 73, 92, 111 }[(size_t) i++], 71, 20);
    lengthSlider.setBounds (1000, 151, 71, 24);
}

void PatternComponent::paint (juce::Graphics& g)
{
    if (patternModel == nullptr)
        return;

    const int w = getWidth();
    const int h = getHeight();
    // The leftmost 75 pixels, where activeButton sits, remain unpainted. Taking the smaller of w
    // and 75 keeps the body width from going negative in a narrow row, as the check on h does for
    // the height.
    const int x0 = juce::jmin (w, 75);
    const juce::Rectangle<int> body (x0, 0, w - x0, h < 3 ? 0 : h - 3);
    const bool active = patternModel->active == 1;
    const bool child = patternModel->inputSource == -1;

    g.setColour (juce::Colour (active ? 0xff353535 : 0xff303030));
    g.fillRect (body);
    g.setColour (juce::Colour (0xff3d3d3d));
    g.drawRect (body, 1);

    if (child && active)
    {
        g.setColour (juce::Colour (0xff1d1d1d));
        g.fillRect (x0 + 1, 1, 11, h - 5);
    }

    if (active)
    {
        // The dashed line follows the left edge of the body, at 75.75 in a wide enough row; for a
        // child it moves to 85.75, near the right end of the dark strip, which covers 76 to 87.
        const float lx = (float) x0 + 0.75f + (child ? 10.0f : 0.0f);
        const float dashes[] = { 3.0f, 1.0f };
        g.setColour (rowColour);
        g.drawDashedLine ({ lx, 1.0f, lx, (float) (h - 5) }, dashes, 2, 1.5f);
    }
}
