// The VST3 wrapper as the build compiles it, loaded the way a host loads it, in a host window that
// refuses or gives the size the editor asks for at a new scale.
#include "../../ui/UiTestSupport.h"
#include "../PluginInstanceTestSupport.h"
#include "RecordingPlatformServices.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
    using namespace Steinberg;

    // The host's side of the editor's window. It hands the wrapper a run loop of its own, as Linux
    // hosts do, so that the wrapper leaves the message thread with the test.
    class HostFrame : public IPlugFrame, public Linux::IRunLoop
    {
    public:
        enum Answer { refuses, grants };

        explicit HostFrame (Answer answerToGive) : answer (answerToGive) {}
        virtual ~HostFrame() = default;

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
        {
            requests.add ({ size->getWidth(), size->getHeight() });
            if (answer == refuses)
                return kResultFalse;
            // what a host does once its window has the size
            view->onSize (size);
            return kResultTrue;
        }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultTrue; }
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler*) override { return kResultTrue; }
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultTrue; }
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kResultTrue; }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
                *object = static_cast<IPlugFrame*> (this);
            else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
                *object = static_cast<Linux::IRunLoop*> (this);
            else
            {
                *object = nullptr;
                return kNoInterface;
            }
            return kResultOk;
        }

        // lives on the test's stack, longer than the view
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        juce::Array<juce::Rectangle<int>> requests;

    private:
        const Answer answer;
    };

    template <typename Interface>
    Interface* make (IPluginFactory& factory, const char* category)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info;
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            {
                void* object = nullptr;
                if (factory.createInstance (info.cid, Interface::iid, &object) == kResultOk)
                    return static_cast<Interface*> (object);
            }
        }
        return nullptr;
    }

    template <typename Interface>
    Interface* as (FUnknown* object)
    {
        void* result = nullptr;
        object->queryInterface (Interface::iid, &result);
        return static_cast<Interface*> (result);
    }

    // The plug-in's component and controller, connected as a host connects them, and the editor's
    // view, shown in a window of the test's.
    struct LoadedPlugin
    {
        explicit LoadedPlugin (HostFrame& frame)
        {
            // on screen while this thread is still the message thread (see below)
            window.setSize (400, 300);
            window.addToDesktop (0);
            window.setVisible (true);

            auto* factory = GetPluginFactory();
            component = make<Vst::IComponent> (*factory, kVstAudioEffectClass);
            controller = make<Vst::IEditController> (*factory, kVstComponentControllerClass);
            factory->release();
            if (component == nullptr || controller == nullptr)
                return;
            component->initialize (nullptr);
            controller->initialize (nullptr);
            componentPoint = as<Vst::IConnectionPoint> (component);
            controllerPoint = as<Vst::IConnectionPoint> (controller);
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            view = controller->createView (Vst::ViewType::kEditor);
            if (view == nullptr)
                return;
            // Until the view has the host's run loop the wrapper runs a message thread of its own.
            view->setFrame (&frame);
            view->attached (window.getWindowHandle(), kPlatformTypeX11EmbedWindowID);

            // the wrapper's window is the newest one on the desktop, the other cases' come before it
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0 && editor == nullptr;)
                if (auto* onDesktop = juce::Desktop::getInstance().getComponent (i); onDesktop->getNumChildComponents() > 0)
                    editor = dynamic_cast<PentaloomAudioProcessorEditor*> (onDesktop->getChildComponent (0));
        }

        ~LoadedPlugin()
        {
            if (view != nullptr)
                view->removed();
            window.removeFromDesktop();
            if (view != nullptr)
            {
                view->setFrame (nullptr);
                view->release();
            }
            if (componentPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
                componentPoint->release();
                controllerPoint->release();
            }
            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        juce::Rectangle<int> viewSize() const
        {
            ViewRect size;
            view->getSize (&size);
            return { size.getWidth(), size.getHeight() };
        }

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        IPlugView* view = nullptr;
        juce::Component window;
        PentaloomAudioProcessorEditor* editor = nullptr;
    };

    // Each test program starts in a HOME of its own (see TestMain.cpp).
    class Vst3HostWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LoadSave::initialiseDirectories();
            // a returning user: no onboarding panel over the editor
            LoadSave::settingsDirectory.createDirectory();
            LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat").create();
        }

        testsupport::RecordingPlatformServices platform;
    };
}

// A host that refuses the size a new scale asks for keeps its window as it was: the editor takes
// that size back, at the chosen scale, and scrolls, rather than lying beyond the window's edges.
// A host that gives the size gets an editor that fills it.
TEST_F (Vst3HostWindow, ANewScaleAsksForItsSizeAndTheEditorFitsTheWindowTheHostKeeps)
{
    ASSERT_TRUE (uitest::screenAvailable);
    const juce::Rectangle<int> before { 0, 0, 900, 510 }, asked { 0, 0, 1350, 765 };
    const struct { HostFrame::Answer answer; juce::Rectangle<int> window; bool scrolls; } cases[] = {
        { HostFrame::refuses, before, true },
        { HostFrame::grants, asked, false },
    };

    // When the wrapper's last view goes, it hands the message loop to a thread of its own and
    // stops that, which ends the message loop of the whole process: the instances of all cases
    // live until the test's end, and nothing after them waits for a message.
    std::vector<std::unique_ptr<HostFrame>> frames;
    std::vector<std::unique_ptr<LoadedPlugin>> plugins;
    for (const auto& c : cases)
    {
        const auto what = c.answer == HostFrame::refuses ? "refused" : "granted";
        auto& frame = *frames.emplace_back (std::make_unique<HostFrame> (c.answer));
        auto& plugin = *plugins.emplace_back (std::make_unique<LoadedPlugin> (frame));
        ASSERT_NE (plugin.editor, nullptr) << what;
        ASSERT_EQ (plugin.editor->processor.wrapperType, juce::AudioProcessor::wrapperType_VST3);
        auto* wrapper = plugin.editor->getParentComponent();
        // the cases before saved their scale
        plugin.editor->processor.pluginModel.setUiScaling (1.0, false);
        testsupport::pumpMessages();
        ASSERT_EQ (plugin.viewSize(), before) << what;
        ASSERT_EQ (wrapper->getLocalBounds(), before) << what;
        frame.requests.clear();

        plugin.editor->processor.pluginModel.setUiScaling (1.5, false);
        testsupport::pumpMessages();

        EXPECT_EQ (frame.requests, juce::Array<juce::Rectangle<int>> { asked }) << what;
        EXPECT_EQ (plugin.viewSize(), c.window) << what << ": " << plugin.viewSize().toString();
        EXPECT_EQ (wrapper->getLocalBounds(), c.window) << what;
        EXPECT_EQ (plugin.editor->getBounds(), c.window) << what << ": " << plugin.editor->getBounds().toString();
        EXPECT_FLOAT_EQ (plugin.editor->fullScreenComponent.getTransform().mat00, 1.5f) << what;
        EXPECT_EQ (plugin.editor->viewport.canScrollHorizontally(), c.scrolls) << what;
        EXPECT_EQ (plugin.editor->viewport.canScrollVertically(), c.scrolls) << what;

        // the same choice again asks again where the host kept its size, and nothing where it gave it
        frame.requests.clear();
        plugin.editor->processor.pluginModel.setUiScaling (1.5, false);
        testsupport::pumpMessages();
        EXPECT_EQ (frame.requests.size(), c.scrolls ? 1 : 0) << what;
        EXPECT_EQ (plugin.editor->getBounds(), c.window) << what;
    }

    // frames outlive their views
    plugins.clear();
}
