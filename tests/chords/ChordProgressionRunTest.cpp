/*
 * Runs the chord progression generator with scripted instead of random draws, so that exact notes,
 * scales and the range of a draw can be checked. An algorithm is given as lines of text, a run
 * consumes the scripted values in order, and the script notes the range asked for with each one. A
 * further group of tests calls single stages directly on a run object. File, sequence and scale
 * persist between runs of one generation, which lets tests check that a run without output leaves
 * them alone.
 */
#include "ChordTestSupport.h"
#include "chords/ChordProgressionStages.h"

using chordtest::DrawScript;
using chordtest::describe;
using chordtest::ints;

namespace
{
    // The bass notes of a written progression: the first note-on at each start tick.
    juce::Array<int> bassNotes (const juce::MidiMessageSequence& sequence)
    {
        // Relies on the bass being written first in its chord. Later note-ons at the same tick are
        // skipped, and the initial -1 lets a chord at tick 0 count.
        juce::Array<int> notes;
        double lastStart = -1.0;
        for (auto* holder : sequence)
        {
            if (holder->message.isNoteOn() && holder->message.getTimeStamp() != lastStart)
            {
                lastStart = holder->message.getTimeStamp();
                notes.add (holder->message.getNoteNumber());
            }
        }
        return notes;
    }

    // Bundles a generator with its scripted draws and the objects a run writes to. The random
    // factory captures this, so an instance must not be copied or moved.
    struct Generation
    {
        explicit Generation (const juce::StringArray& lines)
        {
            generator.addAlgorithm ("tmp", lines, true);
            generator.setRandomFactory ([this]
            {
                ++factoryCalls;
                // A source made later reads from the same shared script, so the values stay in one
                // sequence and the test keeps access to the requests.
                return std::unique_ptr<ChordProgressionRandom> (new chordtest::ScriptedRandom (draws));
            });
        }

        void setScale (const juce::String& root, const juce::String& scaleName)
        {
            scale.setRootNoteFromString (root);
            scale.setScaleNameFromString (scaleName);
        }

        // The values have to match the draws of the run exactly: one too many or too few fails, so
        // adding a draw to a stage means extending the scripts here. The previous file and
        // sequence are not cleared.
        void run (std::initializer_list<int> values, bool keep = false, const juce::String& name = "T")
        {
            draws->values.assign (values);
            draws->requests.clear();
            generator.generateChordProgression (name, &file, &sequence, &scale, keep);
            EXPECT_FALSE (draws->exhausted) << "the run drew more values than scripted";
            EXPECT_TRUE (draws->values.empty()) << "the run left scripted draws unused";
        }

        juce::String scaleName() const { return (*scale.scaleNames)[scale.scaleNumber]; }

        ChordProgressionGenerator generator;
        std::shared_ptr<DrawScript> draws = std::make_shared<DrawScript>();
        int factoryCalls = 0;
        ScaleModel scale;
        juce::MidiFile file;
        juce::MidiMessageSequence sequence;
    };
}

TEST (ChordProgressionRun, UnregisteredNameLeavesEverythingAlone)
{
    Generation g ({ "Name: T", "Key: B" });
    g.setScale ("D", "Dorian");

    juce::MidiMessageSequence before;
    before.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    g.sequence = before;
    g.file.addTrack (before);
    g.generator.lastAlgorithmName = "previous";

    // Called directly with a lower-case name, since names are matched by case. Nothing may happen,
    // not even the creation of a random source.
    g.generator.generateChordProgression ("t", &g.file, &g.sequence, &g.scale, false);

    EXPECT_EQ (g.factoryCalls, 0);
    EXPECT_EQ (g.generator.lastAlgorithmName, "previous");
    EXPECT_EQ (describe (g.sequence), describe (before));
    ASSERT_EQ (g.file.getNumTracks(), 1);
    EXPECT_EQ (g.file.getTrack (0)->getNumEvents(), 1);
    EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), "D Dorian");
}

TEST (ChordProgressionRun, WithoutRhythmChordsAreSpreadEvenly)
{
    // Two bars are 768 ticks, so three chords start 256 ticks apart and end at 255, 511 and 767.
    Generation g ({ "Name: T", "Bars and Chords Amount: 2, 3", "Bass Notes: From Chordlist Trance",
                    "Chords from Bass Notes: houseminor7" });
    g.setScale ("A", "Minor");

    // key note, bars record, bass record, pattern mode (repeat), pattern 0, chords record
    g.run ({ 5, 0, 0, 0, 0, 0 });

    // These are the ranges of the six draws listed above, in the same order. A record with a
    // single value still takes a draw, with range 1.
    EXPECT_EQ (g.draws->requests, ints ({ 12, 1, 1, 5678, 43, 1 }));
    EXPECT_EQ (g.generator.lastAlgorithmName, "T");
    EXPECT_EQ (g.file.getTimeFormat(), 96);
    ASSERT_EQ (g.file.getNumTracks(), 1);
    EXPECT_EQ (g.file.getTrack (0)->getNumEvents(), g.sequence.getNumEvents());

    // pattern 0, -1, -4 in A minor is A2, G2, D2; each chord ends one tick before the next
    const juce::StringArray expected {
        "0 on 45", "0 on 57", "0 on 60", "0 on 64", "0 on 67", "255 off 45", "255 off 57", "255 off 60", "255 off 64", "255 off 67",
        "256 on 43", "256 on 55", "256 on 58", "256 on 62", "256 on 65", "511 off 43", "511 off 55", "511 off 58", "511 off 62", "511 off 65",
        "512 on 38", "512 on 50", "512 on 53", "512 on 57", "512 on 60", "767 off 38", "767 off 50", "767 off 53", "767 off 57", "767 off 60",
    };
    // The chord type puts notes 12, 15, 19 and 22 semitones above the bass: 45 gives 57, 60, 64
    // and 67.
    EXPECT_EQ (describe (g.sequence), expected);
}

TEST (ChordProgressionRun, DefaultsAreTwoBarsAndTwoChords)
{
    Generation g ({ "Name: T", "Bass Notes: From Chordlist Trance", "Chords from Bass Notes: houseminor7" });
    g.setScale ("A", "Minor");
    // There is no record for bars here, so one draw fewer than in the test before.
    g.run ({ 0, 0, 0, 0, 0 });

    EXPECT_EQ (bassNotes (g.sequence), ints ({ 45, 43 }));
    EXPECT_EQ (g.sequence.getEventTime (g.sequence.getNumEvents() - 1), 767.0);
    // A chord of five notes takes ten entries, five on and five off, so entry 10 opens the second
    // chord at half of 768.
    EXPECT_EQ (describe (g.sequence)[10], "384 on 43");
}

TEST (ChordProgressionRun, KeyAndScaleRecords)
{
    // The first draw is the key note out of 12; the others follow the order of the lines. "Tempo"
    // is no known record but still uses up a draw. Record names and keys ignore case, scale names
    // do not, and an unknown key or scale leaves the current one. Of two key records the later one
    // wins.
    struct Case { juce::StringArray lines; std::initializer_list<int> draws; const char* expected; juce::Array<int> requests; };
    const Case cases[] = {
        { { "Tempo: fast | slow", "Key: A | B | C#", "Scale: Phrygian" }, { 0, 1, 2, 0 }, "C# Phrygian", { 12, 2, 3, 1 } },
        { { "KEY: e" }, { 0, 0 }, "E Major", { 12, 1 } },
        { { "sCaLe: Dorian" }, { 0, 0 }, "C Dorian", { 12, 1 } },
        { { "Scale: minor" }, { 0, 0 }, "C Major", { 12, 1 } },
        { { "Key: H" }, { 0, 0 }, "C Major", { 12, 1 } },
        { { "Key: D", "Key: F#" }, { 0, 0, 0 }, "F# Major", { 12, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        auto lines = c.lines;
        // The name line takes no draw, which is why the requests have no entry for it.
        lines.insert (0, "Name: T");
        Generation g (lines);
        g.setScale ("C", "Major");
        g.run (c.draws);

        EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), juce::String (c.expected)) << lines.joinIntoString (" / ");
        EXPECT_EQ (g.draws->requests, c.requests) << lines.joinIntoString (" / ");
        EXPECT_TRUE (g.generator.lastAlgorithmName.isEmpty()) << "no bass and chords, so no output";
    }
}

TEST (ChordProgressionRun, LockedScaleIsKeptOrStandsInForTheRun)
{
    struct Case
    {
        const char* root;
        const char* scale;
        const char* record;
        std::initializer_list<int> draws;
        int scaleRecordRange;
        juce::Array<int> bass;
        const char* after;
    };
    // draws: key note, scale record, key record, bass record, mode, pattern, chords record
    const Case cases[] = {
        // offered as it is: kept, and the record is reduced to that one value
        { "A", "Phrygian", "Scale: Minor | Phrygian | Phrygian", { 0, 0, 1, 0, 0, 0, 0 }, 1, { 45, 43 }, "A Phrygian" },
        // a mode survives an offer of Major or Minor
        { "D", "Dorian", "Scale: Minor | Major", { 0, 0, 1, 0, 0, 0, 0 }, 1, { 38, 36 }, "D Dorian" },
        // pentatonic: the run uses C Major (B1 below the root) and the scale is set back afterwards
        { "C", "Major Pentatonic", "Scale: Minor | Minor | Major", { 0, 0, 1, 0, 0, 0, 0 }, 1, { 36, 35 }, "C Major Pentatonic" },
        // no stand-in for Melodic Minor: the drawn scale stays
        { "C", "Melodic Minor", "Scale: Minor | Minor | Major", { 0, 2, 1, 0, 0, 0, 0 }, 3, { 36, 35 }, "C Major" },
        // neither Major nor Minor offered: used as it is
        { "C", "Blues", "Scale: Lydian | Dorian", { 0, 0, 1, 0, 0, 0, 0 }, 2, { 36, 35 }, "C Lydian" },
    };

    for (const auto& c : cases)
    {
        // The key draw picks B in the cases above, yet the root stays, as the bass notes and the
        // final name show.
        Generation g ({ "Name: T", c.record, "Key: A | B", "Bass Notes: From Chordlist Trance",
                        "Chords from Bass Notes: houseminor7" });
        g.setScale (c.root, c.scale);
        g.run (c.draws, true);

        EXPECT_EQ (g.draws->requests[1], c.scaleRecordRange) << c.scale;
        EXPECT_EQ (g.draws->requests[2], 2) << "the key value is drawn even though it is not used";
        EXPECT_EQ (bassNotes (g.sequence), c.bass) << c.scale;
        EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), juce::String (c.after)) << c.scale;
        EXPECT_EQ (g.generator.lastAlgorithmName, "T");
    }
}

TEST (ChordProgressionRun, KeyNoteFollowsTheRootEvenWhenLocked)
{
    // pattern 0, 5 gives a bass above the wrap limit of key note + 6
    const juce::StringArray lines { "Name: T", "Key: A | B", "Bass Notes: From Chordlist Trance",
                                    "Chords from Bass Notes: houseminor7", "Flow: Wrapped bass" };
    {
        Generation g (lines);
        g.setScale ("C", "Major");
        // In C major the pattern gives C2 and A2, notes 36 and 45. The limit is 36 + 6 = 42, so 45
        // drops an octave to 33. The drawn key note 11 has no effect on this.
        g.run ({ 11, 0, 0, 0, 1, 0, 0 }, true);
        EXPECT_EQ (bassNotes (g.sequence), ints ({ 36, 33 })) << "C2 is the key note, so A2 wraps down";
        EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), "C Major");
    }
    {
        Generation g (lines);
        g.setScale ("C", "Major");
        // Now the key record sets A: the pattern gives 45 and 54, the limit is 51, and 54 becomes
        // 42.
        g.run ({ 0, 0, 0, 0, 1, 0, 0 }, false);
        EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), "A Major");
        EXPECT_EQ (bassNotes (g.sequence), ints ({ 45, 42 })) << "F#3 lies above A2 + 6";
    }
}

TEST (ChordProgressionRun, InconsistentStagesWriteNothing)
{
    Generation g ({ "Name: T", "Bass Notes: From Chordlist Trance", "Chords from Bass Notes: houseminor7" });
    // Two algorithms that cannot finish: one has a bass but no chords, the other a bass record
    // that leads to no mode or pattern draw.
    g.generator.addAlgorithm ("tmp", { "Name: NoChords", "Bass Notes: From Chordlist Trance" }, true);
    g.generator.addAlgorithm ("tmp", { "Name: BadBass", "Bass Notes: From Chordlist House", "Chords from Bass Notes: m" }, true);
    g.setScale ("A", "Minor");

    // A successful run first, so there is output that the failing runs could damage. Two chords of
    // five notes make the 20 events.
    g.run ({ 0, 0, 0, 0, 0 });
    const auto written = describe (g.sequence);
    ASSERT_EQ (written.size(), 20);

    // The failing runs still take their draws: four without the chords record, and three where the
    // bass record is followed by no mode and pattern.
    g.run ({ 0, 0, 0, 0 }, false, "NoChords");
    g.run ({ 0, 0, 0 }, false, "BadBass");

    EXPECT_EQ (g.generator.lastAlgorithmName, "T");
    EXPECT_EQ (describe (g.sequence), written);
    ASSERT_EQ (g.file.getNumTracks(), 1);
    EXPECT_EQ (g.file.getTrack (0)->getNumEvents(), 20);
}

TEST (ChordProgressionRun, LockedScaleSurvivesARunWithoutOutput)
{
    // The bass record yields nothing, so a run draws only key note, scale and bass record. Melodic
    // Minor shows the difference to a run with output: there the drawn Major stays, here the
    // locked scale comes back.
    struct Case { const char* scale; std::initializer_list<int> draws; bool keep; const char* after; };
    const Case cases[] = {
        { "Major Pentatonic", { 0, 0, 0 }, true, "C Major Pentatonic" },
        { "Melodic Minor", { 0, 1, 0 }, true, "C Melodic Minor" },
        { "Phrygian", { 0, 0, 0 }, true, "C Phrygian" },
        // without the lock the records' scale stays, as after any run
        { "Major Pentatonic", { 0, 0, 0 }, false, "C Minor" },
    };

    for (const auto& c : cases)
    {
        Generation g ({ "Name: T", "Scale: Minor | Major", "Bass Notes: From Chordlist House" });
        g.setScale ("C", c.scale);
        // The steps of the scale are compared besides its name, because both have to be set back
        // together.
        const auto jumps = g.scale.getScaleNoteJumpArrayAsString();
        g.run (c.draws, c.keep);

        EXPECT_EQ (g.scale.getScaleNameIncludingRoot(), juce::String (c.after)) << c.scale;
        if (c.keep)
        {
            EXPECT_EQ (g.scale.getScaleNoteJumpArrayAsString(), jumps) << c.scale;
        }
        EXPECT_TRUE (g.generator.lastAlgorithmName.isEmpty());
    }
}

TEST (ChordProgressionRun, BarsAndChordsAmountValues)
{
    // The length is bars times 384, so 4 bars make 1536. Anything but two values leaves the
    // default of two bars and two chords, and that includes "4,". A text that is no number counts
    // as 0, which makes the length 0 as well.
    struct Case { const char* value; int bars; int chords; int length; };
    const Case cases[] = {
        { "4, 3", 4, 3, 1536 },
        { " 8 ,8", 8, 8, 3072 },
        { "4", 2, 2, 768 },
        { "1, 2, 3", 2, 2, 768 },
        { "4,", 2, 2, 768 },
        { "x, 3", 0, 3, 0 },
    };

    for (const auto& c : cases)
    {
        // A new run object for each value, because ignored values must show the defaults and not
        // the result of the case before.
        chordtest::RunFixture f;
        ChordProgressionStages::applyBarsAndChordsAmount (*f.run, c.value);
        EXPECT_EQ (f.run->barsAmount, c.bars) << c.value;
        EXPECT_EQ (f.run->chordsAmount, c.chords) << c.value;
        EXPECT_EQ (f.run->totalLength, c.length) << c.value;
    }
}

TEST (ChordProgressionRun, ModifyValuesChangeLaterStages)
{
    chordtest::RunFixture f;
    auto& run = *f.run;
    EXPECT_EQ (run.passingChordAlgorithms, juce::StringArray ({ "inversion", "bass", "sus" }));

    // Three values without effect: two lack the name in parentheses, and the third names an
    // algorithm that is not in the list.
    ChordProgressionStages::applyModify (run, "Add passing chords algorithm");
    ChordProgressionStages::applyModify (run, "Remove passing chords algorithm");
    ChordProgressionStages::applyModify (run, "Remove passing chords algorithm (test)");
    EXPECT_EQ (run.passingChordAlgorithms, juce::StringArray ({ "inversion", "bass", "sus" }));

    ChordProgressionStages::applyModify (run, "Remove passing chords algorithm (bass)");
    // "sus" is already in the list and must not appear twice.
    ChordProgressionStages::applyModify (run, "Add passing chords algorithm (sus)");
    EXPECT_EQ (run.passingChordAlgorithms, juce::StringArray ({ "inversion", "sus" }));

    ChordProgressionStages::applyModify (run, "Remove passing chords algorithm (all)");
    // The name is stored in lower case, whatever the spelling in the record.
    ChordProgressionStages::applyModify (run, "Add passing chords algorithm (moveTopNoteCloser)");
    EXPECT_EQ (run.passingChordAlgorithms, juce::StringArray ({ "movetopnotecloser" }));

    // The expected numbers 1000, 4000 and 1.0 are the defaults, so a case shows both its own
    // change and that the other two fields stay. The bar is read from the end of the text, and a
    // missing number gives 0. The other two need parentheses: "x bars 4" is ignored, while "(two)"
    // is read as 0.
    struct Case { const char* value; int randomizeFromBar; int resetInterval; double length; };
    const Case cases[] = {
        { "Randomize chords starting from Bar 7", 7, 4000, 1.0 },
        { "Randomize chords starting from Bar", 0, 4000, 1.0 },
        { "Reset close notes algorithm after x bars (4)", 1000, 4, 1.0 },
        { "Reset close notes algorithm after x bars 4", 1000, 4000, 1.0 },
        { "Passing chord length in quarter notes (0.5)", 1000, 4000, 0.5 },
        { "Passing chord length in quarter notes (two)", 1000, 4000, 0.0 },
        { "Something else (3)", 1000, 4000, 1.0 },
    };
    for (const auto& c : cases)
    {
        chordtest::RunFixture fresh;
        ChordProgressionStages::applyModify (*fresh.run, c.value);
        EXPECT_EQ (fresh.run->randomizeFromBar, c.randomizeFromBar) << c.value;
        EXPECT_EQ (fresh.run->closeNotesResetInterval, c.resetInterval) << c.value;
        EXPECT_EQ (fresh.run->passingChordLength, c.length) << c.value;
    }
}
