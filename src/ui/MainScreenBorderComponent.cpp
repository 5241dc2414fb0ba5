/*
 * Passes the user's clicks on to the model and the preview synth, and shows their state. A click
 * changes the model or synth; their action messages come back through actionListenerCallback to
 * setDisplayFromModel, which reads the whole state again instead of tracking single changes.
 * Toggle states are set there without notification, so showing a state does not trigger the click
 * handlers. Slow work on sounds is handed to the synth's background calls, and menus and message
 * boxes go through PlatformServices.
 */
#include "ui/MainScreenBorderComponent.h"
#include "foundation/WholeFileWriter.h"
#include "foundation/BuildIdentity.h"

#include "foundation/PlatformServices.h"
#include "ui/MidiDragDropComponent.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginMessages.h"
#include "preview/SynthMessages.h"

namespace
{
    // Our own loudspeaker icons, drawn black and shown white; the second has the arrow of the sound
    // menu at its right (53 × 25).
    const char* const loudspeakerIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="25" viewBox="0 0 30 25">)"
        R"(<path fill="#000000" d="M3 9h5l7-6v19l-7-6H3z"/>)"
        R"(<path fill="none" stroke="#000000" stroke-width="2" d="M18 8.5q3 4 0 8M21 5.5q6 7 0 14"/></svg>)";

    // The arrow starts at x = 39, to the right of where resized() lays the sound menu button: 648
    // - 617 = 31 pixels into the sound button.
    const char* const loudspeakerWithArrowIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="53" height="25" viewBox="0 0 53 25">)"
        R"(<path fill="#000000" d="M6 9h5l7-6v19l-7-6H6z"/>)"
        R"(<path fill="none" stroke="#000000" stroke-width="2" d="M21 8.5q3 4 0 8M24 5.5q6 7 0 14"/>)"
        R"(<path fill="#000000" d="M39 10h8l-4 5z"/></svg>)";

    // Gives null if the SVG cannot be parsed. The caller may drop the result right after
    // setImages, because DrawableButton keeps copies of its images.
    std::unique_ptr<juce::Drawable> whiteIcon (const char* svg)
    {
        std::unique_ptr<juce::Drawable> drawable;
        if (auto xml = juce::parseXML (juce::String (svg)))
            drawable = juce::Drawable::createFromSVG (*xml);
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, juce::Colours::white);
        return drawable;
    }

    const char* const productInformation =
        "A MIDI pattern sequencer with pages of step patterns.\nMade by Lanternfold.";

    const char* const soundInstruction =
        "Please click on the loudspeaker symbol to activate or deactivate sound output. Switching sounds won't do "
        "this for you automatically.";
}

MainScreenBorderComponent::MainScreenBorderComponent (PluginModel* model)
    : pluginModel (model)
{
    for (int k = 0; k < 12; ++k)
    {
        auto* button = pageButtons.add (new juce::TextButton (juce::String (k + 1)));
        addAndMakeVisible (button);
        // Indices start at 0 while the labels start at 1: the button "1" selects page 0.
        button->onClick = [this, k] { pluginModel->setCurrentPageNumber (k, false); };
        button->setClickingTogglesState (true);
        // In a radio group a click on the button that is already on leaves it on, so one page
        // stays marked.
        button->setRadioGroupId (pageRadioGroup);
        button->setConnectedEdges (k == 0 ? juce::Button::ConnectedOnRight
                                          : k == 11 ? juce::Button::ConnectedOnLeft
                                                    : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        if (k == pluginModel->currentPageNumber)
            button->setToggleState (true, juce::dontSendNotification);
    }

    soundButton.setImages (whiteIcon (loudspeakerIcon).get());
    soundButton.setClickingTogglesState (true);
    soundButton.onClick = [this] { toggleSound(); };
    addAndMakeVisible (soundButton);

    soundMenuButton.onClick = [this] { showSoundMenu(); };
    addAndMakeVisible (soundMenuButton);
    // Fully transparent but still clickable: what the user sees is the arrow in the sound button's
    // image. It is added after the sound button, so it lies in front and gets the clicks where the
    // two overlap.
    soundMenuButton.setAlpha (0.0f);

    recorderDragBox = std::make_unique<MidiDragDropComponent> (pluginModel->midiFileRecorder.get(), pluginModel->clipFolder,
                                                               pluginModel->renderLock);
    addAndMakeVisible (*recorderDragBox);

    const std::pair<juce::TextButton*, int> screenButtons[] = { { &sequencerButton, 0 }, { &presetsButton, 1 }, { &moreButton, 2 } };
    for (auto [button, screen] : screenButtons)
    {
        // The init capture is needed because a C++17 lambda cannot capture a structured binding by
        // its name.
        button->onClick = [this, screen = screen] { pluginModel->setMainScreenPage (screen); };
        addAndMakeVisible (button);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (screenRadioGroup);
    }
    sequencerButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    presetsButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    moreButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    sequencerButton.setToggleState (true, juce::dontSendNotification);

    versionLabel.setText (getVersionLine(), juce::dontSendNotification);
    // mouseDown compares names to recognise the label. The name must not be empty, or a left click
    // on the bar itself, which has no name by default, would open the about box too.
    versionLabel.setName ("versionInformationLabel");
    addAndMakeVisible (versionLabel);
    // Clicks on the label thereby arrive in this component's mouseDown, with the label as
    // eventComponent.
    versionLabel.addMouseListener (this, false);

    pluginModel->addActionListener (this);
    pluginModel->synthAudioSource.addActionListener (this);
    // Comes last, as it needs the buttons; it also corrects the "Sequencer" default above if the
    // model is on another page.
    setDisplayFromModel();
}

MainScreenBorderComponent::~MainScreenBorderComponent()
{
    // The model and its synth outlive this bar and would otherwise keep a pointer to a deleted
    // listener.
    pluginModel->removeActionListener (this);
    pluginModel->synthAudioSource.removeActionListener (this);
    versionLabel.removeMouseListener (this);
}

juce::String MainScreenBorderComponent::getVersionLine()
{
    return juce::String (BuildIdentity::projectName()) + " v" + HALVORSINE_VERSION_STRING;
}

juce::File MainScreenBorderComponent::getSoundInstructionMarker()
{
    // Only the existence of this file counts; showSoundMenu writes it empty.
    return LoadSave::settingsDirectory.getChildFile ("soundChangeInstructionShown.dat");
}

void MainScreenBorderComponent::setDisplayFromModel()
{
    // OwnedArray gives null for an index out of range, so an odd page number leaves the marking as
    // it is. Switching one button on switches the others of its radio group off.
    if (auto* button = pageButtons[pluginModel->currentPageNumber])
        button->setToggleState (true, juce::dontSendNotification);

    switch (pluginModel->mainScreenPage)
    {
        case 0: sequencerButton.setToggleState (true, juce::dontSendNotification); break;
        case 1: presetsButton.setToggleState (true, juce::dontSendNotification); break;
        case 2: moreButton.setToggleState (true, juce::dontSendNotification); break;
        default: break;
    }

    const bool soundOn = pluginModel->synthAudioSource.soundType != SynthAudioSource::noSound;
    soundButton.setToggleState (soundOn, juce::dontSendNotification);
    soundMenuButton.setToggleState (soundOn, juce::dontSendNotification);

    // The sound list is made in the background and announced with "soundListChange".
    const bool hasSoundFonts = ! pluginModel->synthAudioSource.getAvailableSoundFontNames().isEmpty();
    soundMenuButton.setVisible (hasSoundFonts);
    // Goes one way and happens once: the flag saves parsing the SVG again on each message, and the
    // arrow image stays even if the list becomes empty later.
    if (hasSoundFonts && ! soundButtonShowsMenuArrow)
    {
        soundButtonShowsMenuArrow = true;
        soundButton.setImages (whiteIcon (loudspeakerWithArrowIcon).get());
        soundButton.setButtonStyle (juce::DrawableButton::ImageOnButtonBackgroundOriginalSize);
    }

    // A sub-project has no choice of main-screen pages, so the three buttons go; nothing here
    // shows them again.
    if (pluginModel->subProject != nullptr)
        for (auto* button : { &sequencerButton, &presetsButton, &moreButton })
            button->setVisible (false);
}

void MainScreenBorderComponent::actionListenerCallback (const juce::String& message)
{
    if (message == PluginModelMessages::pageChange || message == PluginModelMessages::mainScreenPageChange || message == SynthMessages::synthChange
        || message == SynthMessages::soundListChange)
        setDisplayFromModel();
}

void MainScreenBorderComponent::toggleSound()
{
    auto& synth = pluginModel->synthAudioSource;
    if (synth.soundType != SynthAudioSource::noSound)
    {
        // The state is set before the message goes out, because the listeners read it from the
        // synth and not from the message.
        synth.soundType = SynthAudioSource::noSound;
        synth.isMuted = true;
        synth.sendActionMessage (SynthMessages::synthChange);
    }
    else
    {
        // Without any SoundFont the switch ends on the sine sound itself. Made on the loader
        // thread: a SoundFont is never read on this one.
        synth.setUsingSoundFontSoundInBackground();
    }

    // Runs for both directions of the switch.
    pluginModel->informHostAboutChanges();
}

// Opens at the mouse position, given as an empty rectangle, and returns the id of the chosen item.
// Callers treat an id they did not hand out as no choice.
int MainScreenBorderComponent::showMenu (const juce::PopupMenu& menu)
{
    const auto mouse = juce::Desktop::getMousePosition();
    return PlatformServices::get().showPopupMenu (menu, pluginModel->editor, juce::Rectangle<int> (mouse.x, mouse.y, 0, 0));
}

void MainScreenBorderComponent::showSoundMenu()
{
    auto& synth = pluginModel->synthAudioSource;
    // A copy of the list, taken before the refresh. The ids below count into this copy, so a list
    // that is replaced while the menu is open cannot shift the choice.
    const auto names = synth.getAvailableSoundFontNames();
    // Made again in the background for the next opening.
    synth.refreshAvailableSoundFontNames();

    const auto chosenName = synth.chosenSoundName();
    juce::PopupMenu menu;
    // Ids start at 1 because 0 means "nothing chosen" in a JUCE menu: the third name has id 3 and
    // is read back as names[2].
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, names[i] == chosenName);

    const int chosen = showMenu (menu);
    if (chosen < 1 || chosen > names.size())
        return;

    // changeSound reloads only a SoundFont that plays: a sound that is off stays off, sine stays sine.
    synth.changeSound (names[chosen - 1]);

    const auto marker = getSoundInstructionMarker();
    // The instruction is shown after the first choice of a sound. If the marker cannot be written,
    // it appears again at the next choice.
    if (! marker.existsAsFile())
    {
        WholeFileWriter::replaceWithText (marker, {}, nullptr);
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Important info", soundInstruction, "OK",
                                                pluginModel->editor);
    }
}

void MainScreenBorderComponent::showAboutBox()
{
    const auto message = juce::String ("Build date: 2023-12-13\nPlug-in type: ") + PlatformServices::get().getPluginFormatName()
                         + "\n\n" + productInformation;
    PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "About " + getVersionLine(), message, "OK",
                                            pluginModel->editor);
}

void MainScreenBorderComponent::showScalingMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Reset UI scaling.");
    if (showMenu (menu) == 1)
        pluginModel->setUiScaling (1.0, false);
}

void MainScreenBorderComponent::mouseDown (const juce::MouseEvent& event)
{
    // Tested first, so a right click on the version label opens the scaling menu and not the about
    // box.
    if (event.mods.isRightButtonDown())
        showScalingMenu();
    else if (event.eventComponent != nullptr && event.eventComponent->getName() == versionLabel.getName())
        showAboutBox();
}

void MainScreenBorderComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // The lowest pixel row is left to the dark line below. That line is 2 thick and centred on the
    // bottom edge, so only its upper half is visible: at height 48 the fill ends at 47 and the
    // line covers 47 to 48.
    const auto h = (float) juce::jmax (0, getHeight() - 1);
    g.setColour (juce::Colour (0xff3b3f40));
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (juce::Colour (0xff101010));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);
    g.drawLine (0.0f, (float) getHeight(), w, (float) getHeight(), 2.0f);
}

void MainScreenBorderComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int h = juce::jmax (0, H - 1);
    // Centres a row of about 26 pixels. At H = 48, h is 47, y is 21 / 2 = 10 and c is 47 - 20 =
    // 27: the odd pixel goes into the height.
    const int y = (h - 26) / 2;
    const int c = juce::jmax (h - 2 * y, 0);

    int x = juce::jmin (W, 22);
    for (auto* button : pageButtons)
    {
        // Twelve buttons of 28 pixels after a margin of 22 end at x = 358. In a narrower bar the
        // last ones shrink, down to width 0.
        const int width = juce::jmax (0, juce::jmin (W - x, 28));
        button->setBounds (x, y, width, c);
        x += width;
    }

    int r = juce::jmax (W - x - 22, 0);
    int right = x + r;
    // Placed from the right edge inwards. At W = 1100, "More" takes 1013 to 1078, "Presets" 931 to
    // 1013 and "Sequencer" 841 to 931. When space runs short, "Sequencer" loses width first.
    for (auto [button, wanted] : { std::pair<juce::TextButton*, int> { &moreButton, 65 }, { &presetsButton, 82 }, { &sequencerButton, 90 } })
    {
        const int width = juce::jmin (r, wanted);
        button->setBounds (right - width, y, width, c);
        right -= width;
        r -= width;
    }

    versionLabel.setBounds (425, (H - 20) / 2, 120, 20);

    if (pluginModel->hostedAsAudioUnit)
        soundButton.setVisible (false);
    else if (soundMenuButton.isVisible())
    {
        // Both end at 672: the menu button covers the last 24 pixels of the sound button, where
        // the arrow is drawn.
        soundButton.setBounds (617, y, 55, c);
        soundMenuButton.setBounds (648, y, 24, c);
    }
    else
    {
        soundButton.setBounds (617, y, 50, c);
    }

    recorderDragBox->setBounds (710, y, 89, c);
}
