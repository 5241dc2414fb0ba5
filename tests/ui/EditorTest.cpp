#include "UiTestSupport.h"
#include "foundation/BuildIdentity.h"
#include "foundation/MenuScale.h"
#include "foundation/OutsideFile.h"
#include "ManualClock.h"
#include "RecordingPlatformServices.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/PlatformServices.h"
#include "foundation/VersionManager.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginProcessor.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PluginEditor.h"

#include <BinaryData.h>

namespace
{
    // Every test starts on a machine where the plug-in never ran and with the desktop unscaled.
    class Editor : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        }

        void TearDown() override
        {
            FreshDataFolder::TearDown();
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        }

        static std::unique_ptr<PentaloomAudioProcessorEditor> open (PentaloomAudioProcessor& processor)
        {
            return std::unique_ptr<PentaloomAudioProcessorEditor> (
                dynamic_cast<PentaloomAudioProcessorEditor*> (processor.createEditor()));
        }

        // A processor as a format's wrapper makes it.
        static std::unique_ptr<PentaloomAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (type);
            auto processor = std::make_unique<PentaloomAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            return processor;
        }

        static juce::File marker() { return LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat"); }

        testsupport::RecordingPlatformServices platform;
    };

    // Holds the factory-data extraction in the middle of one file, on the extracting thread, until
    // the test lets it go on.
    struct ExtractionHold
    {
        void install (VersionManager& manager, const juce::String& entryName)
        {
            manager.extractionCheckpoint = [this, entryName] (const juce::String& name, juce::int64 written)
            {
                if (name != entryName || reached.load())
                    return true;
                heldAt = written;
                isHeld = true;
                reached = true;
                released.wait (testsupport::hangGuardMilliseconds);
                isHeld = false;
                return true;
            };
        }

        void release() { released.signal(); }

        std::atomic<bool> reached { false };
        std::atomic<bool> isHeld { false };
        std::atomic<juce::int64> heldAt { 0 };
        juce::WaitableEvent released { true };
    };

    // Notes what the extraction was doing when the onboarding panel came up, and lets a held
    // extraction go on from there (a program that shows the panel that early would otherwise wait
    // for it).
    class OnboardingWatch : public testsupport::RecordingPlatformServices
    {
    public:
        explicit OnboardingWatch (ExtractionHold& holdToWatch) : hold (holdToWatch) {}

        void showModalWindow (juce::Component& window, std::function<void (int)> onResult) override
        {
            if (window.getName() == "Onboarding")
            {
                shownWhileHeld = shownWhileHeld || hold.isHeld.load();
                shownSize = window.getBounds().withZeroOrigin();
                hold.release();
            }
            RecordingPlatformServices::showModalWindow (window, std::move (onResult));
        }

        ExtractionHold& hold;
        bool shownWhileHeld = false;
        juce::Rectangle<int> shownSize;
    };

    // The bytes of one entry of the embedded factory-data archive.
    juce::MemoryBlock archiveEntry (const juce::String& name)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (VersionManager::getArchiveResourceName ("2").toRawUTF8(), size);
        juce::MemoryBlock bytes;
        if (data == nullptr)
            return bytes;
        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::ZipFile archive (&stream, false);
        if (const int index = archive.getIndexOfFileName (name); index >= 0)
            if (std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index)); in != nullptr)
                in->readIntoMemoryBlock (bytes);
        return bytes;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (file.existsAsFile())
            file.loadFileAsData (bytes);
        return bytes;
    }

    // "+" for a visible child, "-" for a hidden one, from back to front
    juce::String visibility (juce::Component& root)
    {
        juce::String flags;
        for (auto* child : root.getChildren())
            flags << (child->isVisible() ? "+" : "-");
        return flags;
    }
}

TEST_F (Editor, SizeChildrenAndModelPointers)
{
    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    {
        auto editor = open (processor);
        ASSERT_NE (editor, nullptr);

        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 510);
        EXPECT_EQ (editor->fullScreenComponent.getBounds(), juce::Rectangle<int> (0, 0, 900, 510));
        EXPECT_EQ (model.editor, editor.get());
        EXPECT_EQ (model.lookAndFeel, &editor->lookAndFeel);
        EXPECT_EQ (model.fullScreenComponent, &editor->fullScreenComponent);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->lookAndFeel);
        EXPECT_EQ (&editor->fullScreenComponent.getLookAndFeel(), &editor->lookAndFeel);

        // from back to front; only the generator view shows in this product
        auto& root = editor->fullScreenComponent;
        ASSERT_EQ (root.getNumChildComponents(), 4);
        EXPECT_EQ (root.getChildComponent (0), &root.mainScreen);
        EXPECT_EQ (root.getChildComponent (1), &root.patternPage);
        EXPECT_EQ (root.getChildComponent (2), root.generatorView.get());
        EXPECT_EQ (root.getChildComponent (3), root.midiConverterComponent.get());
        EXPECT_NE (dynamic_cast<GeneratorViewWrapperComponent*> (root.generatorView.get()), nullptr);
        EXPECT_EQ (visibility (root), "--+-");
        for (auto* child : root.getChildren())
            EXPECT_EQ (child->getBounds(), root.getLocalBounds());

        // the step extra-data editor comes with the first paint, hidden, and only once
        uitest::paint (*editor);
        uitest::paint (*editor);
        ASSERT_EQ (root.getNumChildComponents(), 5);
        EXPECT_EQ (root.getChildComponent (4)->getBounds(), juce::Rectangle<int> (100, 181, 823, 276));
        EXPECT_FALSE (root.getChildComponent (4)->isVisible());
    }

    EXPECT_EQ (model.editor, nullptr);
    EXPECT_EQ (model.lookAndFeel, nullptr);
    EXPECT_EQ (model.fullScreenComponent, nullptr);
    EXPECT_EQ (dynamic_cast<PluginLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (Editor, SizeFromTheVariablesOrTheFallback)
{
    const struct { int width, height; bool set; int expectedWidth, expectedHeight; } cases[] = {
        { 900, 510, true, 900, 510 },
        { 11, 11, true, 11, 11 },
        { 10, 510, true, 1100, 660 },   // a width of 10 or less falls back, whatever the height
        { 900, 10, true, 1100, 660 },
        { 0, 0, false, 1100, 660 },     // missing
    };

    for (const auto& c : cases)
    {
        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        model.intVariables.remove ("uiWidth");
        model.intVariables.remove ("uiHeight");
        if (c.set)
        {
            model.intVariables.set ("uiWidth", c.width);
            model.intVariables.set ("uiHeight", c.height);
        }

        EXPECT_EQ (model.getUnscaledPluginWidth(), c.expectedWidth);
        EXPECT_EQ (model.getUnscaledPluginHeight(), c.expectedHeight);

        auto editor = open (processor);
        EXPECT_EQ (editor->getBounds().getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getBounds().getHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

TEST_F (Editor, ScalingInEachFormat)
{
    enum Format { other, audioUnit, vst3, lv2 };
    const struct { Format format; double factor; bool onlyResize; int editorW, editorH; int rootW, rootH; float transform; float desktop; }
    cases[] = {
        { other, 0.5, false, 901, 511, 901, 511, 1.0f, 0.5f },       // the desktop scale alone scales
        { other, 1.5, false, 901, 511, 901, 511, 1.0f, 1.5f },
        { other, 1.5, true, 901, 511, 901, 511, 1.0f, 1.0f },        // the desktop scale stays
        { audioUnit, 1.5, false, 901, 511, 901, 511, 1.0f, 1.5f },   // the desktop scale alone scales
        { audioUnit, 1.0, false, 901, 511, 901, 511, 1.0f, 1.0f },
        { vst3, 1.5, false, 1351, 766, 901, 511, 1.5f, 1.0f },       // a transform; the desktop is the host's
        { vst3, 0.5, true, 450, 255, 901, 511, 0.5f, 1.0f },
        { lv2, 1.5, false, 1351, 766, 901, 511, 1.5f, 1.0f },        // the host's window, like VST3's
        { lv2, 0.7, false, 630, 357, 901, 511, 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        auto processor = makeProcessor (c.format == lv2 ? juce::AudioProcessor::wrapperType_LV2
                                                        : juce::AudioProcessor::wrapperType_Undefined);
        auto& model = processor->pluginModel;
        model.intVariables.set ("uiWidth", 901);
        model.intVariables.set ("uiHeight", 511);
        model.hostedAsAudioUnit = c.format == audioUnit;
        model.hostedAsVst3 = c.format == vst3;
        model.doubleVariables.set ("uiScaleFactor", 1.0);
        auto editor = open (*processor);

        model.setUiScaling (c.factor, c.onlyResize);

        const auto what = juce::String ((int) c.format) + " " + juce::String (c.factor) + (c.onlyResize ? " resize" : "");
        EXPECT_EQ (editor->getWidth(), c.editorW) << what;
        EXPECT_EQ (editor->getHeight(), c.editorH) << what;
        EXPECT_EQ (editor->fullScreenComponent.getWidth(), c.rootW) << what;
        EXPECT_EQ (editor->fullScreenComponent.getHeight(), c.rootH) << what;
        EXPECT_FLOAT_EQ (editor->fullScreenComponent.getTransform().mat00, c.transform) << what;
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.desktop) << what;
        EXPECT_DOUBLE_EQ (model.getDoubleVariable ("uiScaleFactor", -1.0), c.onlyResize ? 1.0 : c.factor) << what;
    }
}

// A factor that would make the editor larger than its display is shown reduced to the largest
// that fits (never below 0.5); the factor stored is still the one chosen. 900 x 510 on a display
// of 1600 x 1000: 200 % becomes 177.7 %.
TEST_F (Editor, ScaleIsReducedToWhatTheDisplayHoldsAndTheChoiceIsKept)
{
    enum Format { other, vst3 };
    enum How { opened, chosen };
    const struct { Format format; How how; double factor; juce::Rectangle<int> display; float desktop; int editorW; }
    cases[] = {
        { other, opened, 2.0, { 0, 0, 1600, 1000 }, 1.777f, 900 },
        { other, chosen, 2.0, { 0, 0, 1600, 1000 }, 1.777f, 900 },
        { other, chosen, 1.5, { 0, 0, 1600, 1000 }, 1.5f, 900 },     // fits: as chosen
        { other, opened, 1.0, { 0, 0, 1600, 1000 }, 1.0f, 900 },
        { other, chosen, 2.0, { 0, 0, 1600, 900 }, 1.764f, 900 },    // the height decides
        { other, chosen, 1.0, { 0, 0, 300, 200 }, 0.5f, 900 },       // never below 0.5
        { other, chosen, 0.5, { 0, 0, 300, 200 }, 0.5f, 900 },
        { vst3, opened, 2.0, { 0, 0, 1600, 1000 }, 1.0f, 1599 },     // by the transform
        { vst3, chosen, 2.0, { 0, 0, 1600, 1000 }, 1.0f, 1599 },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String ((int) c.format) + " " + juce::String ((int) c.how) + " " + juce::String (c.factor)
                          + " on " + c.display.toString();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        platform.displayUserArea = c.display;
        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        model.hostedAsVst3 = c.format == vst3;
        model.doubleVariables.set ("uiScaleFactor", c.how == opened ? c.factor : 1.0);
        auto editor = open (processor);
        if (c.how == chosen)
            model.setUiScaling (c.factor, false);

        const auto desktop = juce::Desktop::getInstance().getGlobalScaleFactor();
        EXPECT_FLOAT_EQ (desktop, c.desktop) << what;
        EXPECT_EQ (editor->getWidth(), c.editorW) << what;
        if (c.factor >= 0.5 && c.display.getWidth() >= 450)
        {
            EXPECT_LE (editor->getWidth() * desktop, (float) c.display.getWidth()) << what;
            EXPECT_LE (editor->getHeight() * desktop, (float) c.display.getHeight()) << what;
        }
        EXPECT_DOUBLE_EQ (model.getDoubleVariable ("uiScaleFactor", -1.0), c.factor) << what;
        if (c.how == chosen)
        {
            const auto settings = juce::parseXML (LoadSave::settingsDirectory.getChildFile ("settings.xml"));
            ASSERT_NE (settings, nullptr) << what;
            EXPECT_DOUBLE_EQ (settings->getDoubleAttribute ("uiScaleFactor"), c.factor) << what;
        }
    }
}

// The app's window around an editor: its content gives the editor the room the window has, within
// the editor's limits, and goes back to the editor's size when the editor keeps its own.
namespace
{
    struct AppWindowContent : public juce::Component, private juce::ComponentListener
    {
        explicit AppWindowContent (juce::AudioProcessorEditor* editorToHold) : editor (editorToHold)
        {
            setSize (editor->getWidth(), editor->getHeight());
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
        }

        ~AppWindowContent() override { editor->removeComponentListener (this); }

        void resized() override
        {
            editor->setBoundsConstrained (getLocalBounds());
            if (editor->getBounds() != getLocalBounds())
                setSize (editor->getWidth(), editor->getHeight());
        }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                setSize (editor->getWidth(), editor->getHeight());
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}

// Inside a window of the program's own (the Standalone app's), the scale leaves room for the
// window's title bar and border, and a window that a larger scale would push over the display's
// edge is moved back onto it, its title bar and close button within reach.
TEST_F (Editor, OwnWindowStaysWithinTheDisplay)
{
    ASSERT_TRUE (uitest::screenAvailable);
    const juce::Rectangle<int> display { 0, 0, 1600, 1000 };
    platform.displayUserArea = display;

    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    model.doubleVariables.set ("uiScaleFactor", 2.0);
    juce::DocumentWindow window ("Halvorsine", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setResizable (false, false);
    window.setContentOwned (new AppWindowContent (open (processor).release()), true);
    ASSERT_EQ (window.getContentComponentBorder(), juce::BorderSize<int> (27, 1, 1, 1));

    // the window's 902 x 538 at most 1600 x 1000: 177.3 %
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.773f);

    const auto onDisplay = [&]
    {
        const auto scale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
        return (window.getBounds().toDouble() * scale).toNearestInt();
    };

    // 150 % fits the display, but not where the window is; then the chosen 200 %
    window.setTopLeftPosition (700, 500);
    window.setVisible (true);
    for (const double factor : { 1.5, 2.0 })
    {
        model.setUiScaling (factor, false);
        EXPECT_TRUE (display.contains (onDisplay())) << factor << ": " << onDisplay().toString();
        EXPECT_EQ (window.getWidth(), 902) << factor;
        EXPECT_EQ (window.getHeight(), 538) << factor;
        EXPECT_DOUBLE_EQ (model.getDoubleVariable ("uiScaleFactor", -1.0), factor);
    }
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.773f);
}

// The app's window given a size other than a fixed-size editor's leaves the editor at its size
// (what the window then goes back to); a resizable editor keeps its minimum of 550 x 400.
TEST_F (Editor, EditorKeepsItsSizeOrItsMinimumWhenItsWindowIsResized)
{
    const struct { const char* variant; juce::Rectangle<int> asked, expected; } cases[] = {
        { "2", { 0, 0, 200, 120 }, { 0, 0, 900, 510 } },
        { "2", { 0, 0, 1200, 700 }, { 0, 0, 900, 510 } },
        { "3", { 0, 0, 200, 120 }, { 0, 0, 550, 400 } },
        { "3", { 0, 0, 1200, 700 }, { 0, 0, 1200, 700 } },
    };

    for (const auto& c : cases)
    {
        PentaloomAudioProcessor processor (c.variant);
        auto editor = open (processor);
        juce::Component holder;
        holder.setSize (2000, 2000);
        holder.addAndMakeVisible (*editor);

        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.expected) << c.variant << " " << c.asked.toString();
        holder.removeChildComponent (editor.get());
    }
}

namespace
{
    // A host's window around the editor, held the way the plug-in formats' wrappers hold it: a
    // change of the editor's own size is a request for that size, which the host answers with the
    // size it gives its window; the window then gives the editor its room again.
    class HostWindowStandIn : public juce::Component, private juce::ComponentListener
    {
    public:
        enum Answer { grants, keepsItsSize };

        HostWindowStandIn (juce::AudioProcessorEditor& editorToHold, Answer answerToGive)
            : editor (editorToHold), answer (answerToGive)
        {
            setSize (editor.getWidth(), editor.getHeight());
            addAndMakeVisible (editor);
            editor.addComponentListener (this);
        }

        ~HostWindowStandIn() override
        {
            editor.removeComponentListener (this);
            removeChildComponent (&editor);
        }

        // The host (or its user) sizes the window.
        void give (juce::Rectangle<int> size)
        {
            const juce::ScopedValueSetter<bool> scope (answering, true);
            setSize (size.getWidth(), size.getHeight());
        }

        void resized() override
        {
            const juce::ScopedValueSetter<bool> scope (answering, true);
            editor.setBoundsConstrained (getLocalBounds());
        }

        juce::Array<juce::Rectangle<int>> requests;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (answering || ! wasResized)
                return;
            requests.add (editor.getLocalBounds());
            give (answer == grants ? editor.getLocalBounds() : getLocalBounds());
            resized();
        }

        juce::AudioProcessorEditor& editor;
        const Answer answer;
        bool answering = false;
    };
}

// Inside a host's window (VST3, LV2) a new scale asks the host for the editor's new size, and the
// editor takes whatever size the host gives: a smaller window scrolls the root at its scale, a
// larger one is filled. The root's scale is the one chosen either way.
TEST_F (Editor, ScaleChangeAsksTheHostForTheNewSizeAndFillsWhatItGives)
{
    enum Format { vst3, lv2 };
    using Answer = HostWindowStandIn::Answer;
    const juce::Rectangle<int> noSize;
    const struct { Format format; juce::Rectangle<int> givenFirst; Answer answer; double factor;
                   juce::Rectangle<int> requested, editor; bool scrollsAcross, scrollsDown; }
    cases[] = {
        { lv2, noSize, Answer::grants, 1.5, { 0, 0, 1351, 766 }, { 0, 0, 1351, 766 }, false, false },
        { vst3, noSize, Answer::grants, 1.5, { 0, 0, 1351, 766 }, { 0, 0, 1351, 766 }, false, false },
        { lv2, noSize, Answer::grants, 0.5, { 0, 0, 450, 255 }, { 0, 0, 450, 255 }, false, false },
        // a host that keeps its window's size: the root scrolls
        { lv2, noSize, Answer::keepsItsSize, 1.5, { 0, 0, 1351, 766 }, { 0, 0, 901, 511 }, true, true },
        { lv2, { 0, 0, 1400, 600 }, Answer::keepsItsSize, 1.5, { 0, 0, 1351, 766 }, { 0, 0, 1400, 600 }, false, true },
        // a window the user made larger: the editor fills it, at the scale chosen
        { lv2, { 0, 0, 1100, 580 }, Answer::keepsItsSize, 1.0, { 0, 0, 901, 511 }, { 0, 0, 1100, 580 }, false, false },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.format == vst3 ? "VST3 " : "LV2 ") + c.givenFirst.toString() + " "
                          + juce::String (c.factor);
        auto processor = makeProcessor (c.format == lv2 ? juce::AudioProcessor::wrapperType_LV2
                                                        : juce::AudioProcessor::wrapperType_VST3);
        auto& model = processor->pluginModel;
        model.intVariables.set ("uiWidth", 901);
        model.intVariables.set ("uiHeight", 511);
        model.doubleVariables.set ("uiScaleFactor", 1.0);
        auto editor = open (*processor);
        HostWindowStandIn host (*editor, c.answer);
        if (! c.givenFirst.isEmpty())
        {
            host.give (c.givenFirst);
            EXPECT_EQ (editor->getBounds(), c.givenFirst) << what;
        }

        model.setUiScaling (c.factor, false);

        EXPECT_EQ (host.requests, juce::Array<juce::Rectangle<int>> { c.requested }) << what;
        EXPECT_EQ (editor->getBounds(), c.editor) << what;
        EXPECT_EQ (editor->viewport.getBounds(), editor->getLocalBounds()) << what;
        EXPECT_FLOAT_EQ (editor->fullScreenComponent.getTransform().mat00, (float) c.factor) << what;
        EXPECT_EQ (editor->fullScreenComponent.getBounds(), juce::Rectangle<int> (0, 0, 901, 511)) << what;
        EXPECT_EQ (editor->viewport.canScrollHorizontally(), c.scrollsAcross) << what;
        EXPECT_EQ (editor->viewport.canScrollVertically(), c.scrollsDown) << what;

        // scrolled to its end, the root's last pixels are in view
        editor->viewport.setViewPosition (100000, 100000);
        const auto inView = editor->viewport.getViewArea();
        EXPECT_GE (inView.getRight(), c.requested.getRight()) << what;
        EXPECT_GE (inView.getBottom(), c.requested.getBottom()) << what;
    }
}

// Menus and boxes are windows of their own. Inside a host's window the editor is scaled by a
// transform of its root, not by the desktop scale, and a menu attached to the editor (the target
// every menu names) came up at 100 % while the editor was at 150 % or 200 %. Whatever scales the
// editor, a menu and a box come up at the editor's scale: the scale menu itself, opened from the
// choose page, and an OK/Cancel box of the desktop's own.
TEST_F (Editor, MenusAndBoxesComeUpAtTheEditorsScaleInEveryFormat)
{
    ASSERT_TRUE (uitest::screenAvailable);
    ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());
    ASSERT_TRUE (marker().replaceWithText ({})) << "a returning user: no onboarding panel";

    // what the desktop's services would show each menu with
    class MenuWatch : public testsupport::RecordingPlatformServices
    {
    public:
        int showPopupMenu (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> area) override
        {
            menuOptions.push_back (MenuScale::menuOptions (target, area));
            return RecordingPlatformServices::showPopupMenu (menu, target, area);
        }
        std::vector<juce::PopupMenu::Options> menuOptions;
    } watch;

    enum Format { standalone, vst3, lv2 };
    for (const auto format : { standalone, vst3, lv2 })
    {
        for (const double factor : { 1.5, 2.0 })
        {
            const auto what = juce::String ((int) format) + " at " + juce::String (factor);
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
            // outside a host the desktop scale scales, as in the Standalone app
            auto processor = makeProcessor (format == lv2 ? juce::AudioProcessor::wrapperType_LV2
                                                          : format == vst3 ? juce::AudioProcessor::wrapperType_VST3
                                                                           : juce::AudioProcessor::wrapperType_Undefined);
            auto& model = processor->pluginModel;
            model.hostedAsVst3 = format == vst3;
            model.doubleVariables.set ("uiScaleFactor", 1.0);
            auto editor = open (*processor);
            // on the screen, as in the app's window or in the host's
            editor->addToDesktop (0);
            model.setUiScaling (factor, false);
            const auto desktopScale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();

            auto* view = dynamic_cast<GeneratorViewWrapperComponent*> (editor->fullScreenComponent.generatorView.get());
            ASSERT_NE (view, nullptr);
            watch.menuOptions.clear();
            view->choosePage.settingsButton.onClick();
            ASSERT_EQ (watch.menuOptions.size(), 1u) << what;
            EXPECT_EQ (watch.menuTargets.getLast(), editor.get()) << what << ": the menu is the editor's";
            const auto* attachedTo = watch.menuOptions[0].getTargetComponent();
            ASSERT_NE (attachedTo, nullptr) << what;
            EXPECT_TRUE (attachedTo == editor.get() || editor->isParentOf (attachedTo)) << what;
            EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (attachedTo) * desktopScale, factor, 1.0e-4) << what;

            JucePlatformServices desktop;
            const ScopedPlatformServices realBoxes (desktop);
            desktop.showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Warning", "Scaled?", "OK", "Cancel", editor.get(),
                                     juce::ModalCallbackFunction::create ([] (int) {}));
            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (box, nullptr) << what;
            EXPECT_TRUE (editor->isParentOf (box)) << what;
            EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (box) * desktopScale, factor, 1.0e-4) << what;
            // gone before its editor goes
            juce::Component::SafePointer<juce::Component> shown (box);
            box->exitModalState (0);
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return shown == nullptr; })) << what;
        }
    }
}

TEST_F (Editor, SavedScaleIsAppliedWhenTheEditorOpens)
{
    PentaloomAudioProcessor processor;
    processor.pluginModel.doubleVariables.set ("uiScaleFactor", 1.25);
    auto editor = open (processor);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    EXPECT_EQ (editor->getWidth(), 900);
}

TEST_F (Editor, FirstOpeningWritesTheMarkerAndShowsTheOnboardingOnce)
{
    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    ASSERT_FALSE (marker().exists());
    ASSERT_TRUE (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png").existsAsFile());

    auto editor = open (processor);
    EXPECT_TRUE (marker().existsAsFile());
    EXPECT_EQ (marker().getSize(), 0);
    EXPECT_EQ (model.mainScreenPage, 2);
    EXPECT_TRUE (model.boardingInstructionsPending);
    EXPECT_TRUE (model.factoryDataCheckedByEditor);

    // the root's layout message reaches the main screen after the construction
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return platform.countBoxes ("window") == 1; }));
    EXPECT_FALSE (model.boardingInstructionsPending);
    EXPECT_EQ (platform.boxes.back().title, "Onboarding");
    // drawn inside the editor, never a window of its own on the desktop
    EXPECT_EQ (platform.boxes.back().associatedComponent, model.fullScreenComponent);
    EXPECT_FALSE (platform.boxes.back().onDesktop);
    // the answer closes it
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return model.onboardingWindow == nullptr; }));
    editor.reset();

    // a second editor on the same model, and one of a second instance: nothing again
    editor = open (processor);
    testsupport::pumpMessages();
    editor.reset();
    {
        PentaloomAudioProcessor second;
        auto secondEditor = open (second);
        testsupport::pumpMessages();
        EXPECT_FALSE (second.pluginModel.boardingInstructionsPending);
    }
    EXPECT_EQ (platform.countBoxes ("window"), 1);
}

TEST_F (Editor, OnboardingAnswerLoadsTheExampleOnlyWhenAskedTo)
{
    struct Case { int answer; bool loads; };
    for (const auto c : { Case { 2, false }, Case { 0, false }, Case { 3, true } })
    {
        ASSERT_TRUE (! marker().exists() || marker().deleteFile());
        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        ASSERT_TRUE (model.getExampleChordProgressionFile().existsAsFile());
        platform.windowAnswers = { c.answer };

        struct Listener : juce::ActionListener
        {
            void actionListenerCallback (const juce::String& m) override { loaded |= m == "cpmChordProgressionAvailable"; }
            bool loaded = false;
        } listener;
        auto& chords = *model.generatorModel->chordProgressionModel;
        chords.addActionListener (&listener);

        auto editor = open (processor);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return model.onboardingWindow == nullptr && ! model.boardingInstructionsPending; }))
            << c.answer;
        testsupport::pumpMessages();
        chords.removeActionListener (&listener);
        EXPECT_EQ (listener.loaded, c.loads) << c.answer;
    }
}

// The onboarding panel is modal and its picture comes from the data folder, where it can be
// damaged: the editor must never end up behind a panel whose only button lies outside it.
TEST_F (Editor, DamagedOrTinyOnboardingPictureNeverTrapsTheEditor)
{
    // Notes whether the OK button lies inside the panel as it is shown.
    class PanelWatch : public testsupport::RecordingPlatformServices
    {
    public:
        void showModalWindow (juce::Component& window, std::function<void (int)> onResult) override
        {
            for (auto* child : window.getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
                    okInside = button->isVisible() && window.getLocalBounds().contains (button->getBounds());
            RecordingPlatformServices::showModalWindow (window, std::move (onResult));
        }
        bool okInside = false;
    };

    const auto picture = [] (int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    };
    const auto good = picture (400);
    const juce::MemoryBlock cutInHalf (good.getData(), good.getSize() / 2);

    struct Case { const char* what; juce::MemoryBlock bytes; bool shown; };
    const Case cases[] = {
        { "a picture cut in half", cutInHalf, false },
        { "random bytes", juce::MemoryBlock ("not a picture at all", 20), false },
        { "a picture of one pixel", picture (1), true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (! marker().exists() || marker().deleteFile());
        PanelWatch watch;
        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        ASSERT_TRUE (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png").replaceWithData (c.bytes.getData(), c.bytes.getSize()))
            << c.what;

        auto editor = open (processor);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! model.boardingInstructionsPending; })) << c.what;
        testsupport::pumpMessages();
        EXPECT_EQ (watch.countBoxes ("window"), c.shown ? 1 : 0) << c.what;
        EXPECT_EQ (watch.okInside, c.shown) << c.what;
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return model.onboardingWindow == nullptr; })) << c.what;
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << c.what;
    }
}

// The Standalone app's window has a close button of its own, outside the editor. The welcome panel
// blocked it with the editor, so closing the app did nothing while the panel was up. The panel
// holds the editor only; its own buttons and everything around the editor keep answering.
TEST_F (Editor, TheWindowAroundTheEditorStaysUsableWhileTheOnboardingIsUp)
{
    class Watch : public testsupport::RecordingPlatformServices
    {
    public:
        void showModalWindow (juce::Component& window, std::function<void (int)> onResult) override
        {
            RecordingPlatformServices::showModalWindow (window, std::move (onResult));
            if (whileShown)
                whileShown (window);
        }
        std::function<void (juce::Component&)> whileShown;
    } watch;

    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    auto editor = open (processor);
    juce::DocumentWindow window ("Halvorsine", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (editor.get(), true);
    ASSERT_NE (window.getCloseButton(), nullptr);

    bool checked = false;
    watch.whileShown = [&] (juce::Component& panel)
    {
        checked = true;
        EXPECT_FALSE (window.getCloseButton()->isCurrentlyBlockedByAnotherModalComponent());
        EXPECT_TRUE (editor->fullScreenComponent.isCurrentlyBlockedByAnotherModalComponent());
        for (auto* child : panel.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr)
            {
                EXPECT_FALSE (child->isCurrentlyBlockedByAnotherModalComponent()) << child->getName();
            }
        }
    };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! model.boardingInstructionsPending; }));
    EXPECT_TRUE (checked);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return model.onboardingWindow == nullptr; }));
    window.clearContentComponent();
}

// The same for the message boxes: with the import error box, the export's box or the import
// requirements up, a click on the app window's close button reaches the window (whose close saves
// and quits), as the boxes hold the editor only. The clicks go through the window's peer, as the X
// server's do, and the boxes are the desktop's own, not the test's recording.
TEST_F (Editor, TheWindowsCloseButtonWorksWhileAMessageBoxIsUp)
{
    ASSERT_TRUE (uitest::screenAvailable);
    ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());
    ASSERT_TRUE (marker().replaceWithText ({})) << "a returning user: no onboarding panel";

    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    auto editor = open (processor);
    auto* choosePage = [&]() -> ChordProgressionChooseComponent*
    {
        auto* view = dynamic_cast<GeneratorViewWrapperComponent*> (editor->fullScreenComponent.generatorView.get());
        return view != nullptr ? &view->choosePage : nullptr;
    }();
    ASSERT_NE (choosePage, nullptr);

    struct AppWindow : public juce::DocumentWindow
    {
        AppWindow() : juce::DocumentWindow ("Halvorsine", juce::Colours::black, juce::DocumentWindow::closeButton, true) {}
        void closeButtonPressed() override { ++closes; }
        int closes = 0;
    } window;
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_NE (window.getCloseButton(), nullptr);
    testsupport::pumpMessages();
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "nothing but the boxes below is modal";

    JucePlatformServices desktop;
    const ScopedPlatformServices realBoxes (desktop);
    testsupport::TemporaryFolder folder;
    const auto notMidi = folder.get().getChildFile ("notes.mid");
    ASSERT_TRUE (notMidi.replaceWithText ("no MIDI here"));

    struct Case { const char* box; std::function<void()> show; };
    const Case cases[] = {
        { "the import error box", [&] { model.generatorModel->chordProgressionModel->loadChordProgressionFromMidiFile (notMidi.getFullPathName()); } },
        { "the export's box", [&]
          {
              model.generatorModel->lastExport = { folder.get(), 1, "second.mid: no room left", true, 0, {} };
              model.generatorModel->tellUserHowTheExportWent();
          } },
        { "the import requirements", [&] { choosePage->showImportRequirements(); } },
    };

    juce::int64 time = 0;
    for (const auto& c : cases)
    {
        c.show();
        ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << c.box;
        auto* box = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (dynamic_cast<juce::AlertWindow*> (box), nullptr) << c.box;
        EXPECT_TRUE (editor->fullScreenComponent.isCurrentlyBlockedByAnotherModalComponent()) << c.box << ": the box holds the editor";

        const int closesBefore = window.closes;
        auto* close = window.getCloseButton();
        const auto position = window.getLocalPoint (close, close->getLocalBounds().getCentre().toFloat());
        auto* peer = window.getPeer();
        time += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
        testsupport::pumpMessages();
        EXPECT_EQ (window.closes, closesBefore + 1) << c.box;

        box->exitModalState (0);
        ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; })) << c.box;
    }
    window.clearContentComponent();
}

TEST_F (Editor, FolderInPlaceOfTheMarkerCountsAsMissing)
{
    PentaloomAudioProcessor processor;
    ASSERT_TRUE (marker().createDirectory());

    for (int opening = 1; opening <= 2; ++opening)
    {
        auto editor = open (processor);
        EXPECT_TRUE (processor.pluginModel.boardingInstructionsPending) << opening;
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return platform.countBoxes ("window") == opening; })) << opening;
        EXPECT_TRUE (marker().isDirectory());
    }
    // an editor closed while its onboarding panel may still be up takes the panel with it
    EXPECT_EQ (processor.pluginModel.onboardingWindow, nullptr);
}

TEST_F (Editor, UnwritableSettingsFolderShowsItsErrorInsteadOfTheGenerator)
{
    // A file where the settings folder should be: nothing can be written below it, even by root.
    ASSERT_TRUE (LoadSave::baseDirectory.createDirectory());
    ASSERT_TRUE (LoadSave::settingsDirectory.replaceWithText ("not a folder"));

    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    ASSERT_TRUE (model.settingsFolderNotWritable);
    ASSERT_TRUE (model.settingsFolderErrorText.startsWith ("Error: It is not possible to write to the settings directory."));

    {
        auto editor = open (processor);
        auto& root = editor->fullScreenComponent;
        EXPECT_FALSE (root.generatorView->isVisible());
        EXPECT_EQ (visibility (root), "----");

        // white text around the middle row, on the editor's grey
        const auto image = uitest::paint (*editor);
        int white = 0;
        for (int y = 230; y < 330; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    ++white;
        EXPECT_GT (white, 200);
        EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 5), juce::Colour (0xff3a3a3a), 0));

        // the model's own warning while the editor is open belongs to the editor
        model.actionListenerCallback ("versionManagerTestWriteDidntWork");
        ASSERT_EQ (platform.countBoxes ("message"), 1);
        EXPECT_EQ (platform.boxes.back().associatedComponent, editor.get());
    }

    // after the editor has gone, a warning has no parent and nothing touches the old editor
    model.actionListenerCallback ("versionManagerTestWriteDidntWork");
    ASSERT_EQ (platform.countBoxes ("message"), 2);
    EXPECT_EQ (platform.boxes.back().associatedComponent, nullptr);
}

TEST_F (Editor, OpenAndClose20TimesThenTheModelShowsBoxes)
{
    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;

    for (int i = 0; i < 20; ++i)
    {
        auto editor = open (processor);
        uitest::paint (*editor);
        if (i % 2 == 0)
            testsupport::pumpMessages();
        // a warning and the editor's layout message still queued when the editor goes
        model.sendActionMessage ("versionManagerTestWriteDidntWork");
    }

    testsupport::pumpMessages();
    // the first opening's onboarding panel and the warnings while an editor was open are behind us
    const auto before = platform.boxes.size();
    model.showAttentionMessage ("Couldn't load file. Reason:\nnone");
    model.boardingInstructionsPending = true;
    model.theUiOpensAndIsVisibleNow();

    ASSERT_GT (platform.boxes.size(), before);
    for (auto i = before; i < platform.boxes.size(); ++i)
        EXPECT_EQ (platform.boxes[i].associatedComponent, nullptr) << platform.boxes[i].kind << " " << platform.boxes[i].title;
    // the onboarding panel lives inside an editor: with none open there is nothing to show it in
    EXPECT_EQ (platform.boxes.back().kind, "message");
    EXPECT_EQ (model.onboardingWindow, nullptr);
    EXPECT_EQ (model.editor, nullptr);
    EXPECT_EQ (model.fullScreenComponent, nullptr);
}

TEST_F (Editor, GeneratorViewShowsThePageTheModelNames)
{
    PentaloomAudioProcessor processor;
    auto* generator = processor.pluginModel.generatorModel.get();
    ASSERT_NE (generator, nullptr);
    auto editor = open (processor);
    auto* view = dynamic_cast<GeneratorViewWrapperComponent*> (editor->fullScreenComponent.generatorView.get());
    ASSERT_NE (view, nullptr);

    const struct { int page; juce::Component* shown; const char* background; } cases[] = {
        { 0, &view->choosePage, "bgHalvorsineChoose_png" },
        { 1, &view->editPage, "bgHalvorsineEdit_png" },
        { 2, &view->mainPage, "bgHalvorsineMain_png" },
        { 7, &view->choosePage, "bgHalvorsineEdit_png" },   // out of range: choose page, edit background
        { 0, &view->choosePage, "bgHalvorsineChoose_png" },
    };

    for (const auto& c : cases)
    {
        generator->setCurrentPageIndex (c.page);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return view->getViewedComponent() == c.shown; })) << c.page;
        EXPECT_EQ (GeneratorViewWrapperComponent::getBackgroundResourceName (c.page), c.background);

        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.background, size);
        ASSERT_NE (data, nullptr) << c.background;
        const auto expected = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_EQ (expected.getBounds(), juce::Rectangle<int> (0, 0, 900, 510));

        // the background shows where the page stand-ins leave it free, unscaled from the corner
        const auto painted = uitest::paint (*view);
        // the edit page's chord lane covers the middle; the gap above its buttons stays free
        const juce::Point<int> middle = c.shown == &view->editPage ? juce::Point<int> (450, 450) : juce::Point<int> (450, 300);
        for (auto point : { juce::Point<int> (3, 0), middle, juce::Point<int> (880, 500) })
            EXPECT_TRUE (uitest::coloursMatch (painted.getPixelAt (point.x, point.y), expected.getPixelAt (point.x, point.y), 0))
                << c.page << " at " << point.toString();
    }

    // the three backgrounds differ from each other
    int size = 0;
    const auto choose = juce::ImageFileFormat::loadFrom (BinaryData::getNamedResource ("bgHalvorsineChoose_png", size), (size_t) size);
    const auto main = juce::ImageFileFormat::loadFrom (BinaryData::getNamedResource ("bgHalvorsineMain_png", size), (size_t) size);
    EXPECT_NE (choose.getPixelAt (0, 0), main.getPixelAt (0, 0));

    // the main page's band and left column
    generator->setCurrentPageIndex (2);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return view->getViewedComponent() == &view->mainPage; }));
    EXPECT_EQ (view->mainPage.visibleTop, 0);
    EXPECT_EQ (view->mainPage.visibleHeight, 660);
    EXPECT_EQ (view->mainPage.leftColumn.getPosition(), juce::Point<int> (15, 17));
    // one tile row per available patch below the list's top, at least the view's height
    const int tiles = generator->getAvailablePatchModels().size();
    EXPECT_EQ (view->mainPage.getBounds(), juce::Rectangle<int> (0, 0, 900 - 9, juce::jmax (510, 17 + 95 * tiles)));
}

TEST_F (Editor, ValuesReadBeforeTheyAreWrittenStartSensibly)
{
    PentaloomAudioProcessor processor;
    auto editor = open (processor);
    auto* view = dynamic_cast<GeneratorViewWrapperComponent*> (editor->fullScreenComponent.generatorView.get());
    ASSERT_NE (view, nullptr);

    // the main page has not been shown yet: its band is still the full height from the top
    EXPECT_EQ (view->mainPage.visibleTop, 0);
    EXPECT_EQ (view->mainPage.visibleHeight, 660);
    EXPECT_EQ (processor.pluginModel.generatorModel->currentPageIndex, 0);
    EXPECT_EQ (view->getViewedComponent(), &view->choosePage);
}

TEST_F (Editor, ClosingStopsThePreviewPlayerAndLetsGoOfItsListener)
{
    PentaloomAudioProcessor processor;
    auto& player = *processor.pluginModel.generatorModel->generatorMidiPlayer;

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    {
        auto editor = open (processor);
        testsupport::pumpMessages();
        player.play (&listener);
        ASSERT_EQ (player.playState.load(), -1);
        listener.calls = 0;
    }

    EXPECT_EQ (player.playState.load(), -2);
    EXPECT_EQ (player.tickCounter.load(), 0);
    // told while it could still answer, and not again afterwards
    EXPECT_EQ (listener.calls, 1);
    player.play (nullptr);
    EXPECT_EQ (listener.calls, 1);
}

// The tooltip window polls the mouse while it exists: it is there only while the mouse moves over
// the editor or one of its children, or a tip shows.
TEST_F (Editor, TooltipWindowOnlyWhileTheMouseMovesOverTheEditorOrATipShows)
{
    PentaloomAudioProcessor processor;
    testsupport::ManualClock clock;
    processor.pluginModel.clock = &clock;
    auto editor = open (processor);
    ASSERT_NE (editor, nullptr);
    auto& tooltips = editor->tooltips;
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_FALSE (tooltips.isChecking());

    const auto at = [] (juce::Component& c) { return uitest::mouseEvent (c, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false); };
    const auto restMs = TooltipKeeper::restAfterMs (PentaloomAudioProcessorEditor::tooltipDelayMs);
    auto& child = editor->fullScreenComponent;

    // a move over a child reaches the editor, which listens to all of them
    editor->mouseMove (at (child));
    ASSERT_NE (tooltips.getWindow(), nullptr);
    EXPECT_TRUE (tooltips.isChecking());

    // the mouse moved again before the rest was over: the rest starts again from that move
    clock.advance (restMs - 1);
    editor->mouseMove (at (child));
    clock.advance (restMs - 1);
    tooltips.checkRest();
    EXPECT_NE (tooltips.getWindow(), nullptr);
    EXPECT_TRUE (tooltips.isChecking());

    // rested: nothing could show a tip any more without a move
    clock.advance (1);
    tooltips.checkRest();
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_FALSE (tooltips.isChecking());

    // the next move makes it again; a tip that shows keeps it past the rest until it hides
    editor->mouseDown (at (*editor));
    ASSERT_NE (tooltips.getWindow(), nullptr);
    tooltips.getWindow()->displayTip ({ 20, 20 }, "a tip");
    clock.advance (restMs * 3);
    tooltips.checkRest();
    ASSERT_NE (tooltips.getWindow(), nullptr);
    EXPECT_TRUE (tooltips.isChecking());
    tooltips.getWindow()->hideTip();
    tooltips.checkRest();
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    // no mouse is over a window of a test run: the exit lets it go once the event is through
    editor->mouseEnter (at (*editor));
    ASSERT_NE (tooltips.getWindow(), nullptr);
    editor->mouseExit (at (*editor));
    EXPECT_NE (tooltips.getWindow(), nullptr);
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_FALSE (tooltips.isChecking());
}

// The onboarding panel shows an image of the factory data. When the editor's first opening has to
// install that data, the panel waits for the installation's end, whenever the editor's own
// messages come: the extraction is held in the middle of the image meanwhile.
TEST_F (Editor, OnboardingWaitsForTheFactoryDataBeingInstalled)
{
    const juce::String entryName ("data/boardingInstructions.png");
    const auto wholeImage = archiveEntry (entryName);
    ASSERT_GT (wholeImage.getSize(), 0u);
    const auto image = juce::ImageFileFormat::loadFrom (wholeImage.getData(), wholeImage.getSize());
    ASSERT_TRUE (image.isValid());

    const struct { const char* what; bool settingsUnwritable; } cases[] = {
        // the installation at construction could write no marker: the editor writes every file again
        { "over the previous files", true },
        // the editor makes the installation: the image comes with it
        { "into an empty data folder", false },
    };

    for (const auto& c : cases)
    {
        instancetest::makerFolder().deleteRecursively();
        if (c.settingsUnwritable)
        {
            ASSERT_TRUE (LoadSave::baseDirectory.createDirectory());
            ASSERT_TRUE (LoadSave::settingsDirectory.replaceWithText ("not a folder"));
        }

        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        const auto imageFile = LoadSave::dataDirectory.getChildFile ("boardingInstructions.png");
        if (! c.settingsUnwritable)
        {
            ASSERT_TRUE (model.versionManager->versionMarkerFile.deleteFile());
            ASSERT_TRUE (imageFile.deleteFile());
        }
        ASSERT_TRUE (model.versionManager->shouldWork (false)) << c.what;

        ExtractionHold hold;
        hold.install (*model.versionManager, entryName);
        OnboardingWatch watch (hold);

        auto editor = open (processor);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return hold.reached.load(); })) << c.what;
        EXPECT_LT (hold.heldAt.load(), (juce::int64) wholeImage.getSize()) << c.what;

        // the editor's layout message, which tells the model that the editor is visible, is through
        ASSERT_TRUE (testsupport::flushMessages());
        EXPECT_EQ (watch.countBoxes ("window"), 0) << c.what;
        EXPECT_TRUE (model.boardingInstructionsPending) << c.what;
        // under its own name the image is the previous whole file, or not there yet
        if (c.settingsUnwritable)
            EXPECT_TRUE (contentOf (imageFile) == wholeImage) << c.what;
        else
            EXPECT_FALSE (imageFile.exists()) << c.what;

        hold.release();
        ASSERT_TRUE (testsupport::pumpUntil ([&]
        {
            return watch.countBoxes ("window") == 1 && ! model.versionManager->windowTasks.isBusy();
        })) << c.what;
        EXPECT_FALSE (watch.shownWhileHeld) << c.what;
        EXPECT_FALSE (model.boardingInstructionsPending) << c.what;
        EXPECT_EQ (watch.shownSize, juce::Rectangle<int> (image.getWidth() + 2, image.getHeight() + 58)) << c.what;
        EXPECT_TRUE (contentOf (imageFile) == wholeImage) << c.what;

        editor.reset();
        testsupport::pumpMessages();
    }
}

// The installation belongs to the plug-in model: a host that closes the editor meanwhile cuts
// nothing short, and the onboarding waits for the next opening.
TEST_F (Editor, EditorClosedWhileTheFactoryDataIsInstalledLeavesTheOnboardingToTheNextOpening)
{
    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    const auto imageFile = LoadSave::dataDirectory.getChildFile ("boardingInstructions.png");
    ASSERT_TRUE (model.versionManager->versionMarkerFile.deleteFile());
    ASSERT_TRUE (imageFile.deleteFile());

    ExtractionHold hold;
    hold.install (*model.versionManager, "data/boardingInstructions.png");
    OnboardingWatch watch (hold);

    auto editor = open (processor);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return hold.reached.load(); }));
    editor.reset();
    hold.release();

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! model.versionManager->windowTasks.isBusy(); }));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_TRUE (model.versionManager->versionMarkerFile.existsAsFile());
    EXPECT_TRUE (contentOf (imageFile) == archiveEntry ("data/boardingInstructions.png"));
    EXPECT_EQ (watch.countBoxes ("window"), 0);
    EXPECT_TRUE (model.boardingInstructionsPending);

    editor = open (processor);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return watch.countBoxes ("window") == 1; }));
    EXPECT_FALSE (model.boardingInstructionsPending);
    EXPECT_FALSE (watch.shownWhileHeld);
}

namespace
{
    // Holds the start's installation, which begins inside the constructor, before the file named
    // heldEntry is written, until the test lets it go on.
    std::atomic<bool> installationHeld { false };
    juce::WaitableEvent installationReleased { true };
    const char* const heldEntry = "/boardingInstructions.png";

    void holdTheInstallation (const char* path)
    {
        const auto looked = juce::String::fromUTF8 (path);
        if (! looked.endsWith (heldEntry) || installationHeld.exchange (true))
            return;
        installationReleased.wait (-1);
    }
}

// The first start installs the factory data on a thread of its own. An editor opened meanwhile
// starts no second installation, and a failure is said once the start's installation has ended.
TEST_F (Editor, AFailedInstallationThatTheStartBeganIsSaidWhenItEnds)
{
    // a file where the settings folder belongs: the installation can write no marker
    ASSERT_TRUE (LoadSave::baseDirectory.createDirectory());
    ASSERT_TRUE (LoadSave::settingsDirectory.replaceWithText ("not a folder"));
    installationHeld = false;
    installationReleased.reset();
    OutsideFile::setAccessHook (holdTheInstallation);
    instancetest::InstallationsInBackground asThePlugInDoes;
    // also when an assertion ends the test early
    const auto letGo = std::shared_ptr<void> (nullptr, [] (void*)
    {
        installationReleased.signal();
        OutsideFile::setAccessHook (nullptr);
    });

    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    ASSERT_TRUE (testsupport::pumpUntil ([] { return installationHeld.load(); }));
    EXPECT_TRUE (model.versionManager->isInstallingInBackground());

    auto editor = open (processor);
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_FALSE (model.versionManager->windowTasks.isBusy());
    EXPECT_TRUE (platform.boxes.empty());

    installationReleased.signal();
    ASSERT_TRUE (instancetest::awaitFactoryData (model));
    ASSERT_TRUE (testsupport::flushMessages());

    EXPECT_FALSE (model.versionManager->windowTasks.isBusy());
    std::vector<testsupport::RecordingPlatformServices::Box> said;
    for (const auto& box : platform.boxes)
        if (box.kind == "message")
            said.push_back (box);
    ASSERT_EQ (said.size(), 1u);
    EXPECT_TRUE (said[0].message.startsWith ("The factory data (sounds and chord progressions) couldn't be installed"))
        << said[0].message;
    EXPECT_TRUE (said[0].message.contains (LoadSave::baseDirectory.getFullPathName())) << said[0].message;
    // the image came with the rest, and the onboarding shows it after the box
    EXPECT_TRUE (LoadSave::dataDirectory.getChildFile ("boardingInstructions.png").existsAsFile());

    editor.reset();
    testsupport::pumpMessages();
}

// Under variant "0" the editor's first opening installs the factory data and then brings the
// preset database up to date: the scan starts only once the installation has ended.
TEST_F (Editor, VariantZeroScansThePresetDatabaseAfterTheInstallation)
{
    PentaloomAudioProcessor processor ("0");
    auto& model = processor.pluginModel;
    auto& database = *model.tagBrowserDataModel;
    // this build embeds its archive only under its own project's name, which a variant-"0" build
    // would name without it
    model.versionManager->productVariantCode = BuildIdentity::productVariantCode();
    model.versionManager->versionMarkerFile.deleteFile();
    ASSERT_TRUE (model.versionManager->shouldWork (false));

    ExtractionHold hold;
    hold.install (*model.versionManager, "data/boardingInstructions.png");
    OnboardingWatch watch (hold);
    testsupport::ActionRecorder databaseMessages (database);

    auto editor = open (processor);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return hold.reached.load(); }));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_FALSE (database.isRescanInWindowPending());
    EXPECT_FALSE (database.isScanning.load());
    EXPECT_FALSE (database.rescannedSinceCreation);

    hold.release();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
    {
        return database.rescannedSinceCreation && ! database.isRescanInWindowPending()
               && ! model.versionManager->windowTasks.isBusy();
    }));
    EXPECT_TRUE (model.versionManager->versionMarkerFile.existsAsFile());
    EXPECT_TRUE (databaseMessages.collect().contains ("rescanPackageBrowser"));
    EXPECT_FALSE (watch.shownWhileHeld);
}
