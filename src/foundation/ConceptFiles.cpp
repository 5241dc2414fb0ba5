/*
 * Treats .pge files that share a name apart from a trailing number as variants of one concept. One
 * function lists the distinct concept names of a folder, the other gathers the variants of one
 * name and lets the seed choose among them.
 */
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"

namespace
{
    // Expected never to exist; callers test the returned file, not its name.
    const char* const sentinelName = "skdjfghjksdfhgjksdhfg";
    constexpr int maximumConceptNumber = 999;
    constexpr int missesThatEndTheSearch = 3;
    // A seed with this value accepts a concept only when it has exactly one file.
    constexpr int onlyASingleFile = -42;

    bool isUsableFile (const juce::File& file)
    {
        return file.existsAsFile();
    }
}

juce::StringArray Tools::getAllConceptNamesForDirectory (juce::File folder)
{
    juce::StringArray names;

    if (! folder.isDirectory())
        return names;

    for (const auto& file : OutsideFile::findChildFiles (folder, juce::File::findFiles, true, "*.pge").found)
    {
        juce::StringArray tokens;
        tokens.addTokens (file.getFileNameWithoutExtension(), " ", "\"");

        // "Bass 01" and "Bass 02" both become "Bass"; a name without a final number is kept whole.
        if (! tokens.isEmpty() && tokens[tokens.size() - 1].containsOnly ("0123456789"))
            tokens.remove (tokens.size() - 1);

        names.addIfNotAlreadyThere (tokens.joinIntoString (" "));
    }

    names.sort (true);
    return names;
}

juce::File Tools::getPatternForConceptName (juce::File folder, juce::String conceptName, int seed)
{
    juce::Array<juce::File> candidates;

    const auto unnumbered = folder.getChildFile (conceptName + ".pge");
    if (isUsableFile (unnumbered))
        candidates.add (unnumbered);

    // Gaps of up to two numbers are bridged: 01, 02, 05 are all found, but with 01 and 05 the
    // search ends after 04.
    int misses = 0;
    for (int i = 1; i <= maximumConceptNumber && misses < missesThatEndTheSearch; ++i)
    {
        const auto numbered = folder.getChildFile (conceptName + " " + juce::String (i).paddedLeft ('0', 2) + ".pge");

        if (isUsableFile (numbered))
        {
            candidates.add (numbered);
            misses = 0;
        }
        else
        {
            ++misses;
        }
    }

    if (candidates.isEmpty() || (seed == onlyASingleFile && candidates.size() >= 2))
        return folder.getChildFile (sentinelName);

    // The same seed and the same candidates give the same file; only -1 varies from call to call.
    juce::Random random (seed);
    if (seed == -1)
        random.setSeedRandomly();

    return candidates[random.nextInt (candidates.size())];
}
