#pragma once

// The message sent through the preview synthesizer's broadcaster when its sound or state changes.
namespace SynthMessages
{
    inline constexpr const char* synthChange = "synthChange";
}
