#pragma once

#include "generator/PatchFilter.h"
#include "generator/PatchLibraryReader.h"
#include "generator/PatchTags.h"

#include <functional>

class PatchModel;
class PatchScriptServices;
class PluginModel;

// The comparator of the patch list: by name, comparing code points.
struct PatchArraySorter
{
    static int compareElements (PatchModel* first, PatchModel* second);
};

// The library reader's patches as PatchModel objects in the generator's owned patch list.
class PatchModelLibraryHost : public PatchLibraryHost
{
public:
    // generateTagsFromPages serves the tag generation mode; it may be empty.
    PatchModelLibraryHost (juce::OwnedArray<PatchModel>& patchList, PluginModel* pluginModel,
                           PatchScriptServices* services, std::function<void (PatchModel&)> generateTagsFromPages);

    void clearPatches() override;
    std::unique_ptr<NewPatch> createPatch (const juce::String& script) override;
    std::unique_ptr<NewPatch> createPatchLike (const MadePatch& made, const juce::String& script) override;
    void addTagsGeneratedFromPages (NewPatch& patch) override;
    void appendPatch (std::unique_ptr<NewPatch> patch) override;
    int getNumPatches() const override;
    void sortPatchesByName() override;

private:
    juce::OwnedArray<PatchModel>& patches;
    PluginModel* pluginModel = nullptr;
    PatchScriptServices* services = nullptr;
    std::function<void (PatchModel&)> generateTagsFromPages;
};

// The filter over the generator's patch list. A patch reports its new availability through its
// own broadcaster while the services let patch messages through; the generator's own messages go
// to sendGeneratorMessage, which applies the generator's gate.
class PatchModelFilterHost : public PatchFilterHost
{
public:
    PatchModelFilterHost (juce::OwnedArray<PatchModel>& patchList, PatchScriptServices* services,
                          std::function<void (const juce::String&)> sendGeneratorMessage);

    juce::Array<FilterablePatch> getFilterablePatches() const override;
    void setPatchAvailable (int index, bool available) override;
    void sendFilterMessage (const juce::String& message) override;

private:
    juce::OwnedArray<PatchModel>& patches;
    PatchScriptServices* services = nullptr;
    std::function<void (const juce::String&)> sendGeneratorMessage;
};

namespace PatchModelLibrary
{
    // Prepares the tags over the patch list and writes the resulting tag lists back to the patches.
    void prepareTags (juce::OwnedArray<PatchModel>& patches, PatchTags& tags, const PatchTagSettings& settings);

    // The patches whose isAvailable is set, in list order.
    juce::Array<PatchModel*> getAvailablePatchModels (const juce::OwnedArray<PatchModel>& patches);

    // The basic names of the name menu, from the patches' display names.
    juce::StringArray getBasicPatchNames (const juce::OwnedArray<PatchModel>& patches);
}
