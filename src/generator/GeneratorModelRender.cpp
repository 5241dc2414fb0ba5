// Rendering one patch: the offline run of the plug-in model's step-sequencer engine over the
// whole chord progression, with the patch's pages playing the patch input.
#include "generator/GeneratorModel.h"
#include "generator/ClipTimes.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiFileRecorder.h"
#include "generator/PatchInput.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <map>

namespace
{
    constexpr int beatTicks = 96;

    // Keys made once: a key made from its text for each look-up costs an allocation per render.
    const juce::String& velocityRandomKey()
    {
        static const juce::String key { "PostprocessingVelocityRnd" };
        return key;
    }

    const juce::String& positionRandomKey()
    {
        static const juce::String key { "PostprocessingPositionRnd" };
        return key;
    }

    const juce::String& automaticBeatsKey()
    {
        static const juce::String key { "alwaysCalculateNumberOfBeatsAutomatically" };
        return key;
    }

    // A missing key reads as the empty text, which reads as 0: one look-up, not two.
    int readHeaderInt (const PatchModel& patch, const juce::String& key)
    {
        return StringTools::readSaturatedInt (patch.header[key]);
    }

    // The beats the patch wants: its header, or the longest active pattern of its first page.
    int numberOfBeatsFor (PatchModel& patch, PluginModel& pluginModel)
    {
        int beats = patch.getNumberOfBeats();
        const int automatic = pluginModel.getIntVariable (automaticBeatsKey(), 0);

        if (automatic > 0 && patch.autoBeatsAllowed)
            beats = automatic == 2 ? -1 : 0;
        else if (beats > 0)
            return beats;
        else if (! patch.autoBeatsAllowed)
            return 4;

        // Calculated; a header value of -1 asks for whole groups of four beats.
        patch.preparePages();
        pluginModel.setCurrentPageNumber (0, false);

        int longest = 0;
        if (auto* page = pluginModel.pages[pluginModel.currentPageNumber])
            for (auto* pattern : page->getPatternModels())
                if (pattern != nullptr && pattern->active != 0)
                    longest = juce::jmax (longest, pattern->length * pattern->noteLength);

        if (longest <= 0)
            return 1;

        int calculated = (longest + beatTicks - 1) / beatTicks;
        if (beats == -1)
            calculated = (calculated + 3) / 4 * 4;
        return calculated;
    }

    // Copy k of the events shifted by k × length, for k = 0 .. repeats.
    juce::MidiMessageSequence repeated (const juce::MidiMessageSequence& sequence, int length, int repeats)
    {
        juce::MidiMessageSequence result;
        for (int k = 0; k <= repeats; ++k)
            for (auto* holder : sequence)
                result.addEvent (holder->message.withTimeStamp (holder->message.getTimeStamp() + (double) k * length));
        result.updateMatchedPairs();
        return result;
    }

    // Chord changes from the last in time to the first, each pointing back at its predecessor, then
    // in time order with the moves against the previous change (the last one for the first).
    juce::Array<ChordChangeInfo> chordChangesOf (const juce::MidiMessageSequence& sequence, double speed)
    {
        juce::Array<ChordChangeInfo> found;
        std::map<int, int> recordForPosition;

        for (int i = sequence.getNumEvents(); --i >= 0;)
        {
            const auto& message = sequence.getEventPointer (i)->message;
            if (! message.isNoteOn())
                continue;

            const int position = (int) ((double) (int) message.getTimeStamp() * speed);
            if (recordForPosition.find (position) == recordForPosition.end())
            {
                recordForPosition[position] = found.size();
                if (! found.isEmpty())
                    found.getReference (found.size() - 1).previousPosition = position;
                ChordChangeInfo change;
                change.position = position;
                found.add (change);
            }

            auto& change = found.getReference (found.size() - 1);
            const int note = message.getNoteNumber();
            change.lowestNote = juce::jmin (change.lowestNote, note);
            if (! change.notes.contains (note))
                {
                juce::DefaultElementComparator<int> ascending;
                change.notes.addSorted (ascending, note);
            }
        }

        juce::Array<ChordChangeInfo> inTimeOrder;
        for (int r = found.size(); --r >= 0;)
        {
            auto change = found.getReference (r);
            // The earliest chord's predecessor is the last chord: the progression loops.
            const ChordChangeInfo* previous = &found.getReference (0);
            if (r != found.size() - 1)
            {
                const auto where = recordForPosition.find (change.previousPosition);
                if (where != recordForPosition.end())
                    previous = &found.getReference (where->second);
            }

            change.lowestNoteMove = change.lowestNote - previous->lowestNote;
            change.noteMoves.clearQuick();
            for (int j = 0; j < change.notes.size(); ++j)
            {
                const int index = juce::jmin (j, previous->notes.size() - 1);
                const int previousNote = index >= 0 ? previous->notes[index] : 0;
                change.noteMoves.add (change.notes[j] - previousNote);
            }
            inTimeOrder.add (change);
        }
        return inTimeOrder;
    }

    // The velocity text of a one-page patch: "fixed <n>" sets every input note-on to n, the empty
    // text keeps the chord's velocities, anything else sets 100.
    void applyInputVelocity (juce::MidiMessageSequence& sequence, const juce::String& text)
    {
        if (text.isEmpty())
            return;

        const int velocity = text.startsWith ("fixed ") ? text.substring (6).getIntValue() : 100;
        const auto limited = (juce::uint8) juce::jmin ((int) (juce::uint8) velocity, 127);

        for (auto* holder : sequence)
            if (holder->message.isNoteOn())
                holder->message.setVelocity (limited / 127.0f);
    }

    // Walks backwards, so that events at one sample position end up in reverse sequence order;
    // note-offs one tick early, so that a chord ends before the next one starts.
    // Events past the clip's end are never reached: they are held at the end, so that no sample
    // position leaves the range of an int.
    juce::MidiBuffer inputBufferFor (const juce::MidiMessageSequence& sequence, double samplesPerTick, int length)
    {
        juce::MidiBuffer buffer;
        for (int i = sequence.getNumEvents(); --i >= 0;)
        {
            const auto& message = sequence.getEventPointer (i)->message;
            const double time = juce::jlimit (0.0, (double) length, message.getTimeStamp());
            if (message.isNoteOn())
                buffer.addEvent (juce::MidiMessage::noteOn (1, message.getNoteNumber(), (juce::uint8) juce::jmin (127, (int) message.getVelocity())),
                                 (int) (time * samplesPerTick));
            else if (message.isNoteOff())
                // The position of the tick before, worked out as the engine works out its positions:
                // time * samplesPerTick - samplesPerTick may round to the sample before it, which no
                // tick starts, and the engine would never see the note end.
                buffer.addEvent (juce::MidiMessage::noteOff (1, message.getNoteNumber(), (juce::uint8) 0),
                                 juce::jmax (0, (int) ((time - 1.0) * samplesPerTick)));
        }
        return buffer;
    }

    juce::MidiFile postProcessed (const juce::MidiFile& clip, int velocityRange, int positionRange)
    {
        juce::MidiFile result;
        result.setTicksPerQuarterNote (clip.getTimeFormat());

        for (int t = 0; t < clip.getNumTracks(); ++t)
        {
            juce::MidiMessageSequence track (*clip.getTrack (t));
            track.updateMatchedPairs();
            juce::Random random;
            // Where the previous note of each channel and pitch ended: a note moved earlier than
            // that would pair with the wrong note-off once the track is sorted again, leaving a note
            // of no length behind.
            std::map<int, double> previousEnd;

            for (auto* holder : track)
            {
                auto& message = holder->message;
                if (! message.isNoteOn())
                    continue;

                const int key = message.getChannel() * 128 + message.getNoteNumber();
                const auto found = previousEnd.find (key);
                const double earliest = found != previousEnd.end() ? found->second : 0.0;
                if (holder->noteOffObject != nullptr)
                    previousEnd[key] = holder->noteOffObject->message.getTimeStamp();

                if (velocityRange > 0)
                    message.setVelocity ((juce::uint8) juce::jmax (1, (int) message.getVelocity() - random.nextInt (velocityRange)) / 127.0f);

                if (positionRange != 0 && holder->noteOffObject != nullptr)
                {
                    const int offset = positionRange > 0 ? random.nextInt (positionRange)
                                                         : random.nextInt (-2 * positionRange) + positionRange;
                    const double moved = message.getTimeStamp() + offset;
                    if (moved >= earliest && moved < holder->noteOffObject->message.getTimeStamp())
                        message.setTimeStamp (moved);
                }
            }

            track.sort();
            track.updateMatchedPairs();
            result.addTrack (track);
        }
        return result;
    }

    class RestoreOnExit
    {
    public:
        RestoreOnExit (PluginModel& model) : pluginModel (model), savedLoading (model.renderingPatch.load()) {}
        ~RestoreOnExit()
        {
            pluginModel.offlineRendering = false;
            pluginModel.renderingPatch = savedLoading;
        }

    private:
        PluginModel& pluginModel;
        const int savedLoading;
    };
}

int GeneratorModel::getLongestRenderInTicks (int barLengthInTicks)
{
    return ChordProgressionModel::maximumBars * juce::jmax (barLengthInTicks, 4 * beatTicks);
}

juce::MidiMessageSequence GeneratorModel::transformSeqInput (juce::MidiMessageSequence sequence,
                                                             juce::Array<PositionStringPair> inputModes,
                                                             int clipLengthInTicks)
{
    return PatchInput::transform (sequence, inputModes, clipLengthInTicks, renderScale);
}

void GeneratorModel::renderPatch (PatchModel* patch)
{
    if (pluginModel == nullptr)
        return;

    // The set-up changes the pages and the input transformer that any other render plays: it
    // belongs to this render, under the same lock (re-entrant for a job that holds it already).
    const RenderLock::Scope render (pluginModel->renderLock);
    const auto progressions = chordProgressionModel->getProgressions();
    copyScaleInto (renderScale);

    pluginModel->inputTransformer.setValuesFromString ({});
    for (auto* page : pluginModel->pages)
    {
        page->setOctaveShift (octaveShift);
        page->setSwing (swing);
        page->setSwingType (swingType);
        page->setSpeedModificator (speedModificator);
        page->scaleModel.setRootNote (renderScale.rootNote);
        page->scaleModel.setScaleNumber (renderScale.scaleNumber);
    }

    // The pages were given this key: the input must be transformed in the same one, even when the
    // key changes while the set-up runs.
    if (patch != nullptr)
        patch->renderOctaveShift = octaveShift;
    renderWithTakenKey (patch, progressions->currentFile, progressions->currentSequence);
}

void GeneratorModel::generateMidiDataForPatch (PatchModel* patch, const juce::MidiFile& chordFile,
                                               const juce::MidiMessageSequence& chordSequence)
{
    if (pluginModel == nullptr)
        return;

    const RenderLock::Scope render (pluginModel->renderLock);
    // Every render takes the key as it is now, whoever asked for it.
    copyScaleInto (renderScale);
    if (patch != nullptr)
        patch->renderOctaveShift = 0;
    renderWithTakenKey (patch, chordFile, chordSequence);
}

//==================================================================================================
// A library pass renders every patch against the same progression: the progression repeated,
// sorted and cut into chord changes, and the input each input mode makes of it in the key, are the
// same from patch to patch. They are kept for the last few progressions, each with the inputs of
// the modes played against it.
struct GeneratorModel::RenderInput
{
    static constexpr size_t progressionsKept = 4;
    static constexpr size_t inputsKept = 8;

    // The key: the progression as handed in, its clip length before repeats, the repeats and the speed.
    juce::MidiMessageSequence given;
    int lengthBeforeRepeats = 0;
    int repeats = 0;
    double speed = 1.0;

    // Made from it.
    juce::MidiMessageSequence sequence;
    juce::Array<ChordChangeInfo> changes;

    struct Input
    {
        juce::String mode;
        juce::String velocity;
        int rootNote = 0;
        int scaleNumber = 0;
        juce::Array<int> jumps;
        double samplesPerTick = 0.0;
        juce::MidiBuffer buffer;
    };
    std::vector<Input> inputs;
};

namespace
{
    bool sameEvents (const juce::MidiMessageSequence& a, const juce::MidiMessageSequence& b)
    {
        if (a.getNumEvents() != b.getNumEvents())
            return false;

        // Through the holder arrays: a library call per event adds up over every render.
        auto* const* as = a.begin();
        auto* const* bs = b.begin();
        for (int i = 0; i < a.getNumEvents(); ++i)
        {
            const auto& x = as[i]->message;
            const auto& y = bs[i]->message;
            if (x.getTimeStamp() != y.getTimeStamp() || x.getRawDataSize() != y.getRawDataSize()
                || std::memcmp (x.getRawData(), y.getRawData(), (size_t) x.getRawDataSize()) != 0)
                return false;
        }
        return true;
    }

    bool sameChanges (const juce::Array<ChordChangeInfo>& a, const juce::Array<ChordChangeInfo>& b)
    {
        if (a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
        {
            const auto& x = a.getReference (i);
            const auto& y = b.getReference (i);
            if (x.position != y.position || x.lowestNote != y.lowestNote || x.lowestNoteMove != y.lowestNoteMove
                || x.previousPosition != y.previousPosition || x.notes != y.notes || x.noteMoves != y.noteMoves)
                return false;
        }
        return true;
    }

    // The most recently used entry goes to the front; the oldest beyond the limit goes.
    template <typename Entries, typename Matches, typename Make>
    auto& findOrMake (Entries& entries, size_t limit, Matches&& matches, Make&& make)
    {
        auto found = std::find_if (entries.begin(), entries.end(), matches);
        if (found == entries.end())
        {
            entries.insert (entries.begin(), make());
            if (entries.size() > limit)
                entries.pop_back();
            return entries.front();
        }

        std::rotate (entries.begin(), found, found + 1);
        return entries.front();
    }
}

void GeneratorModel::renderWithTakenKey (PatchModel* patch, const juce::MidiFile& chordFile,
                                         const juce::MidiMessageSequence& givenSequence)
{
    if (patch == nullptr || pluginModel == nullptr || chordFile.getTimeFormat() <= 0)
        return;

    auto& model = *pluginModel;
    const RenderLock::Scope render (model.renderLock);
    const RestoreOnExit restore (model);

    model.renderingPatch = 1;
    patch->pitchShiftApplied = false;

    const auto progressions = chordProgressionModel->getProgressions();
    const int barLength = ChordProgressionModel::getBarLengthInTicks (progressions->timeSigNumerator,
                                                                      progressions->timeSigDenominator);
    const double requestedSpeed = speedModificator.load();
    const double speed = std::isfinite (requestedSpeed) && requestedSpeed > 0.0 ? requestedSpeed : defaultSpeedModificator;
    const int longest = getLongestRenderInTicks (barLength);

    // A pasted or imported progression may end far out or before 0: the clip covers whole bars up
    // to the last event, within the longest progression there is.
    const double last = juce::jlimit (0.0, (double) longest, ClipTimes::lastEventTime (chordFile));
    const int bars = juce::jmax ((int) last - 1, 0) / barLength;
    int length = juce::jmin ((bars + 1) * barLength, longest);

    model.calculateTickAdder (false);
    const int ticksPerQuarter = chordFile.getTimeFormat();
    const double samplesPerTick = model.samplesPerTick * model.ticksPerQuarter / ticksPerQuarter;
    // One block covers the whole clip, so its sample count must stay an int.
    const int wholeSamplesPerTick = juce::jmax (1, (int) samplesPerTick);
    const int lengthLimit = juce::jmin (longest, std::numeric_limits<int>::max() / wholeSamplesPerTick);
    length = juce::jmin (length, lengthLimit);

    const int beats = numberOfBeatsFor (*patch, model);

    // A patch longer than the progression plays it repeated.
    const double neededBeats = juce::jmin ((double) lengthLimit / beatTicks, beats / speed);
    const int needed = (int) neededBeats;
    const int quarters = length / beatTicks;
    int repeats = 0;
    if (quarters > 0 && quarters < needed)
        repeats = (needed - 1) / quarters;
    else if (quarters == 0 && needed * beatTicks > length)
        repeats = (needed * beatTicks - 1) / length;
    repeats = juce::jmin (repeats, lengthLimit / length - 1);

    auto& progression = *findOrMake (renderInputs, RenderInput::progressionsKept,
        [&] (const std::shared_ptr<RenderInput>& kept)
        {
            return kept->lengthBeforeRepeats == length && kept->repeats == repeats && kept->speed == speed
                && sameEvents (kept->given, givenSequence);
        },
        [&]
        {
            auto made = std::make_shared<RenderInput>();
            made->given = givenSequence;
            made->lengthBeforeRepeats = length;
            made->repeats = repeats;
            made->speed = speed;
            made->sequence = givenSequence;
            made->sequence.sort();
            if (repeats > 0)
                made->sequence = repeated (made->sequence, length, repeats);
            made->changes = chordChangesOf (made->sequence, speed);
            made->sequence.sort();
            return made;
        });

    length *= repeats + 1;
    const int numSamples = wholeSamplesPerTick * length;

    patch->totalTicks = (int) (speed * length);
    patch->ticksPerQuarter = ticksPerQuarter;
    // A patch rendered against the same progression again holds these changes already: a copy
    // costs two allocations a chord.
    if (! sameChanges (patch->chordChanges, progression.changes))
        patch->chordChanges = progression.changes;
    // The engine reads the changes' positions only; the patch's own copy serves it.
    auto& changes = patch->chordChanges;

    patch->preparePages();

    const bool onePage = patch->pages.size() == 1;
    const juce::String inputMode = onePage ? patch->pages[0]->input : juce::String ("chords");
    const juce::String velocityText = onePage ? patch->pages[0]->velocity : juce::String ("fixed 100");

    const auto& played = findOrMake (progression.inputs, RenderInput::inputsKept,
        [&] (const RenderInput::Input& kept)
        {
            return kept.mode == inputMode && kept.velocity == velocityText && kept.rootNote == renderScale.rootNote
                && kept.scaleNumber == renderScale.scaleNumber && kept.jumps == renderScale.scaleNoteJumpArray
                && kept.samplesPerTick == samplesPerTick;
        },
        [&]
        {
            RenderInput::Input made { inputMode, velocityText, renderScale.rootNote, renderScale.scaleNumber,
                                      renderScale.scaleNoteJumpArray, samplesPerTick, {} };
            auto sequence = transformSeqInput (progression.sequence, { PositionStringPair { 0, inputMode } }, length);
            applyInputVelocity (sequence, velocityText);
            made.buffer = inputBufferFor (sequence, samplesPerTick, length);
            return made;
        });
    // The engine empties the buffer it is given.
    auto input = played.buffer;

    auto& recorder = *model.midiFileRecorder;
    recorder.setTrackName (patch->name.replaceCharacter ('\\', ' ').replaceCharacter ('/', ' '));

    model.offlineRendering = true;
    model.offlineOutputKept = false;
    model.applyTimingRestart();
    model.processBlock (numSamples, input, nullptr, patch, &changes);
    model.offlineOutputKept = true;
    // A cancelled or aborted run stopped early: its clip is cut short, so the patch keeps what it
    // had and stays waiting for a render.
    const bool completed = model.currentTick >= length - 1;

    if (completed)
    {
        // The closing bends come after the events of their ticks.
        recorder.recordEventAt (juce::MidiMessage::pitchWheel (1, 8194).withTimeStamp (length - 2));
        recorder.recordEventAt (juce::MidiMessage::pitchWheel (1, 8192).withTimeStamp (length - 1));
        // The clip is whole bars of the progression's metre by construction; the recorder's trim to
        // whole bars of the host's metre would cut the last beats of a 3/4 or 1/8 progression.
        recorder.trackTimeSignature = false;
    }
    else
    {
        // Tidying up a long cut-short recording takes longer than the cancel may; nobody reads it.
        recorder.reset();
    }
    model.hostStopsPlaying();
    model.offlineRendering = false;

    if (! completed)
        return;

    const int velocityRange = readHeaderInt (*patch, velocityRandomKey());
    const int positionRange = readHeaderInt (*patch, positionRandomKey());
    if (velocityRange != 0 || positionRange != 0)
        storeClip (patch, postProcessed (recorder.midiFile, velocityRange, positionRange));
    else
        storeClip (patch, recorder);

    if (areMessagesEnabled())
        patch->sendActionMessage (PatchMessages::newMidiFile);

    if (! patch->hasGeneratedData)
    {
        patch->hasGeneratedData = true;
        if (areMessagesEnabled())
            patch->sendActionMessage (PatchMessages::generatedDataChanged);
    }
}
