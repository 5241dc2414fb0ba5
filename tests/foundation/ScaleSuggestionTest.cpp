#include "TestSupport.h"
#include "foundation/ScaleModel.h"

namespace
{
    using Chords = juce::Array<juce::Array<int>>;

    const char* const separator = "------------";

    juce::Array<int> startTicks (int numChords)
    {
        juce::Array<int> ticks;
        for (int i = 0; i < numChords; ++i)
            ticks.add (i * 384);
        return ticks;
    }

    juce::StringArray suggest (const Chords& chords, bool includeAllScales, int numChordsConsidered = -1)
    {
        ScaleModel model;
        return model.getSuggestedScalesForChords (startTicks (numChordsConsidered < 0 ? chords.size() : numChordsConsidered),
                                                  chords, includeAllScales);
    }

    juce::StringArray names (std::initializer_list<const char*> list)
    {
        juce::StringArray array;
        for (auto* name : list)
            array.add (name);
        return array;
    }

    const juce::Array<int> cMajorChord { 60, 64, 67 };
    const juce::Array<int> fMajorChord { 53, 57, 60 };
    const juce::Array<int> gMajorChord { 55, 59, 62 };
    const juce::Array<int> eMajorChord { 52, 56, 59 };
}

TEST (ScaleSuggestion, DiatonicProgressionRanksTheTonicFirstAndListsTheModes)
{
    const Chords progression { cMajorChord, fMajorChord, gMajorChord, juce::Array<int> { 48, 64, 67, 72 } };
    const auto expected = names ({ "C Major", "A Minor", separator, "A Aeolian", "B Locrian", "C Ionian", "D Dorian",
                                   "E Phrygian", "F Lydian", "G Mixolydian" });
    EXPECT_EQ (suggest (progression, false), expected);

    // with every scale that holds all the notes appended after a second separator, sorted
    auto expectedAll = expected;
    expectedAll.add (separator);
    expectedAll.addArray (names ({ "A Aeolian", "A Chromatic", "A Minor", "A# Chromatic", "B Chromatic", "B Locrian",
                                   "C Chromatic", "C Ionian", "C Major", "C# Chromatic", "D Chromatic", "D Dorian",
                                   "D# Chromatic", "E Chromatic", "E Phrygian", "F Chromatic", "F Lydian", "F# Chromatic",
                                   "G Chromatic", "G Mixolydian", "G# Chromatic" }));
    EXPECT_EQ (suggest (progression, true), expectedAll);
}

TEST (ScaleSuggestion, HarmonicMinorWithoutModes)
{
    const Chords progression { juce::Array<int> { 57, 60, 64 }, juce::Array<int> { 50, 53, 57 }, eMajorChord, juce::Array<int> { 45, 60, 64, 69 } };
    const auto expected = names ({ "A Harmonic Minor", separator });
    EXPECT_EQ (suggest (progression, false), expected);
    // no modes fit, so the list of all scales is not added either
    EXPECT_EQ (suggest (progression, true), expected);
}

TEST (ScaleSuggestion, FallsBackToRootsAndFifthsWhenAllNotesFitNoMainScale)
{
    // C major then E major: G and G# together fit no main scale, so the first chord plus the
    // roots and fifths of the others decide. Every diatonic mode that holds C, E, G and B is listed
    // (those of C major and of G major), more than the seven a quick reading would expect.
    const Chords progression { cMajorChord, eMajorChord };
    const auto mainAndModes = names ({ "C Major", "A Minor", "E Harmonic Minor", "E Minor", "G Major", separator,
                                       "A Aeolian", "A Dorian", "B Locrian", "B Phrygian", "C Ionian", "C Lydian",
                                       "D Dorian", "D Mixolydian", "E Aeolian", "E Phrygian", "F Lydian", "F# Locrian",
                                       "G Ionian", "G Mixolydian" });
    EXPECT_EQ (suggest (progression, false), mainAndModes);

    // all fitting scales come from the notes of every chord only: just the twelve chromatic ones
    auto expectedAll = mainAndModes;
    expectedAll.add (separator);
    expectedAll.addArray (names ({ "A Chromatic", "A# Chromatic", "B Chromatic", "C Chromatic", "C# Chromatic", "D Chromatic",
                                   "D# Chromatic", "E Chromatic", "F Chromatic", "F# Chromatic", "G Chromatic", "G# Chromatic" }));
    EXPECT_EQ (suggest (progression, true), expectedAll);
}

TEST (ScaleSuggestion, NothingFits)
{
    EXPECT_TRUE (suggest ({ juce::Array<int> { 60, 61, 62, 63 } }, true).isEmpty());
    EXPECT_TRUE (suggest ({}, true).isEmpty());
    // fewer than three pitch classes take part in no set
    EXPECT_TRUE (suggest ({ juce::Array<int> { 60, 67, 72 } }, true).isEmpty());
}

TEST (ScaleSuggestion, TonicRanking)
{
    // a major seventh opening the progression brings its major scale to the front
    const Chords sevenths { juce::Array<int> { 48, 52, 55, 59 }, juce::Array<int> { 50, 53, 57 }, gMajorChord };
    EXPECT_EQ (suggest (sevenths, false)[0], "C Major");

    // a closing minor chord brings the minor scale to the front
    const Chords closingMinor { fMajorChord, gMajorChord, juce::Array<int> { 57, 60, 64 } };
    const auto ranked = suggest (closingMinor, false);
    EXPECT_EQ (ranked[0], "A Minor");
    EXPECT_EQ (ranked[1], "C Major");

    // two-note chords match no tonic chord: the main scales stay in plain sorted order
    const Chords dyads { juce::Array<int> { 60, 64 }, juce::Array<int> { 62, 65 }, juce::Array<int> { 67, 71 } };
    const auto plain = suggest (dyads, false);
    ASSERT_GE (plain.size(), 3);
    EXPECT_EQ (plain[0], "A Minor");
    EXPECT_EQ (plain[1], "C Major");
    EXPECT_EQ (plain[2], separator);
}

TEST (ScaleSuggestion, OnlyTheFirstChordsCount)
{
    const auto cAlone = suggest ({ cMajorChord }, false);
    ASSERT_FALSE (cAlone.isEmpty());
    EXPECT_EQ (cAlone[0], "C Major");
    EXPECT_TRUE (cAlone.contains ("F Harmonic Minor"));

    // a clashing chord beyond the counted ones is ignored
    const Chords withClash { cMajorChord, juce::Array<int> { 54, 58, 61 } };
    EXPECT_EQ (suggest (withClash, false, 1), cAlone);
    EXPECT_NE (suggest (withClash, false), cAlone);

    // a missing chord counts as empty
    EXPECT_EQ (suggest ({ cMajorChord }, false, 2), cAlone);
}

TEST (ScaleSuggestion, ChordNamesOnTheScale)
{
    ScaleModel cMajor;
    cMajor.setScaleNumber (0);
    const auto chordNames = cMajor.getChordNamesForChordsOnScale();
    EXPECT_EQ (chordNames.size(), 75);
    const auto expectedStart = names ({ "D m7", "E m7", "A m7", "D m9", "A m9", "E 9+5", "B 9+5", "D m", "E m", "A m",
                                        "C major", "F major", "G major" });
    EXPECT_EQ (juce::StringArray (chordNames.begin(), expectedStart.size()), expectedStart);
    EXPECT_FALSE (chordNames.contains ("C m"));
    EXPECT_TRUE (chordNames.contains ("G 7"));
    EXPECT_FALSE (chordNames.contains ("C 7"));

    ScaleModel cMinor;
    cMinor.setScaleNumber (1);
    EXPECT_TRUE (cMinor.getChordNamesForChordsOnScale().contains ("C hvn"));

    ScaleModel chromatic;
    EXPECT_EQ (chromatic.getChordNamesForChordsOnScale().size(), 40 * 12);
}

TEST (ScaleSuggestion, ChordsForAScaleDegree)
{
    ScaleModel cMajor;
    cMajor.setScaleNumber (0);
    const juce::StringArray allowed { "major", "m", "7", "maj7" };

    using Offsets = juce::Array<juce::Array<int>>;
    EXPECT_EQ (cMajor.getChordsForScaleIndex (0, allowed, false, false),
               (Offsets { juce::Array<int> { 0, 4, 7 }, juce::Array<int> { 0, 4, 7, 11 } }));

    const Offsets withInversions { juce::Array<int> { -3, 0, 4 }, juce::Array<int> { 5, -3, 0 }, juce::Array<int> { 0, 4, 7 },
                                   juce::Array<int> { 5, -3, 0, 4 }, juce::Array<int> { 0, 4, 7, 11 } };
    EXPECT_EQ (cMajor.getChordsForScaleIndex (0, allowed, true, true), withInversions);
    // the degree wraps around the scale
    EXPECT_EQ (cMajor.getChordsForScaleIndex (7, allowed, false, true), withInversions);

    // degree 4 (G): the dominant seventh fits there
    EXPECT_TRUE (cMajor.getChordsForScaleIndex (4, allowed, false, false).contains (juce::Array<int> { 0, 4, 7, 10 }));

    // no-bass variants are allowed only by their own names
    const auto noBass = cMajor.getChordsForScaleIndex (0, juce::StringArray { "major_noBass", "maj7_noBass" }, false, true);
    EXPECT_EQ (noBass, (Offsets { juce::Array<int> { 4, 7 }, juce::Array<int> { 4, 7, 11 } }));
    EXPECT_TRUE (cMajor.getChordsForScaleIndex (0, juce::StringArray { "major_no" }, false, true).isEmpty());

    // a negative degree selects pitch class C whatever the root (in G major: C major, not a chord
    // on F#, the degree below the root); an empty scale gives nothing
    ScaleModel gMajor;
    gMajor.setScaleNumber (0);
    gMajor.setRootNote (7);
    EXPECT_EQ (gMajor.getChordsForScaleIndex (-1, juce::StringArray { "major", "m" }, false, false),
               (Offsets { juce::Array<int> { 0, 4, 7 } }));
    EXPECT_TRUE (gMajor.getChordsForScaleIndex (6, juce::StringArray { "major", "m" }, false, false).isEmpty());
    gMajor.setScaleNoteJumpArray ({});
    EXPECT_TRUE (gMajor.getChordsForScaleIndex (0, allowed, false, true).isEmpty());
}
