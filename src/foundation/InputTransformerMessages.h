#pragma once

// The message an input transformer sends whenever its codes or texts change.
namespace InputTransformerMessages
{
    inline constexpr const char* values = "setInputTransformerValues";
}
