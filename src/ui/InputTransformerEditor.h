#pragma once

#include "JuceIncludes.h"

class PluginModel;

// The one modal editor of input-transformer chains, opened by the page header's "Default CFX", the
// page body's "Page CFX" and the pattern rows. It edits a copy: the caller gets the edited data
// string, or "cancel", and applies it itself. Slots 0 to 4 are shown as lists; slots 5 and 6, and
// the chord-change code while its list is hidden, are kept as the given string has them, also
// through "Reset" and "Paste". The window runs through PlatformServices::runModalWindow.
class InputTransformerEditor
{
public:
    static juce::String editInputTransformerData (juce::String dataString, bool showChordChange,
                                                  juce::Component* centreOn, PluginModel* model);

    static constexpr const char* cancelResult = "cancel";
    // Where "Copy" keeps the chain for "Paste", in the model's string variables.
    static constexpr const char* storedCopyKey = "copyStringInputTransformer";
    static constexpr const char* noAction = "No action";

    // The slot list's entry texts in order, separators included; the developer entries only with
    // developerMode.
    static juce::StringArray getTransformationEntries (bool developerMode);
};
