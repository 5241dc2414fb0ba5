/*
 * Turns the held chord, the scale and the mode into a note table and its anchor index. A
 * calculation gathers candidate pitches, sorts them, thins them out for the "around" modes, then
 * repeats them upward until past 127 and downward until below 0 before choosing the anchor. The
 * steps hand their data on through the lists of one workspace, so a workspace serves one
 * calculation at a time. Finished tables are kept in a shared cache under an integer key made from
 * the inputs; a lookup tries that cache first and calculates only on a miss.
 */
#include "foundation/NoteArray.h"
#include "foundation/MidiTools.h"

#include <algorithm>
#include <cstdlib>

NoteArrayCache NoteArray::noteArrays;

namespace
{
    void addIfAbsent (juce::Array<int>& list, int value)
    {
        if (! list.contains (value))
            list.add (value);
    }

    NoteArray::Workspace& threadWorkspace()
    {
        // Built at a thread's first call, which allocates its lists; later calls on that thread
        // reuse them, and no two threads share one.
        thread_local NoteArray::Workspace lists;
        return lists;
    }

    void setTo (juce::Array<int>& list, const juce::Array<int>& source)
    {
        list.clearQuick();
        list.addArray (source);
    }

    // A note is added after each jump, so the root itself appears only where a running sum lands
    // on it: root 60 with jumps 0, 2, 2, 1 gives 60, 62, 64, 65.
    void scaleNotes (int rootNote, const juce::Array<int>* jumps, juce::Array<int>& result)
    {
        result.clearQuick();
        if (jumps == nullptr)
            return;

        int note = rootNote;
        for (auto jump : *jumps)
        {
            note += jump;
            result.add (note);
        }
    }

    // The lists are references into the workspace, so this must not outlive it or be used after
    // another calculation with it. walkStart and the anchors matter only when filter is set.
    struct Candidates
    {
        juce::Array<int>& values;
        juce::Array<int>& anchorPitchClasses;
        int walkStart = 0;
        bool filter = false;
    };

    Candidates collectCandidates (const NoteArray::Inputs& in, int firstNote, NoteArray::Workspace& lists)
    {
        // Stands in for a null chord, so that the loops below simply run zero times.
        static const juce::Array<int> noChord;
        const auto& chord = in.chord != nullptr ? *in.chord : noChord;
        const int firstPc = MidiTools::pitchClass (firstNote);
        const int root = in.rootNote;
        auto& scale = lists.scale;
        scaleNotes (root, in.scaleJumps, scale);

        Candidates c { lists.values, lists.anchorPitchClasses };
        c.values.clearQuick();
        c.anchorPitchClasses.clearQuick();

        // Scale notes folded so that none lies an octave or more above the first note's class.
        auto useWrappedScale = [&]
        {
            // One octave at most is taken off. With a first note of class 4, 15 stays 15 and 16
            // becomes 4. Two scale notes may fold onto the same value; duplicates are not removed
            // here.
            for (auto note : scale)
                c.values.add (note < firstPc + 12 ? note : note - 12);
        };

        // Only the first chord note counts in this branch; further held notes have no influence on
        // the table.
        if (in.triggerType == 0)
        {
            // One sequencer per note: every mode plays a scale table.
            useWrappedScale();
            if (in.mode != NoteArray::modeScale && in.mode != NoteArray::modeScaleAroundRoot)
                addIfAbsent (c.values, firstPc);

            if (in.mode == NoteArray::modeScaleAroundChord || in.mode == NoteArray::modeScaleAroundFirstNote)
            {
                c.anchorPitchClasses.add (MidiTools::pitchClass (root));
                addIfAbsent (c.anchorPitchClasses, firstPc);
                c.walkStart = firstNote;
                c.filter = true;
            }
            else if (in.mode == NoteArray::modeScaleAroundRoot)
            {
                c.anchorPitchClasses.add (MidiTools::pitchClass (root));
                c.walkStart = root;
                c.filter = true;
            }
            return c;
        }

        switch (in.mode)
        {
            case NoteArray::modeScale:
                setTo (c.values, scale);
                break;

            case NoteArray::modeScaleAroundRoot:
                setTo (c.values, scale);
                c.anchorPitchClasses.add (MidiTools::pitchClass (root));
                c.walkStart = root;
                c.filter = true;
                break;

            case NoteArray::modeScaleWithChordNotes:
                useWrappedScale();
                for (auto note : chord)
                    addIfAbsent (c.values, MidiTools::pitchClass (note));
                break;

            case NoteArray::modeScaleAroundChord:
                useWrappedScale();
                for (auto note : chord)
                    addIfAbsent (c.values, MidiTools::pitchClass (note));
                c.anchorPitchClasses.add (MidiTools::pitchClass (root));
                for (auto note : chord)
                    addIfAbsent (c.anchorPitchClasses, MidiTools::pitchClass (note));
                c.walkStart = firstNote;
                c.filter = true;
                break;

            case NoteArray::modeScaleWithFirstNote:
                useWrappedScale();
                addIfAbsent (c.values, firstPc);
                break;

            case NoteArray::modeScaleAroundFirstNote:
                useWrappedScale();
                addIfAbsent (c.values, firstPc);
                c.anchorPitchClasses.add (MidiTools::pitchClass (root));
                addIfAbsent (c.anchorPitchClasses, firstPc);
                c.walkStart = firstPc;
                c.filter = true;
                break;

            // The chord modes, and any unknown mode, take the chord notes at their own pitch,
            // unfolded and without repeats. An empty chord leaves no candidate, which makes the
            // calculation return false.
            default:
                for (auto note : chord)
                    addIfAbsent (c.values, note);
                break;
        }
        return c;
    }

    // Thins a scale out so that no two neighbours lie a semitone apart, keeping the anchors.
    void filterCandidates (const juce::Array<int>& sorted, const juce::Array<int>& anchors, int walkStart,
                           juce::Array<int>& retained)
    {
        // Walks once round the sorted list. Anchors always stay; any other note must lie at least
        // 2 semitones from the last kept note and from every anchor. For 0, 2, 4, 5, 7, 9, 11 with
        // anchor 0 and start 0, 5 falls to its neighbour 4 and 11 to the anchor, leaving 0, 2, 4,
        // 7, 9.
        const int m = sorted.size();
        int start = sorted.indexOf (walkStart);
        if (start < 0)
            start = 0;

        auto isAnchor = [&anchors] (int value)
        {
            return anchors.contains (MidiTools::pitchClass (value));
        };

        retained.clearQuick();
        // Even when walkStart is not in the list and the walk begins at the lowest note, the first
        // comparison is against walkStart's pitch class.
        int previous = walkStart;

        for (int i = 0; i < m; ++i)
        {
            const int candidate = sorted.getUnchecked ((start + i) % m);
            const int pc = MidiTools::pitchClass (candidate);
            bool keep = isAnchor (candidate);

            if (! keep)
            {
                keep = MidiTools::circularDistance (pc, MidiTools::pitchClass (previous)) >= 2;
                for (auto anchor : anchors)
                    keep = keep && MidiTools::circularDistance (pc, MidiTools::pitchClass (anchor)) >= 2;
            }

            if (keep)
            {
                retained.add (candidate);
                previous = candidate;
            }
        }

        // The walk compares each note only with the one before it, so the place where the circle
        // closes needs its own check. This has to come before the sort, while first and last are
        // still in walk order.
        if (retained.size() >= 2)
        {
            const int last = retained.getLast();
            if (MidiTools::circularDistance (MidiTools::pitchClass (last), MidiTools::pitchClass (retained.getFirst())) <= 1 && ! isAnchor (last))
                retained.removeLast();
        }

        // The walk may have begun mid-list, and the spreading needs ascending order again.
        retained.sort();
    }

    // Expects c sorted and not empty, and result cleared. Each round repeats c exactly one octave
    // on, even if c spans more than an octave, so the table keeps the cycle's order and need not
    // ascend: 60, 64, 76 continues with 72, 76, 88.
    void spreadOctaveCycle (const juce::Array<int>& c, int firstNote, NoteArray& result, juce::Array<int>& below)
    {
        const int m = c.size();
        auto& table = result.notes;

        for (int i = 0; i < 128; ++i)
        {
            const int v = c.getUnchecked (i % m) + 12 * (i / m);
            if (v > 127)
                break;
            table.add (v);
        }

        // Collected from the top of c downward: 60, 64, 67 gives 55, 52, 48, 43 and so on.
        // Inserting each one at the front afterwards turns them round, so they lead up to 60.
        below.clearQuick();
        for (int i = 0; i < 128; ++i)
        {
            const int v = c.getUnchecked (m - 1 - (i % m)) - 12 * (1 + i / m);
            if (v < 0)
                break;
            below.add (v);
        }

        const int numInFront = below.size();
        for (auto v : below)
            table.insert (0, v);

        // The entries from below stand in front, so their number is the index of c's first note.
        if (firstNote < 0 || firstNote == c.getUnchecked (0))
        {
            result.anchorIndex = numInFront;
            return;
        }

        // The table may rise and fall, so all of it is searched. On a tie the later entry wins:
        // first note 62 between 60 and 64 anchors at 64.
        int best = 0;
        for (int i = 0; i < table.size(); ++i)
            if (std::abs (table.getUnchecked (i) - firstNote) <= std::abs (table.getUnchecked (best) - firstNote))
                best = i;
        result.anchorIndex = best;
    }

    void spreadConstantDirection (const juce::Array<int>& c, int firstNote, NoteArray& result)
    {
        const int m = c.size();
        const int lowest = c.getUnchecked (0);
        const int highest = c.getUnchecked (m - 1);

        // The smallest multiple of 12 greater than the span of c, so that repeats never
        // interleave. 60, 64, 67 repeats every 12 semitones; 60, 64, 76 spans 16 and repeats every
        // 24, going on with 84, 88, 100.
        int period = 12;
        if (m > 1)
            while (! (highest < lowest + period))
                period += 12;

        auto& table = result.notes;

        for (int k = 0; k < 128; ++k)
        {
            const int v = c.getUnchecked (k % m) + period * (k / m);
            if (v > 127)
                break;
            // A scale can supply the same note twice, for instance 0 and a folded 12; the table
            // holds it once.
            addIfAbsent (table, v);
        }

        // Starts at m because the round k / m = 0 is c itself. Each lower round begins with its
        // lowest note, so a round whose lowest note falls below 0 is left out whole.
        for (int k = m; k < 128; ++k)
        {
            const int v = c.getUnchecked (k % m) - period * (k / m);
            if (v < 0)
                break;
            addIfAbsent (table, v);
        }

        table.sort();

        if (table.isEmpty())
        {
            result.anchorIndex = 0;
            return;
        }

        if (firstNote < 0)
        {
            result.anchorIndex = table.indexOf (lowest);
            return;
        }

        // In a sorted table without repeats the distance shrinks up to the nearest entry and then
        // grows, so the climb can stop at the first step that brings no gain. A tie stays on the
        // lower entry: first note 62 between 60 and 64 anchors at 60.
        int index = 0;
        while (index + 1 < table.size()
               && std::abs (table.getUnchecked (index + 1) - firstNote) < std::abs (table.getUnchecked (index) - firstNote))
            ++index;
        result.anchorIndex = index;
    }
}

//==================================================================================================
void NoteArray::copyFrom (const NoteArray& other)
{
    notes.clearQuick();
    notes.addArray (other.notes);
    anchorIndex = other.anchorIndex;
}

void NoteArray::clear()
{
    // Keeps the storage, so refilling the table allocates nothing while it has room.
    notes.clearQuick();
    anchorIndex = 0;
}

NoteArray::Workspace::Workspace()
{
    for (auto* list : { &scale, &values, &anchorPitchClasses, &retained, &below })
        list->ensureStorageAllocated (256);
}

bool NoteArray::calculate (const Inputs& inputs, NoteArray& result, Workspace* workspace)
{
    // Cleared before anything can fail, so each early return leaves an empty table with anchor 0.
    result.clear();

    auto& lists = workspace != nullptr ? *workspace : threadWorkspace();
    const int firstNote = inputs.chord != nullptr && ! inputs.chord->isEmpty() ? inputs.chord->getFirst() : 0;
    auto candidates = collectCandidates (inputs, firstNote, lists);

    if (candidates.values.isEmpty())
        return false;

    // The filter's walk and both spreading functions rely on ascending order, with the lowest
    // candidate first.
    candidates.values.sort();

    if (candidates.filter)
    {
        filterCandidates (candidates.values, candidates.anchorPitchClasses, candidates.walkStart, lists.retained);
        // Exchanges the contents of the two workspace lists instead of copying; candidates.values
        // still refers to the same list, now holding the kept notes.
        candidates.values.swapWith (lists.retained);
    }

    // The filter keeps nothing when every scale note lies a semitone from the anchors (a scale
    // that does not hold its root); the spreading below needs at least one candidate.
    if (candidates.values.isEmpty())
        return false;

    if (inputs.arpType == arpOctaveCycle)
        spreadOctaveCycle (candidates.values, firstNote, result, lists.below);
    else
        spreadConstantDirection (candidates.values, firstNote, result);

    return true;
}

// Jumps 2, 2, 1 and chord 60, 64 with trigger type 1, mode 3, arpeggiator type 0 and root 60 give
// 1, 3, 0, 60, 3, 2, 2, 1, 60, 64. Missing jumps and empty jumps give the same key, as they give
// the same table.
void NoteArray::makeKey (const Inputs& inputs, juce::Array<int>& key)
{
    key.clearQuick();
    key.add (inputs.triggerType);
    key.add (inputs.mode);
    key.add (inputs.arpType);
    key.add (inputs.rootNote);

    const int numJumps = inputs.scaleJumps != nullptr ? inputs.scaleJumps->size() : 0;
    key.add (numJumps);
    if (numJumps > 0)
        key.addArray (*inputs.scaleJumps);

    // The chord comes last, so its length is what remains of the key.
    if (inputs.chord != nullptr)
        key.addArray (*inputs.chord);
}

bool NoteArray::isKeyOf (const Inputs& inputs, const juce::Array<int>& key) noexcept
{
    const int numJumps = inputs.scaleJumps != nullptr ? inputs.scaleJumps->size() : 0;
    const int chordSize = inputs.chord != nullptr ? inputs.chord->size() : 0;
    // Checked first, because it guarantees that the reads through k below stay inside the key.
    if (key.size() != 5 + numJumps + chordSize)
        return false;

    const int* k = key.begin();
    if (k[0] != inputs.triggerType || k[1] != inputs.mode || k[2] != inputs.arpType || k[3] != inputs.rootNote || k[4] != numJumps)
        return false;

    k += 5;
    if (numJumps > 0 && ! std::equal (k, k + numJumps, inputs.scaleJumps->begin()))
        return false;

    k += numJumps;
    return chordSize == 0 || std::equal (k, k + chordSize, inputs.chord->begin());
}

void NoteArray::lookUpOrCalculate (const Inputs& inputs, NoteArray& result, juce::Array<int>& key, Workspace* liveWorkspace)
{
    makeKey (inputs, key);

    if (noteArrays.lookup (key.getRawDataPointer(), key.size(), result))
        return;

    // Racing threads may calculate the same table; the first one stored wins and both are equal.
    if (! calculate (inputs, result, liveWorkspace))
        return;

    if (liveWorkspace == nullptr)
        noteArrays.insert (key.getRawDataPointer(), key.size(), result);
}
