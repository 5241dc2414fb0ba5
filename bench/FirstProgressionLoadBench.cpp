// The first clicks after a start that load a chord progression or leave its edit page, each
// against the same click made again later in the same run: the welcome panel's "Start with example
// chords", an entry of "Load chord progression...", "Recent chord progressions", an entry of the
// factory progressions, and "OK" on the edit page to the main page. Each is timed from the click to
// the page it leads to painted (the load, the messages it sends, the page switch and the paint of
// the whole editor). Each kind of first click runs in a process of its own, started afresh, as a
// user's first click after opening the plug-in pays whatever the process has not done yet (a
// SoundFont read where the click waits for it, above all). Every click, first or later, must take
// under 0.2 s.
//
// One line per kind: "<kind>: first <s> s, a later one <s> s"; the last line:
// "first progression load: <s> s, a later one <s> s, ratio <x> (target under 0.2 s each)", for the
// slowest first click and the slowest later one.
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "foundation/VersionManager.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/FullScreenComponent.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PluginEditor.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr double targetSeconds = 0.2;

    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    // What the user sees: the editor painted whole, as its window would be.
    void paint (juce::Component& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }

    // From the click to the page painted, in seconds; -1 when the page never came.
    double secondsToPage (int page, const std::function<void()>& click, GeneratorModel& generator, juce::Component& editor)
    {
        const auto start = now();
        click();
        while (generator.currentPageIndex.load() != page)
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

namespace
{
    double secondsToEditPage (const std::function<void()>& click, GeneratorModel& generator, juce::Component& editor)
    {
        return secondsToPage (1, click, generator, editor);
    }

    const char* const kinds[] = { "example chords", "recent progression", "factory progression", "OK to the main page" };

    // "OK" on the edit page, as its button confirms a progression that was loaded.
    void confirm (GeneratorModel& generator)
    {
        auto& chords = *generator.chordProgressionModel;
        generator.chordProgressionDataStringBeforeEdit = {};
        chords.calculateAndSetGeneratorHashCodeForChordsAndScale();
        chords.transformedChordProgressionIsOK();
        chords.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    }

    // One kind of click, first after the start and then again: both times in seconds, -1 when a
    // page never came.
    std::pair<double, double> measureKind (const juce::String& kind, bool smoke)
    {
        const int laterRounds = smoke ? 1 : 5;
        // No audio device prepares the synthesizer, as in a Standalone without one; the starting
        // sound is not waited for: it is read from the editor's opening on, while the user reads.
        PentaloomAudioProcessor processor;
        auto& model = processor.pluginModel;
        auto& generator = *model.generatorModel;
        // a returning user: no welcome panel in the way, and the factory data that the first start
        // installs on a thread of its own is there
        LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat").create();
        while (model.versionManager != nullptr && model.versionManager->isInstallingInBackground())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        const auto factory = ChordProgressionModel::getFactoryChordProgressionFiles();
        if (factory.size() < 2 || ! model.getExampleChordProgressionFile().existsAsFile())
        {
            std::printf ("the factory progressions are not installed\n");
            return { -1.0, -1.0 };
        }

        // The recent progressions a returning user has.
        const auto recentFolder = LoadSave::lastChordProgressionsDirectoryShared;
        recentFolder.createDirectory();
        juce::Array<juce::File> recent;
        for (int i = 0; i < juce::jmin (6, factory.size()); ++i)
        {
            const auto copy = recentFolder.getChildFile (factory[i].getFileName());
            factory[i].copyFileTo (copy);
            recent.add (copy);
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        paint (*editor);
        // the user reads the choose page before the click (the smoke run's click may come while
        // the starting sound is still being read)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (smoke ? 50 : 1000);

        const auto load = [&] (const juce::File& file)
        {
            return [&generator, file] { generator.chordProgressionModel->loadChordProgressionFromFile (file, false); };
        };

        const auto click = [&] (int round) -> double
        {
            if (kind == kinds[0])
                return round == 0 ? secondsToEditPage ([&] { model.loadExampleChordProgression(); }, generator, *editor)
                                  : secondsToEditPage (load (factory[round % factory.size()]), generator, *editor);
            if (kind == kinds[1])
                return secondsToEditPage (load (recent[round % recent.size()]), generator, *editor);
            if (kind == kinds[2])
                return secondsToEditPage (load (factory[(round + 1) % factory.size()]), generator, *editor);

            // the progression is loaded first, and the user looks at it before the OK
            if (secondsToEditPage (load (factory[round % factory.size()]), generator, *editor) < 0.0)
                return -1.0;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (smoke ? 20 : 300);
            return secondsToPage (2, [&] { confirm (generator); }, generator, *editor);
        };

        const double first = click (0);
        double later = 1.0e9;
        for (int i = 1; i <= laterRounds && first >= 0.0; ++i)
        {
            backToTheChoosePage (generator, *editor);
            const double seconds = click (i);
            later = seconds < 0.0 ? seconds : std::min (later, seconds);
        }

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return { first, first < 0.0 ? first : later };
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);

    // One kind, in this process: its figures for the parent.
    if (const char* kind = bench::argumentAfter (argc, argv, "--kind"))
        return bench::runInTemporaryHome ([&] (const juce::File&) {
            const auto [first, later] = measureKind (kind, smoke);
            std::printf ("figures: %.6f %.6f\n", first, later);
            return first < 0.0 || later < 0.0 ? 1 : 0;
        });

    double slowestFirst = 0.0, slowestLater = 0.0;
    bool failed = false;
    for (const auto* kind : kinds)
    {
        juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--kind", kind };
        if (smoke)
            command.add ("--smoke");
        juce::ChildProcess child;
        double first = -1.0, later = -1.0;
        if (child.start (command))
        {
            const auto output = child.readAllProcessOutput();
            const auto figures = output.fromLastOccurrenceOf ("figures: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            const auto values = juce::StringArray::fromTokens (figures, " ", "");
            if (values.size() == 2 && child.getExitCode() == 0)
            {
                first = values[0].getDoubleValue();
                later = values[1].getDoubleValue();
            }
            else
            {
                std::printf ("%s", output.toRawUTF8());
            }
        }

        if (first < 0.0 || later < 0.0)
        {
            std::printf ("%s: the page never came\n", kind);
            failed = true;
            continue;
        }
        std::printf ("%s: first %.3f s, a later one %.3f s\n", kind, first, later);
        slowestFirst = std::max (slowestFirst, first);
        slowestLater = std::max (slowestLater, later);
    }

    if (failed)
        return 1;
    std::printf ("first progression load: %.3f s, a later one %.3f s, ratio %.2f (target under %.1f s each)\n",
                 slowestFirst, slowestLater, slowestFirst / std::max (slowestLater, 1.0e-9), targetSeconds);
    return ! smoke && std::max (slowestFirst, slowestLater) >= targetSeconds ? 1 : 0;
}
