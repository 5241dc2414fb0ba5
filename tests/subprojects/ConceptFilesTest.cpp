/*
 * Checks how Tools turns the .pge files of a folder into concept names, and how it picks one
 * numbered file of a concept from a seed. Each case fills its own temporary folder through touch,
 * so files of one case cannot become names or candidates in the next. The picks are first checked
 * as a set over many seeds, then one by one against draws computed separately by
 * subprojecttest::referenceDraws.
 */
#include "SubProjectTestSupport.h"
#include "foundation/JuceTools.h"

namespace
{
    void touch (const juce::File& folder, const juce::String& relativePath)
    {
        auto file = folder.getChildFile (relativePath);
        // Paths such as "a/x 01.pge" name a subfolder, which has to exist before the file can be
        // written.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<page/>");
    }

    // Names that differ only in case, such as "Beat" and "beat", tie when case is ignored. Sorting
    // both sides by case gives them one fixed order to compare.
    juce::StringArray sortedCaseSensitive (juce::StringArray names)
    {
        names.sort (false);
        return names;
    }
}

TEST (ConceptNames, FamiliesShareOneNameWithoutTheirTrailingNumber)
{
    struct Case { juce::StringArray files; juce::StringArray names; };
    // Only the last number goes: "groove 01 02" becomes "groove 01", while "chords 2 go" stays
    // whole. A name that is just a number leaves an empty concept name, and the same name in two
    // subfolders is listed once.
    const Case cases[] = {
        { { "beat 01.pge", "beat 02.pge", "Beat 3.pge", "zz.pge" }, { "Beat", "beat", "zz" } },
        { { "chords 2 go.pge", "groove 01 02.pge" }, { "chords 2 go", "groove 01" } },
        { { "07.pge", "08.pge" }, { "" } },
        { { "a/x 01.pge", "b/x 02.pge", "sub/abc 03.pge" }, { "abc", "x" } },
        { { "\"two words\" 01.pge", "notes.txt", ".hidden 01.pge" }, { "\"two words\"", ".hidden" } },
        { { "readme.txt" }, {} },
    };

    for (const auto& c : cases)
    {
        testsupport::TemporaryFolder folder;
        for (const auto& f : c.files)
            touch (folder.get(), f);
        EXPECT_EQ (sortedCaseSensitive (Tools::getAllConceptNamesForDirectory (folder.get())), sortedCaseSensitive (c.names))
            << c.files.joinIntoString (", ");
    }

    EXPECT_TRUE (Tools::getAllConceptNamesForDirectory (juce::File ("/nonexistent/concepts")).isEmpty());

    // sorted ignoring case
    testsupport::TemporaryFolder folder;
    for (const auto* f : { "b.pge", "A.pge", "c.pge" })
        touch (folder.get(), f);
    EXPECT_EQ (Tools::getAllConceptNamesForDirectory (folder.get()), (juce::StringArray { "A", "b", "c" }));
}

TEST (ConceptFiles, NumberedFilesAreFoundUntilThreeInARowAreMissing)
{
    struct Case { juce::StringArray files; juce::StringArray candidates; };
    // In the second case 03 and 04 are missing, but 05 restarts the count; 06, 07 and 08 then end
    // the search before 09. "beat 04" alone is never reached, since 01 to 03 are already three
    // misses.
    const Case cases[] = {
        { { "beat.pge" }, { "beat.pge" } },
        { { "beat 01.pge", "beat 02.pge", "beat 05.pge", "beat 09.pge" }, { "beat 01.pge", "beat 02.pge", "beat 05.pge" } },
        { { "beat 04.pge" }, {} },
        { { "beat 1.pge", "beat 01.pge" }, { "beat 01.pge" } },
        { { "beat.pge", "beat 01.pge", "beat 03.pge", "beat 06.pge", "beat 09.pge", "beat 10.pge" },
          { "beat.pge", "beat 01.pge", "beat 03.pge", "beat 06.pge", "beat 09.pge", "beat 10.pge" } },
        { { "Nothing 01.pge" }, {} },
    };

    for (const auto& c : cases)
    {
        testsupport::TemporaryFolder folder;
        for (const auto& f : c.files)
            touch (folder.get(), f);

        // every seed lands on a candidate, and over many seeds every candidate comes up
        std::set<juce::String> picked;
        juce::Random seeds (99);
        for (int i = 0; i < 200; ++i)
        {
            const int seed = seeds.nextInt();
            const auto file = Tools::getPatternForConceptName (folder.get(), "beat", seed);
            // Without candidates, picked stays empty and so equals the empty expected set below.
            if (c.candidates.isEmpty())
            {
                EXPECT_FALSE (file.existsAsFile());
            }
            else
                picked.insert (file.getFileName());
        }
        EXPECT_EQ (picked, std::set<juce::String> (c.candidates.begin(), c.candidates.end())) << c.files.joinIntoString (", ");

        // the same seed picks the same file; -42 only a family of one file
        EXPECT_EQ (Tools::getPatternForConceptName (folder.get(), "beat", 1234),
                   Tools::getPatternForConceptName (folder.get(), "beat", 1234));
        EXPECT_EQ (Tools::getPatternForConceptName (folder.get(), "beat", -42).existsAsFile(), c.candidates.size() == 1);
        // a negative seed is a seed like any other
        if (! c.candidates.isEmpty())
        {
            EXPECT_TRUE (Tools::getPatternForConceptName (folder.get(), "beat", -7).existsAsFile());
        }
    }

    // a folder named like a numbered file is a miss
    testsupport::TemporaryFolder folder;
    folder.get().getChildFile ("beat 01.pge").createDirectory();
    touch (folder.get(), "beat 02.pge");
    EXPECT_EQ (Tools::getPatternForConceptName (folder.get(), "beat", 5).getFileName(), "beat 02.pge");
}

TEST (ConceptFiles, SeededPicksMatchAnIndependentReproductionOfTheGenerator)
{
    testsupport::TemporaryFolder folder;
    // The order matters: the draw is used as an index here, unnumbered file first, so a draw of 3
    // expects "beat 03.pge".
    const juce::StringArray order { "beat.pge", "beat 01.pge", "beat 02.pge", "beat 03.pge", "beat 04.pge" };
    for (const auto& f : order)
        touch (folder.get(), f);

    // The smallest int is included because its absolute value does not fit in an int.
    for (const int seed : { 0, 1, 42, -5, 123456789, std::numeric_limits<int>::min() })
    {
        const auto expected = subprojecttest::referenceDraws (seed, { "5" });
        // Without this stop, an empty result would read as index 0 and quietly expect "beat.pge".
        ASSERT_EQ (expected.size(), 1);
        EXPECT_EQ (Tools::getPatternForConceptName (folder.get(), "beat", seed).getFileName(), order[expected[0].getIntValue()]) << seed;
    }
}
