#pragma once

// The message the settings helper sends to every plug-in model of the process.
namespace SettingsMessages
{
    inline constexpr const char* updateSettingsInAllInstances = "updateSettingsInAllInstances";
}
