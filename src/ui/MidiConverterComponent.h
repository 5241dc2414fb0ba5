#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"
#include "ui/MidiEditorComponent.h"

class PluginModel;
class MidiConverterModel;

// The window of the MIDI-file-to-pattern converter: the piano roll above a row of buttons, two
// switches, six group buttons and the three settings of the current group.
//
// Converter mode 0 (the stand-alone converter) starts visible and exports the current group to the
// clipboard. Converter mode 1 starts hidden until the plug-in model opens it for a pattern being
// edited; every model change is then previewed in that pattern, "Import" keeps the result and
// "Cancel" puts the pattern back.
//
// The window refreshes itself, the piano roll and the preview on every message of the converter
// model, whatever its text.
class MidiConverterComponent : public juce::Component,
                               public juce::ActionListener,
                               private juce::AsyncUpdater
{
public:
    MidiConverterComponent (PluginModel* model, int converterMode,
                            const juce::String& productVariantCode = BuildIdentity::productVariantCode());
    ~MidiConverterComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Every model message asks for one refresh; the refresh runs once after the messages queued
    // with it, so an action that touches thousands of notes (Select all) renders the group once.
    void actionListenerCallback (const juce::String& message) override;

    void setDisplayFromModel();
    // How many times the display (and the preview pattern) was refreshed; read by the benchmark.
    int displayRefreshes = 0;
    // Puts the pattern string kept at opening back into the pattern and hides the window.
    void doCancel();

    // "Open MIDI file...": one file from the chooser into the model.
    void importFile();
    // "Actions...": the menu, and what its choice does.
    void showActionsMenu();
    // Every chosen file rendered with all its notes in the current group, one line each, onto the
    // clipboard; withoutVelocity writes every note at full velocity behind a step-length prefix.
    void convertFilesToClipboard (bool withoutVelocity);

    PluginModel* pluginModel = nullptr;
    MidiConverterModel* midiConverterModel = nullptr;
    const int converterMode;
    MidiEditorComponent midiEditor;
    juce::TextButton exportButton { "Export" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton openButton { "Open MIDI file..." };
    juce::TextButton resetButton { "Reset" };
    juce::TextButton selectAllButton { "Select all" };
    juce::ToggleButton sustainSwitch { "Consider sustain CCs" };
    juce::ToggleButton normalizeSwitch { "Normalize velocity" };
    juce::TextButton actionsButton { "Actions..." };
    juce::ComboBox octaveBox, runModeBox, inputModeBox;
    juce::OwnedArray<juce::TextButton> groupButtons;

private:
    void handleAsyncUpdate() override;
    juce::File lastImportFolder() const;
    void rememberImportFolder (const juce::File& file);
    // The live preview rests while a batch conversion runs and until the messages the batch set
    // off have been delivered, so that the batch never lands in the pattern being edited.
    void resumePreviewAfterPendingMessages();

    const juce::String productVariantCode;
    bool previewSuspended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterComponent)
};
