#pragma once

#include "TestSupport.h"
#include "persistence/LoadSave.h"

namespace instancetest
{
    // The maker folder in the test HOME's documents folder, where every plug-in model of the test
    // process keeps its data.
    inline juce::File makerFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Lanternfold");
    }

    // Every test starts and ends without a data folder, as on a machine where the plug-in never ran.
    class FreshDataFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LoadSave::initialiseDirectories();
            makerFolder().deleteRecursively();
        }

        void TearDown() override
        {
            testsupport::pumpMessages();
            makerFolder().deleteRecursively();
        }

        static juce::File settingsFile() { return LoadSave::settingsDirectory.getChildFile ("settings.xml"); }
    };
}
