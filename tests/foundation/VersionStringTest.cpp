#include "TestSupport.h"
#include "foundation/JuceTools.h"

TEST (VersionStrings, SmallVersionKeepsTheFirstTwoParts)
{
    const struct { const char* version; const char* expected; } cases[] = {
        { "1.2.0", "1.2" },
        { "2.10.5.1", "2.10" },
        { "3", "3" },
        { "", "" },
        { "1..2", "1." },        // the empty middle part counts
        { ".5", ".5" },          // an empty first part, too
        { "1.2.", "1.2" },
        { "\"1.2\".3", "\"1.2\".3" },  // a quoted dot does not split: two parts, both kept
        { "\"1.2\".3.4", "\"1.2\".3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tools::getSmallVersionString (c.version), juce::String (c.expected)) << c.version;
}

TEST (VersionStrings, NewerVersionComparesTheFirstFourPartsAsIntegers)
{
    const struct { const char* first; const char* second; bool firstIsNewer; } cases[] = {
        { "1.3", "1.2", true },
        { "1.2", "1.3", false },
        { "1.10", "1.9", true },           // numbers, not text order
        { "1.2", "1.2.0.0", false },       // padded with zeros: equal
        { "1.2.0.0", "1.2", false },
        { "1.2.0.1", "1.2", true },        // the fourth part counts
        { "1.2.0.0.9", "1.2", false },     // the fifth does not
        { "1.2b", "1.2", false },          // "2b" reads as 2
        { "", "0", false },
        { "0.0.0.1", "", true },
        { "2", "10.0", false },
        { "10.0", "2", true },
        { " 3.1", "2.9", true },           // leading blanks are skipped
        { "-1.0", "0.0", false },          // a sign is read
        { "x.5", "0.4", true },            // a part without digits reads as 0
        { "99999999999.0", "2147483647.1", false },  // huge parts saturate instead of wrapping
        { "3.0", "1.2.0", true },          // the page versions of this system
        { "1.0", "1.0", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tools::isVersionString1BiggerThanVersionString2 (c.first, c.second), c.firstIsNewer)
            << "\"" << c.first << "\" vs \"" << c.second << "\"";
}
