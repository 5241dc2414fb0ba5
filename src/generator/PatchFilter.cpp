/*
 * Tests each patch against the search text and the selected tags and reports changes of
 * availability to the host. A change of search text or tags first updates the stored state and
 * then runs filterPatches, so the host gets the filter message before the message of the change
 * itself. addToSelection leaves the filtering to its caller. The flat tag list and the map by
 * cluster hold the same selection and must change together.
 */
#include "generator/PatchFilter.h"
#include "generator/PatchTags.h"

PatchFilter::PatchFilter (PatchFilterHost& filterHost, const PatchTags& patchTags)
    : host (filterHost), tags (patchTags)
{
}

bool PatchFilter::passesTagTest (const juce::StringArray& patchTags) const
{
    if (selectedTags.isEmpty())
        return true;

    if (patchTags.isEmpty())
        return false;

    for (juce::HashMap<juce::String, juce::StringArray>::Iterator cluster (selectedTagsByCluster); cluster.next();)
    {
        const auto& selected = cluster.getValue();
        // An entry with an empty list would turn patches away for no selected tag, so selectTag
        // removes a cluster along with its last tag.
        if (selected.isEmpty())
            return false;

        for (auto& tag : selected)
            if (! patchTags.contains (tag))
                return false;
    }

    return true;
}

void PatchFilter::filterPatches()
{
    availableTags.clear();

    const auto patches = host.getFilterablePatches();
    // The index given to the host is the position in this snapshot, so the host's list must keep
    // its order until the loop ends.
    for (int i = 0; i < patches.size(); ++i)
    {
        const auto& patch = patches.getReference (i);
        const bool available = (searchString.isEmpty() || patch.name.containsIgnoreCase (searchString))
                               && passesTagTest (patch.tags);

        if (available)
            for (auto& tag : patch.tags)
                availableTags.addIfNotAlreadyThere (tag);

        // Unchanged patches are skipped, which spares their listeners a call.
        if (available != patch.isAvailable)
            host.setPatchAvailable (i, available);
    }

    host.sendFilterMessage (PatchFilterMessages::filterPatches);
}

void PatchFilter::setSearchString (const juce::String& text)
{
    if (text == searchString)
        return;

    searchString = text;
    filterPatches();
    host.sendFilterMessage (PatchFilterMessages::setSearchString);
}

bool PatchFilter::addToSelection (const juce::String& tag)
{
    if (selectedTags.contains (tag))
        return false;

    selectedTags.add (tag);
    selectedTagsByCluster.getReference (tags.getTagClusterKeyForTag (tag)).add (tag);
    return true;
}

void PatchFilter::selectTag (const juce::String& tag, bool select)
{
    if (select)
    {
        if (! addToSelection (tag))
            return;
    }
    else
    {
        if (! selectedTags.contains (tag))
            return;

        // The same exact comparison as selecting, in both lists: a tag that differs from another
        // selected one only in letter case must neither take that one along nor be left behind.
        selectedTags.removeString (tag, false);
        for (juce::HashMap<juce::String, juce::StringArray>::Iterator cluster (selectedTagsByCluster); cluster.next();)
        {
            if (! cluster.getValue().contains (tag))
                continue;

            // A copy, because remove deletes the map entry. The iterator may then stand on a
            // deleted entry, so the loop has to break before next() runs again.
            const auto key = cluster.getKey();
            auto& list = selectedTagsByCluster.getReference (key);
            list.removeString (tag, false);
            if (list.isEmpty())
                selectedTagsByCluster.remove (key);
            break;
        }
    }

    filterPatches();
    host.sendFilterMessage (PatchFilterMessages::selectTag);
}

void PatchFilter::clearSelectedTags()
{
    if (selectedTags.isEmpty())
        return;

    selectedTags.clear();
    selectedTagsByCluster.clear();
    filterPatches();
    host.sendFilterMessage (PatchFilterMessages::clearSelectedTags);
}

juce::StringArray PatchFilter::getBasicPatchNames (const juce::StringArray& displayNames)
{
    juce::StringArray names;
    for (auto name : displayNames)
    {
        // "Bass/Lead 12" becomes "Bass Lead 12", then "Bass Lead " and, once trimmed, "Bass Lead",
        // the same as "Bass Lead 3". A name of digits alone ends as an empty string, kept once.
        name = name.replace ("\\", " ").replace ("/", " ");
        while (name.isNotEmpty() && name.getLastCharacter() >= '0' && name.getLastCharacter() <= '9')
            name = name.dropLastCharacters (1);

        names.addIfNotAlreadyThere (name.trim());
    }

    names.sort (false);
    return names;
}

int PatchFilter::compareNames (const juce::String& first, const juce::String& second)
{
    // compare promises just a sign, not a size.
    const int result = first.compare (second);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
