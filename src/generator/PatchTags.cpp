/*
 * Builds what the tag display needs from the patches' names and tags. prepare settles the tags
 * first, then reads the named clusters, and only then gives each distinct tag a colour and a
 * cluster, because that step uses the results of the other two. The lookups read the maps filled
 * there. Nothing is cleared between calls, so a second prepare adds to the first one's results.
 */
#include "generator/PatchTags.h"
#include "foundation/WholeFileWriter.h"
#include "foundation/JuceTools.h"

#include <cstring>
#include <utility>
#include <vector>

const juce::Array<juce::Colour>& PatchTags::getPalette()
{
    static const juce::Array<juce::Colour> palette {
        juce::Colour (0xFFE9325F), juce::Colour (0xFFF58231), juce::Colour (0xFFFFE119), juce::Colour (0xFFBFEF45),
        juce::Colour (0xFF3CB44B), juce::Colour (0xFF42D4F4), juce::Colour (0xFF4363D8), juce::Colour (0xFF911EB4),
        juce::Colour (0xFFF032E6), juce::Colour (0xFFA9A9A9)
    };
    return palette;
}

namespace
{
    // Dark text on bright chips, white on the others.
    juce::Colour textColourFor (juce::Colour chip)
    {
        // The brightest channel decides, not the average, and the limit of 0.8 lies at 204:
        // 0xFF4363D8 reaches 216 and gets dark text, 0xFF3CB44B reaches 180 and gets white.
        const auto brightest = juce::jmax (chip.getRed(), chip.getGreen(), chip.getBlue());
        return brightest / 255.0 > 0.8 ? juce::Colour (0xFF141414) : juce::Colours::white;
    }
}

void PatchTags::prepare (juce::Array<TaggedPatch>& patches, const PatchTagSettings& settings)
{
    if (settings.automaticTagsFromNames.isNotEmpty())
        addAutomaticTags (patches, settings.automaticTagsFromNames);

    if (settings.tagClusters.isNotEmpty())
        readClusters (settings.tagClusters);

    assignColoursAndGeneralCluster (patches, settings.generalTagName);

    if (settings.tagGenerationMode == 1)
        writeTagsForNameFile (patches, settings.dataDirectory);
}

void PatchTags::addAutomaticTags (juce::Array<TaggedPatch>& patches, const juce::String& rulesText) const
{
    // The rules are visited in the iteration order of this map, which is part of the result: it
    // decides the order of a patch's automatic tags.
    juce::HashMap<juce::String, juce::StringArray> rules { 101 };
    for (auto piece : juce::StringArray::fromTokens (rulesText, ";", ""))
    {
        piece = piece.removeCharacters ("\n");
        const int equals = piece.indexOfChar ('=');
        if (equals < 0)
            continue;

        juce::StringArray words;
        // An empty word counts as a match below, so "Bass = bass," tags every patch that accepts
        // tags, while "Bass =" yields no words and tags none.
        for (auto& word : juce::StringArray::fromTokens (piece.substring (equals + 1).trim(), ",", ""))
            words.add (word.trim());
        rules.set (piece.substring (0, equals).trim(), words);
    }

    // Ignoring case compares the characters' upper cases one by one: each word and each name is
    // turned to upper case once and searched plainly. Kept in the map's iteration order.
    std::vector<std::pair<juce::String, juce::StringArray>> upperCaseRules;
    for (juce::HashMap<juce::String, juce::StringArray>::Iterator rule (rules); rule.next();)
    {
        juce::StringArray upperCaseWords;
        for (auto& word : rule.getValue())
            upperCaseWords.add (word.toUpperCase());
        upperCaseRules.emplace_back (rule.getKey().trim(), upperCaseWords);
    }

    for (auto& patch : patches)
    {
        if (patch.acceptsTags)
        {
            // A byte search of UTF-8 text finds a word only where its characters are.
            const auto upperCaseName = patch.name.toUpperCase();
            const char* const name = upperCaseName.toRawUTF8();
            for (auto& [tag, words] : upperCaseRules)
                for (auto& word : words)
                    if (word.isEmpty() || std::strstr (name, word.toRawUTF8()) != nullptr)
                        patch.tags.addIfNotAlreadyThere (tag);
        }

        // Removal runs after the rules, so it can also take away a tag they just added. Case is
        // ignored: "bass" removes "Bass".
        if (patch.removeTags.isNotEmpty() && patch.acceptsTags)
            for (auto& item : StringTools::getStringArrayFromString (patch.removeTags, ",", false))
                patch.tags.removeString (item.trim(), true);
    }
}

void PatchTags::readClusters (const juce::String& clustersText)
{
    for (auto piece : juce::StringArray::fromTokens (clustersText, ";", ""))
    {
        piece = piece.removeCharacters ("\n");
        const int colon = piece.indexOfChar (':');
        if (colon < 0)
            continue;

        // The added comma lets the last member be found like the others: "Type : Bass, Lead" is
        // stored as "Bass, Lead, ", where a search for "Lead," succeeds.
        tagClusters.set (piece.substring (0, colon).trim(), piece.substring (colon + 1).trim() + ", ");
    }
}

void PatchTags::assignColoursAndGeneralCluster (const juce::Array<TaggedPatch>& patches, const juce::String& generalTagName)
{
    // This is a copy, since the loop below can add the general cluster to the map while these
    // names are being walked.
    const auto clusterNames = tagClusters.getAllKeys();
    const auto& palette = getPalette();
    int paletteIndex = 0;

    for (auto& patch : patches)
    {
        for (auto& tag : patch.tags)
        {
            if (tagColours.contains (tag))
                continue;

            tagColours.set (tag, palette[paletteIndex]);
            tagTextColours.set (tag, textColourFor (palette[paletteIndex]));
            allTags.add (tag);
            // Colours repeat after the palette's ten: the eleventh new tag gets the first one
            // again.
            paletteIndex = (paletteIndex + 1) % palette.size();

            auto cluster = generalTagName;
            for (auto& name : clusterNames)
            {
                if (tagClusters[name].contains (tag + ","))
                {
                    cluster = name;
                    break;
                }
            }

            // Tags that no cluster lists gather here: "Warm" and then "Soft" give "Warm, Soft, ".
            // The first of them creates the entry if it is absent.
            if (cluster == generalTagName)
                tagClusters.set (generalTagName, tagClusters.getValue (generalTagName, {}) + tag + ", ");
        }
    }

    allTags.sort (true);
}

// Once prepare has run, an empty result means no patch carried the tag then, as each tag it met
// was found in a cluster or put in the general one.
juce::String PatchTags::getTagClusterKeyForTag (const juce::String& tag) const
{
    for (int i = 0; i < tagClusters.size(); ++i)
        if (tagClusters.getAllValues()[i].contains (tag + ","))
            return tagClusters.getAllKeys()[i];

    return {};
}

bool PatchTags::isTagPartOfCluster (const juce::String& tag, const juce::String& clusterName) const
{
    return tagClusters.getValue (clusterName, {}).contains (tag + ",");
}

juce::Colour PatchTags::getTagColour (const juce::String& tag) const
{
    // For a missing key the HashMap would return a default-constructed colour, which is
    // transparent, hence the test first.
    return tagColours.contains (tag) ? tagColours[tag] : juce::Colour (0xFF7FFFD4);
}

juce::Colour PatchTags::getTagTextColour (const juce::String& tag) const
{
    return tagTextColours.contains (tag) ? tagTextColours[tag] : juce::Colours::white;
}

juce::String PatchTags::getTagsForNameText (const juce::Array<TaggedPatch>& patches)
{
    juce::String text ("// ------ start of Tags for name -------\n");
    for (auto& patch : patches)
    {
        // Sorting a copy leaves the patch's display order alone: "Warm", "Bass" is written as
        // "Bass, Warm".
        auto tags = patch.tags;
        tags.sort (true);
        text << "Tags for name: " << patch.name << " = " << tags.joinIntoString (", ") << "\n";
    }
    text << "// ------ end of Tags for name -------\n\n";

    // Line ends are converted once over the whole text; a CR LF appended above would come out with
    // two carriage returns.
    return text.replace ("\n", "\r\n");
}

void PatchTags::writeTagsForNameFile (const juce::Array<TaggedPatch>& patches, const juce::File& folder)
{
    // The text carries its own line ends; nothing is converted on the way out.
    WholeFileWriter::replaceWithText (folder.getChildFile ("tagsForName.txt"), getTagsForNameText (patches), nullptr);
}
