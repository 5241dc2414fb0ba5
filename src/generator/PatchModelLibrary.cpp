/*
 * Presents the generator's owned list of PatchModel objects to code that works on abstract patches
 * and plain records. A patch being read lives in a wrapper that owns it, and enters the list when
 * appendPatch takes the model out. Filtering and tag preparation work on copied fields and return
 * results by list position, so the list must keep its order and size between copy and write-back.
 */
#include "generator/PatchModelLibrary.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"

int PatchArraySorter::compareElements (PatchModel* first, PatchModel* second)
{
    return PatchFilter::compareNames (first->name, second->name);
}

namespace
{
    // Shares ownership of one script's reading, so createPatchLike can build further patches from
    // it after the first patch is gone.
    struct MadePatchModel : MadePatch
    {
        explicit MadePatchModel (std::shared_ptr<const PatchModel::ScriptReading> kept) : reading (std::move (kept)) {}
        std::shared_ptr<const PatchModel::ScriptReading> reading;
    };

    class NewPatchModel : public PatchLibraryHost::NewPatch
    {
    public:
        explicit NewPatchModel (std::unique_ptr<PatchModel> newPatch) : patch (std::move (newPatch)) {}

        juce::String getName() const override { return patch->name; }
        void setName (const juce::String& name) override { patch->setName (name); }
        bool acceptsTags() const override { return patch->acceptsTags; }

        // Closing matters as much as replacing: prepareTags later copies the cleared flag, which
        // keeps automatic tags from joining the given ones.
        void replaceTagsAndCloseTags (const juce::StringArray& tags) override
        {
            patch->tags = tags;
            patch->acceptsTags = false;
        }

        std::shared_ptr<const MadePatch> keepAsMade() const override
        {
            return std::make_shared<const MadePatchModel> (patch->takeScriptReading());
        }

        std::unique_ptr<PatchModel> patch;
    };
}

PatchModelLibraryHost::PatchModelLibraryHost (juce::OwnedArray<PatchModel>& patchList, PluginModel* owner,
                                              PatchScriptServices* generatorServices,
                                              std::function<void (PatchModel&)> tagsFromPages)
    : patches (patchList), pluginModel (owner), services (generatorServices), generateTagsFromPages (std::move (tagsFromPages))
{
}

void PatchModelLibraryHost::clearPatches()
{
    patches.clear();
}

std::unique_ptr<PatchLibraryHost::NewPatch> PatchModelLibraryHost::createPatch (const juce::String& script)
{
    auto patch = std::make_unique<PatchModel> (pluginModel, services);
    // The placeholder goes in before the script, so a name set while the script is applied is not
    // overwritten.
    patch->setName ("Unnamed");
    patch->setModelFromScript (script);
    return std::make_unique<NewPatchModel> (std::move (patch));
}

std::unique_ptr<PatchLibraryHost::NewPatch> PatchModelLibraryHost::createPatchLike (const MadePatch& made, const juce::String& script)
{
    // A record of another kind holds no reading to reuse, so the patch is then made from its
    // script; otherwise script goes unused.
    const auto* kept = dynamic_cast<const MadePatchModel*> (&made);
    if (kept == nullptr)
        return createPatch (script);

    auto patch = std::make_unique<PatchModel> (pluginModel, services);
    patch->setName ("Unnamed");
    patch->setModelFromReading (*kept->reading);
    return std::make_unique<NewPatchModel> (std::move (patch));
}

void PatchModelLibraryHost::addTagsGeneratedFromPages (NewPatch& patch)
{
    // The unchecked cast relies on the patch having come from this class's create methods. A patch
    // without pages never reaches the callback.
    auto& model = *static_cast<NewPatchModel&> (patch).patch;
    if (generateTagsFromPages != nullptr && ! model.pages.isEmpty())
        generateTagsFromPages (model);
}

void PatchModelLibraryHost::appendPatch (std::unique_ptr<NewPatch> patch)
{
    // release() empties the wrapper before it is destroyed, so the OwnedArray is the sole owner
    // and the model is not deleted twice.
    patches.add (static_cast<NewPatchModel&> (*patch).patch.release());
}

int PatchModelLibraryHost::getNumPatches() const
{
    return patches.size();
}

void PatchModelLibraryHost::sortPatchesByName()
{
    PatchArraySorter sorter;
    // Patches that compare equal may change places in this sort, and indexes taken before it no
    // longer apply.
    patches.sort (sorter);
}

//==================================================================================================
PatchModelFilterHost::PatchModelFilterHost (juce::OwnedArray<PatchModel>& patchList, PatchScriptServices* generatorServices,
                                            std::function<void (const juce::String&)> sender)
    : patches (patchList), services (generatorServices), sendGeneratorMessage (std::move (sender))
{
}

juce::Array<FilterablePatch> PatchModelFilterHost::getFilterablePatches() const
{
    juce::Array<FilterablePatch> list;
    list.ensureStorageAllocated (patches.size());
    for (auto* patch : patches)
    {
        FilterablePatch entry;
        entry.name = patch->name;
        entry.tags = patch->tags;
        entry.isAvailable = patch->isAvailable;
        list.add (entry);
    }
    return list;
}

void PatchModelFilterHost::setPatchAvailable (int index, bool available)
{
    auto* patch = patches[index];
    // The flag is set before the message goes out, so a listener looking at the patch finds the
    // new value. An unchanged value is announced too.
    patch->isAvailable = available;
    if (services != nullptr && services->arePatchMessagesEnabled())
        patch->sendActionMessage (PatchMessages::availabilityChanged);
}

void PatchModelFilterHost::sendFilterMessage (const juce::String& message)
{
    if (sendGeneratorMessage != nullptr)
        sendGeneratorMessage (message);
}

//==================================================================================================
void PatchModelLibrary::prepareTags (juce::OwnedArray<PatchModel>& patches, PatchTags& tags, const PatchTagSettings& settings)
{
    juce::Array<TaggedPatch> tagged;
    tagged.ensureStorageAllocated (patches.size());
    for (auto* patch : patches)
    {
        TaggedPatch entry;
        entry.name = patch->name;
        entry.tags = patch->tags;
        entry.acceptsTags = patch->acceptsTags;
        entry.removeTags = patch->header["Remove tags"];
        tagged.add (entry);
    }

    tags.prepare (tagged, settings);

    // Only the tags come back. Matching by index works because prepare edits the entries in place
    // and neither adds, removes nor reorders them.
    for (int i = 0; i < patches.size(); ++i)
        patches[i]->tags = tagged.getReference (i).tags;
}

juce::Array<PatchModel*> PatchModelLibrary::getAvailablePatchModels (const juce::OwnedArray<PatchModel>& patches)
{
    // The array borrows its pointers: they dangle once clearPatches deletes the models.
    juce::Array<PatchModel*> available;
    for (auto* patch : patches)
        if (patch->isAvailable)
            available.add (patch);
    return available;
}

juce::StringArray PatchModelLibrary::getBasicPatchNames (const juce::OwnedArray<PatchModel>& patches)
{
    juce::StringArray displayNames;
    for (auto* patch : patches)
        displayNames.add (patch->displayName);
    return PatchFilter::getBasicPatchNames (displayNames);
}
