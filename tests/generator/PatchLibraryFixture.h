/*
 * Reads patch library text into real PatchModel objects and describes the resulting list as text,
 * so that two lists can be compared line by line. ModelLibrary owns the patches and the services;
 * each read builds a short-lived host and reader over them, and what was read stays in the patch
 * list and the tables. The built-in text can be loaded in two ways into the same kind of library,
 * which makes their results comparable through describeList.
 */
#pragma once

#include "generator/PatchModelLibrary.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"

#include <map>

// A patch list as the generator keeps one, for the patch library's tests.
namespace patchlibrarytest
{
    // The generator's side of the patches: its tables, a name counter and the message gate.
    struct LibraryServices : PatchScriptServices
    {
        const juce::StringArray* findCollection (const juce::String& name) const override
        {
            // The contains check comes first because getReference adds an empty entry for a
            // missing name. It also is not const, which is why the table is mutable. The returned
            // pointer refers into the table and is not the caller's to delete.
            return patternCollections.contains (name) ? &patternCollections.getReference (name) : nullptr;
        }

        bool findDeveloperInfo (const juce::String&, juce::String&) const override { return false; }
        // The count starts at 0 and is raised before it is returned, so the first use of a name
        // gives 1 and the second gives 2. Asking therefore changes the state.
        int countPatchWithBaseName (const juce::String& baseName) override { return ++countForName[baseName]; }
        int getHashCodeForChordsAndScale() const override { return 0; }
        bool arePatchMessagesEnabled() const override { return messagesEnabled; }

        // 101 is the number of hash slots, not a limit on the entries.
        mutable juce::HashMap<juce::String, juce::StringArray> patternCollections { 101 };
        juce::HashMap<juce::String, juce::StringArray> tagsForName { 101 };
        juce::HashMap<juce::String, juce::String> patternStringLineNumbers { 101 };
        std::map<juce::String, int> countForName;
        bool messagesEnabled = true;
    };

    struct ModelLibrary
    {
        void read (const juce::StringArray& lines, PatchLibrarySettings settings = {})
        {
            PatchModelLibraryHost host (patches, nullptr, &services, {});
            PatchLibraryReader reader ({ services.patternCollections, services.tagsForName, services.patternStringLineNumbers },
                                       settings, host);
            // The added line break makes the text begin with an empty line, so the first given
            // line is not the first line of the text.
            reader.readText ("\n" + lines.joinIntoString ("\n"));
        }

        // Names are compared exactly and the first match in list order wins. The patch stays owned
        // by the list; an unknown name gives nullptr.
        PatchModel* find (const juce::String& name)
        {
            for (auto* patch : patches)
                if (patch->name == name)
                    return patch;
            return nullptr;
        }

        juce::StringArray names() const
        {
            juce::StringArray result;
            for (auto* patch : patches)
                result.add (patch->name);
            return result;
        }

        // Declared before patches so that it is destroyed after them.
        LibraryServices services;
        juce::OwnedArray<PatchModel> patches;
    };

    // What a patch of the list holds once made, in list order.
    inline juce::StringArray describeList (const juce::OwnedArray<PatchModel>& patches)
    {
        juce::StringArray lines;
        for (auto* patch : patches)
        {
            juce::String line;
            line << patch->name << " | " << patch->displayName << " | " << patch->tags.joinIntoString (",")
                 << (patch->acceptsTags ? " open" : " closed") << " | beats " << (int) patch->autoBeatsAllowed << " |";
            // Going through the fixed key list gives each description the same key order.
            for (const auto& key : PatchModel::getHeaderKeys())
                line << " " << key << "=" << patch->header[key];
            // The number of keys reveals a header entry that is not among getHeaderKeys, which the
            // loop above would not show.
            line << " | " << patch->header.size() << " keys | " << patch->script;
            // A page must point back to the patch that holds it; one that still points elsewhere
            // changes the text and so fails a comparison.
            for (auto* page : patch->pages)
                line << " | page " << page->pageIndex << (page->patchModel == patch ? "" : " of another patch") << ": " << page->script;
            lines.add (line);
        }
        return lines;
    }

    // The built-in text read as it stands, without the reading kept for the process: what every
    // instance's list must equal.
    inline void readBuiltInTextAsItStands (ModelLibrary& library)
    {
        PatchModelLibraryHost host (library.patches, nullptr, &library.services, {});
        PatchLibraryReader reader ({ library.services.patternCollections, library.services.tagsForName,
                                     library.services.patternStringLineNumbers },
                                   {}, host);
        reader.readText (PatchLibraryReader::getBuiltInText());
    }

    inline void loadBuiltIn (ModelLibrary& library)
    {
        // Host, tables and default settings match readBuiltInTextAsItStands, so a difference
        // between the two lists can only come from the way of loading.
        PatchModelLibraryHost host (library.patches, nullptr, &library.services, {});
        PatchLibraryReader reader ({ library.services.patternCollections, library.services.tagsForName,
                                     library.services.patternStringLineNumbers },
                                   {}, host);
        reader.loadFullListOfPatches();
    }
}
