/*
 * Runs whole generations against small concept pages written to disk and compares the resulting
 * page with expected note values. SetUp writes the pages; a test then sets row and page parameters
 * on t, calls generate() and reads the page back through layout() or pageXml(). The note values
 * are chosen so that a number tells which file and group a pattern came from. After a setting
 * changes, generate() has to run again before the page is read.
 */
#include "TessivaneTestSupport.h"

using namespace subprojecttest;

namespace
{
    class TessivaneGeneration : public TessivaneFixture
    {
    protected:
        // Runs after t has been constructed, so t was built while both concept folders were still
        // missing and generate() has to find these files itself.
        void SetUp() override
        {
            // three chord groups of one pattern each, in two variants
            writeConcept ("chords", "Three 01.pge", { "0|-|-|-", "1|-|-|-", "2|-|-|-" });
            // The second variant continues the numbering, so a first note of 4 means this file and
            // its middle group.
            writeConcept ("chords", "Three 02.pge", { "3|-|-|-", "4|-|-|-", "5|-|-|-" });
            // melody variants told apart by their note
            for (int i = 1; i <= 3; ++i)
                writeConcept ("merged", "Tune 0" + juce::String (i) + ".pge", { juce::String (10 + i) + "|-|" + juce::String (10 + i) + "|-" });
            // The notes 20 and 30 lie outside the chords (0 to 5) and the tunes (11 to 13), so a
            // value names its row.
            writeConcept ("merged", "Low 01.pge", { "20|-|-|-|-|-|-|-" });
            writeConcept ("merged", "High 01.pge", { "30|-" });
        }

        PageModel& page() { return *model.pages[model.currentPageNumber]; }

        // The page's active patterns in page order: the first note value and whether the pattern
        // heads a group.
        juce::StringArray layout()
        {
            // Inactive patterns are left out. A first step that is a hold or a stop both read as
            // "#", so a silenced group head becomes "G#", a sounding one "G3" and a joined tune
            // "11".
            juce::StringArray result;
            for (auto* p : page().getPatternModels())
                if (p->active == 1)
                    result.add ((p->inputSource >= 0 ? "G" : "") + (p->steps[0]->isNote ? juce::String (p->steps[0]->noteValue) : juce::String ("#")));
            return result;
        }

        juce::String pageXml()
        {
            // The caller owns the returned XML. Its text covers more of the page than layout()
            // does, so it suits the comparison of two runs.
            std::unique_ptr<juce::XmlElement> xml (model.loadSave->getXmlForPageModel (&page(), 0, true));
            return xml->toString();
        }

        SubProjectTessivane t { &model };
    };
}

TEST_F (TessivaneGeneration, SeedPicksEachRowsFileAsTheIndependentGeneratorSays)
{
    t.chords.pattern->setValue ("Three", -1, false);
    t.top.pattern->setValue ("Tune", -1, false);
    // Set after the patterns, because a notified pattern change would replace the seed.
    t.rndSeeds.set (0, 987654);

    // chords file, three pattern seeds; then per top pass: file, group, pattern seed; the pass
    // that ends the row draws its file too
    const auto draws = referenceDraws (987654, { "int", "int", "int", "int", "int", "1", "int", "int", "1", "int", "int", "1", "int", "int" });
    // Index 0 is the chords file, 1 to 3 the chord pattern seeds, and three passes of three draws
    // follow from index 4. Index 13 is the file draw of the pass that ends the row.
    ASSERT_EQ (draws.size(), 14);
    // A file draw is itself a seed: a fresh generator started from it gives the variant, from 0 to
    // count - 1.
    const auto pick = [] (const juce::String& seed, int count) { return referenceDraws (seed.getLargeIntValue(), { juce::String (count) })[0].getIntValue(); };

    const int chordsVariant = pick (draws[0], 2);
    const int firstChord = chordsVariant == 0 ? 0 : 3;
    juce::StringArray expected;
    for (int k = 0; k < 3; ++k)
    {
        expected.add ("G" + juce::String (firstChord + k));
        // The file draws of the passes sit at 4, 7 and 10. With the second chords variant, k = 1
        // and a pick of 2, the pair is "G4", "13".
        expected.add (juce::String (11 + pick (draws[4 + 3 * k], 3)));
    }

    t.generate();
    EXPECT_EQ (layout(), expected);

    // the same seed rebuilds the same page
    const auto first = pageXml();
    t.generate();
    EXPECT_EQ (pageXml(), first);
    EXPECT_EQ (t.rndSeed, 987654);
    EXPECT_EQ (t.getRecordedChecksum (0), t.getChecksumForParameters (0));
}

TEST_F (TessivaneGeneration, WithoutChordsTheTopRowLeadsAndTheOthersJoinIt)
{
    // The chords row starts at "04s beat", so it has to be switched off explicitly.
    t.chords.pattern->setValue ("Nothing", -1, false);
    t.top.pattern->setValue ("Tune", -1, false);
    t.bottom.pattern->setValue ("Low", -1, false);
    t.generate();

    const auto result = layout();
    ASSERT_EQ (result.size(), 2) << result.joinIntoString (",");
    // No seed is fixed here, so any of the tunes 11 to 13 may come up; the shared leading 1 covers
    // them all.
    EXPECT_TRUE (result[0].startsWith ("G1"));
    EXPECT_EQ (result[1], "20");
}

TEST_F (TessivaneGeneration, MelodyRowsJoinEveryChordGroupWithSoloMuteAndRepeats)
{
    t.chords.pattern->setValue ("Three", -1, false);
    t.top.pattern->setValue ("High", -1, false);
    t.bottom.pattern->setValue ("Low", -1, false);
    t.bottom.repeat->setValue ("Off", -1, false);
    t.generate();

    const auto result = layout();
    // Three groups of chord, top and bottom, in that order: group 1 takes the indices 3, 4 and 5.
    ASSERT_EQ (result.size(), 9) << result.joinIntoString (",");
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (result[3 * k].startsWith ("G"));
        EXPECT_EQ (result[3 * k + 1], "30");
        EXPECT_EQ (result[3 * k + 2], "20");
    }
    for (auto* p : page().getPatternModels())
        if (p->active == 1 && p->steps[0]->noteValue == 20)
        {
            // "Off" in the row's repeat arrives in the pattern as -1.
            EXPECT_EQ (p->repeat, -1);
        }

    // a soloed bottom row silences the others: they stay in their groups as stops
    t.bottom.solo->setValue ("On", -1, false);
    t.generate();
    const auto soloed = layout();
    ASSERT_EQ (soloed.size(), 9);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (soloed[3 * k], "G#");
        EXPECT_EQ (soloed[3 * k + 1], "#");
        EXPECT_EQ (soloed[3 * k + 2], "20");
    }
    // Looks at the silenced melody patterns only; group heads are skipped by their inputSource.
    // Such a pattern shrinks to a single stop step.
    for (auto* p : page().getPatternModels())
        if (p->active == 1 && p->inputSource < 0 && ! p->steps[0]->isNote)
        {
            EXPECT_EQ (p->length, 1);
        }
}

TEST_F (TessivaneGeneration, OnlyOneMelodyRowPlaysPerGroup)
{
    t.chords.pattern->setValue ("Three", -1, false);
    t.top.pattern->setValue ("High", -1, false);
    t.extra.pattern->setValue ("Low", -1, false);
    t.fx2->setValue (SubProjectTessivane::pickOneMelodyRow, -1, false);
    t.rndSeeds.set (0, 5);

    // The first draw below 2 chooses between the two candidates, so this seed decides group 0
    // alone.
    const int first = referenceDraws (5, { "2" })[0].getIntValue();
    t.generate();
    const auto result = layout();
    ASSERT_EQ (result.size(), 9) << result.joinIntoString (",");

    // candidates [top, extra]: group 0 the drawn one, then extra, then top
    const juce::String playing[] = { first == 0 ? "top" : "extra", "extra", "top" };
    // Later groups follow their own number modulo 2: group 1 gives extra and group 2 top, whatever
    // was drawn. Extra may thus play twice running. The row left out keeps its place as a stop, so
    // the count stays 9.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (result[3 * k + 1], playing[k] == "top" ? "30" : "#") << k;
        EXPECT_EQ (result[3 * k + 2], playing[k] == "extra" ? "20" : "#") << k;
    }
}

TEST_F (TessivaneGeneration, RepeatForeverCopiesTheChordsTwelveTimes)
{
    writeConcept ("chords", "Pair 01.pge", { "0|-|-|-", "1|-|-|-" });
    t.chords.pattern->setValue ("Pair", -1, false);
    t.chords.fx1->setValue ("Make it ZorodEzuz (repeat forever)", -1, false);
    t.generate();

    const auto patterns = page().getPatternModels();
    // Two groups copied twelve times fill 24 slots; the loop runs on to 30 to see that the slots
    // behind them are inactive.
    for (int slot = 0; slot < 30; ++slot)
    {
        EXPECT_EQ (patterns[slot]->active, slot < 24 ? 1 : 0) << slot;
        if (slot < 24)
        {
            EXPECT_EQ (patterns[slot]->repeat, -2) << slot;
            // The pair is repeated as a whole, so the notes alternate 0, 1, 0, 1 rather than
            // coming in blocks.
            EXPECT_EQ (patterns[slot]->steps[0]->noteValue, slot % 2) << slot;
        }
    }
}

TEST_F (TessivaneGeneration, PageSettingsFollowModeArpAndPageTransformation)
{
    t.chords.pattern->setValue ("Three", -1, false);
    t.operationMode->setValue ("Keep on running", -1, false);
    t.arpMode->setValue ("Octave cycle", -1, false);
    t.generate();
    EXPECT_EQ (page().patternTriggerType, 2);
    EXPECT_EQ (page().arpType, 1);

    // Back to the default mode, which shows that a second generation overwrites the trigger type
    // left by the first.
    t.operationMode->setValue ("Restart on chord change", -1, false);
    t.generate();
    EXPECT_EQ (page().patternTriggerType, 1);
}

TEST_F (TessivaneGeneration, ShippedConceptPagesLoadAndFillEveryRow)
{
    const auto source = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("src/subprojects/concepts");
    for (const auto* folder : { "chords", "merged" })
    {
        // Copying would merge into an existing folder, so the small test concepts have to go first
        // or they would appear among the choices.
        LoadSave::dataDirectory.getChildFile (folder).deleteRecursively();
        ASSERT_TRUE (source.getChildFile (folder).copyDirectoryTo (LoadSave::dataDirectory.getChildFile (folder)));
    }

    // Built after the copy because the choice lists are filled on construction; t still has the
    // older lists.
    SubProjectTessivane shipped (&model);
    EXPECT_EQ (shipped.chords.pattern->options,
               (juce::StringArray { "Nothing", "04s beat", "Offbeat stabs", "Whole notes" }));
    EXPECT_EQ (shipped.top.pattern->options,
               (juce::StringArray { "Nothing", "Arp up", "Bass octaves", "Bass roots", "Counter line", "Random melody" }));

    shipped.top.pattern->setValue ("Random melody", -1, false);
    shipped.bottom.pattern->setValue ("Bass roots", -1, false);
    shipped.extra.pattern->setValue ("Counter line", -1, false);
    shipped.generate();

    // the default chords concept has one group; every row joins it
    EXPECT_EQ (layout().size(), 4) << layout().joinIntoString (",");
    EXPECT_TRUE (layout()[0].startsWith ("G"));

    // The edit member derives its value from the row's current pattern choice and has to be told
    // to recalculate.
    shipped.extra.edit->calculateDataString (-1);
    EXPECT_EQ (shipped.extra.edit->getValue (-1), "Counter line|editable");
}
