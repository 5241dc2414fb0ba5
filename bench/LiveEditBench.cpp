// How long a live block of the step-sequencer engine takes (256 samples at 48 kHz, a chord held
// through a page of long patterns), alone and while an editor thread keeps writing 512-step
// patterns into the playing page and reading page presets into it. The audio thread must never wait
// for the editor: the p99 while editing may be at most 1.5 times the p99 alone, and no block may take
// over 1 ms.
//
// The blocks run as a host runs them: on a thread at real-time priority (SCHED_FIFO) where the
// system allows it, so that on a shared core the editor runs between blocks and not inside one,
// and at a fixed period, so that the editor gets the core between blocks. The period is a host's
// 5.3 ms compressed to keep the run short. "--normal-priority" leaves the audio thread at the
// normal policy, to see what a block costs when the editor may be scheduled inside it.
//
// The two conditions run in alternating windows, alone then editing, ten of each, and each
// condition's figures pool the blocks of its windows: a machine whose speed drifts during a run
// (clock, caches, other work on the cores) then shows the same drift to both sides of the ratio.
// Before an alone window the editor finishes its edit and waits, and one untimed block takes the
// last set of page copies it made.
#include "BenchSupport.h"
#include "foundation/NoteArray.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double ratioTarget = 1.5;
    constexpr double longestBlockTargetUs = 1000.0;
    constexpr auto blockPeriod = std::chrono::microseconds (250);
    constexpr int audioPriority = 10;

    // The audio thread's policy as a host sets it; false where the system refuses it.
    bool runAtRealtimePriority()
    {
        sched_param param {};
        param.sched_priority = juce::jmax (sched_get_priority_min (SCHED_FIFO), audioPriority);
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }

    // A thread inherits its creator's policy; the editor is an ordinary thread.
    void runAtNormalPriority()
    {
        sched_param param {};
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &param);
    }

    juce::String patternText (juce::Random& random, int steps)
    {
        juce::StringArray tokens;
        for (int s = 0; s < steps; ++s)
            tokens.add (random.nextInt (4) == 0 ? juce::String ("-") : juce::String (random.nextInt (6)));
        return tokens.joinIntoString ("|");
    }

    void buildPage (PluginModel& model)
    {
        juce::Random random (7);
        auto& page = *model.pages[0];
        for (int k = 0; k < 3; ++k)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[k]);
            pattern->setFromPatternString (patternText (random, 512));
            pattern->setActive (1, true);
            pattern->setChannel (1 + k);
            pattern->setNoteLength (k == 0 ? 12 : 24);
            pattern->setInputSource (k == 0 ? 0 : -1);
            pattern->setMode (k == 2 ? NoteArray::modeScale : PatternModel::modeInput);
        }
        page.inputTransformer.setValuesFromString ("1,0,4,0,0,0,0_1001");
    }

    double percentile99 (std::vector<double>& times)
    {
        if (times.empty())
            return 0.0;
        std::sort (times.begin(), times.end());
        return times[(size_t) ((double) (times.size() - 1) * 0.99)];
    }

    // The block times of one condition, pooled over its windows.
    struct Times
    {
        std::vector<double> all, newPages;
    };

    struct Figures
    {
        double p99Us = 0.0, maxUs = 0.0;
        int blocks = 0;
        // The blocks that took a new set of page copies from an editor.
        double newPagesP99Us = 0.0, newPagesMaxUs = 0.0;
        int newPagesBlocks = 0;
    };

    // Runs blocks with a chord held that changes now and then, one per period, timing each one
    // into pooled; past count blocks it goes on, up to ten times as many, until enoughDone() says
    // the other side did its share.
    template <typename Enough>
    void runBlocks (PluginModel& model, int count, Enough enoughDone, Times& pooled)
    {
        auto& times = pooled.all;
        auto& newPagesTimes = pooled.newPages;
        juce::MidiBuffer midi, toPreview;
        midi.ensureSize (4096);
        toPreview.ensureSize (65536);
        const int chords[3][4] { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 43, 55, 59, 62 } };
        auto nextBlock = std::chrono::steady_clock::now();

        for (int b = 0; b < count || (b < 10 * count && ! enoughDone()); ++b)
        {
            nextBlock = std::max (nextBlock + blockPeriod, std::chrono::steady_clock::now());
            std::this_thread::sleep_until (nextBlock);

            midi.clear();
            if (b % 200 == 0)
            {
                const int* off = chords[((b / 200) + 2) % 3];
                const int* on = chords[(b / 200) % 3];
                for (int n = 0; n < 4; ++n)
                {
                    if (b > 0)
                        midi.addEvent (juce::MidiMessage::noteOff (1, off[n]), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, on[n], (juce::uint8) 100), 0);
                }
            }

            const auto* pagesBefore = model.enginePage (0);
            const auto start = std::chrono::steady_clock::now();
            model.processBlock (blockSize, midi, nullptr, nullptr, nullptr);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const double us = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count() / 1000.0;
            times.push_back (us);
            if (model.enginePage (0) != pagesBefore)
                newPagesTimes.push_back (us);

            // A host's block goes on to the preview synthesizer, which takes the notes the engine
            // queued for it; that is not the engine's time. Left in the queue, they would make
            // every later block slower than the one before.
            toPreview.clear();
            model.synthAudioSource.midiCollector.removeNextBlockOfMessages (toPreview, blockSize);
        }
    }

    Figures figuresOf (Times& pooled)
    {
        auto& times = pooled.all;
        auto& newPagesTimes = pooled.newPages;
        Figures figures;
        figures.blocks = (int) times.size();
        figures.p99Us = percentile99 (times);
        figures.maxUs = times.back();
        figures.newPagesBlocks = (int) newPagesTimes.size();
        figures.newPagesP99Us = percentile99 (newPagesTimes);
        figures.newPagesMaxUs = newPagesTimes.empty() ? 0.0 : newPagesTimes.back();
        return figures;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto home = bench::useTemporaryHome();
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int blocks = smoke ? 200 : 20000;
    const bool realtime = ! bench::hasFlag (argc, argv, "--normal-priority") && runAtRealtimePriority();

    Figures alone, editing;
    std::atomic<int> edits { 0 };
    {
        PluginModel model;
        bench::waitForStartingSound (model);
        for (auto* page : model.pages)
            page->muteMessages = true;
        model.sampleRate = rate;
        model.synthAudioSource.prepareToPlay (blockSize, rate);
        model.prepareLiveEngine (blockSize);
        model.calculateTickAdder (false);
        buildPage (model);
        const std::unique_ptr<juce::XmlElement> preset (model.loadSave->getXmlForPageModel (model.pages[0], 0, true));
        model.setLiveBlockProcessing (true);

        const auto always = [] { return true; };
        Times warmUp, aloneTimes, editingTimes;
        for (auto* times : { &warmUp, &aloneTimes, &editingTimes })
        {
            times->all.reserve ((size_t) blocks * 10);
            times->newPages.reserve ((size_t) blocks * 10);
        }
        runBlocks (model, blocks / 10, always, warmUp);   // storage and tables

        std::atomic<bool> stop { false }, paused { true }, idle { false };
        std::thread editor ([&]
        {
            runAtNormalPriority();
            juce::Random random (11);
            auto& page = *model.pages[0];
            while (! stop.load())
            {
                if (paused.load())
                {
                    idle = true;
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                    continue;
                }
                idle = false;

                if (edits.load() % 4 == 3)
                {
                    model.loadSave->setPageModelFromXml (&page, preset.get(), true, true);
                }
                else
                {
                    const auto text = patternText (random, 512);
                    model.getPatternModelForId (page.patternIds[edits.load() % 3])->setFromPatternString (text);
                }
                ++edits;
            }
        });

        // An editor that the blocks keep from its work would flatter the figures: each editing
        // window goes on until the editor has made a fair number of edits in it.
        constexpr int windows = 10;
        juce::MidiBuffer emptyBlock, drainPreview;
        drainPreview.ensureSize (65536);
        const int windowBlocks = blocks / windows;
        const int enoughEdits = smoke ? 1 : 200 / windows;
        for (int w = 0; w < windows; ++w)
        {
            paused = true;
            while (! idle.load())
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            model.processBlock (blockSize, emptyBlock, nullptr, nullptr, nullptr);
            drainPreview.clear();
            model.synthAudioSource.midiCollector.removeNextBlockOfMessages (drainPreview, blockSize);
            runBlocks (model, windowBlocks, always, aloneTimes);

            const int editsBefore = edits.load();
            idle = false;
            paused = false;
            runBlocks (model, windowBlocks, [&] { return edits.load() - editsBefore >= enoughEdits; }, editingTimes);
        }
        stop = true;
        editor.join();
        alone = figuresOf (aloneTimes);
        editing = figuresOf (editingTimes);
        model.setLiveBlockProcessing (false);
    }
    home.deleteRecursively();

    const double ratio = editing.p99Us / juce::jmax (0.001, alone.p99Us);
    if (realtime)
        std::printf ("audio thread: SCHED_FIFO priority %d, as hosts run theirs; editor at normal priority; a block every %d us\n",
                     audioPriority, (int) blockPeriod.count());
    else
        std::printf ("audio thread: normal priority (%s); a block every %d us\n",
                     bench::hasFlag (argc, argv, "--normal-priority") ? "--normal-priority" : "SCHED_FIFO refused here", (int) blockPeriod.count());
    std::printf ("alone:         %d blocks of %d samples, p99 %.1f us, max %.1f us\n", alone.blocks, blockSize, alone.p99Us, alone.maxUs);
    std::printf ("while editing: %d blocks, p99 %.1f us, max %.1f us (%d edits of 512-step patterns and page loads)\n",
                 editing.blocks, editing.p99Us, editing.maxUs, edits.load());
    std::printf ("  of which %d took new page copies: p99 %.1f us, max %.1f us\n", editing.newPagesBlocks, editing.newPagesP99Us,
                 editing.newPagesMaxUs);
    std::printf ("targets: ratio at most %.1f, no block over %.0f us while editing\n", ratioTarget, longestBlockTargetUs);
    std::printf ("live block p99 while editing: %.1f us, alone: %.1f us, ratio %.2f\n", editing.p99Us, alone.p99Us, ratio);

    if (smoke)
        return 0;
    return ratio <= ratioTarget && editing.maxUs <= longestBlockTargetUs ? 0 : 1;
}
