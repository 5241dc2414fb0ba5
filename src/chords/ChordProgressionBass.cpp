/*
 * Generates a chord progression and gives its chords a bass line. The generator's result becomes
 * the original; a working copy is lifted by octaves, gets bass notes where they are missing, has
 * its bass moved near a target note, and is then published as the current sequence. Chords without
 * any bass are played through a bass patch, while a mix of both is completed note by note. The
 * progression lock is held just to copy or swap the shared sequences, never during the generator's
 * work or a render, which takes the plug-in's render lock instead.
 */
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"
#include "chords/ChordProgressionMessages.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
    // Sounding note-ons grouped by the integer part of their time, each chord's notes distinct and
    // ascending.
    std::map<int, std::set<int>> chordsOf (const juce::MidiMessageSequence& sequence)
    {
        // Fractions of a tick are cut off, so notes at 480.0 and 480.6 belong to one chord. Later
        // look-ups must cut the time the same way. A note-on with velocity 0 counts as a note-off
        // and is left out.
        std::map<int, std::set<int>> chords;
        for (const auto* holder : sequence)
            if (holder->message.isNoteOn (false))
                chords[(int) holder->message.getTimeStamp()].insert (holder->message.getNoteNumber());
        return chords;
    }

    // A bass is separate when the chord has at least four distinct notes and the lowest lies more
    // than 5 semitones below the next. 36 60 64 67 has one (gap 24); 48 53 57 60 has none (gap 5),
    // nor has any triad.
    bool hasSeparateBass (const std::set<int>& notes)
    {
        if (notes.size() < 4)
            return false;
        auto it = notes.begin();
        const int lowest = *it;
        return *++it - lowest > 5;
    }

    // Of the pitch class of note, the octave nearest to target: the target's octave first, then one
    // above, then one below; a tie keeps the earlier one.
    int nearestInPitchClass (int target, int pitchClassSource)
    {
        // With target 43 and a source of pitch class 0, c0 is 36 at distance 7; 48 is only 5 away
        // and wins. With target 42 both are 6 away, and the strict comparison below keeps 36.
        const int c0 = 12 * (target / 12) + MidiTools::pitchClass (pitchClassSource);
        int best = c0;
        int distance = std::abs (target - c0);
        for (const int candidate : { c0 + 12, c0 - 12 })
        {
            if (std::abs (target - candidate) < distance)
            {
                best = candidate;
                distance = std::abs (target - candidate);
            }
        }
        return best;
    }

    // Raises all notes by the same number of octaves, so that the highest ends up in 116..127 and
    // the intervals stay as they are.
    juce::MidiMessageSequence lifted (const juce::MidiMessageSequence& sequence)
    {
        int lift = 1000;
        for (const auto* holder : sequence)
        {
            const auto& m = holder->message;
            if (m.isNoteOn (true) || m.isNoteOff (true))
            {
                const int n = m.getNoteNumber();
                // The octaves needed to bring this note to 116 or above, rounded up: 72 gives (44
                // + 11) / 12 = 4, a lift of 48 to 120. Higher notes need less, so the minimum is
                // the highest note's lift and no note passes 127. From 116 upwards the lift is 0.
                lift = std::min (lift, 12 * ((std::max (n, 116) - n + 11) / 12));
            }
        }

        juce::MidiMessageSequence result;
        for (const auto* holder : sequence)
        {
            auto m = holder->message;
            // Note-offs, and note-ons of velocity 0 that stand for them, move too; otherwise they
            // would no longer match their notes.
            if (m.isNoteOn (true) || m.isNoteOff (true))
                m.setNoteNumber ((m.getNoteNumber() + lift) & 127);
            result.addEvent (m);
        }
        result.updateMatchedPairs();
        return result;
    }

    // Gives every chord without a separate bass one note of its lowest note's pitch class near the
    // average bass note of the others. Returns whether a note was added.
    bool addBassNotes (juce::MidiMessageSequence& sequence, int averageBass)
    {
        // The second loop takes the length of a new note from noteOffObject, so the pairs must be
        // matched first.
        sequence.updateMatchedPairs();

        std::map<int, int> newBassOfTick;
        for (const auto& [tick, notes] : chordsOf (sequence))
        {
            if (hasSeparateBass (notes))
                continue;
            const int lowest = *notes.begin();
            const int bass = nearestInPitchClass (averageBass, lowest);
            // If the nearest octave is the lowest note itself, the chord already has that note and
            // gets no second one.
            if (bass != lowest)
                newBassOfTick[tick] = bass;
        }

        juce::MidiMessageSequence result;
        bool added = false;
        for (const auto* holder : sequence)
        {
            const auto& m = holder->message;
            // The first note of the chord with a matching note-off lends the bass its channel,
            // velocity, start and end. A note without one is passed over, and the chord's next
            // note may serve instead.
            if (m.isNoteOn (false) && holder->noteOffObject != nullptr)
            {
                const auto found = newBassOfTick.find ((int) m.getTimeStamp());
                if (found != newBassOfTick.end())
                {
                    auto on = m;
                    on.setNoteNumber (found->second & 127);
                    auto off = holder->noteOffObject->message;
                    off.setNoteNumber (found->second & 127);
                    result.addEvent (on);
                    result.addEvent (off);
                    // Erased once used, so that the chord's other notes at the same tick don't add
                    // the bass again.
                    newBassOfTick.erase (found);
                    added = true;
                }
            }
            result.addEvent (m);
        }
        result.updateMatchedPairs();
        sequence.swapWith (result);
        return added;
    }

    // Moves the bass line by whole octaves so that its average lies nearest to target.
    void placeBass (juce::MidiMessageSequence& sequence, int target)
    {
        const auto chords = chordsOf (sequence);
        if (chords.empty())
            return;

        int lo = 127, hi = 0;
        juce::int64 sum = 0;
        for (const auto& chord : chords)
        {
            const int bass = *chord.second.begin();
            lo = std::min (lo, bass);
            hi = std::max (hi, bass);
            sum += bass;
        }
        // The average is taken over chords, each counted once by its lowest note, and its fraction
        // is cut off.
        const int average = (int) (sum / (juce::int64) chords.size());

        // The result has the average's own pitch class, so the shift is a whole number of octaves.
        // Target 40 and average 113 give 41, a shift of -72.
        int shift = nearestInPitchClass (target, average) - average;
        // Rounds up to the octaves that bring the lowest bass back to 0 or above: at -5 it is (5 +
        // 11) / 12 = 1. The line fits the MIDI range unshifted, so correcting one end never pushes
        // the other out.
        if (lo + shift < 0)
            shift += 12 * ((-(lo + shift) + 11) / 12);
        if (hi + shift > 127)
            shift -= 12 * ((hi + shift - 127 + 11) / 12);

        juce::MidiMessageSequence result;
        result.addSequence (sequence, 0.0);
        // Pairs must be matched in the copy itself, as the loop changes each note-off through its
        // note-on. The chords were collected before, so moved notes don't alter which note counts
        // as the lowest.
        result.updateMatchedPairs();
        for (auto* holder : result)
        {
            auto& m = holder->message;
            if (! m.isNoteOn (false))
                continue;
            const auto chord = chords.find ((int) m.getTimeStamp());
            if (chord == chords.end() || m.getNoteNumber() != *chord->second.begin())
                continue;
            const int moved = (m.getNoteNumber() + shift) & 127;
            if (holder->noteOffObject != nullptr)
                holder->noteOffObject->message.setNoteNumber (moved);
            m.setNoteNumber (moved);
        }
        result.updateMatchedPairs();
        sequence.swapWith (result);
    }
}

//==================================================================================================
void ChordProgressionModel::generateChordProgression (juce::String algorithmName)
{
    // Key and scale are kept only if the lock is set and there is a current progression to keep
    // them for. Without a plug-in model the lock counts as off.
    const bool lockScale = pluginModel != nullptr && pluginModel->stringVariables.contains ("lockGeneratorScale")
                        && pluginModel->stringVariables["lockGeneratorScale"] == "1";

    juce::MidiFile file;
    juce::MidiMessageSequence generated;
    bool keepKeyAndScale = false;
    {
        // The event count is read before the reset and under the same lock. The lock is then
        // released, so the generator runs without it.
        const juce::ScopedLock lock (progressionLock);
        keepKeyAndScale = lockScale && currentSequence.getNumEvents() > 0;
        resetOriginal();
    }
    file.setTicksPerQuarterNote (ticksPerQuarter);

    // The generator picks the key into a copy, which is then handed over whole.
    ScaleModel scale;
    if (generatorModel != nullptr)
        generatorModel->copyScaleInto (scale);
    generator.generateChordProgression (algorithmName, &file, &generated, &scale, keepKeyAndScale);
    if (generatorModel != nullptr)
        generatorModel->changeScale ([&scale] (ScaleModel& key) { GeneratorModel::copyKey (scale, key); });

    // The generator writes no time signature, so this stays 4/4 unless that changes.
    int numerator = 4, denominator = 4;
    MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);
    {
        const juce::ScopedLock lock (progressionLock);
        timeSigNumerator = numerator;
        timeSigDenominator = denominator;
    }

    // The transformation starts from the stored original, so this has to come first. It sends its
    // own update message before the one below announces the new progression.
    setOriginalFromSanitized (generated);

    transformOriginalWithPotentialMovements();
    sendGatedMessage (ChordProgressionMessages::chordProgressionAvailable);
}

// Always starts from the original, not from the current sequence, so running it again doesn't pile
// up lifts or added bass notes.
void ChordProgressionModel::transformOriginalWithPotentialMovements()
{
    juce::MidiMessageSequence sequence;
    juce::StringArray notes;
    {
        const juce::ScopedLock lock (progressionLock);
        sequence = originalSequence;
    }

    sequence = lifted (sequence);

    // Counted on the lifted notes, so the average bass is at the same height as the chords that
    // addBassNotes completes. If every chord has a bass, neither branch runs.
    int chords = 0, chordsWithBass = 0, averageBass = 0;
    MidiTools::getChordProgressionStatistics (sequence, chords, chordsWithBass, averageBass);

    if (chords > 0 && chordsWithBass == 0)
    {
        sequence = renderDedicatedBassNotes (sequence);
        notes.add ("Added dedicated bass notes.");
    }
    else if (chordsWithBass > 0 && chordsWithBass < chords)
    {
        if (addBassNotes (sequence, averageBass))
            notes.add ("Added bass notes to some chords.");
    }

    placeBass (sequence, bassTargetNote);
    sequence = MidiTools::moveBassAndRestCloseToEachOther (sequence);

    {
        // Notes, sequence and file change under one lock, so that they belong together when
        // published. The old sequence ends up in the local variable and is freed after the lock is
        // released.
        const juce::ScopedLock lock (progressionLock);
        bassTreatmentNotes = notes;
        currentSequence.swapWith (sequence);
        rebuildFile (currentFile, currentSequence);
        publish();
    }

    handCurrentToPlayer();
    sendGatedMessage (ChordProgressionMessages::chordProgressionUpdate);
}

//==================================================================================================
juce::String ChordProgressionModel::getDedicatedBassPagePreset()
{
    return Tools::getResourceAsText ("dedicatedBass_datastring").trim();
}

// Plays the lifted chords through the bass patch and returns the first track of its clip. Without
// a plug-in or generator model the input comes back unchanged; a clip without tracks gives an
// empty sequence.
juce::MidiMessageSequence ChordProgressionModel::renderDedicatedBassNotes (const juce::MidiMessageSequence& liftedSequence)
{
    if (pluginModel == nullptr || generatorModel == nullptr)
        return liftedSequence;

    // The set-up below changes the pages and the input transformer that a background render may be
    // playing: it belongs to this render, under the same lock.
    const RenderLock::Scope render (pluginModel->renderLock);

    PatchModel patch (pluginModel, generatorModel->getPatchScriptServices());
    patch.setModelFromScript ("simple: " + getDedicatedBassPagePreset());

    pluginModel->inputTransformer.setValuesFromString ({});
    // Pages are shared with other renders, so these values are set here rather than taken from
    // whatever was there before.
    for (auto* page : pluginModel->pages)
    {
        page->setOctaveShift (0);
        page->setSwing (0.5);
        page->setSwingType (16);
        page->scaleModel.init();
    }
    pluginModel->inputTransformer.setValuesFromString ("0,0,20,0,0,0,0_");

    // The generator's render of one patch takes the lock again (it is re-entrant on this thread).
    juce::MidiFile chordFile;
    // The chords' time stamps are in these ticks, so the file must state the same resolution.
    chordFile.setTicksPerQuarterNote (ticksPerQuarter);
    chordFile.addTrack (liftedSequence);
    generatorModel->generateMidiDataForPatch (&patch, chordFile, liftedSequence);

    const auto clip = patch.getClip();
    if (clip->midiFile.getNumTracks() == 0)
        return {};
    // A copy of the track, so that the result doesn't depend on the local patch and its clip.
    juce::MidiMessageSequence rendered (*clip->midiFile.getTrack (0));
    rendered.updateMatchedPairs();
    return rendered;
}
