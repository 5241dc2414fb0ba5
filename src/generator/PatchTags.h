#pragma once

#include "JuceIncludes.h"

// What the tag preparation reads and writes of one patch.
struct TaggedPatch
{
    // The full, unique name.
    juce::String name;
    // In display order; automatic tags are appended, "Remove tags" prunes.
    juce::StringArray tags;
    // Cleared when tags given by name replaced the patch's own; automatic tags and "Remove tags"
    // then leave the patch alone.
    bool acceptsTags = true;
    // The patch's header value "Remove tags".
    juce::String removeTags;
};

// The variables that shape the tags, as the variables text gives them.
struct PatchTagSettings
{
    // "automaticTagsFromNames": rules "tag = word, word; ..."; empty switches automatic tags and
    // "Remove tags" off.
    juce::String automaticTagsFromNames;
    // "tagClusters": "cluster : tag, tag; ...".
    juce::String tagClusters;
    // "generalTagName": the cluster of every tag that no other cluster lists.
    juce::String generalTagName { "General" };
    // "generateTagsAndWriteThemToFile": 1 writes the tags of every patch to "tagsForName.txt" in
    // the data folder.
    int tagGenerationMode = 0;
    juce::File dataDirectory;
};

// The tags of the patch library: automatic tags from patch names, the tag clusters (the groups of
// the tag search panel), one chip colour per tag and the sorted list of all tags. Built once, after
// the library is read; read-only afterwards.
class PatchTags
{
public:
    // Adds the automatic tags to the patches (in patch-list order) and builds the clusters, the
    // colours and allTags.
    void prepare (juce::Array<TaggedPatch>& patches, const PatchTagSettings& settings);

    // The first cluster, in cluster order, whose member text contains tag + "," (case-sensitive);
    // empty when none does.
    juce::String getTagClusterKeyForTag (const juce::String& tag) const;
    // The member text of the cluster (name compared ignoring case) contains tag + ",".
    bool isTagPartOfCluster (const juce::String& tag, const juce::String& clusterName) const;
    // Aquamarine for a tag without a colour.
    juce::Colour getTagColour (const juce::String& tag) const;
    // White for a tag without one.
    juce::Colour getTagTextColour (const juce::String& tag) const;

    // The text of "tagsForName.txt": one "Tags for name:" line per patch, in the form the library
    // reader reads back, with CR LF line ends.
    static juce::String getTagsForNameText (const juce::Array<TaggedPatch>& patches);
    // Writes that text (UTF-8, no byte order mark) into the folder, replacing the file; a failure
    // is ignored.
    static void writeTagsForNameFile (const juce::Array<TaggedPatch>& patches, const juce::File& folder);

    static const juce::Array<juce::Colour>& getPalette();

    // Every tag of every patch, each once, sorted ignoring case.
    juce::StringArray allTags;
    // Cluster name to member text, every member followed by ", "; keys compared ignoring case, in
    // the order of the variable, then the general cluster.
    juce::StringPairArray tagClusters { true };
    juce::HashMap<juce::String, juce::Colour> tagColours { 101 };
    juce::HashMap<juce::String, juce::Colour> tagTextColours { 101 };

private:
    void addAutomaticTags (juce::Array<TaggedPatch>& patches, const juce::String& rules) const;
    void readClusters (const juce::String& clusters);
    void assignColoursAndGeneralCluster (const juce::Array<TaggedPatch>& patches, const juce::String& generalTagName);
};
