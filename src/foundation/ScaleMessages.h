#pragma once

// The messages a scale model sends (held back while a HeldScaleMessages lives).
namespace ScaleMessages
{
    inline constexpr const char* rootNoteChange = "rootNoteChange";
    inline constexpr const char* scaleNumberChange = "scaleNumberChange";
    inline constexpr const char* scaleNoteJumpArrayChange = "scaleNoteJumpArrayChange";
}
