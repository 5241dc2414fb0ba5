/*
 * Runs page scripts on small starting presets and checks the steps, random draws, seeds and stored
 * page XML they leave behind. A body goes either through a whole patch, built and then run on its
 * first page, or through a direct run whose variables, target and seeds stay open to inspection
 * afterwards. Two tests start child processes, so that an outside reader or a second process
 * confirms the result. The fixture's services are shared within a test: collections stay set from
 * one case to the next, and the name counter is cleared where two patches need the same name,
 * because the name is part of the seed.
 */
#include "PatchTestSupport.h"
#include "patches/PageScriptActions.h"
#include "patterns/Transformers.h"

#include <map>

using namespace patchtest;

namespace
{
    // Adds to the patch fixture a way to get at a page's stored XML, a reading of that XML by an
    // outside parser, and one patch whose actions build on each other through the slots.
    class PageScriptFixture : public PatchFixture
    {
    protected:
        // The page XML that a page's run stored.
        static juce::String storedXml (PatchModel& patch, int page = 0)
        {
            // A page without stored XML gives an empty string, so a caller fails on its comparison
            // instead of on a null pointer.
            const auto& xml = patch.pages[page]->pageXml;
            return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat()) : juce::String();
        }

        // Turns page XML into one line to compare: the arpType, then the steps of each active
        // pattern, joined by semicolons. Steps are sorted by their index attribute, so their order
        // in the file does not matter. Step type 0 is written as "-", 1 as "#" and 2 as its note
        // value, which gives text such as "arpType=1;0|-|2|-".
        static juce::String readWithXmlEtree (const juce::String& xml)
        {
            // The file has to exist until the child has read it, so the folder is held for the
            // whole function.
            testsupport::TemporaryFolder folder;
            const auto file = folder.get().getChildFile ("page.xml");
            file.replaceWithText (xml);
            // With "-c" the program text is an argument itself, and the path after it arrives as
            // sys.argv[1].
            const auto reader = testsupport::runProcess ({ "python3", "-c",
                "import sys, xml.etree.ElementTree as ET\n"
                "page = ET.parse(sys.argv[1]).getroot()\n"
                "out = ['arpType=' + page.get('arpType')]\n"
                "for p in page.findall('pattern'):\n"
                "    if p.get('active') != '1':\n"
                "        continue\n"
                "    steps = sorted(p.find('patternsteps').findall('step'), key=lambda s: int(s.get('index')))\n"
                "    kinds = {'0': lambda s: '-', '1': lambda s: '#', '2': lambda s: s.get('noteValue')}\n"
                "    out.append('|'.join(kinds[s.get('stepType')](s) for s in steps))\n"
                "print(';'.join(out))\n",
                file.getFullPathName() });
            // A failing reader is recorded here together with what it printed; the text is still
            // returned, so the caller's comparison reports as well.
            EXPECT_EQ (reader.exitCode, 0u) << reader.output;
            return reader.output.trim();
        }

        // Preset, target, a pattern replacement, slot copies and pastes and placeholders.
        std::unique_ptr<PatchModel> makeSlotFixture()
        {
            // The order of the lines matters. Slot 3 gets 0|-|2|- and slot 1 the whole eight steps
            // while pattern 1 is the target. Pattern 2 then becomes 0|-|2|- from slot 3, and slot
            // 1 is laid over it from step 2, which leaves 0|-|0|-: the six steps that do not fit
            // are dropped and the pattern keeps its length of four.
            return makePatch ("slot fixture", { "0|-|1|-", "3|3|3|3", "9|9|9|9" },
                              "setArpType: ARP_OCTAVE_CYCLE\n"
                              "setTmpVarA: 0.5 THEN setTmpVarB: 2\n"
                              "Action target: 1\n"
                              "Action replaceWithPattern: 0|-|2|-|4|-|#|-\n"
                              "Action copyPatternAreaToSlot: 0.0, tmpVarA, 3\n"
                              "Action copyPatternToSlot: 1\n"
                              "Action target: tmpVarB THEN Action pastePatternFromSlot: 3\n"
                              "Action pastePatternFromSlotToPosition: 1, tmpVarA\n"
                              "Action target: 3\n"
                              "Action pitchByUsingSlotData: 3, 1");
        }
    };

    // Encloses the payload in the child's output, where the test framework prints lines of its
    // own. Base64 has no "@", so the payload cannot contain the marker.
    const char* xmlMarker = "@@PAGE-XML@@";
}

//==================================================================================================
TEST_F (PageScriptFixture, SlotFixtureGivesTheExpectedPageXmlInEveryProcess)
{
    auto patch = makeSlotFixture();
    runFirstPage (*patch);
    const auto xml = storedXml (*patch);
    // Both checks below need real XML; stopping here shows the start of what was stored instead.
    ASSERT_TRUE (xml.startsWith ("<?xml")) << xml.substring (0, 200);

    // Slot 3 holds steps 0..int(0.5 x 7) of the replaced pattern; slot 1 all of it, pasted from
    // step int(0.5 x 4) of the second pattern; the third pattern gets the offsets of slot 3.
    EXPECT_EQ (readWithXmlEtree (xml), "arpType=1;0|-|2|-|4|-|#|-;0|-|0|-;9|9|11|11");
    // None of the actions used forbids caching, so the run leaves the page marked as generated.
    EXPECT_TRUE (patch->pages[0]->generated);

    // A fresh process builds the same bytes.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The helper test has the DISABLED_ prefix, so a normal run skips it. The child therefore
    // needs the flag that admits disabled tests as well as the filter that picks this one.
    // Renaming the helper means changing the filter too.
    const auto child = testsupport::runProcess ({ self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=PageScriptFixture.DISABLED_PrintSlotFixtureXml" });
    // Takes what stands between the first two markers and drops the framework's lines around them.
    const auto encoded = child.output.fromFirstOccurrenceOf (xmlMarker, false, false).upToFirstOccurrenceOf (xmlMarker, false, false);
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, encoded.trim())) << child.output;
    // Compares the text itself and not the parsed steps, so a different attribute order or a
    // changed blank would count as a difference.
    EXPECT_EQ (decoded.toUTF8(), xml);
}

// Run by the test above in a child process.
TEST_F (PageScriptFixture, DISABLED_PrintSlotFixtureXml)
{
    // Has to build the same patch as the parent test, hence the shared factory. The new process
    // starts with a name counter of its own, so the name, and with it the seed, is the same.
    auto patch = makeSlotFixture();
    runFirstPage (*patch);
    const auto xml = storedXml (*patch);
    // Base64 carries line breaks and characters outside ASCII through the console unchanged. The
    // byte count leaves out the terminating zero, so the decoded text has exactly the length of
    // the original.
    std::cout << xmlMarker << juce::Base64::toBase64 (xml.toRawUTF8(), xml.getNumBytesAsUTF8()) << xmlMarker << std::endl;
}

//==================================================================================================
TEST_F (PageScriptFixture, SeedsAndDrawsMatchTheReference)
{
    // The seed text of this name and page 0 hashes to INT_MIN, whose absolute value needs 64 bits.
    const juce::String intMinName ("bassYJrKrKuc");
    // If the hash function ever gave another value, the rows below would still agree but no longer
    // cover this edge, so the test stops here first.
    ASSERT_EQ (juce::String (intMinName + "0").hashCode(), std::numeric_limits<int>::min());

    const juce::StringArray names { "bass", intMinName, "Chords 002" };
    const int pageIndices[] = { 0, 3 };

    // The reference takes its arguments in groups of three, a name, a page index and the number of
    // entries to draw from, and prints one row for each group.
    juce::StringArray arguments { "python3", HALVORSINE_SOURCE_DIR "/tests/patches/page_script_reference.py" };
    for (auto& name : names)
        for (auto index : pageIndices)
            arguments.addArray ({ name, juce::String (index), "5" });
    // This row must stay last, because the check after the loop finds it by its position. Its 7
    // matches the seven entries of the collection used there.
    arguments.addArray ({ "1234", "5", "7" });

    const auto reference = testsupport::runProcess (arguments);
    ASSERT_EQ (reference.exitCode, 0u) << reference.output;
    juce::StringArray rows;
    rows.addLines (reference.output.trim());
    // Three names on two pages and the extra group make seven rows; a missing row would otherwise
    // shorten the loop unnoticed.
    ASSERT_EQ (rows.size(), names.size() * 2 + 1);

    // Entry n is the text "1n", so a drawn entry can be written below as "1" followed by the index
    // from the reference.
    services.collections.set ("five", { "10", "11", "12", "13", "14" });

    for (auto& row : rows)
    {
        juce::StringArray cells;
        // Cells are split at tabs alone and no quote characters are set, so the blank in "Chords
        // 002" stays inside its cell.
        cells.addTokens (row, "\t", "");
        const auto name = cells[0];
        const int pageIndex = cells[1].getIntValue();
        SCOPED_TRACE (row.toStdString());

        // The second cell is appended as text, as the seed text is the name followed directly by
        // the page index: "bass" and 3 give "bass3".
        EXPECT_EQ ((name + cells[1]).hashCode(), cells[2].getIntValue());

        // The seed of any page index, through the run's set-up.
        PatchModel patch (&model, &services);
        // Set directly and not through a script, so no number is added to the name and the seed
        // text is the one in the row.
        patch.name = name;
        PatchPageModel patchPage (&patch, pageIndex, "Page 1:\n");
        PageModel page (&model, PageModel::patchPageIndex);
        // Building the run is enough to work out the seed; no script line has to run. This also
        // reaches page 3 of a patch that has no such page in its list.
        PageScriptRun run (patchPage, &page);
        EXPECT_EQ (run.pageSeed, cells[3].getIntValue());

        // runFirstPage runs page 0, so rows for another page end with their seed. The "1234" row
        // is used after the loop.
        if (pageIndex != 0 || name == "1234")
            continue;

        // Page 0 of a patch with that name: the block's pick, then the collection draw.
        services.nameCounter.clear();
        // The counter was cleared just before, so the patch keeps the plain name. The block has
        // five candidates and a blank line, which must not count: the pick is compared with a draw
        // from five, and a sixth candidate would shift it.
        auto picked = makePatch (name, { "7" },
                                 "Action target: 1\nSelectJustOne\n"
                                 "Action replaceWithPattern: 0\n\nAction replaceWithPattern: 1\n"
                                 "Action replaceWithPattern: 2\nAction replaceWithPattern: 3\n"
                                 "Action replaceWithPattern: 4\nEndOfSelectJustOne\n"
                                 "Action appendRandomPatternFrom: five");
        runFirstPage (*picked);
        // Shows two draws in order, which must come from the same random sequence. If the
        // reference gives 2 and then 3, the block runs its third line and the collection gives
        // "13", so the steps are "2|13".
        EXPECT_EQ (resultSteps (*picked), cells[4] + "|1" + cells[5]);
    }

    // "setRndSource: RND_CHORDS" seeds from the hash in decimal: the reference row of the text
    // "1234" + "5"; the draw after it follows that seed.
    services.collections.set ("seven", { "0", "1", "2", "3", "4", "5", "6" });
    const auto chordsRow = juce::StringArray::fromTokens (rows[rows.size() - 1], "\t", "");
    // 12345 written in decimal is the text "12345", the same as the name "1234" followed by page
    // index 5, which is how a row of the reference can serve for a chord hash.
    services.hashCode = 12345;
    auto reseeded = makePatch ("any name", { "7" }, "Action target: 1\nAction setRndSource: RND_CHORDS\n"
                                                    "Action appendRandomPatternFrom: seven");
    runFirstPage (*reseeded);
    // The patch name has no part in this draw. The start step 7 stays, and the first draw after
    // the new seed picks the appended entry.
    EXPECT_EQ (resultSteps (*reseeded), "7|" + chordsRow[4]);
    // The steps now depend on the chord hash and not on the patch alone, so the page must not be
    // kept as generated.
    EXPECT_FALSE (reseeded->pages[0]->generated);
}

//==================================================================================================
TEST_F (PageScriptFixture, LineStatementsThenPartsAndPlaceholders)
{
    // The last argument is the length of the run in ticks. The names in the setTmpVarD line begin
    // alike, so the longer ones have to be replaced first: putting in eventPosition early would
    // turn eventPositionRangeStart into "96RangeStart".
    auto result = runDirectly ("statements", { "0|-|-|-", "5" },
                               "setTmpVarA: \"5|4\" THEN setTmpVarC: 0.5\n"
                               "setTmpVarB: tmpVarA\n"
                               "//setTmpVarD: asklgjhask\n"
                               "Action target: 2\n"
                               "Action setEventPosition: 96, 48\n"
                               "setTmpVarD: eventPositionRangeStartInCurrentSteps eventPositionRangeStartRelative "
                               "eventPositionRangeStart eventPositionInCurrentSteps eventPositionRelative eventPosition\n"
                               "EventFilterProbability: 0.25\n"
                               "EventFilterMaxNumberOfEvents: 3\n",
                               384);
    auto& run = *result.run;

    EXPECT_EQ (run.temporaryVariables[0], "\"5|4\"");
    // The placeholder was replaced when the line ran, and the quotes belong to the value.
    EXPECT_EQ (run.temporaryVariables[1], "\"5|4\"");
    // The part after THEN ran as a statement of its own, with the quoted "|" before it left alone.
    EXPECT_EQ (run.temporaryVariables[2], "0.5");
    // Here 24 ticks make a step and 384 the whole run. The range start 48 gives step 2 and 48 /
    // 384 = 0.125; the position 96 gives step 4 and 96 / 384 = 0.25.
    EXPECT_EQ (run.temporaryVariables[3], "2 0.125 48 4 0.25 96");
    EXPECT_DOUBLE_EQ (run.eventFilterProbability, 0.25);
    EXPECT_EQ (run.eventFilterMaxNumberOfEvents, 3);

    // The same run goes on from here, so each line below starts from the state that the lines
    // before it left.
    run.runLine ("EventFilterReset");
    EXPECT_DOUBLE_EQ (run.eventFilterProbability, 1.0);
    EXPECT_EQ (run.eventFilterMaxNumberOfEvents, 10000);

    // Relative positions are written with six significant digits; without a target the derived
    // values stay.
    run.runLine ("Action setEventPosition: 3, 0");
    // 3 / 384 is exactly 0.0078125, which fits into the six digits without rounding.
    EXPECT_EQ (run.replacePlaceholders ("eventPositionRelative"), "0.0078125");
    run.runLine ("Action target: 0");
    // Targets are counted from 1, so 0 selects nothing and clears the earlier target.
    EXPECT_FALSE (run.hasTarget());
    run.runLine ("Action setEventPosition: 200, 100");
    EXPECT_EQ (run.eventPosition, 200);
    // Still the 0 that position 3 gave. With a target, 200 ticks at 24 a step would have given 8.
    EXPECT_EQ (run.eventPositionInCurrentSteps, 0);

    // A commented "Action target" still selects, and "currentRunNumberOfSteps" follows the target.
    run.runLine ("// Action target: 1 THEN Action replaceWithPattern: 1|currentRunNumberOfSteps");
    // The steps are read through the target pointer next, so a missing target has to end the test
    // here.
    ASSERT_TRUE (run.hasTarget());
    // The placeholder inside the pattern text became 384 / 24 = 16 before the pattern was read.
    EXPECT_EQ (stepsOf (*run.targetPattern), "1|16");
}

TEST_F (PageScriptFixture, TargetsSelectBlocksAndCaching)
{
    // With a single entry the draw cannot vary, which keeps the expected steps fixed. In the block
    // below one run line gives 0|8|8, while two would give 0|8|8|8|8. The short name is also what
    // remains of "myTHENcollection" after the cut.
    services.collections.set ("my", { "8|8" });

    // "Action target: 2" with one active pattern leaves no target: the replacement is skipped.
    EXPECT_EQ (runBody ("0|-", "Action target: 2\nAction replaceWithPattern: 1|1"), "0|-");

    // A block of blank lines runs nothing, and the lines after it run normally.
    EXPECT_EQ (runBody ("0|-", "SelectJustOne\n\n   \nEndOfSelectJustOne\nAction replaceWithPattern: 2|2"), "2|2");

    // A commented line with the block word still opens a block: one of the two lines runs.
    EXPECT_EQ (runBody ("0", "//SelectJustOne\nAction appendRandomPatternFrom: my\nAction appendRandomPatternFrom: my\n"
                             "EndOfSelectJustOne"), "0|8|8");

    // "THEN" inside an argument cuts it there.
    EXPECT_EQ (runBody ("0", "Action appendRandomPatternFrom: myTHENcollection"), "0|8|8");

    // Without "Action target" the page is the starting preset.
    auto untouched = makePatch ("untouched", { "4|4" }, "Action replaceWithPattern: 1");
    // This body goes in without a target line. The bodies given to runBody do change the pattern
    // without selecting one themselves, so they cannot show this case.
    runFirstPage (*untouched);
    EXPECT_EQ (resultSteps (*untouched), "4|4");

    // A stored page is not run again.
    auto patch = makePatch ("cached", { "0" }, "Action target: 1\nAction appendRandomPatternFrom: my");
    auto& page = *patch->pages[0];
    // The first call runs the script and stores the XML; the second must return with that result
    // in place.
    page.generateQorStringEtcFromOriginalScript();
    ASSERT_TRUE (page.generated);
    const auto* stored = page.pageXml.get();
    ASSERT_NE (stored, nullptr);
    page.generateQorStringEtcFromOriginalScript();
    // Compares addresses, because a page that ran again with the same seed could hold equal text
    // in a new object.
    EXPECT_EQ (page.pageXml.get(), stored);
}

//==================================================================================================
TEST_F (PageScriptFixture, SourceSlotAndSeedActions)
{
    // One collection with a single entry, so that draws are predictable, and one that exists but
    // has nothing to draw.
    services.collections.set ("one", { "1|2" });
    services.collections.set ("empty", {});

    // The steps before the run, the script lines, and the steps expected after it.
    struct Case { const char* start; const char* body; const char* expected; };
    // In the first case slot 7 becomes slot 5, so pasting slot 5 brings the pattern back after the
    // 9. The area 0.5 to 1.0 of four steps takes steps 2 and 3, counted from 0, which gives 3|4.
    // Pasting at 0.6 of five steps starts at step 3, so just 1|2 fits. In the pitch case the slot
    // holds 2|-|5|-, and a "-" keeps the offset before it: 2|2|5|5.
    const Case cases[] = {
        // Slot numbers are clamped to 0..5; an unused slot holds "0|-|-|-".
        { "1|2|3", "Action copyPatternToSlot: 7\nAction replaceWithPattern: 9\nAction pastePatternFromSlot: 5", "1|2|3" },
        { "1|2|3", "Action pastePatternFromSlot: -3", "0|-|-|-" },
        { "1|2|3", "Action pastePatternFromSlot: 2", "0|-|-|-" },
        // Entry counts: two entries where three are needed change nothing.
        { "1|2|3", "Action copyPatternAreaToSlot: 0.0, 0.5\nAction pastePatternFromSlot: 0", "0|-|-|-" },
        { "1|2|3", "Action copyPatternToSlot: 1, 2\nAction pastePatternFromSlot: 1", "0|-|-|-" },
        { "1|2|3|4", "Action copyPatternAreaToSlot: 0.5, 1.0, 2\nAction pastePatternFromSlot: 2", "3|4" },
        { "1|2|3|4", "Action copyPatternToSlot: 0\nAction replaceWithPattern: -|-|-|-|-\nAction pastePatternFromSlotToPosition: 0, 0.6", "-|-|-|1|2" },
        { "0|0|0|0", "Action replaceWithPattern: 2|-|5|-\nAction copyPatternToSlot: 1\nAction replaceWithPattern: 0|0|0|0\nAction pitchByUsingSlotData: 1", "2|2|5|5" },
        // Multi-string sections, trimmed; a missing section changes nothing.
        { "0", "Action replaceMultiStringSlotWithString: label !!b 1|2|3 !!t 4|5\nAction replaceWithPatternFromMultiStringSection: t", "4|5" },
        { "0", "Action replaceMultiStringSlotWithString: label !!b 1|2|3 !!t 4|5\nAction replaceWithPatternFromMultiStringSection: b", "1|2|3" },
        { "0", "Action replaceMultiStringSlotWithString: label !!b 1|2|3\nAction replaceWithPatternFromMultiStringSection: x", "0" },
        { "0", "Action replaceMultiStringSlotWithString: !![[ticksPerStep12]] 6|6\nAction replaceWithPatternFromMultiStringSection:", "6|6" },
        // Collections: fill modes, pastes with and without the stop, missing and empty collections.
        { "5|5|5|5|5|5", "Action fillAreaWithRandomPatternFrom: one, 0.0, 1.0", "1|2|1|2|1|2" },
        { "5|5|5|5|5|5", "Action fillAreaWithRandomPatternFrom: one, 0.0, 1.0, 0", "1|2|5|5|5|5" },
        { "5|5|5|5|5|5", "Action fillAreaWithRandomPatternFrom: one, 0.0, 1.0, 2", "1|2|-|-|-|-" },
        { "5|5|5|5|5|5", "Action fillAreaWithRandomPatternFrom: one, 0.0", "5|5|5|5|5|5" },
        { "-|-|-|-|-|-", "Action pasteRandomPatternAfterPosition: 2, one, 0", "-|-|1|2|-|-" },
        { "-|-|-|-|-|-", "Action pasteRandomPatternAfterPosition: 2, one,  1", "-|-|1|2|#|-" },
        { "-|-|-|-|-|-", "Action pasteRandomPatternBeforePosition: 4, one", "-|-|1|2|#|-" },
        { "-|-|-|-|-|-", "Action pasteRandomPatternBeforePosition: 1, one", "-|-|-|-|-|-" },
        { "-|-|-|-|-|-", "Action pasteRandomPatternAfterPosition: 9, one", "-|-|-|-|-|-" },
        { "0", "Action appendRandomPatternFrom:  one ", "0|1|2" },
        { "0", "Action appendRandomPatternFrom: none\nAction appendRandomPatternFrom: empty", "0" },
        // Fractions outside 0..1 and non-numbers stay inside the pattern.
        { "1|2|3|4", "Action copyPatternAreaToSlot: -2.0, 7.5, 4\nAction pastePatternFromSlot: 4", "1|2|3|4" },
        { "1|2|3|4", "Action copyPatternToSlot: 0\nAction pastePatternFromSlotToPosition: 0, -1e300", "1|2|3|4" },
        { "1|2|3|4", "Action pastePatternFromSlotToPosition: 0, nan", "0|-|-|-" },
        { "1|2|3|4", "Action copyPatternAreaToSlot: 1.0, 0.0, 4\nAction pastePatternFromSlot: 4", "1" },
    };

    // For fills, no mode repeats the entry over the area, mode 0 lays it down once and keeps the
    // rest, and mode 2 lays it down once and empties the rest. A paste ends with "#" unless its
    // last entry is 0. Pasting two steps before position 4 starts at step 2; before position 1
    // they would start at -1, so nothing is pasted. The body is printed on failure to tell the
    // cases apart.
    for (auto& c : cases)
        EXPECT_EQ (runBody (c.start, c.body), c.expected) << c.body;
}

TEST_F (PageScriptFixture, SeedActionsAndTheirResetByTarget)
{
    // Ten different entries, so that equal tokens point to equal draws.
    services.collections.set ("digits", { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" });

    // RND_NAME puts pageRandom back to its start: the same draw twice.
    auto result = runDirectly ("seeds", { "-" }, "Action target: 1\nAction appendRandomPatternFrom: digits\n"
                                                 "Action setRndSource: RND_NAME\nAction appendRandomPatternFrom: digits");
    // Token 0 is the "-" the pattern started with; tokens 1 and 2 are the two draws.
    const auto tokens = juce::StringArray::fromTokens (stepsOf (*result.run->targetPattern), "|", "");
    ASSERT_EQ (tokens.size(), 3);
    EXPECT_EQ (tokens[1], tokens[2]);
    EXPECT_FALSE (result.run->pageCacheable);
    // The target's own seed is back at the page seed as well, not just the random sequence of the
    // page.
    EXPECT_EQ (result.run->targetTransformer->seed, result.run->pageSeed);

    // RND_CHORDS without a confirmed progression keeps the seeds but still forbids caching; an
    // unknown word does neither.
    for (auto word : { "RND_CHORDS", "RND_CHORDS_AND_NAME", "RND_SOMETHING" })
    {
        // Without this the later patch would get a numbered name, and so another seed, and the two
        // runs would differ for a reason that has nothing to do with the word.
        services.nameCounter.clear();
        auto withWord = runDirectly ("seeds", { "-" }, juce::String ("Action target: 1\nAction setRndSource: ") + word
                                                           + "\nAction appendRandomPatternFrom: digits");
        services.nameCounter.clear();
        // The same script without the setRndSource line, as the measure for the draw.
        auto without = runDirectly ("seeds", { "-" }, "Action target: 1\nAction appendRandomPatternFrom: digits");
        services.nameCounter.clear();
        EXPECT_EQ (stepsOf (*withWord.run->targetPattern), stepsOf (*without.run->targetPattern)) << word;
        // Caching stays allowed for the unknown word alone; the two chord words forbid it even
        // though their draws did not change here.
        EXPECT_EQ (withWord.run->pageCacheable, juce::String (word) == "RND_SOMETHING") << word;
    }

    // Seed additions add up and last until the next target.
    auto added = runDirectly ("seeds", { "-" }, "Action target: 1\nAction addValueToRndSeed: 4\nAction addValueToRndSeed: -1");
    // 4 and -1 add up to 3; if the second replaced the first, the difference would be -1.
    EXPECT_EQ (added.run->targetTransformer->seed, added.run->pageSeed + 3);
    added.run->runLine ("Action target: 1");
    // Selecting a target sets its seed anew, even when it is the same pattern as before.
    EXPECT_EQ (added.run->targetTransformer->seed, added.run->pageSeed);
}

TEST_F (PageScriptFixture, DeveloperInfoNamesTheDefiningLines)
{
    // The key is the whole argument as the script has it, tag included, and the value is the text
    // that lists the lines.
    services.developerMap.set ("[[ticksPerStep12]]1|2", "12, 40");
    services.developerMap.set ("x !!b 1", "7");

    model.developerMode = false;
    auto quiet = makePatch ("dev", { "0" }, "Action target: 1\nAction replaceWithPattern: [[ticksPerStep12]]1|2");
    runFirstPage (*quiet);
    // With developer mode off the key is not even created, so the header keeps its usual size.
    EXPECT_FALSE (quiet->header.contains ("developerInfoString"));

    model.developerMode = true;
    auto patch = makePatch ("dev", { "0" }, "Action target: 1\nAction replaceWithPattern: [[ticksPerStep12]]1|2");
    runFirstPage (*patch);
    // The line list, " - " and the pattern without its tag.
    EXPECT_EQ (patch->header["developerInfoString"], "12, 40 - 1|2");
    EXPECT_EQ (resultSteps (*patch), "1|2");

    auto multi = makePatch ("dev", { "0" }, "Action target: 1\nAction replaceMultiStringSlotWithString: x !!b 1\n"
                                            "Action replaceWithPattern: 3|3");
    runFirstPage (*multi);
    // The text given to the multi-string slot is shown uncut. The 3|3 that follows has no entry in
    // the map and leaves the earlier information in place.
    EXPECT_EQ (multi->header["developerInfoString"], "7 - x !!b 1");
}

//==================================================================================================
// Nothing that a script can write makes an action read outside the pattern or change the page
// when its arguments are missing.
TEST_F (PageScriptFixture, MissingArgumentsUnknownNamesAndGarbageChangeNothing)
{
    services.collections.set ("one", { "1|2" });
    // Holds notes, empty steps and a stop, and a second pattern that is never the target, so a
    // change to either pattern shows in the XML.
    const juce::StringArray preset { "0|-|2|#|4|-|-|-", "7|7" };

    // Has the same name as the patches compared with it later, since another name would mean
    // another seed.
    auto baseline = makePatch ("robust", preset, "Action target: 1");
    runFirstPage (*baseline);
    const auto expected = storedXml (*baseline);
    // the comparison below is against a page that holds the preset
    ASSERT_EQ (resultSteps (*baseline, 1), preset[0]);
    ASSERT_EQ (resultSteps (*baseline, 2), preset[1]);

    // Lines that name no known action: a wrong name, plain garbage, bare keywords, an empty action
    // name and a long chain of THEN parts.
    juce::StringArray bodies { "Action noSuchAction: 1, 2, 3",
                               "%%% garbage :: THEN THEN `` :::",
                               "If",
                               "Action : 1",
                               "Action",
                               "THEN",
                               juce::String::repeatedString ("THEN x ", 200) };

    // The entries each action needs; one fewer must change nothing. Actions that read a whole
    // text need 1 (an empty text is all they can miss); 0 marks the actions without arguments.
    const std::map<juce::String, int> minimumEntries {
        { "replaceWithPattern", 1 }, { "replaceMultiStringSlotWithString", 1 }, { "replaceWithPatternFromMultiStringSection", 1 },
        { "appendRandomPatternFrom", 1 }, { "fillAreaWithRandomPatternFrom", 3 }, { "pasteRandomPatternBeforePosition", 2 },
        { "pasteRandomPatternAfterPosition", 2 }, { "copyPatternAreaToSlot", 3 }, { "copyPatternToSlot", 1 },
        { "pastePatternFromSlot", 1 }, { "pastePatternFromSlotToPosition", 2 }, { "pitchByUsingSlotData", 1 },
        { "setRndSource", 1 }, { "addValueToRndSeed", 1 }, { "noOperation", 0 }, { "debug", 0 },
        { "multiplyLength", 1 }, { "multiplyLengthUntilLength", 1 }, { "multiplyLengthUntilMinimumLength", 1 },
        { "tripletize", 0 }, { "shiftSteps", 1 }, { "setOctave", 1 }, { "shiftOctave", 1 }, { "setPageCFX", 1 },
        { "setPatternCFX", 1 }, { "setPatternNoteLength", 1 }, { "setPatternLength", 1 }, { "stretchPatternByFactor", 1 },
        { "shrinkPatternByFactor", 1 },
        { "removeStopSymbols", 2 }, { "removeVelocityChanges", 2 }, { "multiplyVelocity", 3 }, { "setMaximumNoteLength", 3 },
        { "setMinimumNoteLength", 3 }, { "randomizeNoteLength", 4 }, { "setLongNoteToCloseNoteValue", 4 },
        { "randomizeVelocity", 3 }, { "randomizeStrum", 4 }, { "dontUseSameTriggerTwice", 2 },
        { "reduceToMaximumAmountOfNotes", 3 }, { "reduceToRelativeMaximumAmountOfNotes", 3 }, { "clearArea", 3 },
        { "keepOnlyArea", 3 }, { "invertPattern", 2 }, { "pitchNotes", 3 }, { "transformScaleTriggersFromScaleAtoB", 2 },
        { "changeNotesViaPitchStrings", 3 }, { "pitchCurve", 5 }, { "pitchCurveFromCollection", 5 }, { "velocityRange", 4 },
        { "velocityCurve", 5 }, { "velocityCurveFromCollection", 5 },
        { "noteWalkAtEnd", 4 }, { "changeSomeNotes", 5 }, { "changeSomeNotesViaNoteString", 4 }, { "removeSomeNotes", 3 },
        { "addSomeNotes", 6 }, { "resetNoteValues", 2 }, { "makeFirstNoteZero", 2 }, { "makeFirstStepStopIfNeeded", 2 },
        { "noteValueToMarker", 2 }, { "setRndNoteMarkers", 4 }, { "markNotesAtSpecialPositions", 2 }, { "resetMarkers", 2 },
        { "removeMarkedNotes", 1 }, { "keepOnlyMarkedNotes", 1 }, { "rndPitchMarkedNotes", 2 },
        { "makeOneMarkedNoteThePeakIfNeeded", 1 }, { "walkOnMarkedNotes", 1 }, { "rndReplaceMarkedNotesWithPattern", 2 },
    };
    // An area over the whole pattern followed by ones, so an action that ran in spite of the
    // missing entry would have steps to work on and could show it.
    const juce::StringArray entryValues { "0.0", "1.0", "1", "1", "1", "1", "1", "1" };

    // Goes through the registered names, so an action added later fails here until the table has
    // its entry count.
    for (auto& name : PageScriptActions::getAllNames())
    {
        const auto found = minimumEntries.find (name);
        ASSERT_NE (found, minimumEntries.end()) << name << " has no entry count in this test";
        // The name alone, without a colon. For actions that take no arguments this is the one body
        // to try.
        bodies.add ("Action " + name);
        if (found->second == 0)
            continue;

        juce::StringArray entries;
        // Adds one entry fewer than needed: clearArea needs 3 and becomes "Action clearArea: 0.0,
        // 1.0". An action that needs 1 gets none, so just its colon is left.
        for (int i = 0; i < found->second - 1; ++i)
            entries.add (entryValues[i]);
        bodies.add ("Action " + name + ": " + entries.joinIntoString (", "));
    }
    // The loop finds names that lack a count; equal sizes also rule out counts for names that are
    // no longer registered.
    EXPECT_EQ ((int) minimumEntries.size(), PageScriptActions::getAllNames().size());

    // Page XML keeps no markers: the target pattern of a direct run, started with markers, shows
    // them. The marker actions with all their entries do change it, so the comparison can fail.
    const juce::String markedStart = "0M(2)|1|2M(1)|3|4";
    // Gives the steps, markers included, that the target has after the body ran on the marked
    // pattern. The counter is cleared each time, so the runs share one name and seed and can
    // differ just by their body.
    const auto stepsAfter = [&] (const juce::String& body)
    {
        services.nameCounter.clear();
        auto run = runDirectly ("robust", { "0" }, "Action target: 1\nAction replaceWithPattern: " + markedStart + "\n" + body);
        return stepsOf (*run.run->targetPattern);
    };
    const auto markedExpected = stepsAfter ({});
    // An empty body must give the text back as written, or the comparisons below would measure the
    // reading and writing of markers.
    ASSERT_EQ (markedExpected, markedStart);
    for (const auto* full : { "Action noteValueToMarker: 0.0, 1.0", "Action resetMarkers: 0.0, 1.0",
                              "Action setRndNoteMarkers: 0.0, 1.0, -1, 2", "Action markNotesAtSpecialPositions: 0.0, 1.0, 1, 0" })
        EXPECT_NE (stepsAfter (full), markedExpected) << full;

    // Each body is tried twice: on the stored XML, which covers both patterns, and on the marked
    // pattern, where the markers show too.
    for (auto& body : bodies)
    {
        services.nameCounter.clear();
        auto patch = makePatch ("robust", preset, "Action target: 1\n" + body);
        runFirstPage (*patch);
        EXPECT_EQ (storedXml (*patch), expected) << body;
        EXPECT_EQ (stepsAfter (body), markedExpected) << body;
    }
}
