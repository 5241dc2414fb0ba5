/*
 * Builds a plug-in model over a fresh data folder for each test and keeps plain pointers to its
 * first page and that page's first pattern. Tests write a whole pattern through setSteps, which
 * also drains the message queue, so the listeners have heard the change before the next line runs.
 * The pointers are reached through the model and must not be used once TearDown has reset it.
 */
#pragma once

#include "ui/UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "ui/PatternExtraDataComponent.h"

namespace stepediting
{
    // A plug-in model with its first page, and the model's extra-data editor removed afterwards.
    class Fixture : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
            page = model->pages[0];
            patterns = page->getPatternModels();
            pattern = patterns[0];
        }

        void TearDown() override
        {
            // Waiting messages run while the model still exists. The editor goes next, because it
            // is looked up by the model's pointer, and the model goes last.
            testsupport::pumpMessages();
            PatternExtraDataComponent::deleteInstance (model.get());
            model.reset();
            FreshDataFolder::TearDown();
        }

        void setSteps (const juce::String& patternString)
        {
            pattern->setFromPatternString (patternString);
            testsupport::pumpMessages();
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
        PageModel* page = nullptr;
        juce::Array<PatternModel*> patterns;
        PatternModel* pattern = nullptr;
    };

    class Recorder : public juce::ActionListener
    {
    public:
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    // A mouse event on the component with the given buttons held.
    inline juce::MouseEvent mouseEventWith (juce::Component& component, juce::ModifierKeys mods)
    {
        // One instant serves as event time and press time, with one click and no drag, so it reads
        // as a fresh press.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, {}, now, 1, false);
    }
}
