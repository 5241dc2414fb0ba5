#pragma once

#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "plugin/PluginModel.h"

namespace varianttest
{
    // A product's plug-in model on a fresh data folder, with the recording platform services. A
    // fixture whose model must find files at its start puts them in the folder in
    // prepareDataFolder.
    class FreshModel : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            prepareDataFolder();
            if (! HasFatalFailure())
                model = std::make_unique<PluginModel>();
        }

        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        virtual void prepareDataFolder() {}

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}
