// "Select all" in the MIDI-to-pattern converter on a file of 6,000 notes: the time from the click
// until the window has refreshed for every message the action set off, against one refresh of the
// window on its own (the floor: the render of the group and the load of the pattern). With one
// refresh per action the ratio is near 1; the whole action must take under 100 ms.
//
// Last line: "select all: <n> notes in <ms> ms, <k> refreshes, one refresh <ms> ms, ratio <x> (target under 100 ms)"
#include "converter/MidiConverterModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/MidiConverterComponent.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>

namespace
{
    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    constexpr double targetMs = 100.0;

    // Notes spread over 32 bars of 16 steps, each new to the current group.
    void fill (MidiConverterModel& model, int count)
    {
        for (auto* note : model.notes)
            note->removeActionListener (&model);
        model.currentlySelectedNote = nullptr;
        model.notes.clear();
        for (int i = 0; i < count; ++i)
        {
            auto* note = model.notes.add (new MidiConverterNoteModel());
            note->noteNumber = 36 + i % 48;
            note->velocity = 60 + i % 60;
            note->startInTicks = (i * 24) % (32 * 384);
            note->endInTicks = note->startInTicks + 12;
            note->lengthInTicks = 12;
            note->groupId = -1;
            note->addActionListener (&model);
            model.maxVelocity = std::max (model.maxVelocity, note->velocity);
        }
        model.lengthInTicks = 32 * 384;
        model.startPositionInTicks = 0;
        model.endPositionInTicks = 32 * 384;
    }

    // Runs the message loop until nothing has been refreshed for a while.
    void settle (MidiConverterComponent& window)
    {
        for (int quiet = 0; quiet < 5;)
        {
            const int before = window.displayRefreshes;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            quiet = window.displayRefreshes == before ? quiet + 1 : 0;
        }
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int notes = smoke ? 600 : 6000;
    const int rounds = smoke ? 1 : 5;

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            LoadSave::initialiseDirectories();
            PluginModel pluginModel;
            bench::waitForStartingSound (pluginModel);
            // Boxes and windows the model opens are parented to its editor; a stand-in serves.
            juce::Component editorStandIn;
            pluginModel.editor = &editorStandIn;
            auto& model = *pluginModel.midiConverterModel;
            MidiConverterComponent window (&pluginModel, 0, "2");
            window.setSize (900, 510);
            PatternModel pattern ("1|2|3|4", nullptr);
            model.targetPatternModel = &pattern;
            model.patternStringBeforeConversion = pattern.getPatternStringForArea (0, pattern.length);

            double bestAction = 1.0e9, bestRefresh = 1.0e9;
            int refreshes = 0;
            for (int round = 0; round < rounds; ++round)
            {
                fill (model, notes);
                settle (window);

                const double refreshStart = now();
                window.setDisplayFromModel();
                bestRefresh = std::min (bestRefresh, now() - refreshStart);

                const int before = window.displayRefreshes;
                const double start = now();
                window.selectAllButton.triggerClick();
                // Until the first refresh after the click, then whatever else the action set off.
                while (window.displayRefreshes == before)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                double done = now();
                for (int last = window.displayRefreshes, quiet = 0; quiet < 5;)
                {
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
                    if (window.displayRefreshes != last)
                    {
                        last = window.displayRefreshes;
                        done = now();
                        quiet = 0;
                    }
                    else
                    {
                        ++quiet;
                    }
                }
                refreshes = window.displayRefreshes - before;
                bestAction = std::min (bestAction, done - start);
            }

            const double ratio = bestAction / std::max (bestRefresh, 1.0e-6);
            std::printf ("select all: %d notes in %.1f ms, %d refreshes, one refresh %.1f ms, ratio %.1f (target under %.0f ms)\n",
                         notes, bestAction, refreshes, bestRefresh, ratio, targetMs);
            if (! smoke && bestAction >= targetMs)
                status = 1;

            model.targetPatternModel = nullptr;
            pluginModel.editor = nullptr;
        }
        return status;
    });
}
