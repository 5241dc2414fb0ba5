#pragma once

#include "JuceIncludes.h"

class InputTransformer;
class LoadSave;

// What the file service asks of the plug-in model that owns it: the values kept in the settings
// file, the open editor in front of which its questions appear, and the notices that go up. The
// plug-in model implements it; the file service knows only this.
class LoadSaveHost
{
public:
    virtual ~LoadSaveHost() = default;

    // This instance's file service.
    virtual LoadSave* getLoadSave() noexcept = 0;

    // The open editor, as the parent of boxes; null while no editor is open.
    virtual juce::Component* getEditorComponent() noexcept = 0;
    // An asynchronous "Attention" box in front of the open editor.
    virtual void showAttentionMessage (const juce::String& text) = 0;

    // New files arrived in the presets folders: the lists that show them reload.
    virtual void presetFilesWereAdded() = 0;

    // The values of settings.xml.
    virtual InputTransformer& getSettingsInputTransformer() noexcept = 0;
    virtual juce::HashMap<juce::String, juce::String>& getStringVariables() noexcept = 0;
    virtual juce::HashMap<juce::String, double>& getDoubleVariables() noexcept = 0;
    // settings.xml was written: every instance of the process reads it again.
    virtual void settingsFileWasWritten() = 0;
};
