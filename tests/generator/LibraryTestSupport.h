#pragma once

#include "generator/PatchLibraryReader.h"
#include "generator/PatchFilter.h"

#include <map>
#include <memory>
#include <vector>

// A patch list that records what the library code does with it. Names are made unique the way
// the patch scripts do it: the last line that holds "Name:" gives the script name, its first use
// keeps it and the n-th use appends a blank and n with at least three digits.
struct RecordingPatch : PatchLibraryHost::NewPatch
{
    juce::String script;
    juce::String name;
    juce::StringArray tags;
    bool tagsOpen = true;
    int generatedTagCalls = 0;

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    bool acceptsTags() const override { return tagsOpen; }
    void replaceTagsAndCloseTags (const juce::StringArray& newTags) override
    {
        tags = newTags;
        tagsOpen = false;
    }
};

class RecordingLibraryHost : public PatchLibraryHost
{
public:
    void clearPatches() override { patches.clear(); }

    std::unique_ptr<NewPatch> createPatch (const juce::String& script) override
    {
        auto patch = std::make_unique<RecordingPatch>();
        patch->script = script;

        juce::String scriptName = "Unnamed";
        for (auto& line : juce::StringArray::fromLines (script))
            if (line.trim().contains ("Name:"))
                scriptName = line.trim().fromFirstOccurrenceOf (":", false, false).trim();

        const int use = ++countForName[scriptName];
        patch->name = use == 1 ? scriptName : scriptName + " " + juce::String (use).paddedLeft ('0', 3);
        return patch;
    }

    void addTagsGeneratedFromPages (NewPatch& patch) override { ++static_cast<RecordingPatch&> (patch).generatedTagCalls; }

    void appendPatch (std::unique_ptr<NewPatch> patch) override
    {
        patches.emplace_back (static_cast<RecordingPatch*> (patch.release()));
    }

    int getNumPatches() const override { return (int) patches.size(); }

    void sortPatchesByName() override
    {
        ++sortCalls;
        std::stable_sort (patches.begin(), patches.end(), [] (auto& a, auto& b)
                          { return PatchFilter::compareNames (a->name, b->name) < 0; });
    }

    juce::StringArray names() const
    {
        juce::StringArray result;
        for (auto& patch : patches)
            result.add (patch->name);
        return result;
    }

    const RecordingPatch* find (const juce::String& name) const
    {
        for (auto& patch : patches)
            if (patch->name == name)
                return patch.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<RecordingPatch>> patches;
    std::map<juce::String, int> countForName;
    int sortCalls = 0;
};

// The generator's tables and a reader over them.
struct LibraryFixture
{
    juce::HashMap<juce::String, juce::StringArray> patternCollections { 101 };
    juce::HashMap<juce::String, juce::StringArray> tagsForName { 101 };
    juce::HashMap<juce::String, juce::String> patternStringLineNumbers { 101 };
    RecordingLibraryHost host;
    PatchLibrarySettings settings;

    PatchLibraryTables tables() { return { patternCollections, tagsForName, patternStringLineNumbers }; }

    // Reads the lines as the built-in text is read: after an added line break. The reader's errors.
    juce::StringArray read (const juce::StringArray& lines)
    {
        PatchLibraryReader reader (tables(), settings, host);
        reader.readText ("\n" + lines.joinIntoString ("\r\n"));
        return reader.getErrors();
    }
};
