#pragma once

#include "JuceIncludes.h"

class PatchTags;

// The generator's messages about the filter, each sent only while the generator's messages are
// enabled.
namespace PatchFilterMessages
{
    inline const juce::String filterPatches { "gmFilterPatches" };
    inline const juce::String setSearchString { "gmSetSearchString" };
    inline const juce::String selectTag { "gmSelectTag" };
    inline const juce::String clearSelectedTags { "gmClearSelectedTags" };
}

// What the filter reads of one patch.
struct FilterablePatch
{
    juce::String name;
    juce::StringArray tags;
    bool isAvailable = true;
};

// The generator model's side of filtering: its patch list and its message gate.
class PatchFilterHost
{
public:
    virtual ~PatchFilterHost() = default;
    // Every patch, in patch-list order.
    virtual juce::Array<FilterablePatch> getFilterablePatches() const = 0;
    // Stores the patch's new availability and has the patch tell its listeners.
    virtual void setPatchAvailable (int index, bool available) = 0;
    virtual void sendFilterMessage (const juce::String& message) = 0;
};

// Which patches the main page shows: a patch is available when its name contains the search text
// (ignoring case) and it carries every selected tag. Keeps the search text, the selected tags
// grouped by cluster and the tags still offered. Message thread only.
class PatchFilter
{
public:
    PatchFilter (PatchFilterHost& host, const PatchTags& tags);

    // Sets every patch's availability, rebuilds availableTags and sends "gmFilterPatches".
    void filterPatches();
    // Each of these does nothing, and sends nothing, when the value is the one it already has.
    void setSearchString (const juce::String& text);
    void selectTag (const juce::String& tag, bool select);
    void clearSelectedTags();

    // Appends the tag to the selection under its cluster, without filtering (for a restored
    // selection); false when it is already selected.
    bool addToSelection (const juce::String& tag);

    // The display names with "\" and "/" made blanks and trailing digits dropped, each once, sorted
    // by code point.
    static juce::StringArray getBasicPatchNames (const juce::StringArray& displayNames);

    // By name, comparing code points: -1, 0 or 1.
    static int compareNames (const juce::String& first, const juce::String& second);

    juce::String searchString;
    // In selection order, each once.
    juce::StringArray selectedTags;
    // Cluster name (empty for a tag of no cluster) to its selected tags; no entry for a cluster
    // without selected tags.
    juce::HashMap<juce::String, juce::StringArray> selectedTagsByCluster { 101 };
    // The tags of the available patches, in order of first appearance.
    juce::StringArray availableTags;

private:
    bool passesTagTest (const juce::StringArray& patchTags) const;

    PatchFilterHost& host;
    const PatchTags& tags;
};
