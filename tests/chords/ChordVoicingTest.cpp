#include "ChordTestSupport.h"
#include "chords/ChordProgressionStages.h"

using chordtest::describe;
using chordtest::ints;
using chordtest::RunFixture;
using chordtest::Chords;
using chordtest::ChordList;
using chordtest::chords;

namespace
{
    juce::Array<int> placed (const ScaleModel& scale, const juce::Array<int>& offsets, int degree)
    {
        juce::Array<int> notes;
        for (auto offset : offsets)
            notes.add (60 + scale.getNoteForScaleIndex (degree) + offset);
        return notes;
    }

    juce::Array<int> sorted (juce::Array<int> notes)
    {
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    const juce::StringArray trance1Second { "sus2", "sus4", "major", "m" };
}

// -------------------------------------------------------------------------------------------------
// Chords from bass notes

TEST (ChordVoicing, ChordSetsOnBassNotes)
{
    struct Case
    {
        const char* set;
        const char* root;
        const char* scale;
        juce::Array<int> bass;
        std::initializer_list<int> draws;
        ChordList chords;
        juce::Array<int> requests;
    };
    const Case cases[] = {
        // on the root only the minor triad of the root chord types fits A minor
        { "Trance1", "A", "Minor", { 45 }, { 0 }, { { 69, 72, 76 } }, { 1 } },
        // a bass note outside the scale gets the minor triad an octave up, without a draw
        { "standard3", "A", "Minor", { 49 }, {}, { { 61, 64, 68 } }, {} },
        { " HouseMinor7 ", "C#", "Locrian", { 45, 41 }, {}, { { 57, 60, 64, 67 }, { 53, 56, 60, 63 } }, {} },
        // an unknown set finds nothing anywhere
        { "m", "A", "Minor", { 45, 48 }, {}, { { 57, 60, 64 }, { 60, 63, 67 } }, {} },
        // standard4 on C in A harmonic minor: none of its types fits and it has no further lists
        { "standard4", "A", "Harmonic Minor", { 48 }, {}, { { 60, 63, 67 } }, {} },
    };

    for (const auto& c : cases)
    {
        RunFixture f (c.root, c.scale);
        f.run->bassNotes = c.bass;
        f.run->chordNotes = chords ({ { 1 }, { 2 }, { 3 } });
        f.script (c.draws);

        ChordProgressionStages::applyChordsFromBassNotes (*f.run, c.set);

        EXPECT_EQ (f.run->chordNotes, chords (c.chords)) << c.set;
        EXPECT_EQ (f.draws->requests, c.requests) << c.set;
    }
}

TEST (ChordVoicing, RandomizeModeFromItsBarOn)
{
    RunFixture f ("A", "Minor");
    auto& run = *f.run;
    run.bassNotes = { 45, 48, 50, 52 };
    run.chordStarts = { 0, 768, 1536, 2304 };
    run.randomizeFromBar = 7;
    f.script ({ 0, 0, 0, 0 });

    ChordProgressionStages::applyChordsFromBassNotes (run, "Trance1");

    // Trance1 allows major and minor triads, without inversions, on the root and on the other degrees
    auto firstPass = [&] (int degree) { return f.scale.getChordsForScaleIndex (degree, { "major", "m" }, true, false); };
    const int pool = firstPass (4).size() + f.scale.getChordsForScaleIndex (4, trance1Second, true, true).size();

    // bars 1, 3 and 5 draw from the first pass; bar 7 from the first and second pass together
    EXPECT_EQ (f.draws->requests, ints ({ firstPass (0).size(), firstPass (2).size(), firstPass (3).size(), pool }));
    EXPECT_GT (pool, firstPass (4).size());
    EXPECT_EQ (run.chordNotes.size(), 4);
    EXPECT_EQ (run.chordNotes[0], ints ({ 69, 72, 76 }));
}

TEST (ChordVoicing, RepeatedBassAvoidsTheChordItHad)
{
    RunFixture f ("A", "Minor");
    const auto first = f.scale.getChordsForScaleIndex (0, { "major", "m" }, true, false);
    auto pool = first;
    pool.addArray (f.scale.getChordsForScaleIndex (0, trance1Second, true, true));

    int other = -1;
    for (int i = 0; i < pool.size() && other < 0; ++i)
        if (sorted (placed (f.scale, pool[i], 0)) != ints ({ 69, 72, 76 }))
            other = i;
    ASSERT_GT (other, 0);

    {
        // the first pool draw repeats A minor and is drawn again
        RunFixture g ("A", "Minor");
        g.run->bassNotes = { 45, 45 };
        g.script ({ 0, 0, other });
        ChordProgressionStages::applyChordsFromBassNotes (*g.run, "trance1");

        EXPECT_EQ (g.run->chordNotes, chords ({ { 69, 72, 76 }, placed (g.scale, pool[other], 0) }));
        EXPECT_EQ (g.draws->requests, ints ({ first.size(), pool.size(), pool.size() }));
    }
    {
        // twenty used chords in a row: the twentieth stays
        RunFixture g ("A", "Minor");
        g.run->bassNotes = { 45, 45 };
        g.script ({ 0 });
        for (int i = 0; i < 20; ++i)
            g.script ({ 0 });
        ChordProgressionStages::applyChordsFromBassNotes (*g.run, "trance1");

        EXPECT_EQ (g.run->chordNotes, chords ({ { 69, 72, 76 }, { 69, 72, 76 } }));
        EXPECT_EQ (g.draws->requests.size(), 21);
    }
}

// -------------------------------------------------------------------------------------------------
// Flow stages

TEST (ChordVoicing, WrappedBass)
{
    RunFixture f ("A", "Minor");
    f.run->keyNote = 45;
    f.run->bassNotes = { 52, 63, 51, 30, 76 };
    ChordProgressionStages::applyFlow (*f.run, "Wrapped bass");
    EXPECT_EQ (f.run->bassNotes, ints ({ 40, 51, 51, 30, 40 }));
}

TEST (ChordVoicing, LeadingNote)
{
    struct Case { ChordList before; ChordList after; };
    const Case cases[] = {
        // C and A both cost 13; C comes first in the scale and lands next to the average 64
        { { { 60, 64, 67 }, { 62, 65, 69 } }, { { 60, 64, 67 }, { 60, 62, 65, 69 } } },
        { { { 60, 64, 67 }, {} }, { { 60, 64, 67 }, { 60 } } },
        { { {}, {} }, { {}, {} } },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("C", "Major");
        f.run->chordNotes = chords (c.before);
        ChordProgressionStages::applyFlow (*f.run, "Add leading note");
        EXPECT_EQ (f.run->chordNotes, chords (c.after));
    }
}

TEST (ChordVoicing, ChordMovement)
{
    const ChordList unchanged { { 60, 64, 67 }, { 60, 64, 67 }, { 60, 64, 67 }, { 60, 64, 67 } };
    struct Case { const char* value; ChordList after; };
    const Case cases[] = {
        { "Chord movement (up, 2)", { { 60, 64, 67 }, { 60, 64, 67 }, { 64, 67, 72 }, { 67, 72, 76 } } },
        { "chord movement (down, 2)", { { 60, 64, 67 }, { 60, 64, 67 }, { 55, 60, 64 }, { 52, 55, 60 } } },
        { "Chord movement (up , 2)", unchanged },
        { "Chord movement (sideways, 2)", unchanged },
        { "Chord movement up 2", unchanged },
        { "Chord movement (up)", unchanged },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("C", "Major");
        f.run->chordNotes = chords (unchanged);
        f.run->chordStarts = { 1, 385, 769, 1153 };
        f.run->totalLength = 1536;
        ChordProgressionStages::applyFlow (*f.run, c.value);
        EXPECT_EQ (f.run->chordNotes, chords (c.after)) << c.value;
    }
}

TEST (ChordVoicing, OpenChords)
{
    RunFixture f;
    f.run->chordNotes = chords ({ { 48, 52, 55 }, { 60 }, {} });
    ChordProgressionStages::applyFlow (*f.run, "Open chords");
    EXPECT_EQ (f.run->chordNotes, chords ({ { 48, 55, 64 }, { 60 }, {} }));

    ChordProgressionStages::applyFlow (*f.run, "open chords");
    EXPECT_EQ (f.run->chordNotes[0], ints ({ 48, 64, 67 }));
}

TEST (ChordVoicing, TopAndBassLead)
{
    const juce::Array<int> c { 60, 64, 67 };
    struct Case { const char* value; int bars; ChordList before; juce::Array<int> starts; int resetInterval; ChordList after; };
    const Case cases[] = {
        // top notes stay near the first chord's raised top (76) but never repeat the previous top
        { "Top and bass lead", 4, { c, { 57, 60, 64 }, { 53, 57, 60 } }, { 1, 385, 769 }, 4000,
          { { 60, 67, 76 }, { 57, 64, 72 }, { 60, 69, 77 } } },
        // the last chord takes the runner-up top (74, two away) over the nearest (77)
        { "Top and bass lead", 4, { c, { 62, 65, 69 } }, { 1, 385 }, 4000, { { 60, 67, 76 }, { 57, 65, 74 } } },
        // "go up": the targets rise by 1.2 per chord with eight bars, by 2.2 with fewer
        { "Top and bass lead go up", 8, { c, c, c }, { 1, 385, 769 }, 4000, { { 60, 67, 76 }, { 60, 64, 79 }, { 60, 67, 76 } } },
        { "Top and bass lead go up", 4, { c, c, c }, { 1, 385, 769 }, 4000, { { 60, 67, 76 }, { 60, 64, 79 }, { 64, 79, 84 } } },
        // always ascending until the reset bar (the fifth) brings back the first chord
        { "Top and bass lead go up always ascending", 4, { c, c, c, c, c }, { 1, 385, 769, 1153, 1537 }, 4,
          { { 60, 67, 76 }, { 64, 72, 79 }, { 67, 76, 84 }, { 72, 79, 88 }, { 60, 67, 76 } } },
        // a one-note chord has no lowest voice to place and stays
        { "Top and bass lead", 4, { c, { 50 } }, { 1, 385 }, 4000, { { 60, 67, 76 }, { 50 } } },
        // a chord after an empty one stays
        { "Top and bass lead", 4, { {}, c }, { 1, 385 }, 4000, { {}, c } },
    };

    for (const auto& k : cases)
    {
        RunFixture f ("C", "Major");
        f.run->barsAmount = k.bars;
        f.run->chordNotes = chords (k.before);
        f.run->chordStarts = k.starts;
        f.run->closeNotesResetInterval = k.resetInterval;
        ChordProgressionStages::applyFlow (*f.run, k.value);
        EXPECT_EQ (f.run->chordNotes, chords (k.after)) << k.value << " " << k.bars;
    }
}

TEST (ChordVoicing, CloseNotes)
{
    struct Case { ChordList before; ChordList after; };
    const Case cases[] = {
        { { { 60, 64, 67 }, { 57, 60, 64 } }, { { 60, 64, 67 }, { 60, 64, 69 } } },
        // the plain pitch-class difference: B against C is 11 up, not 1 down
        { { { 60 }, { 59 } }, { { 60 }, { 71 } } },
        // a major-ninth layout keeps its shape and moves by octaves only
        { { { 60, 64, 67 }, { 48, 50, 52, 55, 59 } }, { { 60, 64, 67 }, { 60, 62, 64, 67, 71 } } },
        { { { 60, 64, 67 }, { 84, 86, 91, 95 } }, { { 60, 64, 67 }, { 60, 62, 67, 71 } } },
        // the first chord is left as it is, unsorted
        { { { 67, 60, 64 }, { 60, 64, 67 } }, { { 67, 60, 64 }, { 60, 64, 67 } } },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("C", "Major");
        f.run->chordNotes = chords (c.before);
        f.run->chordStarts = { 1, 385 };
        ChordProgressionStages::applyFlow (*f.run, "Close notes");
        EXPECT_EQ (f.run->chordNotes, chords (c.after));
    }
}

TEST (ChordVoicing, UnknownFlowValueChangesNothing)
{
    RunFixture f;
    f.run->chordNotes = chords ({ { 48, 52, 55 } });
    f.run->bassNotes = { 60 };
    f.run->chordStarts = { 1 };
    ChordProgressionStages::applyFlow (*f.run, "Nothing");
    EXPECT_EQ (f.run->chordNotes, chords ({ { 48, 52, 55 } }));
    EXPECT_EQ (f.run->bassNotes, ints ({ 60 }));
    EXPECT_EQ (f.run->chordStarts, ints ({ 1 }));
}

// -------------------------------------------------------------------------------------------------
// Passing chords

TEST (ChordVoicing, PassingChordsSpreadOverTheGaps)
{
    RunFixture f ("C", "Major");
    auto& run = *f.run;
    run.totalLength = 1536;
    run.chordsAmount = 4;
    run.chordStarts = { 1, 385, 769, 1153 };
    run.bassNotes = { 36, 38, 40, 41 };
    run.chordNotes = chords ({ { 60 }, { 62 }, { 64 }, { 65 } });
    run.passingChordAlgorithms = { "Test" };
    f.script ({ 0, 0 });

    ChordProgressionStages::applyFlow (run, "Add passing chords (2)");

    // the end comes first (after the last chord, from it), then the gap before the chord at 769
    EXPECT_EQ (run.chordStarts, ints ({ 1, 385, 672, 769, 1153, 1439 }));
    EXPECT_EQ (run.bassNotes, ints ({ 36, 38, 38, 40, 41, 41 }));
    EXPECT_EQ (run.chordNotes, chords ({ { 60 }, { 62 }, { 86 }, { 64 }, { 65 }, { 89 } }));
    EXPECT_EQ (run.chordsAmount, 6);
    EXPECT_EQ (f.draws->requests, ints ({ 1, 1 }));
}

TEST (ChordVoicing, PassingChordPlaces)
{
    struct Case
    {
        const char* label;
        const char* value;
        double length;
        int total;
        juce::Array<int> starts;
        juce::Array<int> after;
    };
    const Case cases[] = {
        { "no braces asks for every place", "Add passing chords", 1.0, 768, { 1, 385 }, { 1, 288, 385, 671 } },
        { "two quarters: only the end is long enough", "Add passing chords (3)", 2.0, 768, { 1, 193, 385 }, { 1, 193, 385, 575 } },
        { "a count of zero", "Add passing chords (0)", 1.0, 768, { 1, 385 }, { 1, 385 } },
        // a passing chord must start after the chord before it: at the end of a one-bar grid it
        // would start at 287, before the last chord at 288
        { "end gap too short", "Add passing chords (1)", 1.0, 384, { 0, 96, 192, 288 }, { 0, 96, 192, 288 } },
        { "single chord, passing chord longer than the bar", "Add passing chords (1)", 4.0, 384, { 0 }, { 0 } },
        { "fractional length would start with the chord before", "Add passing chords", 0.995, 200, { 1, 98 }, { 1, 98, 103 } },
        { "negative length", "Add passing chords", -1.0, 768, { 1, 385 }, { 1, 385 } },
        { "zero length", "Add passing chords", 0.0, 768, { 1, 385 }, { 1, 385 } },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("C", "Major");
        auto& run = *f.run;
        run.passingChordLength = c.length;
        run.totalLength = c.total;
        run.chordStarts = c.starts;
        for (int i = 0; i < c.starts.size(); ++i)
        {
            run.bassNotes.add (48);
            run.chordNotes.add ({ 60, 64, 67 });
        }
        run.chordsAmount = c.starts.size();
        run.passingChordAlgorithms = { "inversion" };
        for (int i = 0; i < 10; ++i)
            f.script ({ 0 });

        ChordProgressionStages::applyFlow (run, c.value);

        EXPECT_EQ (run.chordStarts, c.after) << c.label;
        EXPECT_EQ (run.chordsAmount, c.after.size()) << c.label;
        EXPECT_EQ (run.bassNotes.size(), c.after.size()) << c.label;
        EXPECT_EQ (run.chordNotes.size(), c.after.size()) << c.label;
    }
}

TEST (ChordVoicing, PassingChordsNeedAnAlgorithm)
{
    RunFixture f;
    auto& run = *f.run;
    run.chordStarts = { 1, 385 };
    run.bassNotes = { 45, 47 };
    run.chordNotes = chords ({ { 69 }, { 71 } });
    ChordProgressionStages::applyModify (run, "Remove passing chords algorithm (all)");
    ChordProgressionStages::applyFlow (run, "Add passing chords (2)");
    EXPECT_EQ (run.chordStarts, ints ({ 1, 385 }));
    EXPECT_TRUE (f.draws->requests.isEmpty());

    // without chord starts there is nowhere to put one
    RunFixture g;
    g.run->bassNotes = { 45 };
    g.run->chordNotes = chords ({ { 69 } });
    ChordProgressionStages::applyFlow (*g.run, "Add passing chords (2)");
    EXPECT_EQ (g.run->bassNotes.size(), 1);
}

TEST (ChordVoicing, PassingChordRules)
{
    const juce::Array<int> cMajor { 60, 64, 67 };
    const juce::Array<int> dMinor { 62, 65, 69 };
    const juce::Array<int> aMinorLow { 57, 60, 64 };
    struct Case
    {
        const char* rule;
        juce::Array<int> previous;
        juce::Array<int> next;
        int previousBass;
        int nextBass;
        juce::Array<int> notes;
        int bass;
    };
    const Case cases[] = {
        { "inversion", cMajor, dMinor, 48, 50, { 64, 67, 72 }, 48 },
        { "inversion", cMajor, aMinorLow, 48, 45, { 55, 60, 64 }, 48 },
        { "inversion", {}, dMinor, 48, 50, {}, 48 },
        { "movetopnoteup", cMajor, dMinor, 48, 50, { 60, 64, 69 }, 48 },
        { "movetopnoteup", { 60, 64, 127 }, dMinor, 48, 50, { 60, 64, 127 }, 48 },
        // next top at or above: two scale notes up (A, then B); below: one scale note down
        { "movetopnotecloser", cMajor, dMinor, 48, 50, { 60, 64, 71 }, 48 },
        { "movetopnotecloser", cMajor, aMinorLow, 48, 45, { 60, 64, 65 }, 48 },
        { "movetopnotecloser", { 60, 64, 126 }, { 127 }, 48, 50, { 60, 64, 126 }, 48 },
        // the bass moves to the first chord tone (in list order) above or below it
        { "bass", { 55, 60, 64 }, dMinor, 48, 50, { 55, 60, 64 }, 55 },
        { "bass", { 55, 60, 64 }, dMinor, 48, 40, { 55, 60, 64 }, 43 },
        { "bass", { 60, 72 }, dMinor, 48, 50, { 60, 72 }, 48 },
        // a suspension on a coming bass note outside the scale has no notes
        { "sus", cMajor, dMinor, 48, 49, {}, 48 },
        { "test", cMajor, dMinor, 48, 50, { 84, 88, 91 }, 48 },
        { "unknown", cMajor, dMinor, 48, 50, cMajor, 48 },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("C", "Major");
        int bass = c.previousBass;
        const auto notes = ChordProgressionStages::makePassingChord (*f.run, c.rule, c.previous, c.next, c.nextBass, bass);
        EXPECT_EQ (notes, c.notes) << c.rule;
        EXPECT_EQ (bass, c.bass) << c.rule;
        EXPECT_TRUE (f.draws->requests.isEmpty()) << c.rule;
    }
}

TEST (ChordVoicing, SuspensionsSitOnTheComingBass)
{
    // D sus2 and D sus4 (or their sevenths before a four-note chord) inside the span of the next chord
    struct Case { juce::Array<int> next; ChordList possible; };
    const Case cases[] = {
        { { 62, 65, 69 }, { { 62, 64, 69 }, { 62, 67, 69 } } },
        { { 62, 65, 69, 72 }, { { 62, 64, 69, 72 }, { 62, 67, 69, 72 } } },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::Array<int>> seen;
        for (int draw = 0; draw < 2; ++draw)
        {
            RunFixture f ("C", "Major");
            f.script ({ draw });
            int bass = 48;
            const auto notes = ChordProgressionStages::makePassingChord (*f.run, "sus", { 60, 64, 67 }, c.next, 50, bass);
            EXPECT_EQ (bass, 50);
            EXPECT_EQ (f.draws->requests, ints ({ 2 }));
            seen.addIfNotAlreadyThere (notes);
        }
        EXPECT_EQ (seen.size(), 2);
        for (const auto& notes : c.possible)
            EXPECT_TRUE (seen.contains (notes)) << ::testing::PrintToString (notes);
    }
}

// -------------------------------------------------------------------------------------------------
// MIDI output

TEST (ChordVoicing, OutputWritesOneTrackOfChords)
{
    RunFixture f;
    auto& run = *f.run;
    run.totalLength = 1536;
    run.chordsAmount = 4;
    run.chordStarts = { 1, 385, 769, 1153 };
    run.bassNotes = { 45, 41, 43, 40 };
    run.chordNotes = chords ({ { 69, 60, 64 }, { 65 }, {}, { 64 } });

    juce::MidiFile file;
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    ChordProgressionStages::writeMidi (run, file, sequence);

    const juce::StringArray expected {
        "1 on 45", "1 on 69", "1 on 60", "1 on 64", "384 off 45", "384 off 69", "384 off 60", "384 off 64",
        "385 on 41", "385 on 65", "768 off 41", "768 off 65",
        "769 on 43", "1152 off 43",
        "1153 on 40", "1153 on 64", "1535 off 40", "1535 off 64",
    };
    EXPECT_EQ (describe (sequence), expected);
    EXPECT_EQ (file.getTimeFormat(), 96);
    ASSERT_EQ (file.getNumTracks(), 1);
    EXPECT_EQ (describe (*file.getTrack (0)), expected);

    for (auto* holder : sequence)
    {
        EXPECT_EQ (holder->message.getChannel(), 1);
        EXPECT_EQ (holder->message.getVelocity(), holder->message.isNoteOn() ? 100 : 0);
        if (holder->message.isNoteOn())
        {
            EXPECT_NE (holder->noteOffObject, nullptr) << "matched pairs are linked";
        }
    }
}

TEST (ChordVoicing, OutputFoldsNotesIntoRange)
{
    RunFixture f;
    auto& run = *f.run;
    run.totalLength = 768;
    run.chordsAmount = 1;
    run.chordStarts = { 0 };
    run.bassNotes = { 130 };
    run.chordNotes = chords ({ { -3, 127, 140 } });

    juce::MidiFile file;
    juce::MidiMessageSequence sequence;
    ChordProgressionStages::writeMidi (run, file, sequence);

    // by octaves, keeping the pitch class: 130 is 118, not the wrapped 2
    EXPECT_EQ (describe (sequence), juce::StringArray ({ "0 on 118", "0 on 9", "0 on 127", "0 on 116",
                                                         "767 off 118", "767 off 9", "767 off 127", "767 off 116" }));
}

TEST (ChordVoicing, OutputWithoutChords)
{
    RunFixture f;
    f.run->chordsAmount = 0;
    juce::MidiFile file;
    file.addTrack (juce::MidiMessageSequence());
    file.addTrack (juce::MidiMessageSequence());
    juce::MidiMessageSequence sequence;
    ChordProgressionStages::writeMidi (*f.run, file, sequence);
    ASSERT_EQ (file.getNumTracks(), 1);
    EXPECT_EQ (file.getTrack (0)->getNumEvents(), 0);
}
