/*
 * Carries out the stages of a chord-progression run; the stages are steered by text values and
 * read and rewrite the shared run state. The bar and chord amounts must be set first, because the
 * rhythm derives the chord starts from them and the bass line its length. Chords are then built
 * one per bass note, and the flow steps reshape the finished bass and chord lists in place, so
 * their order matters. Settings from applyModify take effect only in stages that run after it.
 * writeMidi comes last and turns starts, bass and chords into one track.
 */
#include "chords/ChordProgressionStages.h"
#include "foundation/MidiTools.h"
#include "chords/ChordProgressionTables.h"
#include "foundation/JuceTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
    // Takes the last entry, not the maximum, so the answer is the highest note only for an
    // ascending list. That is why the steps below sort a chord after changing it. An empty chord
    // gives 0, as in lowestNote.
    int topNote (const juce::Array<int>& notes) { return notes.isEmpty() ? 0 : notes.getLast(); }
    int lowestNote (const juce::Array<int>& notes) { return notes.isEmpty() ? 0 : notes.getFirst(); }

    void sortNotes (juce::Array<int>& notes)
    {
        std::sort (notes.begin(), notes.end());
    }

    juce::Array<int> sortedCopy (juce::Array<int> notes)
    {
        sortNotes (notes);
        return notes;
    }

    // ---------------------------------------------------------------------------------------------
    // Rhythm grids

    juce::String pickGrid (ChordProgressionRun& run, const ChordProgressionTables::GridTable& table, int starts)
    {
        // When the table has no grid for this number of starts, the draw is still used up and
        // gives 0; the size check then fails and an empty grid comes back, which adds no starts.
        const auto grids = ChordProgressionTables::getGrids (table, starts);
        const int index = run.random.nextInt (grids.size());
        return index >= 0 && index < grids.size() ? grids[index] : juce::String();
    }

    void appendGridStarts (ChordProgressionRun& run, const juce::String& grid, int offset)
    {
        // Spaces only group the text and must go first, because a character's position is its time
        // in eighths. With offset 1, a grid of "x--- x---" gives starts at ticks 1 and 193.
        const auto eighths = grid.removeCharacters (" ");
        for (int i = 0; i < eighths.length(); ++i)
            if (eighths[i] != '-')
                run.chordStarts.add (offset + ChordProgressionRun::ticksPerEighth * i);
    }

    // ---------------------------------------------------------------------------------------------
    // Bass lines

    int noteForRelativeDegree (const ChordProgressionRun& run, int degree)
    {
        const int n = run.scaleNotes.size();
        // Rounding down rather than towards zero makes negative degrees work: with seven notes,
        // degree -1 gives octave -1 and index 6, the last scale note one octave lower. The scale
        // must have at least one note, which bassNotesFromPatterns checks before calling.
        const int octave = (int) std::floor ((double) degree / (double) n);
        const int index = degree - octave * n;
        return 36 + 12 * octave + run.scaleNote (index);
    }

    juce::Array<int> walkDegrees (ChordProgressionRun& run)
    {
        juce::Array<int> notes;
        // This is the walk's only draw from the main generator, and it comes before the check for
        // an empty count, so later stages see the same draws however many chords are walked.
        const int direction = run.random.nextInt (2);
        const int count = run.chordsAmount;
        if (count < 1)
            return notes;

        int degree = 1;
        notes.add (36 + run.scaleNote (0));

        for (int k = 1; k < count; ++k)
        {
            const auto row = direction == 1 ? ChordProgressionTables::forwardSuccessors (degree)
                                            : ChordProgressionTables::backwardSuccessors (degree);
            // A separate generator is made for each step, which keeps the main one untouched.
            // Degrees count from 1 here, hence the - 1 when the scale note is read.
            auto choice = run.makeChoiceRandom();
            degree = row[choice->nextInt (row.size())];
            notes.add (36 + run.scaleNote (degree - 1));
        }

        // The backward walk starts on degree 1 as well, but is built from the end, so turning it
        // round makes the line finish on the first scale note instead of starting there.
        if (direction == 0)
            std::reverse (notes.begin(), notes.end());

        return notes;
    }

    juce::Array<int> bassNotesFromPatterns (ChordProgressionRun& run, const juce::String& lowerCaseValue)
    {
        juce::Array<int> notes;
        const auto name = lowerCaseValue.replace ("from chordlist", "").trim();

        const juce::Array<ChordProgressionTables::Pattern>* list = nullptr;
        if (name == "trance")
            list = &ChordProgressionTables::trancePatterns();
        else if (name == "psytrance")
            list = &ChordProgressionTables::psytrancePatterns();
        else
            return notes;

        const int count = run.chordsAmount;
        // The remainder picks the way the line is filled: 0 to 79 repeats one pattern, 80 to 89
        // chains differing patterns, and 90 to 99 stretches one pattern over the whole line.
        const int mode = run.random.nextInt (5678) % 100;
        juce::Array<int> degrees;

        if (mode >= 90)
        {
            const auto pattern = (*list)[run.random.nextInt (list->size())];
            for (int i = 0; i < count; ++i)
            {
                // Scales the chord position to the pattern: eight chords on a pattern of four use
                // entries 0, 0, 1, 1, 2, 2, 3, 3, and four chords on a pattern of eight use 0, 2,
                // 4, 6. The upper limit guards against rounding past the last entry.
                const int j = juce::jmin ((int) std::floor ((double) i / (double) count * (double) pattern.size()),
                                          pattern.size() - 1);
                degrees.add (pattern[j]);
            }
        }
        else if (mode < 80)
        {
            const auto pattern = (*list)[run.random.nextInt (list->size())];
            // An empty pattern would add nothing and loop for ever, hence the second condition.
            // The last repeat may overshoot the count; the final loop of the method cuts it off.
            while (degrees.size() < count && ! pattern.isEmpty())
                degrees.addArray (pattern);
        }
        else
        {
            ChordProgressionTables::Pattern previous;
            bool first = true;
            while (degrees.size() < count)
            {
                auto pattern = (*list)[run.random.nextInt (list->size())];
                // Draws at most ten times in all to avoid the pattern just used, so a repeat stays
                // possible and a list with a single pattern still ends. The first flag keeps the
                // still empty previous pattern out of the comparison.
                for (int draws = 1; ! first && pattern == previous && draws < 10; ++draws)
                    pattern = (*list)[run.random.nextInt (list->size())];

                degrees.addArray (pattern);
                previous = pattern;
                first = false;
            }
        }

        // A user-defined scale may have no notes at all; there is nothing to place the line on.
        if (run.scaleNotes.isEmpty())
            return notes;

        // The second limit covers an empty pattern, which leaves fewer degrees than chords.
        for (int i = 0; i < count && i < degrees.size(); ++i)
            notes.add (noteForRelativeDegree (run, degrees[i]));

        return notes;
    }

    // ---------------------------------------------------------------------------------------------
    // Chords

    juce::Array<int> placeOnDegree (const ChordProgressionRun& run, const juce::Array<int>& offsets, int degree)
    {
        juce::Array<int> chord;
        // The register depends on the degree alone and not on the octave of the bass, unlike
        // minorTriadAbove, which moves with it.
        const int base = 60 + run.scale.getNoteForScaleIndex (degree);
        for (auto offset : offsets)
            chord.add (base + offset);
        return chord;
    }

    juce::Array<int> minorTriadAbove (int bass)
    {
        // A bass of 36 gives 48, 51, 55: root, minor third and fifth, one octave up.
        return { bass + 12, bass + 15, bass + 19 };
    }

    // ---------------------------------------------------------------------------------------------
    // Voice leading

    // A chord is on a reset bar when it opens a bar, after the first, that is a multiple of the
    // close-notes reset interval. lastBar carries the bar of the chord before.
    bool isOnResetBar (const ChordProgressionRun& run, int index, int& lastBar, int& bar)
    {
        if (index >= run.chordStarts.size())
        {
            bar = 0;
            lastBar = bar;
            return false;
        }

        const int start = run.chordStarts[index];
        bar = start / ChordProgressionRun::ticksPerBar;
        const int interval = run.closeNotesResetInterval;
        // With an interval of 4, a chord at tick 1537 is in bar 4 and resets if the chord before
        // was in bar 3; a second chord in bar 4 does not. An interval of 0 turns resets off and
        // must be tested before the remainder, which would divide by zero.
        const bool reset = start >= ChordProgressionRun::ticksPerBar && bar != lastBar
                           && interval != 0 && bar % interval == 0;
        lastBar = bar;
        return reset;
    }

    struct Placement
    {
        int note = 0;
        // Index of the chosen entry in the searched notes. It, and not the note, marks success,
        // because 0 is a valid note.
        int source = -1;
        bool found() const { return source >= 0; }
    };

    // The placement (0..127) of the pitch class nearest to the target; the first found wins a tie.
    Placement nearestPlacement (const juce::Array<int>& notes, const juce::Array<bool>& used, int target,
                                std::function<bool (int)> allowed, Placement* runnerUp = nullptr)
    {
        Placement best;
        for (int i = 0; i < notes.size(); ++i)
        {
            if (used[i])
                continue;

            // Walks through every octave of the pitch class, so the octave in which the note was
            // written has no influence on the result.
            for (int c = MidiTools::pitchClass (notes[i]); c <= 127; c += 12)
            {
                if (! allowed (c))
                    continue;

                if (! best.found() || std::abs (c - target) < std::abs (best.note - target))
                {
                    // The runner-up is the placement that was best until this one beat it. It
                    // stays not found when the first allowed placement is never beaten.
                    if (runnerUp != nullptr && best.found())
                        *runnerUp = best;
                    best = { c, i };
                }
            }
        }
        return best;
    }

    int scaleNoteAbove (const ScaleModel& scale, int note, int steps)
    {
        int found = 0;
        // Only notes of the scale raise the counter: in C major, two steps above 64 pass 65 and
        // return 67. If the range ends before enough are found, the note comes back unchanged.
        for (int c = note + 1; c <= 127; ++c)
            if (scale.getScaleIndexForNote (c) != -1 && ++found == steps)
                return c;
        return note;
    }

    int scaleNoteBelow (const ScaleModel& scale, int note)
    {
        for (int c = note - 1; c >= 0; --c)
            if (scale.getScaleIndexForNote (c) != -1)
                return c;
        return note;
    }
}

// =================================================================================================

void ChordProgressionStages::applyBarsAndChordsAmount (ChordProgressionRun& run, const juce::String& value)
{
    const auto parts = StringTools::getStringArrayFromString (value, ",", false);
    // A value of "4,8" gives 4 bars, 8 chords and a length of 1536 ticks. Anything but two parts
    // leaves the earlier amounts in place.
    if (parts.size() == 2)
    {
        run.barsAmount = parts[0].getIntValue();
        run.chordsAmount = parts[1].getIntValue();
        run.totalLength = run.barsAmount * ChordProgressionRun::ticksPerBar;
    }
}

void ChordProgressionStages::applyModify (ChordProgressionRun& run, const juce::String& value)
{
    // Names in braces are read from the lowered text, so the case-sensitive list operations below
    // match the lower-case default names.
    const auto word = value.toLowerCase();
    const auto inBraces = [&word] { return StringTools::getStringValueFromStringWithBraces (word, "(", ")"); };

    if (word.startsWith ("remove passing chords algorithm"))
    {
        if (! word.contains ("("))
            return;

        const auto name = inBraces();
        if (name == "all")
        {
            // With no algorithm left, addPassingChords returns at once.
            run.passingChordAlgorithms.clear();
        }
        else if (run.passingChordAlgorithms.contains (name, false))
        {
            run.passingChordAlgorithms.removeString (name, false);
            // Runs backwards because removing an entry shifts the ones after it.
            for (int i = run.passingChordAlgorithms.size(); --i >= 0;)
                if (run.passingChordAlgorithms[i].trim().isEmpty())
                    run.passingChordAlgorithms.remove (i);
        }
    }
    else if (word.startsWith ("add passing chords algorithm"))
    {
        if (word.contains ("("))
            run.passingChordAlgorithms.addIfNotAlreadyThere (inBraces(), false);
    }
    else if (word.startsWith ("randomize chords starting from bar"))
    {
        // The number follows the phrase without braces. Bars count from 1 where this is compared,
        // and text without a number gives 0, so every bar is then randomized.
        run.randomizeFromBar = word.replace ("randomize chords starting from bar", "").trim().getIntValue();
    }
    else if (word.startsWith ("reset close notes algorithm after x bars"))
    {
        // An interval of 0 switches the resets off.
        if (word.contains ("("))
            run.closeNotesResetInterval = inBraces().getIntValue();
    }
    else if (word.startsWith ("passing chord length in quarter notes"))
    {
        if (word.contains ("("))
            run.passingChordLength = inBraces().getDoubleValue();
    }
}

// =================================================================================================

void ChordProgressionStages::applyHarmonicRhythm (ChordProgressionRun& run, const juce::String& value)
{
    const auto word = value.toLowerCase();
    const int bars = run.barsAmount;
    const int chords = run.chordsAmount;

    run.chordStarts.clear();

    // The named styles have grids only for these sizes. Any other combination falls through to the
    // two-bar grids, where "backfocus" and "straight" use the regular table.
    if (word == "backfocus" && bars == 4 && chords <= 8)
    {
        appendGridStarts (run, pickGrid (run, ChordProgressionTables::fourBarBackfocusGrids(), chords), 1);
        return;
    }

    if (word == "backfocus" && bars == 2 && chords <= 4)
    {
        appendGridStarts (run, pickGrid (run, ChordProgressionTables::twoBarBackfocusGrids(), chords), 1);
        return;
    }

    if (word == "straight" && bars == 8 && chords <= 8)
    {
        appendGridStarts (run, pickGrid (run, ChordProgressionTables::eightBarStraightGrids(), chords), 1);
        return;
    }

    // Two bars at a time; the last pair takes what the others leave.
    const auto table = word == "loose" ? ChordProgressionTables::twoBarLooseGrids()
                                       : ChordProgressionTables::twoBarRegularGrids();
    const int pairs = bars / 2;
    int perPair = 0, lastCount = 0;
    bool lastDiffers = false;

    if (bars >= 2)
    {
        // The share per pair is rounded down and the last pair takes the rest: 9 chords in 8 bars
        // give 2.25, so three pairs get 2 chords and the last gets 3.
        perPair = (int) ((double) chords / (double) bars * 2.0);
        lastCount = chords - perPair * (pairs - 1);
        // Below 6 bars the last pair draws a grid of its own even when the counts agree. From 6
        // bars on, with equal counts, the one grid from the first pair is repeated throughout.
        lastDiffers = lastCount != perPair || bars < 6;
    }

    juce::String grid;
    int count = 0, placed = 0;

    for (int p = 0; p < pairs; ++p)
    {
        if (p == 0)
        {
            grid = pickGrid (run, table, perPair);
            count = perPair;
        }

        if (p == pairs - 1 && lastDiffers)
        {
            grid = pickGrid (run, table, lastCount);
            count = lastCount;
        }

        // Pairs lie 768 ticks apart, so the second begins at tick 769. The grid is kept between
        // rounds, which is what repeats it.
        appendGridStarts (run, grid, p * 2 * ChordProgressionRun::ticksPerBar + 1);
        placed += count;
    }

    // A single bar has no pairs, so nothing has been placed yet and all its chords go into this
    // grid.
    if (bars > 0 && bars % 2 == 1)
        appendGridStarts (run, pickGrid (run, ChordProgressionTables::oneBarGrids(), chords - placed),
                          (bars / 2) * 2 * ChordProgressionRun::ticksPerBar);
}

// =================================================================================================

void ChordProgressionStages::applyBassNotes (ChordProgressionRun& run, const juce::String& value)
{
    // An unknown value leaves the list empty, and the chord stage then builds no chords either,
    // since it makes one per bass note.
    run.bassNotes.clear();
    const auto word = value.toLowerCase();

    if (word == "generated")
        run.bassNotes = walkDegrees (run);
    else if (word.startsWith ("from chordlist"))
        run.bassNotes = bassNotesFromPatterns (run, word);
    else if (word == "from marrowby chordlist")
        run.bassNotes = bassNotesFromDegreeStrings (run);
}

juce::Array<int> ChordProgressionStages::bassNotesFromDegreeStrings (ChordProgressionRun& run)
{
    // The limit is written back to the run, so the stages after this one see the lower amount too.
    if (run.chordsAmount > 8)
        run.chordsAmount = 8;

    const int n = run.chordsAmount;

    // The draws 2 and 3 both lead to the third list, which is therefore taken twice as often as
    // either of the others.
    const int listChoice = run.random.nextInt (4);
    const auto& list = listChoice == 0 ? ChordProgressionTables::degreeStringsStartingOnTonic()
                     : listChoice == 1 ? ChordProgressionTables::degreeStringsEndingOnTonic()
                                       : ChordProgressionTables::degreeStringsAroundTonic();

    juce::String entry;
    for (int draw = 0; draw < 30; ++draw)
    {
        // Looks for an entry that contains a 0 but gives up after 30 draws and keeps the last one,
        // so the code below cannot count on finding it.
        entry = list[run.random.nextInt (list.size())];
        if (entry.containsChar ('0'))
            break;
    }

    const int length = entry.length();
    juce::String window;

    if (listChoice == 1)
    {
        // Takes the tail, so that the end of the entry becomes the end of the line: with 12
        // characters and 8 chords it starts at character 4.
        window = entry.substring (juce::jmax (0, length - juce::jmax (0, n)));
    }
    else if (listChoice >= 2 && entry.containsChar ('0'))
    {
        const int zero = entry.indexOfChar ('0');
        // The window opens at most n - 1 characters before the first 0, so that the 0 always falls
        // inside it. With the 0 at position 5, four chords and a draw of 2, it covers positions 3
        // to 6.
        const int start = juce::jmax (0, zero - run.random.nextInt (n));
        window = entry.substring (start, start + juce::jmax (0, n));
    }
    else
    {
        window = entry.substring (0, juce::jmax (0, n));
    }

    juce::Array<int> notes;
    for (int i = 0; i < n; ++i)
    {
        // Digits count from 0 here, so 0 is the first scale note, unlike the degrees in
        // walkDegrees. A window shorter than the line is filled up with that note.
        const int degree = i < window.length() ? (int) (window[i] - '0') : 0;
        notes.add (36 + run.scaleNote (degree));
    }
    return notes;
}

// =================================================================================================

void ChordProgressionStages::applyChordsFromBassNotes (ChordProgressionRun& run, const juce::String& value)
{
    run.chordNotes.clear();

    const auto setName = value.trim().toLowerCase();
    const bool houseMinorSeventh = setName == "houseminor7";
    const auto set = ChordProgressionTables::getChordSet (setName);

    // Chords already chosen on each bass note, so that repeats can be avoided.
    std::map<int, juce::Array<juce::Array<int>>> usedChords;

    for (int i = 0; i < run.bassNotes.size(); ++i)
    {
        const int bass = run.bassNotes[i];
        juce::Array<int> chord;

        if (houseMinorSeventh)
        {
            // A bass of 36 gives 48, 51, 55, 58 whatever the scale holds, and no random draw is
            // used.
            chord = { bass + 12, bass + 15, bass + 19, bass + 22 };
        }
        else
        {
            const int degree = run.scale.getScaleIndexForNote (bass);

            if (degree == -1)
            {
                chord = minorTriadAbove (bass);
            }
            else
            {
                // The bar counts from 1, so a start at tick 769 is in bar 3. Randomizing also
                // applies when the bass repeats the one just before, which would otherwise be
                // likely to bring the same chord twice.
                const int bar = run.chordStart (i) / ChordProgressionRun::ticksPerBar + 1;
                const bool randomize = bar >= run.randomizeFromBar || (i > 0 && run.bassNotes[i - 1] == bass);

                bool chosen = false;
                juce::Array<juce::Array<int>> pool;

                // The first scale degree has its own list of chord types, and its inversions are
                // left out here.
                const auto firstPass = degree == 0
                                         ? run.scale.getChordsForScaleIndex (degree, set.rootTypes, true, false)
                                         : run.scale.getChordsForScaleIndex (degree, set.degreeTypes, true, set.degreeInversions);

                // Without randomizing, one draw from the first pass settles the chord and the
                // second pass is skipped. With it, both passes are gathered into the pool so that
                // the later draw has more to choose from.
                if (! firstPass.isEmpty() && ! randomize)
                {
                    chord = placeOnDegree (run, firstPass[run.random.nextInt (firstPass.size())], degree);
                    chosen = true;
                }
                else if (! firstPass.isEmpty())
                {
                    pool.addArray (firstPass);
                }

                if (! chosen)
                {
                    juce::Array<juce::Array<int>> secondPass;
                    if (! set.secondPassTypes.isEmpty())
                        secondPass = run.scale.getChordsForScaleIndex (degree, set.secondPassTypes, true, set.secondPassInversions);
                    // The fallback types step in when the set has no second-pass types or none of
                    // them fits this degree.
                    if (secondPass.isEmpty())
                        secondPass = run.scale.getChordsForScaleIndex (degree, set.fallbackTypes, true, true);

                    if (! secondPass.isEmpty() && ! randomize)
                    {
                        chord = placeOnDegree (run, secondPass[run.random.nextInt (secondPass.size())], degree);
                        chosen = true;
                    }
                    else if (! secondPass.isEmpty())
                    {
                        pool.addArray (secondPass);
                    }
                    else if (! randomize)
                    {
                        chord = minorTriadAbove (bass);
                        chosen = true;
                    }
                }

                if (! chosen && pool.isEmpty())
                {
                    chord = minorTriadAbove (bass);
                }
                else if (! chosen)
                {
                    const auto& used = usedChords[bass];
                    // Draws until a chord comes up that this bass has not had, comparing sorted
                    // copies so that note order does not count. After 20 draws the last chord is
                    // kept even if it is a repeat, which keeps a small pool from looping for ever.
                    for (int draw = 0; draw < 20; ++draw)
                    {
                        chord = placeOnDegree (run, pool[run.random.nextInt (pool.size())], degree);
                        const auto sorted = sortedCopy (chord);

                        bool isUsed = false;
                        for (const auto& other : used)
                            isUsed = isUsed || sortedCopy (other) == sorted;

                        if (! isUsed)
                            break;
                    }
                }
            }
        }

        run.chordNotes.add (chord);

        // Chords chosen without randomizing are recorded as well, so a later randomized chord on
        // the same bass avoids them too.
        auto& used = usedChords[bass];
        if (! used.contains (chord))
            used.add (chord);
    }
}

// =================================================================================================

void ChordProgressionStages::applyFlow (ChordProgressionRun& run, const juce::String& value)
{
    // A value triggers one step at most, and the step works on whatever the earlier calls have
    // left in the run.
    const auto word = value.toLowerCase();

    if (word == "wrapped bass")
        wrapBass (run);
    if (word.startsWith ("add passing chords"))
        addPassingChords (run, word);
    if (word == "add leading note")
        addLeadingNote (run);
    if (word.startsWith ("chord movement"))
        moveChords (run, word);
    if (word == "open chords")
        openChords (run);
    if (word.startsWith ("top and bass lead"))
        leadTopAndBass (run, word);
    if (word == "close notes")
        closeNotes (run);
}

void ChordProgressionStages::wrapBass (ChordProgressionRun& run)
{
    // The division rounds up, so notes above the limit land in the octave that ends on it. With a
    // key note of 36 the limit is 42: 43 becomes 31, 54 becomes 42 and 55 becomes 31. Lower notes
    // stay as they are.
    const int limit = run.keyNote + 6;
    for (auto& bass : run.bassNotes)
        if (bass > limit)
            bass -= 12 * ((bass - limit + 11) / 12);
}

void ChordProgressionStages::addLeadingNote (ChordProgressionRun& run)
{
    // Indexed by the plain difference of two pitch classes, 0 to 11, without folding it to the
    // shorter way round: C against C sharp is 1 and costs 9, C against B is 11 and costs 8.
    static const int cost[] = { 0, 9, 6, 1, 1, 3, 6, 1, 3, 2, 5, 8 };

    double sum = 0.0;
    int count = 0;
    for (const auto& chord : run.chordNotes)
        for (auto note : chord)
            sum += note, ++count;

    // Without any chord note there is no register to place the common tone in.
    if (count == 0)
        return;

    int best = -1, bestCost = 10000;
    // Each scale note is charged against every chord note of the whole run, so a single tone is
    // found that suits all chords together. On equal totals the earlier scale note stays.
    for (auto entry : run.scaleNotes)
    {
        const int p = MidiTools::pitchClass (entry);
        int total = 0;
        for (const auto& chord : run.chordNotes)
            for (auto note : chord)
                total += cost[std::abs (p - MidiTools::pitchClass (note))];

        if (total < bestCost)
            best = p, bestCost = total;
    }

    if (best < 0)
        return;

    const int average = (int) (sum / count);
    // Lifts the chosen note by octaves towards the average chord note: a best note of 2 with an
    // average of 60 becomes 62. A tie keeps the lower octave.
    int leadingNote = best;
    for (int j = 1; j < 12; ++j)
        if (std::abs (best + 12 * j - average) < std::abs (leadingNote - average))
            leadingNote = best + 12 * j;

    for (auto& chord : run.chordNotes)
    {
        // Chords that already hold the note at this pitch stay unchanged, so it is not doubled.
        if (! chord.contains (leadingNote))
        {
            chord.add (leadingNote);
            sortNotes (chord);
        }
    }
}

void ChordProgressionStages::moveChords (ChordProgressionRun& run, const juce::String& lowerCaseValue)
{
    if (! lowerCaseValue.contains ("("))
        return;

    const auto parts = StringTools::getStringArrayFromString (
        StringTools::getStringValueFromStringWithBraces (lowerCaseValue, "(", ")"), ",", false);
    if (parts.size() != 2)
        return;

    const auto direction = parts[0];
    const int moves = parts[1].getIntValue();
    if (direction != "up" && direction != "down")
        return;

    for (int i = 0; i < run.chordNotes.size(); ++i)
    {
        auto& chord = run.chordNotes.getReference (i);
        // Spreads the moves over the run by start time. With 3 moves and 1536 ticks, starts at 1,
        // 385, 769 and 1153 give 0, 1, 2 and 3 steps. Adding 1 to the length keeps even a start at
        // the very end from exceeding the requested moves.
        const int steps = (int) ((double) run.chordStart (i) / (double) (run.totalLength + 1) * (double) (moves + 1));

        // Sorting inside the loop lets the next step pick the new outer note. Three steps up take
        // 60 64 67 through 64 67 72 and 67 72 76 to 72 76 79.
        for (int s = 0; s < steps && ! chord.isEmpty(); ++s)
        {
            if (direction == "up")
                chord.set (0, chord.getFirst() + 12);
            else
                chord.set (chord.size() - 1, chord.getLast() - 12);
            sortNotes (chord);
        }
    }
}

void ChordProgressionStages::openChords (ChordProgressionRun& run)
{
    for (auto& chord : run.chordNotes)
    {
        if (chord.size() >= 2)
        {
            // Lifts the second-lowest note, so 60 64 67 becomes 60 67 76 after sorting.
            chord.set (1, chord[1] + 12);
            sortNotes (chord);
        }
    }
}

void ChordProgressionStages::leadTopAndBass (ChordProgressionRun& run, const juce::String& lowerCaseValue)
{
    const int mode = lowerCaseValue.contains ("always ascending") ? 3 : lowerCaseValue.contains ("go up") ? 2 : 1;
    const double step = run.barsAmount >= 6 ? 1.2 : 2.2;
    const int n = run.chordNotes.size();
    if (n == 0)
        return;

    // The untouched first chord is kept beside its opened form, because later chords are still in
    // their original layout and can only be recognised by comparing with it.
    const auto firstOriginal = run.chordNotes[0];
    auto first = firstOriginal;
    if (first.size() >= 2 && topNote (first) - lowestNote (first) <= 12)
    {
        first.set (1, first[1] + 12);
        sortNotes (first);
    }
    run.chordNotes.set (0, first);

    auto previous = first;
    int lastBar = -1;
    const int interval = run.closeNotesResetInterval;

    for (int i = 1; i < n; ++i)
    {
        int bar = 0;
        // Must run for each chord, even one that is then skipped, because it also moves lastBar
        // forward.
        const bool reset = isOnResetBar (run, i, lastBar, bar);

        if (previous.isEmpty())
            continue;

        const auto current = run.chordNotes[i];
        const int firstTop = topNote (first);
        const int previousTop = topNote (previous);
        // Bars count from 0 here: with an interval of 4, bar 2 matches, two bars ahead of the
        // reset in bar 4. Going back to the first chord is held off there unless a reset is due.
        const bool barBeforeReset = interval != 0 && (bar + 2) % interval == 0;
        // Returns to the first chord when the top voice has drifted more than 6 semitones from its
        // start, except for the last chord and in the always ascending mode, or whenever a reset
        // bar is reached.
        const bool jump = (i != n - 1 && std::abs (firstTop - previousTop) > 6 && mode != 3 && ! barBeforeReset) || reset;
        const auto& base = jump ? first : previous;

        // By default the outer voices aim at those of the first chord. In "go up" mode the aim
        // rises with the chord index: at a step of 2.2 and a first top of 76, chord 3 aims at 82.
        // In ascending mode it is the base chord's top, with the low voice an octave below.
        int topTarget = firstTop, lowTarget = lowestNote (first);
        if (mode == 2)
        {
            topTarget = (int) (i * step + firstTop);
            lowTarget = (int) (i * step + lowestNote (first));
        }
        else if (mode == 3)
        {
            topTarget = topNote (base);
            lowTarget = topNote (base) - 12;
        }

        juce::Array<bool> used;
        used.insertMultiple (0, false, current.size());

        Placement runnerUp;
        // Excluding the previous top keeps the melody moving. Together with the lower limit in
        // ascending mode, this makes the top strictly higher than the one before, except after a
        // reset.
        auto top = nearestPlacement (current, used, topTarget,
                                     [&] (int c) { return c != previousTop && (mode != 3 || c >= topTarget); },
                                     &runnerUp);
        // Without a usable top note the chord keeps its stored notes and becomes the reference for
        // the next one.
        if (! top.found())
        {
            previous = current;
            continue;
        }

        // The last chord may end on the runner-up for its top, provided that it lies within 5
        // semitones of the target.
        if (i == n - 1 && runnerUp.found() && std::abs (runnerUp.note - topTarget) <= 5)
            top = runnerUp;

        juce::Array<int> voiced { top.note };
        used.set (top.source, true);

        // The entry used for the top is blocked, so a chord of one note finds nothing here and
        // stays as it was stored.
        const auto low = nearestPlacement (current, used, lowTarget, [] (int) { return true; });
        if (! low.found())
        {
            previous = current;
            continue;
        }
        voiced.add (low.note);
        used.set (low.source, true);

        for (int k = 0; k < current.size(); ++k)
        {
            if (used[k])
                continue;

            // The remaining notes go near the middle of the voices placed so far, which is worked
            // out afresh for each. Between 48 and 76 the middle is 62, so a G lands on 67 rather
            // than 55.
            sortNotes (voiced);
            const int mid = (voiced.getFirst() + voiced.getLast()) / 2;
            int placement = -1;
            for (int c = MidiTools::pitchClass (current[k]); c <= 127; c += 12)
                if (placement < 0 || std::abs (c - mid) < std::abs (placement - mid))
                    placement = c;
            voiced.add (placement);
        }

        // Going back to the first chord with the same notes reuses its opened voicing exactly
        // instead of a newly computed one.
        if (jump && current == firstOriginal)
            voiced = first;

        sortNotes (voiced);
        run.chordNotes.set (i, voiced);
        previous = voiced;
    }
}

void ChordProgressionStages::closeNotes (ChordProgressionRun& run)
{
    const int n = run.chordNotes.size();
    if (n == 0)
        return;

    const auto firstOriginal = run.chordNotes[0];
    auto previous = firstOriginal;
    int lastBar = -1;

    for (int i = 1; i < n; ++i)
    {
        int bar = 0;
        // Called before the skip below so that lastBar keeps following the chords.
        const bool reset = isOnResetBar (run, i, lastBar, bar);

        if (previous.isEmpty())
            continue;

        // Each chord is fitted to its neighbour until the top has moved more than 5 semitones from
        // the first chord's top or a reset bar comes; then the first chord is the reference again,
        // which stops slow drift.
        const auto& ref = (std::abs (topNote (firstOriginal) - topNote (previous)) > 5 || reset) ? firstOriginal : previous;
        const auto chord = run.chordNotes[i];
        juce::Array<int> placed;

        const int x = lowestNote (chord);
        const bool ninthShape = (chord.size() == 4 && chord == juce::Array<int> { x, x + 2, x + 7, x + 11 })
                                || (chord.size() == 5 && chord == juce::Array<int> { x, x + 2, x + 4, x + 7, x + 11 });

        if (ninthShape)
        {
            // These voicings keep their layout and only move by octaves.
            const int d = lowestNote (ref) - x;
            // Chooses the octave that brings the lowest note near that of the reference: with 60
            // in the reference, a chord on 50 has d = 10 and moves up to 62, and one on 67 has d =
            // -7 and moves down to 55. Two octaves are the most it moves.
            const int shift = d > 18 ? 24 : d >= 7 ? 12 : d >= -6 ? 0 : d >= -18 ? -12 : -24;
            for (auto note : chord)
                placed.add (note + shift);
        }
        else if (! ref.isEmpty())
        {
            for (auto a : chord)
            {
                // The starting distance lies above any possible pitch-class difference, so the
                // first reference note always replaces it; on a tie the earlier, lower note stays.
                int nearest = ref.getFirst(), distance = 100;
                for (auto r : ref)
                {
                    const int d = std::abs (MidiTools::pitchClass (a) - MidiTools::pitchClass (r));
                    if (d < distance)
                        nearest = r, distance = d;
                }

                // The difference has lost its sign, so the upper note is tried first and the lower
                // one taken if its pitch class is wrong. B against 60 64 67 is closest to 67 at
                // distance 4, and 71 is indeed a B.
                const int note = MidiTools::pitchClass (nearest + distance) == MidiTools::pitchClass (a) ? nearest + distance : nearest - distance;
                // Octave doublings in the chord end up on the same note and are kept once, so a
                // chord can come out with fewer notes.
                if (! placed.contains (note))
                    placed.add (note);
            }
        }

        sortNotes (placed);
        run.chordNotes.set (i, placed);
        previous = placed;
    }
}

// =================================================================================================

void ChordProgressionStages::addPassingChords (ChordProgressionRun& run, const juce::String& lowerCaseValue)
{
    if (run.passingChordAlgorithms.isEmpty())
        return;

    const double length = run.passingChordLength * 96.0;
    // Without a number in braces the request is 100, which is then cut down to the gaps that can
    // take a chord.
    const int requested = lowerCaseValue.contains ("(")
                            ? StringTools::getStringValueFromStringWithBraces (lowerCaseValue, "(", ")").getIntValue()
                            : 100;

    const int n = run.chordStarts.size();
    if (n == 0)
        return;

    // A passing chord fits into a gap only when it starts after the chord before it and still
    // sounds for at least one tick before the boundary; otherwise chords would end before they
    // start.
    auto fits = [length] (int previousStart, int boundary)
    {
        // With a length of 96 ticks and a boundary at 385 the passing chord starts at 288. It must
        // lie after the chord before it, so short gaps are refused.
        const int start = (int) ((double) boundary - length - 1.0);
        return start > previousStart && start < boundary - 1;
    };

    juce::Array<int> candidates;
    // Candidate 0 stands for the gap between the last chord and the end of the run; candidate k
    // stands for the gap in front of chord k.
    if (fits (run.chordStarts[n - 1], run.totalLength))
        candidates.add (0);
    for (int k = 1; k < n; ++k)
        if (fits (run.chordStarts[k - 1], run.chordStarts[k]))
            candidates.add (k);

    const int available = candidates.size();
    const int count = juce::jmin (requested, available);
    if (count < 1)
        return;

    // Spread the places evenly over the candidates.
    const double spacing = (double) available / (double) count;
    juce::Array<int> selection;
    // Four candidates and two places give a spacing of 2 and pick entries 0 and 2. Start ticks are
    // stored instead of indices, because each insertion below shifts the indices; the loop looks
    // them up again.
    for (int j = count; j >= 1; --j)
        selection.add (run.chordStarts[candidates[(int) ((j - 1) * spacing)]]);
    std::sort (selection.begin(), selection.end());

    for (auto selected : selection)
    {
        const int k = run.chordStarts.indexOf (selected);
        if (k < 0)
            continue;

        const int size = run.chordStarts.size();
        const int next = k;
        // Start 0 in the list means the end of the run: the passing chord follows the last chord,
        // is appended, and leads back to the first chord as its next one.
        const int previous = k >= 1 ? k - 1 : size - 1;
        const int boundary = k >= 1 ? run.chordStarts[k] : run.totalLength;
        const int start = (int) ((double) boundary - length - 1.0);
        const int insertAt = k >= 1 ? k : size;

        const auto rule = run.passingChordAlgorithms[run.random.nextInt (run.passingChordAlgorithms.size())].toLowerCase();

        // Handed over by reference: it enters as the bass of the chord before, and a rule may
        // replace it. Rules that leave it alone repeat that bass.
        int bass = run.bassNote (previous);
        auto notes = makePassingChord (run, rule, run.chordNotesAt (previous), run.chordNotesAt (next), run.bassNote (next), bass);

        // The three lists must grow at the same index to stay matched, and the amount has to
        // follow, since writeMidi replaces the starts with an even spacing when the two disagree.
        run.chordStarts.insert (insertAt, start);
        run.bassNotes.insert (insertAt, bass);
        run.chordNotes.insert (insertAt, notes);
        run.chordsAmount = run.chordStarts.size();
    }
}

juce::Array<int> ChordProgressionStages::makePassingChord (ChordProgressionRun& run, const juce::String& rule,
                                                           const juce::Array<int>& previousNotes,
                                                           const juce::Array<int>& nextNotes, int nextBass, int& bass)
{
    juce::Array<int> notes;

    if (rule == "inversion")
    {
        notes = previousNotes;
        if (! notes.isEmpty())
        {
            // Turns the chord towards the coming top note: 60 64 67 becomes 64 67 72 if the next
            // top is higher, and 55 60 64 otherwise.
            if (topNote (previousNotes) < topNote (nextNotes))
                notes.set (0, notes.getFirst() + 12);
            else
                notes.set (notes.size() - 1, notes.getLast() - 12);
        }
    }
    else if (rule == "movetopnoteup")
    {
        notes = previousNotes;
        if (! notes.isEmpty())
            notes.set (notes.size() - 1, scaleNoteAbove (run.scale, notes.getLast(), 1));
    }
    else if (rule == "movetopnotecloser")
    {
        notes = previousNotes;
        if (! notes.isEmpty())
        {
            const int top = notes.getLast();
            // Moves down one scale note when the coming top is lower; when it is higher or equal,
            // the top goes up two.
            notes.set (notes.size() - 1, topNote (nextNotes) < top ? scaleNoteBelow (run.scale, top)
                                                                   : scaleNoteAbove (run.scale, top, 2));
        }
    }
    else if (rule == "sus")
    {
        const int degree = run.scale.getScaleIndexForNote (nextBass);
        if (degree != -1)
        {
            // A coming chord of more than three notes asks for suspended sevenths first. If
            // neither search finds any, plain suspensions are tried, and after that the previous
            // chord is repeated.
            const juce::StringArray types = nextNotes.size() > 3 ? juce::StringArray { "7sus2", "7sus4" }
                                                                 : juce::StringArray { "sus2", "sus4" };
            auto chords = run.scale.getChordsForScaleIndex (degree, types, true, false);
            if (chords.isEmpty())
                chords = run.scale.getChordsForScaleIndex (degree, types, true, true);
            if (chords.isEmpty())
                chords = run.scale.getChordsForScaleIndex (degree, { "sus2", "sus4" }, true, false);

            if (chords.isEmpty())
            {
                notes = previousNotes;
            }
            else
            {
                const auto offsets = chords[run.random.nextInt (chords.size())];
                const int low = lowestNote (nextNotes);
                const int top = topNote (nextNotes);
                // Puts the root in the octave of the coming chord's lowest note, then lowers it if
                // the chord would begin more than 5 semitones above. A scale note of 9 with a low
                // of 60 gives 69, which drops to 57.
                int base = run.scale.getNoteForScaleIndex (degree) + 12 * (low / 12);
                if (base + offsets[0] > low + 5)
                    base -= 12;

                // Keep the suspension inside the span of the coming chord.
                for (auto offset : offsets)
                {
                    // With a span of 60 to 76, a 57 is raised to 69. A note whose octave shift
                    // would miss the span stays where it is, even outside it.
                    const int v = base + offset;
                    if (v < low && v + 12 < top)
                        notes.add (v + 12);
                    else if (v - 12 > low && v > top)
                        notes.add (v - 12);
                    else
                        notes.add (v);
                }
                // The coming bass already sounds under the suspension.
                bass = nextBass;
            }
        }
    }
    else if (rule == "bass")
    {
        notes = previousNotes;
        const int previousBass = bass;

        // Only chord notes other than the bass's own pitch class qualify, since the bass is meant
        // to move. If there are none, it stays.
        juce::Array<int> classes;
        for (auto note : previousNotes)
            if (MidiTools::pitchClass (note) != MidiTools::pitchClass (previousBass))
                classes.add (MidiTools::pitchClass (note));

        if (! classes.isEmpty())
        {
            bool found = false;
            if (previousBass < nextBass)
            {
                // Climbs octave by octave to the first class above the bass: from 36 under 60 64
                // 67, with a higher bass to come, it finds 40. Within an octave, list order
                // decides. The other branch searches downwards and also serves an equal bass.
                for (int j = 0; j <= 11 && ! found; ++j)
                    for (auto pc : classes)
                        if (pc + 12 * j > previousBass)
                        {
                            bass = pc + 12 * j, found = true;
                            break;
                        }
            }
            else
            {
                for (int j = 11; j >= 0 && ! found; --j)
                    for (auto pc : classes)
                        if (pc + 12 * j < previousBass)
                        {
                            bass = pc + 12 * j, found = true;
                            break;
                        }
            }
        }
    }
    else if (rule == "test")
    {
        for (auto note : previousNotes)
            notes.add (note + 24);
    }
    else
    {
        // An unknown algorithm name, which applyModify accepts, repeats the previous chord.
        notes = previousNotes;
    }

    // Raised or lowered notes may now be out of order, while later steps read the first and last
    // entries as lowest and highest.
    sortNotes (notes);
    return notes;
}

// =================================================================================================

int ChordProgressionStages::foldIntoMidiRange (int note)
{
    // Whole octaves keep the pitch class: 130 becomes 118 and -3 becomes 9.
    while (note > 127)
        note -= 12;
    while (note < 0)
        note += 12;
    return note;
}

void ChordProgressionStages::writeMidi (const ChordProgressionRun& run, juce::MidiFile& file, juce::MidiMessageSequence& sequence)
{
    file.clear();
    // Must agree with the tick constants of the run, where a bar of 384 ticks is four quarters of
    // 96.
    file.setTicksPerQuarterNote (96);
    sequence.clear();

    const int n = run.chordsAmount;
    auto starts = run.chordStarts;

    // When the starts do not match the amount, for example because no grid was found, the chords
    // are spaced evenly on a local copy: 3 chords in 768 ticks start at 0, 256 and 512.
    if (n > 0 && starts.size() != n)
    {
        starts.clear();
        for (int i = 0; i < n; ++i)
            starts.add (i * (run.totalLength / n));
    }

    auto add = [&sequence] (int note, int start, int end)
    {
        const int midiNote = foldIntoMidiRange (note);
        auto on = juce::MidiMessage::noteOn (1, midiNote, (juce::uint8) 100);
        on.setTimeStamp (start);
        sequence.addEvent (on);
        auto off = juce::MidiMessage::noteOff (1, midiNote, (juce::uint8) 0);
        // Ending one tick early keeps the note-off clear of a note-on for the same pitch in the
        // next chord, which would otherwise share its tick.
        off.setTimeStamp (end - 1);
        sequence.addEvent (off);
    };

    for (int i = 0; i < n; ++i)
    {
        const int start = starts[i];
        // The last chord has no successor and is held to the end of the run.
        const int end = i < n - 1 ? starts[i + 1] : run.totalLength;

        add (run.bassNote (i), start, end);
        for (auto note : run.chordNotesAt (i))
            add (note, start, end);
    }

    // Links the note-ons to their note-offs before addTrack copies the sequence, so that file and
    // sequence hold the same finished events.
    sequence.updateMatchedPairs();
    file.addTrack (sequence);
}
