// Patch-script text, read as the library text is (defaults, definitions, collections, variants,
// patch ends), then the first patches' page scripts run into the plug-in model's pages the way a
// render prepares them. The page scripts are the most expressive input this program reads.
#include "FuzzSupport.h"
#include "generator/PatchLibraryReader.h"
#include "generator/PatchModelLibrary.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "patterns/PageModel.h"
#include "plugin/RenderLock.h"

#include <map>

namespace
{
    // What the generator gives the scripts, over the tables that reading one text fills.
    class FuzzServices : public PatchScriptServices
    {
    public:
        explicit FuzzServices (juce::HashMap<juce::String, juce::StringArray>& collectionTable) : collections (collectionTable) {}

        const juce::StringArray* findCollection (const juce::String& name) const override
        {
            return collections.contains (name) ? &collections.getReference (name) : nullptr;
        }

        bool findDeveloperInfo (const juce::String&, juce::String&) const override { return false; }
        int countPatchWithBaseName (const juce::String& baseName) override { return ++baseNameCounts[baseName]; }
        int getHashCodeForChordsAndScale() const override { return 4711; }
        bool arePatchMessagesEnabled() const override { return false; }

    private:
        juce::HashMap<juce::String, juce::StringArray>& collections;
        std::map<juce::String, int> baseNameCounts;
    };

    // A text can spawn many variants; only this many patches have their pages run, which keeps an
    // input to a few milliseconds.
    constexpr int patchesRun = 2;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::quietPlatform();
    fuzzsupport::sharedModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzzsupport::textOf (data, size, text))
        return 0;

    auto& model = fuzzsupport::sharedModel();

    juce::HashMap<juce::String, juce::StringArray> collections, tagsForName;
    juce::HashMap<juce::String, juce::String> lineNumbers;
    FuzzServices services (collections);
    juce::OwnedArray<PatchModel> patches;

    PatchModelLibraryHost host (patches, &model, &services, {});
    PatchLibraryReader reader ({ collections, tagsForName, lineNumbers }, PatchLibrarySettings(), host);
    // The built-in text is read with a line break in front, so that its first line is line 1.
    reader.readText ("\n" + text);

    juce::StringArray names;
    for (auto* patch : patches)
    {
        fuzzsupport::check (patch->name.isNotEmpty() && ! names.contains (patch->name), "every patch has a name of its own", patch->name);
        names.add (patch->name);
    }

    const RenderLock::Scope render (model.renderLock);
    for (int i = 0; i < juce::jmin (patchesRun, patches.size()); ++i)
    {
        auto& patch = *patches[i];
        patch.preparePages();

        for (auto* page : patch.pages)
            fuzzsupport::check (page->generated && page->preset != nullptr, "a page script that ran leaves its page", patch.script);
    }

    return 0;
}
