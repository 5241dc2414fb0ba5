/*
 * Rewrites chords through a chain of seven numbered codes and keeps those codes, their text forms
 * and the chain that transforms read in step. The setters store the atomics, rebuild or take over
 * the texts and flags, publish a whole new chain and announce last. A transform copies the
 * published chain once, takes the scale's notes, then either finds the result in a process-wide
 * cache or lets applyCode rewrite a working chord slot by slot. Sorted copies of its input and
 * output are then remembered under a spin lock, because some codes lead the next chord from them.
 */
#include "foundation/InputTransformerModel.h"
#include "foundation/ChangeRecording.h"
#include "foundation/InputTransformerMessages.h"
#include "foundation/RealtimeThread.h"
#include "foundation/ChordTypes.h"
#include "foundation/MidiTools.h"
#include "foundation/JuceTools.h"
#include "foundation/ScaleModel.h"
#include "foundation/ConcurrentChordCache.h"

#include <bitset>
#include <optional>
#include <vector>

namespace
{
    const char* const valuesMessage = InputTransformerMessages::values;



    // Rounds towards minus infinity, where C++ division rounds towards zero. For -1 and 12 the
    // quotient is 0 with a remainder, so the result is -1, and a note below 0 still finds the
    // start of its own octave, -12.
    int floorDivide (int value, int divisor)
    {
        const int quotient = value / divisor;
        return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? quotient - 1 : quotient;
    }

    // One cache serves all transformers: the key holds everything that a result without voice
    // leading depends on, so it does not matter which of them stored it.
    ConcurrentChordCache& alreadyPrecalculatedTransformations()
    {
        static ConcurrentChordCache cache;
        return cache;
    }

    // The cache key: length-prefixed parts, so that no two different inputs, chains or scales
    // can produce the same key. Short keys stay on the stack.
    class TransformationKey
    {
    public:
        // data points into the object's own storage, so a key has to be built where it stays: a
        // plain copy would go on pointing at the source's array.
        TransformationKey (const juce::Array<int>& chord, const std::array<int, InputTransformer::numSlots>& codes,
                           bool hasScale, int root, const juce::Array<int>& jumps)
        {
            // This has to count exactly what the add calls below write, since add checks no
            // bounds. A chord of 4 notes with a scale of 7 jumps takes 1 + 4 + 7 + 1 + 2 + 7 = 22
            // ints. The codes need no length before them because their number is fixed.
            const int length = 1 + chord.size() + (int) codes.size() + 1 + (hasScale ? 2 + jumps.size() : 0);
            if (length > (int) inlineStorage.size())
            {
                heapStorage.resize ((size_t) length);
                data = heapStorage.data();
            }

            add (chord.size());
            for (auto note : chord)
                add (note);
            for (auto code : codes)
                add (code);
            add (hasScale ? 1 : 0);
            if (hasScale)
            {
                add (root);
                add (jumps.size());
                for (auto jump : jumps)
                    add (jump);
            }
        }

        const int* get() const noexcept { return data; }
        int size() const noexcept { return numInts; }

    private:
        void add (int value) noexcept { data[numInts++] = value; }

        std::array<int, 160> inlineStorage;
        std::vector<int> heapStorage;
        int* data = inlineStorage.data();
        int numInts = 0;
    };

    //==============================================================================
    // The rewriting steps. W is the working chord, O the chord as it was given.

    void sortChord (juce::Array<int>& w)
    {
        w.sort();
    }

    // Keeps a newly placed bass at least a tritone below the next note.
    void spaceBass (juce::Array<int>& w)
    {
        // The gap may also be negative, when the new bass lies above the next note. A bass of 60
        // under 52 goes to 48 (gap 4) and then to 36 (gap 16), where the loop ends.
        while (w.size() >= 2 && w[1] - w[0] < 6)
        {
            const int lowered = w[0] - 12;
            w.set (0, lowered);
            // A bass that would fall below note 0 is dropped instead of clamped: 5 under 7 would
            // become -7, so only the 7 stays.
            if (lowered < 0)
            {
                w.removeAllInstancesOf (lowered);
                break;
            }
        }
        sortChord (w);
    }

    // The octave of pitch class p nearest to the reference note.
    int placeNear (int p, int reference)
    {
        // p must lie in 0..11. c is p within the reference's own octave and other is the same
        // pitch class an octave away, on the far side of the reference. For p 0 and reference 43
        // they are 36 and 48, and 48 wins by 5 to 7. A tie goes to other.
        const int c = p + 12 * floorDivide (reference, 12);
        const int other = c > reference ? c - 12 : c + 12;
        return std::abs (reference - c) < std::abs (reference - other) ? c : other;
    }

    void transposeChord (juce::Array<int>& w, int semitones)
    {
        for (auto& note : w)
            note += semitones;
    }

    // Sets the element at index, first removing every other note that already has that value.
    void moveNoteMerging (juce::Array<int>& w, int index, int value)
    {
        // Runs backwards so that a removal does not shift the notes still to be visited; index
        // follows when a note before it goes. Moving the 48 of 48 52 60 to 60 leaves 52 60, so
        // callers must read size and positions afresh after each call.
        for (int i = w.size(); --i >= 0;)
            if (i != index && w[i] == value)
            {
                w.remove (i);
                if (i < index)
                    --index;
            }
        w.set (index, value);
        sortChord (w);
    }

    // scratch receives the recognised chord, so that nothing is allocated for it.
    int getLowestNoteOfClosedRootChord (const juce::Array<int>& original, int base, int minimum, int fallback,
                                        juce::Array<int>& scratch)
    {
        // The fallback covers chords of fewer than three notes as well as those that are not
        // recognised.
        if (original.size() >= 3 && ChordTypes::getCalculatedClosedRootChordInto (original, base, minimum, scratch))
            return scratch.getFirst();
        return fallback;
    }

    // jumps refers to the caller's array, which may be filled after construction but has to
    // outlive the snapshot. t3 and t4 are the scale root three and four octaves up: 36 and 48 for
    // root 0.
    struct ScaleSnapshot
    {
        explicit ScaleSnapshot (const juce::Array<int>& storage) : jumps (storage) {}

        bool present = false;
        int root = 0;
        const juce::Array<int>& jumps;

        int t3() const noexcept { return root + 36; }
        int t4() const noexcept { return root + 48; }
    };

    // Refers to copies taken under the lock, so the codes can read earlier chords while another
    // thread clears the remembered ones.
    struct PreviousChords
    {
        const juce::Array<int>& previousOutput;
        const juce::Array<int>& firstOutput;

        // The previous bass counts as a reference when it lies in the low register of the key.
        bool previousBassCounts (const ScaleSnapshot& scale) const
        {
            if (previousOutput.isEmpty())
                return false;
            const int q = previousOutput.getFirst();
            return q > scale.root + 24 && q < scale.root + 48;
        }
    };

    // Has to list the same codes as codesNeedAScale: this list turns a code off when there is no
    // scale, that one sets the flag other code can read.
    bool codeNeedsScale (int code)
    {
        switch (code)
        {
            case 4: case 5: case 6: case 8: case 9: case 13: case 14:
            case 18: case 19: case 20: case 24:
                return true;
            default:
                return false;
        }
    }

    // Tries the octave of the bass nearest to t3 and, when the previous bass counts, the one
    // nearest to that. With root 0, a previous bass of 43 and a bass of 50, both tries give 38:
    // the first fails because 38 is 5 from 43 but only 2 from 36, the second passes, and the bass
    // moves to 38.
    void moveBassNearPreviousBass (juce::Array<int>& w, const ScaleSnapshot& scale, const PreviousChords& previous)
    {
        const int bass = w[0];
        const int p = MidiTools::pitchClass (bass);
        const int t3 = scale.t3();
        const bool counts = previous.previousBassCounts (scale);
        const int q = counts ? previous.previousOutput.getFirst() : 0;
        const int reference = counts ? q : t3;

        // A shift of 0 stays when neither octave qualifies. With root 0, a previous bass of 47 and
        // a bass of pitch class 0, the tries are 36, which is too far from 47, and 48, which is a
        // full octave from t3, so the bass keeps its place.
        int shift = 0;
        int best = 1000;

        const int c1 = placeNear (p, t3);
        const int d1 = std::abs (t3 - c1);
        if (std::abs (reference - c1) <= d1 && std::abs (t3 - c1) < 12)
        {
            shift = bass - c1;
            best = d1;
        }

        if (counts)
        {
            const int c2 = placeNear (p, q);
            const int d2 = std::abs (q - c2);
            if (d2 <= best && std::abs (t3 - c2) < 12)
                shift = bass - c2;
        }

        w.set (0, bass - shift);
        spaceBass (w);
    }

    // scratch is the caller's storage for the recognised chord: these codes run again on every
    // chord change, on the audio thread too, so they allocate nothing.
    void addRootOrFifthBass (juce::Array<int>& w, const juce::Array<int>& original,
                             const ScaleSnapshot& scale, const PreviousChords& previous, juce::Array<int>& scratch)
    {
        const int t3 = scale.t3();
        auto& closed = scratch;
        // Without a recognised chord the first given note is doubled below; spaceBass then lowers
        // it until it stands clear of the rest.
        if (! ChordTypes::getCalculatedClosedRootChordInto (original, 36, t3, closed))
        {
            w.insert (0, original.getFirst());
            spaceBass (w);
            return;
        }

        const bool counts = previous.previousBassCounts (scale);
        int references[2] { t3, 0 };
        int referenceCount = 1;
        if (counts)
            references[referenceCount++] = previous.previousOutput.getFirst();
        // r is the previous bass when that counts, otherwise t3. The loop below accepts a
        // candidate placed near t3 only if it is at least as close to r.
        const int r = references[referenceCount - 1];

        int candidates[2] { closed[0], 0 };
        int candidateCount = 1;
        if (! previous.previousOutput.isEmpty() && closed.size() >= 3)
        {
            // The root comes last on purpose: the loop accepts an equal distance, so in a tie the
            // root beats the third note of the closed chord.
            candidates[0] = closed[2];
            candidates[1] = closed[0];
            candidateCount = 2;
        }

        int chosen = 0;
        int best = 1000;
        bool anyChosen = false;
        // For root 0, a previous bass of 40 and a closed chord 43 47 50, the candidates are 50 and
        // 43. Pitch class 2 lands on 38, at distance 2; pitch class 7 lands on 31 or 43, at
        // distances 5 and 3. The new bass is 38.
        for (int i = 0; i < candidateCount; ++i)
            for (int j = 0; j < referenceCount; ++j)
            {
                const int candidate = candidates[i], reference = references[j];
                const int c = placeNear (MidiTools::pitchClass (candidate), reference);
                const int d = std::abs (reference - c);
                if (d <= best && std::abs (r - c) <= d && std::abs (t3 - c) < 12)
                {
                    chosen = c;
                    best = d;
                    anyChosen = true;
                }
            }

        // When the previous bass rules every candidate out, the root in the third octave is the
        // bass that the chord itself asks for; a note 0 would be a stray sub-audio note.
        if (! anyChosen)
            chosen = placeNear (MidiTools::pitchClass (closed[0]), t3);

        w.insert (0, chosen);
        spaceBass (w);
    }

    // Moves each note to the octave that lies by the reference note closest in pitch class, so the
    // new chord keeps the register of the old one. Notes that land on the same key merge, so the
    // chord may come out smaller.
    void leadVoicesTowardsPreviousChord (juce::Array<int>& w, const PreviousChords& previous, juce::Array<int>& scratch)
    {
        if (previous.previousOutput.isEmpty())
            return;

        // Once the previous top note is six or more semitones from the first chord's top, the
        // first chord becomes the reference, which pulls a drifting voicing back. With a first top
        // of 72, a chord topped by 77 is followed and one topped by 78 is not.
        const int firstTop = previous.firstOutput.isEmpty() ? 0 : previous.firstOutput.getLast();
        const auto& reference = std::abs (firstTop - previous.previousOutput.getLast()) < 6 ? previous.previousOutput
                                                                                            : previous.firstOutput;
        if (reference.isEmpty())
            return;

        // When both chords have at least four notes and a bass set apart by six or more semitones,
        // the basses stay out of the matching; the new bass is added back unchanged after the
        // loop.
        int start = 0;
        if (w.size() >= 4 && reference.size() >= 4 && w[1] - w[0] >= 6 && reference[1] - reference[0] > 5)
            start = 1;

        if (reference.size() <= start)
            return;

        auto& led = scratch;
        led.clearQuick();
        for (int i = start; i < w.size(); ++i)
        {
            const int pc = MidiTools::pitchClass (w[i]);
            int nearest = reference[start];
            int bestDifference = std::abs (pc - MidiTools::pitchClass (nearest));
            for (int j = start + 1; j < reference.size(); ++j)
            {
                const int difference = std::abs (pc - MidiTools::pitchClass (reference[j]));
                // The strict comparison lets the earlier, lower reference note win a tie.
                if (difference < bestDifference)
                {
                    bestDifference = difference;
                    nearest = reference[j];
                }
            }

            // The difference has no sign, so the side is found by testing. Against 60 64 67, pitch
            // class 5 is nearest to 64 and 65 fits; pitch class 6 is nearest to 67, where 68 does
            // not fit, so 66 is taken.
            const int note = MidiTools::pitchClass (nearest + bestDifference) == pc ? nearest + bestDifference
                                                                           : nearest - bestDifference;
            led.addIfNotAlreadyThere (note);
        }

        if (start == 1)
            led.add (w[0]);

        sortChord (led);
        w.clearQuick();
        w.addArray (led);
    }

    // Codes that a code asks to run right after itself (codes 19 and 20).
    struct FollowingCodes
    {
        int codes[2] {};
        int count = 0;
    };

    // Applies one code to W.
    FollowingCodes applyCode (int code, juce::Array<int>& w, const juce::Array<int>& original,
                                const ScaleSnapshot& scale, const PreviousChords& previous, juce::Array<int>& scratch)
    {
        // Code 0 and numbers outside 1..24 leave the chord exactly as it is, unsorted too. The
        // setters store such numbers unchecked, so this is where they are stopped.
        if (code < 0 || code > 24 || code == 0)
            return FollowingCodes {};

        // A code that lacks its scale leaves the notes alone, though 24 still sorts them.
        if (codeNeedsScale (code) && ! scale.present)
        {
            if (code == 24)
                sortChord (w);
            return FollowingCodes {};
        }

        // From here on w[0] is the lowest note for the codes that sort. 15, 19 and 20 see the
        // order the previous slot left.
        if (code != 15 && code != 19 && code != 20)
            sortChord (w);

        if (w.isEmpty())
            return FollowingCodes {};

        switch (code)
        {
            case 1:
                if (w.size() >= 2)
                    w.remove (0);
                break;

            case 2:
                if (w.size() >= 2)
                {
                    // Skips a bass that stands apart: 48 52 55 raises its second note and gives 48
                    // 55 64, while 36 48 52 55 raises its third and gives 36 48 55 64. The limit
                    // of 115 keeps the raised note within 127.
                    const int k = (w[1] - w[0] < 6 || w.size() <= 2) ? 1 : 2;
                    if (w[k] <= 115)
                        moveNoteMerging (w, k, w[k] + 12);
                }
                break;

            case 3:
                w.resize (1);
                break;

            case 4:
                // Takes the nearest octave, which may lie below t4: with root 0 a lowest note of
                // pitch class 9 goes to 45.
                transposeChord (w, placeNear (MidiTools::pitchClass (w[0]), scale.t4()) - w[0]);
                break;

            case 5:
            {
                const int p = MidiTools::pitchClass (w[0]);
                // Unlike code 4, this places the lowest note at or above t4: with root 0 pitch
                // class 9 goes to 57, and with root 7 pitch class 2 goes to 62. The whole chord
                // moves with it.
                transposeChord (w, (p >= scale.root ? p + 48 : p + 60) - w[0]);
                break;
            }

            case 6:
                if (w.size() >= 3 && ChordTypes::getCalculatedClosedRootChordInto (w, 48, scale.t4(), scratch))
                {
                    w.clearQuick();
                    w.addArray (scratch);
                }
                break;

            case 7:
            case 8:
            {
                // The bass is sought in the chord as given, not in w, so earlier slots do not
                // change which note is found.
                const int minimum = code == 7 ? 36 : scale.t3();
                w.insert (0, getLowestNoteOfClosedRootChord (original, 36, minimum, original.getFirst(), scratch));
                spaceBass (w);
                break;
            }

            case 9:
            {
                // Folds the chord into the twelve notes from t4 up, merging doubles. With t4 at
                // 48, 40 52 64 becomes 52 64 and then 52. Both loops read the ends again each time
                // because a merge shortens the chord.
                const int t4 = scale.t4();
                while (w[0] < t4)
                    moveNoteMerging (w, 0, w[0] + 12);
                while (w.getLast() - 12 >= t4)
                    moveNoteMerging (w, w.size() - 1, w.getLast() - 12);
                break;
            }

            case 10:
                transposeChord (w, 12);
                break;

            case 11:
            {
                const int o = original.getFirst();
                if (w.size() >= 2)
                {
                    const int m = juce::jmin (o, w[0]);
                    // Rounds the distance up to whole octaves, so that the given first note lands
                    // at or below the present lowest one. For o 60 over a lowest note of 55 this
                    // is (5 + 11) / 12 = 1 octave, giving 48. The result is not let below 0.
                    w.add (juce::jmax (0, o - 12 * floorDivide (o - m + 11, 12)));
                    sortChord (w);
                    spaceBass (w);
                }
                else
                {
                    w.add (o);
                }
                break;
            }

            case 12:
                if (w.size() >= 2 && w[1] - w[0] > 5)
                    w.remove (0);
                break;

            case 13:
                w.set (0, placeNear (MidiTools::pitchClass (w[0]), scale.t3()));
                spaceBass (w);
                break;

            case 14:
                moveBassNearPreviousBass (w, scale, previous);
                break;

            case 15:
                leadVoicesTowardsPreviousChord (w, previous, scratch);
                break;

            case 16:
                // Stops as soon as the bass is within an octave of the next note, so it cannot
                // pass it: 24 under 48 stops at 36, and 30 under 48 at 42.
                if (w.size() >= 2)
                    while (w[0] < w[1] - 12)
                        w.set (0, w[0] + 12);
                break;

            case 17:
                for (;;)
                {
                    // Folds the top down until the chord spans at most an octave above its bass:
                    // 48 52 67 76 goes through 48 52 64 67 and 48 52 55 64 to 48 52 55. A note
                    // exactly an octave above the bass stays, as t would then equal the bass.
                    const int t = w.getLast() - 12;
                    if (t <= w[0])
                        break;
                    moveNoteMerging (w, w.size() - 1, t);
                }
                break;

            case 18:
                addRootOrFifthBass (w, original, scale, previous, scratch);
                break;

            case 19:
            case 20:
            {
                // Both codes first make sure that there is a separate bass, then move it: 19 by
                // the scale alone, 20 with regard to the previous bass. A chord that has such a
                // bass only needs the move; one that lost it gets its given bass back through 11;
                // otherwise 8 adds one. The move comes last because it acts on the lowest note.
                const int moveBass = code == 19 ? 13 : 14;
                const auto wideGap = [] (const juce::Array<int>& chord) { return chord.size() >= 2 && chord[1] - chord[0] > 5; };
                if (wideGap (w))
                    return FollowingCodes { { moveBass, 0 }, 1 };
                if (wideGap (original))
                    return FollowingCodes { { 11, moveBass }, 2 };
                return FollowingCodes { { 8, moveBass }, 2 };
            }

            case 21:
                if (w.size() >= 2)
                {
                    const int bass = w[0];
                    // Brings the upper notes within eleven semitones above the bass. For 52 67 72
                    // the octave starts at 48: 67 becomes 55, and 72 becomes 48, which is below
                    // the bass and so goes up to 60. Doubled notes are kept.
                    const int octave = 12 * floorDivide (bass, 12);
                    for (int i = 1; i < w.size(); ++i)
                    {
                        int note = MidiTools::pitchClass (w[i]) + octave;
                        if (note < bass)
                            note += 12;
                        w.set (i, note);
                    }
                    sortChord (w);
                }
                break;

            case 22:
                if (w.size() >= 2)
                {
                    // The highest note has to be copied down before resize cuts it off.
                    w.set (1, w.getLast());
                    w.resize (2);
                }
                break;

            case 23:
                // Below 12 the doubled bass would be a negative note, so the chord stays as it is.
                if (w[0] > 11)
                {
                    w.add (w[0] - 12);
                    sortChord (w);
                }
                break;

            case 24:
                if (w.size() >= 2)
                {
                    // Read before the chord is cleared, since the scale notes replace all of it in
                    // the octave of its lowest note. With root 2, a lowest note of 50 and jumps
                    // that begin 2, 2, 1, the new notes begin 52, 54, 55: the first is already one
                    // jump above the root.
                    const int octave = 12 * floorDivide (w[0], 12);
                    w.clearQuick();
                    int note = scale.root;
                    for (auto jump : scale.jumps)
                    {
                        note += jump;
                        w.add (note + octave);
                    }
                    sortChord (w);
                }
                break;

            default:
                break;
        }

        return FollowingCodes {};
    }
}

InputTransformer::InputTransformer()
{
    // The chord templates are built here rather than by the first chord on the audio thread.
    ChordTypes::prepareChordTemplates();
    reset();
}

InputTransformer::~InputTransformer()
{
    // Without this the process-wide count would stay above zero for good, and anyRemembersChords
    // would go on answering true.
    if (remembersChords.load (std::memory_order_acquire))
        rememberingTransformers().fetch_sub (1, std::memory_order_acq_rel);
}

std::atomic<int>& InputTransformer::rememberingTransformers() noexcept
{
    static std::atomic<int> count { 0 };
    return count;
}

bool InputTransformer::anyRemembersChords() noexcept
{
    return rememberingTransformers().load (std::memory_order_acquire) > 0;
}

// Loads the slots one by one, so a reader on another thread could catch half of a change. It suits
// the thread that sets the codes; transforms use getPublishedCodes.
InputTransformer::Codes InputTransformer::getCodes() const
{
    Codes codes;
    for (int slot = 0; slot < numSlots; ++slot)
        codes[(size_t) slot] = fxValues[(size_t) slot].load (std::memory_order_relaxed);
    return codes;
}

InputTransformer::Codes InputTransformer::getPublishedCodes() const noexcept
{
    const PublishedRecord<Chain>::Read chain (publishedChain);
    return chain->codes;
}

// Allocates, so it belongs to the setters' side. Setters that change several slots call it once,
// after the last of them.
void InputTransformer::publishChain()
{
    auto next = std::make_unique<Chain>();
    next->codes = getCodes();
    publishedChain.publish (std::move (next));
}

void InputTransformer::announce (const juce::String& message)
{
    if (! ChangeRecording::keep (this, -1, message))
        sendActionMessage (message);
}

// The remembered chords are not copied, so voice leading here goes on from this transformer's own
// earlier chords.
void InputTransformer::copyCodesFrom (const InputTransformer& other)
{
    for (int slot = 0; slot < numSlots; ++slot)
        fxValues[(size_t) slot] = other.fxValues[(size_t) slot].load();
    chordChangeValue = other.chordChangeValue.load();
    dataString = other.dataString;
    fxValuesString = other.fxValuesString;
    chordChangeString = other.chordChangeString;
    isSet = other.isSet.load();
    needsAScale = other.needsAScale.load();
    cacheable = other.cacheable.load();
    publishChain();
}

// Takes the codes as they are now. They must not change in from before takeOver, or the published
// chain would differ from the stored values.
InputTransformer::Handover InputTransformer::prepareHandover (const InputTransformer& from)
{
    auto chain = std::make_unique<Chain>();
    chain->codes = from.getCodes();
    return publishedChain.prepare (std::move (chain));
}

// Swapping the texts avoids allocating and freeing here, and leaves from with this transformer's
// old texts beside its own codes, so it is of no further use as a source.
void InputTransformer::takeOver (InputTransformer& from, Handover& handover) noexcept
{
    for (int slot = 0; slot < numSlots; ++slot)
        fxValues[(size_t) slot] = from.fxValues[(size_t) slot].load();
    chordChangeValue = from.chordChangeValue.load();
    dataString.swapWith (from.dataString);
    fxValuesString.swapWith (from.fxValuesString);
    chordChangeString.swapWith (from.chordChangeString);
    isSet = from.isSet.load();
    needsAScale = from.needsAScale.load();
    cacheable = from.cacheable.load();
    publishedChain.publishPrepared (handover);
}

void InputTransformer::collectReplaced()
{
    publishedChain.collect();
}

void InputTransformer::reset (bool announceChange)
{
    // A render resets every pattern of a page several times, most of them already clear: their
    // values stay, and their readers go on with the chain of zeros they have.
    if (! isClear())
        clearValues();
    // Checked apart from the values, because isClear looks only at those and not at the chain that
    // transforms read.
    if (getPublishedCodes() != getCodes())
        publishChain();
    if (announceChange)
        announce (valuesMessage);
}

bool InputTransformer::resetChangesNothing() const noexcept
{
    return isClear() && getPublishedCodes() == Codes {};
}

bool InputTransformer::isClear() const noexcept
{
    for (const auto& value : fxValues)
        if (value.load (std::memory_order_relaxed) != 0)
            return false;

    return chordChangeValue.load (std::memory_order_relaxed) == 0 && dataString.isEmpty() && fxValuesString.isEmpty()
           && chordChangeString.isEmpty() && ! isSet.load (std::memory_order_relaxed)
           && ! needsAScale.load (std::memory_order_relaxed) && cacheable.load (std::memory_order_relaxed);
}

// Publishes nothing, so the caller has to. isClear must test every member set here: reset skips
// this call when isClear is true, and a member missing there could keep an old value.
void InputTransformer::clearValues()
{
    chordChangeValue = 0;
    for (auto& value : fxValues)
        value = 0;

    dataString.clear();
    fxValuesString.clear();
    chordChangeString.clear();
    isSet = false;
    needsAScale = false;
    cacheable = true;
}

void InputTransformer::clearPreviousChord()
{
    // Every pattern's transformer is cleared whenever playback stops, and few of them ever
    // transformed anything: those take no lock.
    if (! remembersChords.load (std::memory_order_acquire))
        return;

    const juce::SpinLock::ScopedLockType lock (rememberedChordsLock);
    // An empty previous input matches no chord, so the next one is rewritten even if it equals the
    // chord held before.
    previousInputChord.clearQuick();
    firstInputChord.clearQuick();
    previousOutputChord.clearQuick();
    firstOutputChord.clearQuick();
    // Two clears may both have seen the flag set: only the one that turns it off counts.
    if (remembersChords.exchange (false, std::memory_order_acq_rel))
        rememberingTransformers().fetch_sub (1, std::memory_order_acq_rel);
}

void InputTransformer::setValuesFromString (juce::String text, bool announceChange)
{
    // The reset and the new codes reach the transforms as one change; the reset's message and
    // the values message follow it.
    clearValues();

    text = text.removeCharacters (" ");
    if (text.isEmpty())
    {
        publishChain();
        if (announceChange)
        {
            announce (valuesMessage);
            announce (valuesMessage);
        }
        return;
    }

    juce::StringArray tokens;
    tokens.addTokens (text, "_", {});

    // Either side of the "_" may be empty: "_3" sets only the chord-change code, and "1,2_" only
    // the first two slots. recalculateDataStrings writes these forms, so its texts read back here.
    if (tokens.size() >= 2)
    {
        fxValuesString = tokens[0];
        chordChangeString = tokens[1];
        // The text is kept as given but for its blanks, including pieces beyond the seventh, which
        // the loop below ignores. Slots without a piece keep the 0 from clearValues.
        dataString = text;
        isSet = dataString.isNotEmpty();

        if (fxValuesString.isNotEmpty())
        {
            juce::StringArray pieces;
            pieces.addTokens (fxValuesString, ",", {});
            for (int slot = 0; slot < juce::jmin (numSlots, pieces.size()); ++slot)
                fxValues[(size_t) slot] = StringTools::readSaturatedInt (pieces[slot]);
        }

        if (chordChangeString.isNotEmpty())
            chordChangeValue = StringTools::readSaturatedInt (chordChangeString);
    }

    calculateNeedsAScale();
    publishChain();
    if (announceChange)
    {
        announce (valuesMessage);
        announce (valuesMessage);
    }
}

void InputTransformer::recalculateDataStrings()
{
    const auto codes = getCodes();

    // The setters do not limit a code's size, so seven of them could overflow an int; 64 bits hold
    // any such sum.
    juce::int64 sum = 0;
    juce::StringArray pieces;
    for (auto code : codes)
    {
        sum += code;
        pieces.add (juce::String (code));
    }

    // Seven zeros become an empty text. With 4 in the second slot and no chord-change code the
    // data string is "0,4,0,0,0,0,0_"; with only a chord-change code of 3 it is "_3".
    fxValuesString = sum > 0 ? pieces.joinIntoString (",") : juce::String();

    const int change = chordChangeValue;
    chordChangeString = change != 0 ? juce::String (change) : juce::String();

    if (fxValuesString.isEmpty() && chordChangeString.isEmpty())
        dataString.clear();
    else
        dataString = fxValuesString + "_" + chordChangeString;

    isSet = dataString.isNotEmpty();
    calculateNeedsAScale();
}

bool InputTransformer::codesNeedAScale (const Codes& codes)
{
    for (auto code : codes)
        switch (code)
        {
            case 4: case 5: case 6: case 8: case 9: case 13: case 14:
            case 18: case 19: case 20: case 24:
                return true;
            default:
                break;
        }
    return false;
}

// 14, 15 and 18 read the previous chords, and 20 can bring in 14. A new code that reads them has
// to be listed here, or a result led from one history would be handed to another.
bool InputTransformer::codesAreCacheable (const Codes& codes)
{
    for (auto code : codes)
        if (code == 14 || code == 15 || code == 18 || code == 20)
            return false;
    return true;
}

void InputTransformer::calculateNeedsAScale()
{
    const auto codes = getCodes();
    needsAScale = codesNeedAScale (codes);
    cacheable = codesAreCacheable (codes);
}

void InputTransformer::setFxValue (int slot, int code)
{
    if (slot < 0 || slot >= numSlots || fxValues[(size_t) slot] == code)
        return;

    // The order matters: texts and flags are derived from the stored value, and the message goes
    // last so that a listener finds all of them, and the chain, already changed.
    fxValues[(size_t) slot] = code;
    recalculateDataStrings();
    publishChain();
    announce (valuesMessage);
}

void InputTransformer::setChordChangeValue (int code)
{
    if (code == chordChangeValue)
        return;

    // The rewriting of chords does not read this code; it is kept here with its text form.
    chordChangeValue = code;
    recalculateDataStrings();
    publishChain();
    announce (valuesMessage);
}

//==============================================================================
juce::Array<int> InputTransformer::getCalculatedClosedRootChord (juce::Array<int> chord, int base, int minimum)
{
    return ChordTypes::getCalculatedClosedRootChord (chord, base, minimum);
}

void InputTransformer::Workspace::reserve (int notes)
{
    for (auto* list : { &sortedInput, &sortedOutput, &jumps, &previousOutput, &firstOutput, &scratch })
        list->ensureStorageAllocated (notes);

    // The codes remove notes from result, and the first removal gives a juce array's storage back
    // down to a small minimum: that happens here, not in a live transform. From there on a chord
    // of up to that minimum (more notes than a chord change holds) neither grows nor shrinks it.
    result.ensureStorageAllocated (notes);
    result.add (0);
    result.removeLast();
}

// Uses a workspace of its own and so allocates on each call; transformChordInto is the way without
// that.
juce::Array<int> InputTransformer::transformChord (juce::Array<int> chord, ScaleModel* scale)
{
    Workspace workspace;
    juce::Array<int> out;
    transformChordInto (chord, scale, out, workspace);
    return out;
}

// Works in the caller's workspace without a lock on it, so two calls at the same time need two
// workspaces. The lock on the remembered chords is held only to copy them out and later to store
// the new ones, not while the codes run.
void InputTransformer::transformChordInto (const juce::Array<int>& chord, ScaleModel* scale, juce::Array<int>& out,
                                           Workspace& workspace)
{
    jassert (&out != &chord);
    const auto copyInto = [] (juce::Array<int>& target, const juce::Array<int>& source)
    {
        target.clearQuick();
        target.addArray (source);
    };

    if (chord.isEmpty())
    {
        out.clearQuick();
        return;
    }

    // The choice to use the cache comes from this same copy of the codes and not from the
    // cacheable flag, which a setter may change in between.
    const auto codes = getPublishedCodes();
    const bool useCache = codesAreCacheable (codes);

    workspace.previousOutput.clearQuick();
    workspace.firstOutput.clearQuick();
    {
        const juce::SpinLock::ScopedLockType lock (rememberedChordsLock);
        // A held chord is answered from memory. The remembered input is sorted, so only a chord
        // given in ascending order matches, and the answer comes back sorted too.
        if (chord == previousInputChord)
        {
            copyInto (out, previousOutputChord);
            return;
        }

        // Cacheable codes do not look at earlier chords, so for them these lists stay empty and
        // nothing is copied.
        if (! useCache)
        {
            copyInto (workspace.previousOutput, previousOutputChord);
            copyInto (workspace.firstOutput, firstOutputChord);
        }
    }
    const PreviousChords previous { workspace.previousOutput, workspace.firstOutput };

    ScaleSnapshot scaleSnapshot (workspace.jumps);
    workspace.jumps.clearQuick();
    if (scale != nullptr)
    {
        // Root and jumps come from one reading of the scale, so that they belong together. The
        // snapshot sees the jumps through its reference to the workspace.
        const auto notes = scale->readNotes();
        scaleSnapshot.present = true;
        scaleSnapshot.root = notes->rootNote;
        workspace.jumps.addArray (notes->jumps);
    }

    auto& result = workspace.result;
    result.clearQuick();
    bool found = false;

    std::optional<TransformationKey> key;
    if (useCache)
    {
        // The scale is part of the key even when no code reads it, so one chord may be stored once
        // for each scale.
        key.emplace (chord, codes, scaleSnapshot.present, scaleSnapshot.root, scaleSnapshot.jumps);
        found = alreadyPrecalculatedTransformations().lookup (key->get(), key->size(), result);
    }

    if (! found)
    {
        copyInto (result, chord);
        // Each slot works on what the slots before it left, while chord remains the chord as given
        // for the codes that go back to it.
        for (auto slotCode : codes)
        {
            // The codes that 19 and 20 insert never insert further codes themselves.
            const auto following = applyCode (slotCode, result, chord, scaleSnapshot, previous, workspace.scratch);
            for (int i = 0; i < following.count; ++i)
            {
                const auto nested = applyCode (following.codes[i], result, chord, scaleSnapshot, previous, workspace.scratch);
                jassertquiet (nested.count == 0);
            }
        }

        // Storing allocates: a real-time thread transforms what the cache lacks without storing it.
        if (useCache && ! RealtimeThread::isMarked())
            alreadyPrecalculatedTransformations().insert (key->get(), key->size(), result);
    }

    // The remembered chords have to be sorted, since the codes take their first note as the bass
    // and their last as the top. result itself keeps its order for out.
    copyInto (workspace.sortedOutput, result);
    workspace.sortedOutput.sort();
    copyInto (workspace.sortedInput, chord);
    workspace.sortedInput.sort();

    {
        // Swapping hands the workspace the old storage of the remembered chords, and the first
        // chords are copied into the storage they kept when cleared, so that neither side frees
        // anything here.
        const juce::SpinLock::ScopedLockType lock (rememberedChordsLock);
        // The first chord is set once and then stays until clearPreviousChord, as the fixed point
        // that code 15 returns to.
        if (firstInputChord.isEmpty())
        {
            copyInto (firstInputChord, workspace.sortedInput);
            copyInto (firstOutputChord, workspace.sortedOutput);
        }
        previousInputChord.swapWith (workspace.sortedInput);
        previousOutputChord.swapWith (workspace.sortedOutput);
        // Only the call that turns the flag on adds to the count, so a transformer counts once
        // however many chords it has seen.
        if (! remembersChords.exchange (true, std::memory_order_acq_rel))
            rememberingTransformers().fetch_add (1, std::memory_order_acq_rel);
    }

    copyInto (out, result);
}
