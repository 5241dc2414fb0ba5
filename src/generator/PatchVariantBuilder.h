#pragma once

#include "generator/PatchLibraryReader.h"

// One script of the patch library, as collected between two patch ends.
struct PatchScriptBlock
{
    juce::String patchText;
    int variantCount = 1;
    // The random-action lines of the text, each with its position tag in front, in text order.
    juce::StringArray randomActionLines;
    // The values of the "Default" lines read so far.
    juce::StringPairArray scriptDefaults { false };
};

// Turns one script into its variants: completes the header from the defaults, replaces each random
// action by a concrete action with a pattern string drawn from its collection (without repetition
// across the variants until the collection runs out), makes one patch per variant and applies the
// tags given by name. The draws depend only on the text, so the same text always gives the same
// variants.
class PatchVariantBuilder
{
public:
    // Puts a line "key: default" in front of the text for every header key the text lacks (a plain,
    // case-sensitive test for the key followed by ":"), so the added lines end in the reverse of
    // the header key order.
    static juce::String completeHeader (const juce::String& patchText, const juce::StringPairArray& scriptDefaults);

    // The script of every variant, in variant order; none for a count of 0 or less.
    static juce::StringArray makeVariantScripts (const juce::String& completedText, int variantCount,
                                                 const juce::StringArray& randomActionLines,
                                                 const juce::HashMap<juce::String, juce::StringArray>& patternCollections);

    // The index drawn from a list of that many strings by variant k of a random action with that
    // seed: the first nextInt() of a juce::Random seeded with seed + k (a wrapping 32-bit sum),
    // without its sign, modulo the size.
    static int drawIndex (int seed, int variantIndex, int numStrings);

    // Makes and appends the patches of one script; with made, also adds each variant's recipe.
    static void buildPatches (const PatchScriptBlock& block, PatchLibraryTables tables,
                              const PatchLibrarySettings& settings, PatchLibraryHost& host,
                              std::vector<PatchRecipe>* made = nullptr);

    // Makes and appends the patch of a recipe.
    static void makePatch (const PatchRecipe& recipe, const PatchLibrarySettings& settings, PatchLibraryHost& host);

private:
    static void finishPatch (std::unique_ptr<PatchLibraryHost::NewPatch> patch, const PatchRecipe& recipe,
                             const PatchLibrarySettings& settings, PatchLibraryHost& host);
};
