#include "generator/PatchVariantBuilder.h"
#include "foundation/JuceTools.h"

#include <cstdint>
#include <map>

juce::String PatchVariantBuilder::completeHeader (const juce::String& patchText, const juce::StringPairArray& scriptDefaults)
{
    const auto& headerDefaults = PatchLibraryReader::getHeaderDefaults();
    auto text = patchText;

    for (auto& key : headerDefaults.getAllKeys())
        if (! patchText.contains (key + ":"))
            text = key + ": " + PatchLibraryReader::getEffectiveDefault (scriptDefaults, key, headerDefaults) + "\n" + text;

    return text;
}

int PatchVariantBuilder::drawIndex (int seed, int variantIndex, int numStrings)
{
    jassert (numStrings > 0);
    const auto sum = (std::int32_t) ((std::uint32_t) seed + (std::uint32_t) variantIndex);
    juce::Random random ((juce::int64) sum);
    // Widened before the sign is dropped, so that the smallest int gives a valid index too.
    const auto drawn = (juce::int64) random.nextInt();
    return (int) ((drawn < 0 ? -drawn : drawn) % numStrings);
}

juce::StringArray PatchVariantBuilder::makeVariantScripts (const juce::String& completedText, int variantCount,
                                                           const juce::StringArray& randomActionLines,
                                                           const juce::HashMap<juce::String, juce::StringArray>& patternCollections)
{
    juce::StringArray scripts;
    if (variantCount <= 0)
        return scripts;

    // The strings not drawn yet, per collection; made on first use from the full collection and
    // shared by every variant and random action of this script.
    std::map<juce::String, juce::StringArray> remainingPatternStrings;

    for (int k = 0; k < variantCount; ++k)
    {
        // A line break in front, so that every line, the first included, can be matched from its
        // start: the tag of line 12 must not hit the end of the tag of line 112.
        auto text = "\n" + completedText;

        for (auto& line : randomActionLines)
        {
            const int thenPosition = line.indexOf ("THEN");
            const auto head = thenPosition > 0 ? line.substring (0, thenPosition) : line;

            const auto action = head.contains ("replaceMultiStringSlotWithRandomStringFrom")
                                    ? juce::String ("Action replaceMultiStringSlotWithString: ")
                                    : juce::String ("Action replaceWithPattern: ");

            const auto collectionAndSeed = KeyValueStringPair::fromString (KeyValueStringPair::fromString (head, ":").value, ",");
            const auto& collectionName = collectionAndSeed.key;
            const int seed = StringTools::readSaturatedInt (collectionAndSeed.value);

            juce::String replacement;
            if (patternCollections.contains (collectionName))
            {
                auto found = remainingPatternStrings.find (collectionName);
                if (found == remainingPatternStrings.end())
                    found = remainingPatternStrings.emplace (collectionName, patternCollections[collectionName]).first;

                auto& remaining = found->second;
                if (remaining.isEmpty())
                    remaining = patternCollections[collectionName];

                if (! remaining.isEmpty())
                {
                    // Removed by index: equal strings in one collection are separate draws.
                    const int index = drawIndex (seed, k, remaining.size());
                    replacement = action + remaining[index];
                    remaining.remove (index);
                }
            }

            text = text.replace ("\n" + head, "\n" + replacement);
        }

        scripts.add (text.substring (1));
    }

    return scripts;
}

void PatchVariantBuilder::buildPatches (const PatchScriptBlock& block, PatchLibraryTables tables,
                                        const PatchLibrarySettings& settings, PatchLibraryHost& host,
                                        std::vector<PatchRecipe>* made)
{
    const auto scripts = makeVariantScripts (completeHeader (block.patchText, block.scriptDefaults), block.variantCount,
                                             block.randomActionLines, tables.patternCollections);

    for (auto& script : scripts)
    {
        PatchRecipe recipe;
        recipe.script = script;

        // The name is the script's own, made unique in the list: known once the patch is made.
        auto patch = host.createPatch (script);
        if (made != nullptr)
            recipe.made = patch->keepAsMade();
        const auto name = patch->getName();
        if (tables.tagsForName.contains (name))
        {
            recipe.hasTagsByName = true;
            for (auto& tag : tables.tagsForName[name])
                recipe.tagsByName.add (tag.trim());
        }

        finishPatch (std::move (patch), recipe, settings, host);
        if (made != nullptr)
            made->push_back (std::move (recipe));
    }
}

void PatchVariantBuilder::makePatch (const PatchRecipe& recipe, const PatchLibrarySettings& settings, PatchLibraryHost& host)
{
    finishPatch (recipe.made != nullptr ? host.createPatchLike (*recipe.made, recipe.script) : host.createPatch (recipe.script),
                 recipe, settings, host);
}

void PatchVariantBuilder::finishPatch (std::unique_ptr<PatchLibraryHost::NewPatch> patch, const PatchRecipe& recipe,
                                       const PatchLibrarySettings& settings, PatchLibraryHost& host)
{
    const auto name = patch->getName();

    if (recipe.hasTagsByName && patch->acceptsTags())
        patch->replaceTagsAndCloseTags (recipe.tagsByName);

    if (settings.tagGenerationMode == 1)
        host.addTagsGeneratedFromPages (*patch);

    // The test patch of the library is for the developer only; its numbered variants are not.
    if (name.trim() == "aaaa_test" && ! settings.developerMode)
        return;

    host.appendPatch (std::move (patch));
}
