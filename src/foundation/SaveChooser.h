#pragma once

#include "foundation/PlatformServices.h"

#include <functional>

// The product's save choosers, on the platform services: each proposes a name no file has yet and
// never hands back a file that exists unless the user agreed to replace it.
//
// The question is the program's own (a Yes/No box), not the desktop chooser's overwrite warning:
// the chooser sees the name as typed, before the caller adds its extension, and asking in both
// places would ask twice. Message thread.
namespace SaveChooser
{
    // The chosen file becomes the file that is written through toTarget (an extension added, the
    // name made legal; the chosen file itself without it). When that file exists, a Yes/No box asks
    // whether to replace it; "No" opens the chooser again at that name. The file to write; none
    // when cancelled.
    juce::File chooseFileToSave (PlatformServices::FileRequest request,
                                 const std::function<juce::File (const juce::File&)>& toTarget = {});

    inline constexpr const char* replaceFileTitle = "Replace file?";
    inline constexpr const char* replaceFileText = "This file exists already:";
    inline constexpr const char* replaceFileQuestion = "Do you want to replace it?";
    // The whole question about one file.
    juce::String replaceFileMessage (const juce::File& file);

    // The name a save chooser proposes in folder: stem + extension when no entry there has that
    // name, else the first free of stem + " 2", " 3", ... (with numbered, the count starts at " 1"
    // and the bare stem is never proposed).
    juce::File freeFileName (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                             bool numbered = false);
}
