#pragma once

#include "JuceIncludes.h"
#include "patterns/PageXmlFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class PatchModel;
class PatchPageModel;

// The built-in library's pages as their scripts leave them, made when the program is built.
//
// A built-in page script that neither follows the chord progression nor reads the render's length
// gives the same page in every instance and every render: its random choices are seeded from the
// patch name and page index, and what it draws from comes from the built-in text. Such a page's
// result is run once at build time (tools/preparedpages), kept as a table compiled into the
// plug-in, and handed to the first render instead of running the script again. Builds without the
// table, pages that are not in it, and scripts edited since, run their scripts as before.
//
// Threads: install runs while the program starts (from a static constructor), before any lookup;
// the installed table never changes afterwards, so any thread may look pages up.
namespace PreparedPages
{
    // A page by patch name, page index and script text. The texts are kept only as hashes; the
    // script's length is kept beside its hash so that a collision needs two equal figures.
    struct Key
    {
        std::uint64_t nameHash = 0;
        std::uint64_t scriptHash = 0;
        std::uint32_t pageIndex = 0;
        std::uint32_t scriptLength = 0;

        bool operator== (const Key& other) const noexcept;
        bool operator< (const Key& other) const noexcept;
    };

    Key keyOf (const juce::String& patchName, int pageIndex, const juce::String& script);

    // What one run of a page script leaves for a render: the page as a preset, and the page and
    // patch fields that its statements write. A statement that did not run leaves its field as
    // it was, so each field says whether the run wrote it.
    struct Result
    {
        PageXmlFormat::PagePreset preset;
        std::optional<int> pitch;
        std::optional<juce::String> velocity;
        std::optional<juce::String> input;
        std::optional<float> velocityBoost;
    };

    // The serialised table: a header, an index sorted by key, then each page's result. Doubles and
    // floats keep their bit patterns, so a decoded preset equals the one that was encoded.
    std::vector<std::uint8_t> encode (std::vector<std::pair<Key, Result>> entries);

    // Makes data (size bytes, kept, not copied) the process's table. A table that does not hold
    // together is refused, and lookups then find nothing. Data must live as long as the process.
    void install (const void* data, size_t size);
    bool isInstalled();

    // Decodes the page's entry of a table; nothing when the table does not hold the key. The
    // second form reads the installed table.
    std::optional<Result> find (const void* data, size_t size, const Key& key);
    std::optional<Result> find (const Key& key);

    // The entry that a render of this page may take in place of running its script: the patch
    // comes from the built-in library, the plug-in model is not in developer mode (which writes
    // the patch header from the script's lines) and the table holds the page.
    std::optional<Result> findFor (const PatchPageModel& page);
    // Puts an entry into the page and its patch as the script run would have; the page counts as
    // generated.
    void takeInto (PatchPageModel& page, Result result);

    // Runs a fresh page's script the ordinary way, twice from different starting values of the
    // fields its statements write, and gives what it left. Nothing when the page may not be
    // prepared: its run followed the chord progression, read the render's length or event
    // positions, or gave no preset. Leaves the page generated as a normal run does.
    std::optional<Result> prepare (PatchPageModel& page);

    // Every page of these patches that prepare accepts, keyed, in patch and page order.
    std::vector<std::pair<Key, Result>> prepareAll (const juce::Array<PatchModel*>& patches);
}
