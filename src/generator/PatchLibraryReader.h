#pragma once

#include "JuceIncludes.h"

#include <memory>
#include <optional>
#include <vector>

// The generator's tables that reading the patch library fills. They belong to the generator model;
// the reader only adds to them and never empties them.
struct PatchLibraryTables
{
    // Collection name to its pattern strings, in the order added, duplicates kept.
    juce::HashMap<juce::String, juce::StringArray>& patternCollections;
    // Patch name (with its number suffix) to the tags that replace the patch's own.
    juce::HashMap<juce::String, juce::StringArray>& tagsForName;
    // Pattern string to the line numbers ("12, 40") where it was added; developer mode only.
    juce::HashMap<juce::String, juce::String>& patternStringLineNumbers;
};

// What reading needs of the plug-in's configuration, read once before reading starts.
struct PatchLibrarySettings
{
    // "generateTagsAndWriteThemToFile": 1 derives the tags from the pages and ignores
    // "Tags for name:" lines.
    int tagGenerationMode = 0;
    bool developerMode = false;
    // "loadPatchesInQorDirectory": a folder below the one that holds baseDirectory whose page
    // files replace the built-in text; empty switches that source off.
    juce::String developerFolder;
    juce::File baseDirectory;
};

// A patch as its host made it from a script, before anything else was done to it, kept so that the
// host can make the same patch again without reading the script. Immutable once kept; what it is,
// only the host that kept it knows.
class MadePatch
{
public:
    virtual ~MadePatch() = default;
};

// What making one variant's patch takes, once its script is drawn and the tags given by name are
// looked up: the same recipe makes the same patch in an empty list again.
struct PatchRecipe
{
    juce::String script;
    bool hasTagsByName = false;
    juce::StringArray tagsByName;
    // The patch the script made when the recipe was kept; null when the host keeps none.
    std::shared_ptr<const MadePatch> made;
};

// The generator model's side of reading: it makes the patches and keeps them. Implemented over its
// patch list, so reading itself needs nothing of the patch classes.
class PatchLibraryHost
{
public:
    // One patch just made and not yet in the list.
    class NewPatch
    {
    public:
        virtual ~NewPatch() = default;
        virtual juce::String getName() const = 0;
        virtual void setName (const juce::String& name) = 0;
        virtual bool acceptsTags() const = 0;
        // Replaces the tag list and closes the patch to further tag additions.
        virtual void replaceTagsAndCloseTags (const juce::StringArray& tags) = 0;
        // What createPatch made, for createPatchLike; asked right after createPatch. Null by
        // default: the recipe's script is read again.
        virtual std::shared_ptr<const MadePatch> keepAsMade() const { return nullptr; }
    };

    virtual ~PatchLibraryHost() = default;

    // Empties the patch list.
    virtual void clearPatches() = 0;
    // A patch named "Unnamed", then given the script, whose name line makes its final, unique
    // name.
    virtual std::unique_ptr<NewPatch> createPatch (const juce::String& script) = 0;
    // What createPatch (script) gives, from what a patch made from the same script kept; the
    // unique name is still taken from this list.
    virtual std::unique_ptr<NewPatch> createPatchLike (const MadePatch&, const juce::String& script)
    {
        return createPatch (script);
    }
    // Adds the tags that the patch's rendered pages suggest (the tag generation mode). A patch
    // without pages gets none.
    virtual void addTagsGeneratedFromPages (NewPatch& patch) = 0;
    // Appends the patch to the list, which takes ownership.
    virtual void appendPatch (std::unique_ptr<NewPatch> patch) = 0;
    virtual int getNumPatches() const = 0;
    // Sorts the list by name, comparing code points.
    virtual void sortPatchesByName() = 0;
};

// Turns the patch-script text into the generator's patches. Understands only the top level of the
// text (comments, the reading switches, patch ends, defaults, definitions, collections, tags for
// names, variant counts); every other line is passed on unchanged as part of a patch's script.
// Each patch end hands its text to the variant builder. Runs once, on the thread that constructs
// the plug-in instance.
class PatchLibraryReader
{
public:
    PatchLibraryReader (PatchLibraryTables tables, PatchLibrarySettings settings, PatchLibraryHost& host);

    // Empties the patch list, then fills it from the developer folder when that holds page files,
    // else from the built-in text; the built-in patches end sorted by name. The built-in text reads
    // the same in every instance of the process, so an instance whose tables start empty makes its
    // patches from what the first reading in the process kept, without reading the text again.
    void loadFullListOfPatches();
    // The patches came from the built-in text, read into empty collections: each page script draws
    // from what that text alone gives.
    bool madeBuiltInPatches() const noexcept { return builtInPatchesMade; }

    // Reads one patch-script text (the built-in one starts with an added line break, so that the
    // resource's first line has position 1). Adds to the list; sorts it when it holds more than
    // one patch.
    void readText (const juce::String& text);

    // A script may come from a developer's folder, so what one line can ask for is bounded: each
    // variant is a whole patch, and a chain of definitions doubles a line at every step. A "Spawn"
    // line above the limit makes its patch give no variants; a line that expands beyond the limit
    // is left out. Each refusal is logged and kept, with its line number, in getErrors().
    static constexpr int maximumVariants = 1000;
    static constexpr int maximumExpandedLineLength = 64 * 1024;
    // What a whole text may ask for: "Collection for collection" lines that name a collection twice
    // double it at every step, and many "Spawn" lines each under the limit add up. A table line that
    // would make all collections together hold more strings is left out; a patch whose variants
    // would make the list longer gives none.
    static constexpr int maximumCollectionStrings = 100000;
    static constexpr int maximumPatches = 5000;
    const juce::StringArray& getErrors() const noexcept { return errors; }

    // "extraData" + project name + "_txt".
    static juce::String getResourceName();
    // A line break and the resource, each byte one character; empty without the resource.
    static juce::String getBuiltInText();

    // The page keys whose lines follow every "Page " line, with their built-in defaults, in the
    // order the lines are written; and the header keys of a patch, in the order they are checked.
    static const juce::StringPairArray& getPageDefaults();
    static const juce::StringPairArray& getHeaderDefaults();

    // The value of the "Default" lines for the key when present and not empty, else the built-in
    // default.
    static juce::String getEffectiveDefault (const juce::StringPairArray& scriptDefaults, const juce::String& key,
                                             const juce::StringPairArray& builtIn);

    // What reading the built-in text did, kept for the process's later instances.
    struct BuiltInReading;

private:

    // True when at least one page file was found and made into a patch.
    bool loadFromDeveloperFolder();
    void readBuiltInText();
    void replay (const BuiltInReading& reading);
    // One line that fills the tables, read: a later instance applies it again without the text.
    struct TableOperation
    {
        enum Kind { tagsForName, stringForCollection, collectionForCollection };
        Kind kind = tagsForName;
        juce::String key, value;
        juce::StringArray tags;
        int position = 0;
    };

    void readStatement (const juce::String& line, const juce::String& statement, int position);
    // The lines that fill the tables; none for every other line.
    static std::optional<TableOperation> readTableStatement (const juce::String& statement, int position);
    void applyTableOperation (const TableOperation& operation);
    // The strings a table line adds to the collections, or 0.
    juce::int64 countAddedStrings (const TableOperation& operation) const;
    // position: the line that ends the patch.
    void endPatch (int position);
    void refuse (int position, const juce::String& reason);
    // The variant count a "Spawn" line asks for, or 0 (and an error) above the limit.
    int boundedVariantCount (juce::int64 requested, int position);

    PatchLibraryTables tables;
    PatchLibrarySettings settings;
    PatchLibraryHost& host;

    // Reading state of one text.
    juce::StringPairArray scriptDefaults { false };
    juce::StringPairArray definitions { false };
    juce::StringArray randomActionLines;
    juce::String patchText;
    int variantCount = 1;
    juce::StringArray errors;
    // The strings of all collections together; counted from the tables when a text starts.
    juce::int64 collectionStrings = 0;
    // While the built-in text is read for keeping: what the reading does, in order.
    BuiltInReading* keeping = nullptr;
    bool builtInPatchesMade = false;
};
