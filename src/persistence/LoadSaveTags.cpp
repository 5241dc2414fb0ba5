/*
 * Derives descriptive tags from a preset, in two forms that share the helpers at the top. Given a
 * file, it loads the preset into a scratch page kept between calls, under a lock, and returns
 * "Category:value" strings that end with a package tag read from the path. Given a page, it
 * gathers findings over the active patterns and turns them into single words. Both forms keep the
 * page silent while they read it and stop early when it has no active top-level pattern. The two
 * use different tests for similar ideas, such as volume changes, so a change to one does not carry
 * over to the other.
 */
#include "persistence/LoadSave.h"

#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{
    const char* const presetsFolderName = "presets";

    // Lengths are counted at 96 ticks to the quarter note, so 32 ticks fit three times and 16
    // ticks six times. Straight lengths such as 24 or 12 keep a factor of three and are not
    // listed.
    bool isTripletStepLength (int ticksPerStep)
    {
        switch (ticksPerStep)
        {
            case 2: case 4: case 8: case 16: case 32: case 64: return true;
            default: return false;
        }
    }

    bool isActive (const PatternModel& pattern) { return pattern.active != 0; }
    bool isChordPattern (const PatternModel& pattern) { return pattern.mode == PatternModel::modeFullChord; }

    bool hasExtra (const StepData& step, const char* key) { return step.extraData.contains (key); }

    // The steps a pattern really plays: its length, bounded by the steps it holds.
    int playedLength (const PatternModel& pattern)
    {
        // A length of 16 over 8 steps gives 8, and a negative length gives 0, which keeps the
        // getUnchecked calls of both loops in range.
        return juce::jlimit (0, pattern.steps.size(), pattern.length);
    }

    bool isNamedPresets (const juce::File& folder) { return folder.getFileName() == presetsFolderName; }

    // Keeps the scratch page silent while it is filled and read, whatever it was before.
    struct SilentPage
    {
        explicit SilentPage (PageModel& p) : page (p) { page.muteMessages = true; }
        // The flag goes to false rather than back to its earlier value, so with two of these on
        // one page the inner one would end the silence for both.
        ~SilentPage() { page.muteMessages = false; }
        PageModel& page;
    };
}

//==================================================================================================
juce::StringArray LoadSave::generateTags (juce::File file, juce::String)
{
    juce::StringArray result;

    if (pageHost == nullptr)
        return result;

    // Held until the method returns, because the scratch page is filled and read as one unit; a
    // second call in between would mix two presets.
    const std::lock_guard<std::mutex> lock (tagPageLock);

    // Built on first use and reused afterwards, which is why the tags of the previous preset have
    // to be cleared before each load.
    if (tagPage == nullptr)
        tagPage = std::make_unique<PageModel> (pageHost, PageModel::temporaryPageIndex);

    auto& page = *tagPage;
    // Declared after the lock, so it is destroyed first and the page is unmuted while the lock is
    // still held.
    const SilentPage silent (page);

    // The page settings (swing, scale, ...) name no tag, and reading them would reach into the
    // plug-in model's running sequencers from the scan thread; the trigger type and the page's
    // own tags are read in both forms.
    page.setTags ({});

    // A file that fails to load yields an empty list, without even the package tag.
    if (! setPageModelFromFile (&page, file, false, true))
        return result;

    // Splits at commas, but not at a comma inside double quotes.
    if (page.tags.isNotEmpty())
        result.addTokens (page.tags, ",", "\"");

    const auto topLevel = page.getActiveToplevelPatternIDs (false);

    // Such a preset returns just its own stored tags; the package tag is not added either.
    if (topLevel.isEmpty())
        return result;

    switch (page.patternTriggerType)
    {
        case 0: result.add ("Trigger:Single notes"); break;
        case 1: result.add ("Trigger:Chords (Restart)"); break;
        case 2: result.add ("Trigger:Chords (Sequence)"); break;
        default: break;
    }

    result.add (topLevel.size() == 1 ? "Patterns:One pattern group" : "Patterns:Many pattern groups ");

    // allChords and noChords both start true and are cleared by the first pattern that contradicts
    // them, so a mix leaves both false.
    bool needsScale = false, triplets = false, allChords = true, noChords = true, strum = false;
    int stops = 0, octaveJumps = 0, volumeChanges = 0, melodicNotes = 0;

    for (auto* pattern : page.getPatternModels())
    {
        // Asked before the activity test, so an inactive pattern can also make the preset need a
        // scale.
        if (pattern->needsAScale())
            needsScale = true;

        if (! isActive (*pattern))
            continue;

        if (isTripletStepLength (pattern->noteLength))
            triplets = true;

        if (isChordPattern (*pattern))
            noChords = false;
        else
            allChords = false;

        for (int i = 0; i < playedLength (*pattern); ++i)
        {
            const auto& step = *pattern->steps.getUnchecked (i);

            if (step.isStop)
                ++stops;

            if (! step.isNote)
                continue;

            octaveJumps += step.octaveShift != 0 ? 1 : 0;
            // Compares with full velocity, not with the note before: a pattern played at 0.8
            // throughout counts as having volume changes here, whereas addPattern would find
            // nothing dynamic in it.
            volumeChanges += step.velocity != 1.0 ? 1 : 0;
            melodicNotes += step.noteValue != 0 ? 1 : 0;
            strum = strum || step.strum != 0;
        }
    }

    result.add (allChords ? "Patterns:Only chords" : (noChords ? "Patterns:Only melodic" : "Patterns:Mixed chords + melodic"));
    result.add (triplets ? "Rhythm:Contains triplets" : "Rhythm:Without triplets");
    result.add (stops > 0 ? "Rhythm:Contains stop symbols" : "Rhythm:Without stop symbols");
    result.add (volumeChanges > 0 ? "Rhythm:Contains volume changes" : "Rhythm:Without volume changes");
    result.add (strum ? "Rhythm:Contains strum" : "Rhythm:Without strum");
    result.add (octaveJumps > 0 ? "Melody:Contains octave jumps" : "Melody:Without octave jumps");
    result.add (melodicNotes > 0 ? "Melody:Contains melodic notes" : "Melody:Without melodic notes");
    result.add (needsScale ? "Melody:Needs a scale" : "Melody:Needs no scale");

    const auto packageTag = getPackageTagStringForFileOrDirectory (file);

    if (packageTag.isNotEmpty())
        result.add (packageTag);

    return result;
}

// Finds the package by looking for the presets folder a fixed number of levels up. The file
// presets/A/x and the file presets/A/B/x both give "Package:A", as do the folders presets/A and
// presets/A/B. Anything deeper, or directly in presets, gives an empty string.
juce::String LoadSave::getPackageTagStringForFileOrDirectory (juce::File fileOrFolder)
{
    const auto parent = fileOrFolder.getParentDirectory();
    const auto grandParent = parent.getParentDirectory();
    juce::String package;

    // isDirectory asks the disk, so a path that does not exist is treated as a file and searched
    // one level further up.
    if (fileOrFolder.getFullPathName().isNotEmpty() && fileOrFolder.isDirectory())
    {
        if (isNamedPresets (parent))
            package = fileOrFolder.getFileName();
        else if (isNamedPresets (grandParent))
            package = parent.getFileName();
    }
    else
    {
        // A preset directly in a package folder, or one level deeper.
        if (isNamedPresets (grandParent))
            package = parent.getFileName();
        else if (isNamedPresets (grandParent.getParentDirectory()))
            package = grandParent.getFileName();
    }

    return package.isNotEmpty() ? "Package:" + package : juce::String();
}

//==================================================================================================
namespace
{
    // What the word tags learn from the patterns of a page.
    struct WordTagFindings
    {
        // These start true and are disproved by patterns; the remaining flags, counts and maxima
        // start low and only grow, so the order of the patterns does not matter.
        bool allChords = true, noChords = true, singleMelody = true;
        int melodicPatterns = 0;
        bool triplets = false, onBeat = false, halfBeat = false, offGrid = false;
        int staccato = 0, dynamic = 0;
        bool strum = false, pitchBend = false;
        int octaveJumps = 0;
        bool inversions = false;
        int melodicNotes = 0, largestNoteValue = 0;
        bool upward = false, downward = false;
        double longestNote = 0.0;   // quarter notes
        double highestDensity = 0.0;
        int scaleUse = 0;

        // Walks the steps once as a small state machine and merges the outcome into the fields.
        // The locals describe one pattern and start afresh with each call, so notes and melodic
        // runs do not carry over between patterns.
        void addPattern (const PatternModel& pattern)
        {
            // At least 1, since it divides 96 below.
            const int stepTicks = juce::jmax (1, pattern.noteLength);
            const bool triplet = isTripletStepLength (stepTicks);
            const bool chords = isChordPattern (pattern);

            triplets = triplets || triplet;

            if (chords)
            {
                noChords = false;
            }
            else
            {
                if (melodicPatterns > 0)
                    singleMelody = false;

                allChords = false;
                ++melodicPatterns;
            }

            // 24 ticks give 4 steps per beat with the half beat at step 2. Steps longer than a
            // beat, such as 192 ticks, would give 0 and are raised to 1 to keep the modulo valid;
            // every note then falls on the beat.
            const int stepsPerBeat = juce::jmax (1, 96 / stepTicks);
            const int halfBeatStep = stepsPerBeat / 2;
            const int length = playedLength (pattern);

            // run counts the steps of the current note, sounding those of all notes in the
            // pattern, and leadingEmpties the empty steps before the first note or stop.
            bool inNote = false, atStart = true;
            int run = 0, sounding = 0, leadingEmpties = 0;
            // Negative means no velocity seen yet, so the first note cannot count as a change.
            double previousVelocity = -1.0;
            // The first melodic note of a pattern starts the runs: it neither rises nor falls.
            int risingRun = 0, fallingRun = 0;
            std::optional<int> previousNoteValue;

            const auto noteLengthOf = [stepTicks] (int steps) { return steps * stepTicks / 96.0; };

            for (int n = 0; n < length; ++n)
            {
                const auto& step = *pattern.steps.getUnchecked (n);

                if (hasExtra (step, "#"))
                    ++staccato;

                // A stop closes the sounding note and ends the opening stretch, so empty steps
                // after it are never added to a note that wraps round.
                if (step.isStop)
                {
                    ++staccato;

                    if (inNote)
                        longestNote = juce::jmax (longestNote, noteLengthOf (run));

                    inNote = false;
                    atStart = false;
                    run = 0;
                    continue;
                }

                if (step.isNote)
                {
                    if (hasExtra (step, "r"))
                        singleMelody = false;

                    if (inNote)
                        longestNote = juce::jmax (longestNote, noteLengthOf (run));

                    const int position = n % stepsPerBeat;

                    // With 32 ticks there are 3 steps per beat and the halved value rounds down to
                    // 1, which is no half beat; triplet steps off the beat therefore go to
                    // offGrid.
                    if (position == 0)
                        onBeat = true;
                    else if (! triplet && position == halfBeatStep)
                        this->halfBeat = true;
                    else
                        offGrid = true;

                    if (step.octaveShift != 0 || hasExtra (step, "o"))
                        ++octaveJumps;

                    bool isDynamic = hasExtra (step, "v");

                    // A note with the "v" entry is dynamic by itself and leaves previousVelocity
                    // alone, so the next note is compared with the last one lacking that entry.
                    if (! isDynamic)
                    {
                        isDynamic = previousVelocity >= 0.0 && step.velocity != previousVelocity;
                        previousVelocity = step.velocity;
                    }

                    // A note of value 0 without these entries is not melodic, and it neither
                    // breaks nor extends a run.
                    if (step.noteValue != 0 || hasExtra (step, "n") || hasExtra (step, "m"))
                    {
                        if (chords)
                        {
                            inversions = true;
                        }
                        else
                        {
                            ++melodicNotes;
                            largestNoteValue = juce::jmax (largestNoteValue, std::abs (step.noteValue));

                            if (previousNoteValue.has_value())
                            {
                                const int previous = *previousNoteValue;
                                // Equal values keep a run and a turn resets it: 1, 3, 3, 5 reaches
                                // a rising run of 2, while 1, 3, 2, 4 never gets past 1.
                                risingRun = step.noteValue > previous ? risingRun + 1 : (step.noteValue == previous ? risingRun : 0);
                                fallingRun = step.noteValue < previous ? fallingRun + 1 : (step.noteValue == previous ? fallingRun : 0);
                            }

                            upward = upward || risingRun > 1;
                            downward = downward || fallingRun > 1;
                            previousNoteValue = step.noteValue;
                        }
                    }

                    strum = strum || step.strum != 0 || hasExtra (step, "s");
                    pitchBend = pitchBend || hasExtra (step, "p");

                    ++sounding;
                    dynamic += isDynamic ? 1 : 0;
                    inNote = true;
                    atStart = false;
                    run = 1;
                }
                else   // empty: holds the sounding note
                {
                    if (atStart)
                        ++leadingEmpties;

                    if (inNote)
                    {
                        ++sounding;
                        ++run;
                    }
                }

                // A note still sounding at the end goes on into the empty steps that open the pattern.
                if (n == length - 1 && inNote)
                {
                    // With 8 steps of 24 ticks, a note at step 2 held to the end has run 6; the
                    // two opening empties make it 8, or 2.0 quarter notes, and the density 1.0.
                    run += leadingEmpties;
                    sounding += leadingEmpties;
                    longestNote = juce::jmax (longestNote, noteLengthOf (run));
                    run = 0;
                }
            }

            // The guard avoids dividing zero by zero for a pattern without playable steps.
            if (length > 0)
                highestDensity = juce::jmax (highestDensity, (double) sounding / length);
        }
    };
}

juce::StringArray LoadSave::generateTags (PageModel* page, bool withScaleUse)
{
    juce::StringArray result;

    if (page == nullptr)
        return result;

    const SilentPage silent (*page);

    if (page->getActiveToplevelPatternIDs (false).isEmpty())
        return result;

    WordTagFindings found;

    for (auto* pattern : page->getPatternModels())
    {
        if (pattern->needsAScale())
            ++found.scaleUse;

        if (isActive (*pattern))
            found.addPattern (*pattern);
    }

    // allChords is tested first, so it also wins when no active pattern has cleared either flag.
    if (found.allChords)
        result.add ("chords");
    else if (found.noChords)
        result.add (found.singleMelody ? "monophonic" : "polyphonic");
    else
        result.add ("chordsAndMelody");

    // Without any notes all three flags are false and the result is "beatFocused".
    if (! found.onBeat && ! found.halfBeat && found.offGrid)
        result.add ("irregular");
    else if (! found.offGrid && ! found.halfBeat)
        result.add ("beatFocused");
    else
        result.add ("syncopated");

    // The densest pattern decides: 2 sounding steps of 16 give 0.125 and pass, 3 give 0.1875 and
    // do not.
    if (found.highestDensity < 0.15)
        result.add ("minimalistic");

    if (found.triplets)
        result.add ("triplet");

    result.add (found.staccato > 0 ? "staccato" : "legato");

    if (found.dynamic > 0)
        result.add ("dynamic");

    if (found.strum)
        result.add ("strum");

    if (found.pitchBend)
        result.add ("pitchwheel");

    if (found.octaveJumps > 0)
        result.add ("octaveJumps");

    if (found.inversions)
        result.add ("inversions");

    result.add (found.melodicNotes > 0 ? "melodic" : "monotonic");

    // A single 24-tick step lasts 0.25 and qualifies, a 32-tick one lasts about 0.33 and does not.
    // A page without notes stays at 0.0 and qualifies too.
    if (found.longestNote <= 0.3)
        result.add ("stabs");

    if (found.upward)
        result.add ("upwardMelody");

    if (found.downward)
        result.add ("downwardMelody");

    // Values of 5 or more in either direction count, as do two octave jumps summed over all active
    // patterns.
    if (found.largestNoteValue > 4 || found.octaveJumps >= 2)
        result.add ("highRange");

    if (found.scaleUse != 0 && withScaleUse)
        result.add ("scaleUse");

    return result;
}
