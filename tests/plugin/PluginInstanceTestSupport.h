#pragma once

#include "TestSupport.h"
#include "foundation/VersionManager.h"
#include "persistence/LoadSave.h"

namespace instancetest
{
    // The maker folder in the test HOME's documents folder, where every plug-in model of the test
    // process keeps its data.
    inline juce::File makerFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Lanternfold");
    }

    // While it exists, a first start installs the factory data on a thread of its own, as the
    // plug-in does; test programs otherwise install it before the model's constructor returns.
    struct InstallationsInBackground
    {
        InstallationsInBackground() { VersionManager::setInstallInBackgroundForTests (true); }
        ~InstallationsInBackground() { VersionManager::setInstallInBackgroundForTests (false); }
        InstallationsInBackground (const InstallationsInBackground&) = delete;
        InstallationsInBackground& operator= (const InstallationsInBackground&) = delete;
    };

    // A model's first start installs the factory data on a thread of its own: until its end has
    // reached the model (on this, the message thread), the factory files may be missing.
    template <typename Model>
    bool awaitFactoryData (Model& model)
    {
        return testsupport::pumpUntil ([&] { return model.versionManager == nullptr || ! model.versionManager->isInstallingInBackground(); });
    }

    // Until no installation of the process writes any more, also one whose model has gone.
    inline bool awaitNoInstallation()
    {
        return testsupport::pumpUntil ([] { return VersionManager::installationsUnderWay() == 0; });
    }

    // Every test starts and ends without a data folder, as on a machine where the plug-in never ran.
    class FreshDataFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LoadSave::initialiseDirectories();
            ASSERT_TRUE (awaitNoInstallation()) << "an earlier test's installation never ended";
            makerFolder().deleteRecursively();
        }

        void TearDown() override
        {
            testsupport::pumpMessages();
            // A test whose installation is held for good on purpose (a folder that stopped
            // answering) ends its process with it.
            if (installationMayOutliveTheTest)
                return;
            EXPECT_TRUE (awaitNoInstallation()) << "an installation never ended";
            makerFolder().deleteRecursively();
        }

        bool installationMayOutliveTheTest = false;

        static juce::File settingsFile() { return LoadSave::settingsDirectory.getChildFile ("settings.xml"); }
    };
}
