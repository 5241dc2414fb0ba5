#pragma once

#include "JuceIncludes.h"

// Unpacks a preset package (a ZIP archive with one folder per package) into the preset folder.
// The archive is outside input: before anything is written every entry is checked, and an entry
// whose name is not UTF-8, that would land outside the folder or is a symbolic link refuses the
// whole archive, as do more entries than the limit. Files that exist already are replaced only when
// the caller's question says so. Each file is written beside its target and moved into place only
// when it inflated to exactly the size its headers claim and within the byte limits, which count
// what is written, not what the headers claim; so an entry that fails leaves no file. When writing
// fails half-way the files written so far stay and are reported, so that the caller lists them by a
// rescan.
struct PackageImportLimits
{
    juce::int64 maximumBytesPerEntry = 64 * 1024 * 1024;
    juce::int64 maximumBytesPerArchive = 512 * 1024 * 1024;
    int maximumEntries = 10000;
};

class PackageImport
{
public:
    enum class Status
    {
        imported,        // every entry unpacked
        declined,        // the caller did not want existing files replaced; nothing written
        notAZip,
        empty,
        unsafeEntry,     // nothing written
        tooLarge,        // an entry or the whole archive passed a limit; some entries may have been written
        writeFailed      // some entries may have been written
    };

    using Limits = PackageImportLimits;

    struct Result
    {
        Status status = Status::notAZip;
        // What to tell the user; empty for declined, and for imported unless entries were left out.
        juce::String message;
        // Files created or replaced, relative to the preset folder.
        juce::StringArray written;
    };

    // Gets the relative paths of the files that would be replaced; true replaces them.
    using OverwriteQuestion = std::function<bool (const juce::StringArray& existing)>;
    // Gets the share of the archive's entries unpacked so far, from 0 to 1.
    using Progress = std::function<void (double)>;

    // Only a regular file is opened as the archive. Runs on any thread; the question and the
    // progress are called on the calling thread. Entries that would write the product's own files
    // in the folder (getReservedNames) are left out, and the message names them. The files land
    // without a flush each; once every entry is in place the folder's file system is flushed once,
    // before the result is returned.
    static Result importArchive (const juce::File& archive, const juce::File& presetFolder, const OverwriteQuestion& askToReplace,
                                 const Limits& limits = {}, const Progress& progress = {});

    // The names the product keeps for its own bookkeeping at the top of the preset folder
    // (compared ignoring case, as some file systems do): no entry writes them or below them.
    static const juce::StringArray& getReservedNames();

    static constexpr const char* emptyMessage = "Zip file is empty.";
    static constexpr const char* notAZipMessage = "The chosen file is not a ZIP archive.";
    static constexpr const char* uncompressFailedMessage = "Couldn't uncompress the data.";
    static constexpr const char* writeFailedMessage = "Couldn't write the unpacked data into the preset folder;"
                                                      " the archive itself is fine. Files unpacked before are kept.";
    static constexpr const char* reservedEntriesMessage = "These entries of the archive were left out: the preset folder keeps"
                                                          " files of these names for itself.";
};
