#pragma once

#include "JuceIncludes.h"

// Whether the editor is scaled inside a plug-in host's window (VST3, LV2): by a transform of its
// root and a new size of the editor, which the format's wrapper asks the host for. The desktop
// scale there is the host's, and a host's window that followed the desktop scale alone would keep
// its size and cut the editor. Elsewhere (the Standalone app, Audio Unit) the desktop scale scales.
inline bool scalesInsideHostWindow (bool hostedAsVst3, juce::AudioProcessor::WrapperType wrapperType) noexcept
{
    return hostedAsVst3 || wrapperType == juce::AudioProcessor::wrapperType_LV2;
}
