// The generator's main page as the user meets it after confirming a chord progression: the editor
// is open with a tile for every patch of the built-in library, every patch passes the filter, and
// the tiles in view wait for their clips. Measured: the time from the end of the confirmation to
// the last tile in view showing its rendered clip, less the render request's debounce, against
// the floor of that work: rendering the same patches one after the other on this thread.
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/FullScreenComponent.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PluginEditor.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    constexpr double targetMs = 100.0;

    // Eight bars, one chord per bar.
    void setProgression (GeneratorModel& generator)
    {
        const int chords[8][4] = { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 },
                                   { 48, 60, 64, 67 }, { 40, 52, 55, 59 }, { 38, 50, 53, 57 }, { 43, 55, 59, 62 } };
        juce::String data;
        for (int bar = 0; bar < 8; ++bar)
            for (auto note : chords[bar])
                data << "N" << note << ",100:" << bar * 384 << "|n" << note << ":" << (bar + 1) * 384 << "|";
        const auto record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:" + data + ";";
        juce::XmlElement element ("chordProgression");
        element.setAttribute ("midiFile", record);
        element.setAttribute ("originalMidiFile", record);
        generator.chordProgressionModel->setModelFromXml (&element);
    }

    struct Round
    {
        double debounce = 0.0;    // confirmation to the start of the render job
        double lastTile = 0.0;    // confirmation to the last tile in view showing its clip
        int tilesInView = 0;
    };

    // From the edit page: confirm, then wait until every tile in the view's band has its clip and
    // an enabled drag box.
    Round confirmAndWait (GeneratorModel& generator, GeneratorViewWrapperComponent& view)
    {
        generator.setCurrentPageIndex (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        generator.chordProgressionModel->transformedChordProgressionIsOK();
        const double confirmed = now();

        Round round;
        auto& page = view.mainPage;
        const auto inView = [&]
        {
            std::vector<PatchComponent*> tiles;
            for (auto* tile : page.tiles)
                if (tile->isVisible() && tile->getBottom() > page.visibleTop && tile->getY() < page.visibleTop + view.getHeight())
                    tiles.push_back (tile);
            return tiles;
        };

        while (now() - confirmed < 20000.0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            if (round.debounce == 0.0 && generator.isGenerating.load())
                round.debounce = now() - confirmed;

            if (view.getViewedComponent() != &page)
                continue;
            const auto tiles = inView();
            const bool done = ! tiles.empty() && std::all_of (tiles.begin(), tiles.end(), [] (PatchComponent* tile)
            {
                return tile->patchModel->hasGeneratedData.load() && tile->dragBox->isEnabled();
            });
            if (done)
            {
                round.lastTile = now() - confirmed;
                round.tilesInView = (int) tiles.size();
                break;
            }
        }
        return round;
    }

    // Confirmation rounds, the floor and the figures; the exit status.
    int measure (GeneratorModel& generator, GeneratorViewWrapperComponent& view, bool smoke)
    {
        int status = 0;
        std::vector<Round> rounds;
        const int count = smoke ? 1 : 7;
        for (int i = 0; i < count; ++i)
            rounds.push_back (confirmAndWait (generator, view));

        const int available = generator.getAvailablePatchModels().size();
        std::printf ("patches passing the filter: %d of %d\n", available, generator.patchModels.size());

        // the floor: the same patches rendered one after the other, without the page
        std::vector<PatchModel*> shown;
        for (auto* tile : view.mainPage.tiles)
            if (tile->isVisible() && tile->getY() < view.getHeight())
                shown.push_back (tile->patchModel);
        const double direct = bench::nanosecondsPerCall (count, [&] (int)
        {
            for (auto* patch : shown)
                generator.renderPatch (patch);
        }) / 1.0e6;

        // the first confirmation also runs every page script of the tiles in view once
        const double first = rounds.front().lastTile - rounds.front().debounce;
        std::sort (rounds.begin(), rounds.end(), [] (const Round& a, const Round& b) { return a.lastTile - a.debounce < b.lastTile - b.debounce; });
        const auto& median = rounds[rounds.size() / 2];
        const double afterDebounce = median.lastTile - median.debounce;

        for (const auto& round : rounds)
            if (round.tilesInView == 0)
            {
                std::printf ("a round ended before the tiles in view had their clips\n");
                status = 1;
            }

        std::printf ("tiles in view: %d; confirmation to the render job's start (the debounce): %.1f ms\n",
                     median.tilesInView, median.debounce);
        std::printf ("confirmation to the last tile in view rendered: %.1f ms (median of %d)\n", median.lastTile, count);
        std::printf ("the same %d patches rendered directly: %.1f ms; ratio %.2f\n", (int) shown.size(), direct,
                     direct > 0.0 ? afterDebounce / direct : 0.0);
        std::printf ("first confirmation after the editor opened (page scripts run the first time): %.1f ms after the debounce\n", first);
        std::printf ("tiles: %.1f ms after the debounce\n", afterDebounce);

        if (available != generator.patchModels.size())
            status = 1;
        if (! smoke && afterDebounce >= targetMs)
            status = 1;
        return status;
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PentaloomAudioProcessor processor;
            bench::waitForStartingSound (processor.pluginModel);
            auto& generator = *processor.pluginModel.generatorModel;
            // a returning user: no onboarding window
            LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat").create();
            setProgression (generator);

            const double opening = now();
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            const double opened = now() - opening;
            auto* shell = dynamic_cast<PentaloomAudioProcessorEditor*> (editor.get());
            auto* view = shell != nullptr ? dynamic_cast<GeneratorViewWrapperComponent*> (shell->fullScreenComponent.generatorView.get())
                                          : nullptr;
            if (view == nullptr)
            {
                std::printf ("the editor has no generator view\n");
                status = 1;
            }
            else
            {
                std::printf ("editor opened with %d tiles in %.1f ms\n", view->mainPage.tiles.size(), opened);
                status = measure (generator, *view, smoke);
            }
        }
        return status;
    });
}
