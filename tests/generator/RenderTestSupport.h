#pragma once

#include "GeneratorTestSupport.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"

#include <memory>
#include <vector>

namespace rendertest
{
    struct Chord
    {
        std::vector<int> notes;
        int start = 0;
        int end = 0;
    };

    // A chord progression as the generator hands it to a render: a sequence and a file whose only
    // track holds it, at 96 ticks per quarter note.
    struct Progression
    {
        juce::MidiFile file;
        juce::MidiMessageSequence sequence;
    };

    inline Progression progression (const std::vector<Chord>& chords)
    {
        Progression p;
        for (const auto& chord : chords)
        {
            for (auto note : chord.notes)
            {
                p.sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (chord.start));
                p.sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (chord.end));
            }
        }
        p.sequence.sort();
        p.sequence.updateMatchedPairs();
        p.file.setTicksPerQuarterNote (96);
        p.file.addTrack (p.sequence);
        return p;
    }

    // Holds an offline render of the model at its first tick at or after a given one at which the
    // render asks whether to end (every tick that runs, and every 32nd tick that passes), until the
    // test releases it or the render's thread is asked to exit (a cancel, a new job, an export), so
    // that a test acts in the middle of a render on any machine instead of counting on a slow
    // fixture. The render passes its quiet ticks as it does without the hold. It holds once per arm().
    class RenderHold
    {
    public:
        explicit RenderHold (PluginModel& model)
        {
            // The hook keeps the state alive: a render may still reach it while the fixture goes.
            model.offlineRenderCheckpoint = [state = state] (juce::int64 tick)
            {
                if (state->reached.load())
                    ++state->ticksAfterHold;
                else
                    ++state->asksBeforeHold;
                if (tick < state->holdAt.load() || ! state->armed.exchange (false))
                    return;
                state->heldAt = tick;

                auto* thread = juce::Thread::getCurrentThread();
                if (thread != nullptr)
                    thread->addListener (state.get());
                state->reached = true;
                if (thread == nullptr || ! thread->threadShouldExit())
                    state->released.wait (testsupport::hangGuardMilliseconds);
                if (thread != nullptr)
                    thread->removeListener (state.get());
            };
        }

        ~RenderHold()
        {
            state->armed = false;
            release();
        }

        // Call while no render runs.
        void arm (juce::int64 atTick)
        {
            state->released.reset();
            state->reached = false;
            state->ticksAfterHold = 0;
            state->asksBeforeHold = 0;
            state->heldAt = -1;
            state->holdAt = atTick;
            state->armed = true;
        }

        // Runs the message loop (which starts debounced jobs) until a render is held.
        bool waitUntilHeld() { return testsupport::pumpUntil ([this] { return isHeld(); }); }
        bool isHeld() const { return state->reached.load(); }
        void release() { state->released.signal(); }
        // Ticks at which the renders asked after the hold, and before it since arm().
        int ticksAfterHold() const { return state->ticksAfterHold.load(); }
        int asksBeforeHold() const { return state->asksBeforeHold.load(); }
        // The tick at which the render was held (-1 before).
        juce::int64 heldAt() const { return state->heldAt.load(); }

    private:
        struct State : juce::Thread::Listener
        {
            void exitSignalSent() override { released.signal(); }

            std::atomic<juce::int64> holdAt { 0 };
            std::atomic<bool> armed { false }, reached { false };
            std::atomic<int> ticksAfterHold { 0 }, asksBeforeHold { 0 };
            std::atomic<juce::int64> heldAt { -1 };
            juce::WaitableEvent released { true };
        };

        std::shared_ptr<State> state = std::make_shared<State>();
    };

    // A plug-in model with its generator, and small fixture patches to render.
    class RenderFixture : public ::testing::Test
    {
    protected:
        // A page preset whose first patterns are active and hold the given pattern strings.
        juce::String presetDatastring (const juce::StringArray& patternStrings)
        {
            auto& source = *plugin.pages[11];
            source.init (true, true);
            for (int i = 0; i < patternStrings.size(); ++i)
            {
                auto& pattern = *plugin.getPatternModelForId (source.patternIds[i]);
                pattern.setActive (1, true);
                pattern.setFromPatternString (patternStrings[i]);
            }
            std::unique_ptr<juce::XmlElement> element (plugin.loadSave->getXmlForPageModel (&source, 0, true));
            const auto datastring = LoadSave::convertStringToDatastring (element->toString(), "wdp1");
            source.init (true, true);
            return datastring;
        }

        // A one-page patch: header lines, "Page 1:", the preset of the patterns and the page lines.
        std::unique_ptr<PatchModel> makePatch (const juce::String& headerLines, const juce::StringArray& patterns,
                                               const juce::String& pageLines = {})
        {
            auto patch = std::make_unique<PatchModel> (&plugin, &generator);
            juce::String script;
            script << headerLines << "\nPage 1:\nPreset data: " << presetDatastring (patterns) << "\n" << pageLines << "\n";
            patch->setModelFromScript (script);
            patch->hasGeneratedData = false;
            return patch;
        }

        // The generator's patch list becomes exactly these patches (the built-in library is left
        // out), none of them active.
        void useOnlyPatches (std::vector<std::unique_ptr<PatchModel>> patches)
        {
            generator.activePatchModel = nullptr;
            generator.patchModels.clear();
            for (auto& patch : patches)
                generator.patchModels.add (patch.release());
        }

        // A metre of 128/4: the longest render (128 bars) then lasts 1572864 ticks.
        void useLongBars() { generator.chordProgressionModel->setTimeSignature (128, 4); }

        // A patch whose render takes long under useLongBars: 128 bars of every pattern of a page
        // playing thirty-second steps.
        std::unique_ptr<PatchModel> makeLongPatch (const juce::String& name)
        {
            juce::StringArray patterns;
            for (int i = 0; i < 30; ++i)
                patterns.add ("[[ticksPerStep12]]0|1|2|3|4|5|6|7|8|9|10|11|10|9|8|7|6|5|4|3|2|1|0|1|2|3|4|5|6|7|8|9");
            return makePatch ("Name: " + name + "\nNumberOfBeats: 16384", patterns);
        }

        // Twelve-note chords, a new one every bar.
        static std::vector<Chord> denseChords (int bars)
        {
            std::vector<Chord> chords;
            for (int bar = 0; bar < bars; ++bar)
            {
                std::vector<int> notes;
                for (int n = 0; n < 12; ++n)
                    notes.push_back (40 + (bar % 5) + n * 3);
                chords.push_back ({ notes, bar * 384, (bar + 1) * 384 });
            }
            return chords;
        }

        // The chord-progression model's current (and original) progression.
        void setCurrentProgression (const std::vector<Chord>& chords)
        {
            juce::String data;
            for (const auto& chord : chords)
                for (auto note : chord.notes)
                    data << "N" << note << ",100:" << chord.start << "|n" << note << ":" << chord.end << "|";
            const auto record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:" + data + ";";
            juce::XmlElement element ("chordProgression");
            element.setAttribute ("midiFile", record);
            element.setAttribute ("originalMidiFile", record);
            generator.chordProgressionModel->setModelFromXml (&element);
        }

        void render (PatchModel& patch, const Progression& p)
        {
            generator.generateMidiDataForPatch (&patch, p.file, p.sequence);
        }

        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        RenderHold renderHold { plugin };
    };

    // The notes of a track as (tick on, note) pairs, sorted.
    inline std::vector<std::pair<int, int>> noteStarts (const juce::MidiMessageSequence& track)
    {
        std::vector<std::pair<int, int>> starts;
        for (auto* holder : track)
            if (holder->message.isNoteOn())
                starts.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
        std::sort (starts.begin(), starts.end());
        return starts;
    }
}
