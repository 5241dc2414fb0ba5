/*
 * Runs one long page script on a fixed patch and compares the resulting page XML, as text, with a
 * stored file. The fixture builds the patch and renders it; the test renders twice to show that
 * the result repeats, then either rewrites the stored file, when the environment asks for it, or
 * compares against it. The comparison means something only while the inputs stay fixed: the name
 * counter, the hash code, the collections, the patterns and the chord changes all feed the result,
 * so changing one of them calls for a refresh.
 */
#include "PatchTestSupport.h"

#include <cstdlib>

using namespace patchtest;

namespace
{
    // A library-like page script that uses most actions, chord-change events, a select block and
    // reseeding. Its page XML is kept in tests/patches/golden/page_script_golden.xml.
    //
    // When a change of the interpreter or of a pattern operation is meant to change the result,
    // refresh the file by running this test once with HALVORSINE_REFRESH_GOLDEN=1 in the
    // environment, e.g.
    //     HALVORSINE_REFRESH_GOLDEN=1 build/test_patches --gtest_filter='PageScriptGolden*'
    // and review the difference of the XML before committing it.
    const char* goldenBody =
        "Velocity: fixed 85\n"
        "Action target: 1\n"
        "Action multiplyLengthUntilMinimumLength: currentRunNumberOfSteps\n"
        "Action shiftSteps: 1\n"
        "Action setOctave: 1\n"
        "Action pitchNotes: 0.0, 1.0, 1\n"
        "Action removeStopSymbols: 0.0, 1.0\n"
        "Action randomizeNoteLength: 0.0, 1.0, 1, 3\n"
        "Action randomizeVelocity: 0.0, 1.0, 0.3, 2\n"
        "Action dontUseSameTriggerTwice: 0.0, 1.0\n"
        "Action changeSomeNotes: 0.0, 1.0, 0.5, 2, 0\n"
        "Action noteValueToMarker: 0.0, 1.0\n"
        "Action resetNoteValues: 0.0, 1.0\n"
        "Action setRndNoteMarkers: 0.0, 1.0, -1, 7, 0.5, 0\n"
        "Action rndPitchMarkedNotes: 7, \"0|2|4\"\n"
        "Action makeOneMarkedNoteThePeakIfNeeded: 7, 1, 7\n"
        "Action noteWalkAtEnd: 0.0, 0.5, 2, INCREASING_ADD\n"
        "Action makeFirstNoteZero: 0.0, 1.0\n"
        "Action velocityCurve: 0.0, 1.0, 0.3, 1.0, 1, 1, 0.5, 1.0, 0.7\n"
        "Action copyPatternToSlot: 2\n"
        "Action target: 2\n"
        "IfEventChordChange_(0.0, 1.1, 0.0): Action pasteRandomPatternAfterPosition: eventPositionInCurrentSteps, fills, 1\n"
        "Action addSomeNotes: 0.0, 1.0, 3, 0, 4, 1\n"
        "Action removeSomeNotes: 0.0, 1.0, 0.3\n"
        "Action setMaximumNoteLength: 0.0, 1.0, 3\n"
        "Action changeNotesViaPitchStrings: 0.0, 1.0, useCollection pitches\n"
        "Action randomizeStrum: 0.0, 1.0, -2, 2\n"
        "Action tripletize:\n"
        "Action target: 3\n"
        "Action setRndSource: RND_CHORDS\n"
        "Action replaceWithPattern: 0|-|2|-|4|-|2|-\n"
        "Action pitchCurve: 0.0, 1.0, 3, 1, 0.0, 1.0, 0.0\n"
        "Action stretchPatternByFactor: 2\n"
        "Action invertPattern: 0.5, 1.0\n"
        "Action keepOnlyArea: 0.0, 0.75, 1\n"
        "Action velocityRange: 0.0, 1.0, 0.4, 0.9\n"
        "Action setPatternCFX: 0,0,0,0,0,0,0_\n"
        "Action multiplyVelocity: 0.0, 1.0, 0.8\n"
        "SelectJustOne\n"
        "Action shiftOctave: 1\n"
        "Action shiftOctave: -1\n"
        "Action clearArea: 0.9, 1.0, 1\n"
        "EndOfSelectJustOne\n"
        "Action target: 4\n"
        "Action pastePatternFromSlot: 2\n"
        "Action shrinkPatternByFactor: 2\n"
        "Action markNotesAtSpecialPositions: 0.0, 1.0, 3, 1, 2\n"
        "Action rndReplaceMarkedNotesWithPattern: 3, useCollection fills\n"
        "Action setMinimumNoteLength: 0.0, 1.0, 2\n";

    class PageScriptGolden : public PatchFixture
    {
    protected:
        // Sets up its inputs anew on each call, so a second call can give the same text as the
        // first. A page without XML gives an empty string, which the test's check of the beginning
        // rejects before the golden file could be overwritten.
        juce::String render()
        {
            services.nameCounter.clear();
            services.hashCode = 4242;
            services.collections.set ("fills", { "5|6", "7|-|7" });
            services.collections.set ("pitches", { "0|1|2|1", "2|1|0" });

            // Four patterns, because the script selects the targets 1 to 4.
            auto patch = makePatch ("golden fixture", { "0|-|1|-|2|-|3|-", "0|-|-|-", "0|2|4|2", "1|1" }, goldenBody);
            // 1536 ticks are 16 quarters of 96, or 64 steps at the default 24 ticks per step.
            patch->totalTicks = 1536;
            patch->ticksPerQuarter = 96;
            // The script's event line needs chord changes: with none it would be dropped and its
            // paste never run. They lie 384 ticks, four quarters, apart.
            for (auto position : { 0, 384, 768, 1152 })
            {
                ChordChangeInfo change;
                change.position = position;
                // Gives the movements -1, 0, 1 and 2 for the four positions, for example 768 / 384
                // - 1 = 1.
                change.noteMoves.add (position / 384 - 1);
                patch->chordChanges.add (change);
            }

            runFirstPage (*patch);
            // The XML belongs to the patch, which ends with this method, so it is returned as
            // text.
            const auto& xml = patch->pages[0]->pageXml;
            return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat()) : juce::String();
        }
    };
}

TEST_F (PageScriptGolden, RendersTheStoredPageXml)
{
    const auto golden = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/patches/golden/page_script_golden.xml");
    const auto xml = render();
    ASSERT_TRUE (xml.startsWith ("<?xml"));

    // The same in a second run of the same process.
    EXPECT_EQ (render(), xml);

    // Only the exact value "1" refreshes. The null test has to come first, since getenv returns
    // null for an unset variable.
    if (const char* refresh = std::getenv ("HALVORSINE_REFRESH_GOLDEN"); refresh != nullptr && juce::String (refresh) == "1")
    {
        ASSERT_TRUE (golden.getParentDirectory().createDirectory());
        // Written without a byte order mark and with the line endings left as they are, so that
        // the text read back later can equal a fresh render.
        ASSERT_TRUE (golden.replaceWithText (xml, false, false, nullptr));
        // Leaves the test here and reports it as skipped, so a refresh is not mistaken for a
        // passed comparison.
        GTEST_SKIP() << "golden file written: " << golden.getFullPathName();
    }

    // Stops here when the file is absent; loading it would give an empty string and a misleading
    // difference.
    ASSERT_TRUE (golden.existsAsFile()) << "run once with HALVORSINE_REFRESH_GOLDEN=1 to create " << golden.getFullPathName();
    EXPECT_EQ (xml, golden.loadFileAsString())
        << "The page XML changed. If the change is intended, refresh the golden file (see the comment above).";
}
