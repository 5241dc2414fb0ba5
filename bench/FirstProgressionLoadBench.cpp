// The first chord progression the user loads after opening the editor, as the welcome panel's
// "Start with example chords" loads it, against loading another one afterwards: from the click to
// the edit page painted with the progression (the load, the messages it sends, the page switch
// and the paint of the whole editor). Whatever the first load pays once shows as the difference;
// every load, the first included, must take under 0.5 s.
//
// Last line: "first progression load: <s> s, a later one <s> s, ratio <x> (target under 0.5 s each)"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/FullScreenComponent.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PluginEditor.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>

namespace
{
    constexpr double targetSeconds = 0.5;

    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    // What the user sees: the editor painted whole, as its window would be.
    void paint (juce::Component& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }

    // From the click to the edit page painted with the progression, in seconds; -1 when the page
    // never came.
    double secondsToEditPage (const std::function<void()>& click, GeneratorModel& generator, juce::Component& editor)
    {
        const auto start = now();
        click();
        while (generator.currentPageIndex.load() != 1)
        {
            if (now() - start > 30000.0)
                return -1.0;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // the messages the load sent (the edit page's refresh among them), then the paint
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        paint (editor);
        return (now() - start) / 1000.0;
    }

    // Back to the choose page, as "Change chords" goes, and the editor painted there.
    void backToTheChoosePage (GeneratorModel& generator, juce::Component& editor)
    {
        generator.setCurrentPageIndex (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        paint (editor);
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int laterRounds = smoke ? 1 : 5;

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            // No audio device prepares the synthesizer, as in a Standalone without one; the starting
            // sound is not waited for: it is read from the editor's opening on, while the user reads.
            PentaloomAudioProcessor processor;
            auto& model = processor.pluginModel;
            auto& generator = *model.generatorModel;
            // a returning user: no welcome panel in the way
            LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat").create();

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            paint (*editor);
            // the user reads the choose page before the click (the smoke run's click may come
            // while the starting sound is still being read)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (smoke ? 50 : 1000);

            const auto factory = ChordProgressionModel::getFactoryChordProgressionFiles();
            if (factory.size() < 2 || ! model.getExampleChordProgressionFile().existsAsFile())
            {
                std::printf ("the factory progressions are not installed\n");
                return 1;
            }

            const double first = secondsToEditPage ([&] { model.loadExampleChordProgression(); }, generator, *editor);

            double later = 1.0e9;
            for (int i = 0; i < laterRounds; ++i)
            {
                backToTheChoosePage (generator, *editor);
                const auto file = factory[i % factory.size()];
                const double seconds = secondsToEditPage ([&] { generator.chordProgressionModel->loadChordProgressionFromFile (file, false); },
                                                          generator, *editor);
                later = seconds < 0.0 ? seconds : std::min (later, seconds);
            }

            if (first < 0.0 || later < 0.0)
            {
                std::printf ("the edit page never came\n");
                return 1;
            }
            std::printf ("first progression load: %.3f s, a later one %.3f s, ratio %.2f (target under %.1f s each)\n",
                         first, later, first / std::max (later, 1.0e-9), targetSeconds);
            if (! smoke && std::max (first, later) >= targetSeconds)
                status = 1;
            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return status;
    });
}
