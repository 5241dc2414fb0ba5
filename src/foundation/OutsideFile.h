#pragma once

#include "JuceIncludes.h"

#include <memory>
#include <optional>

// Files and folders that come from outside the process: chosen or dropped by the user, found in a
// folder the user fills (presets, sounds, progressions, developer patches), named inside an archive.
// What OutsideXml is for their text, this is for their names, their folders and their bytes.
//
// - A name is used only when it is valid UTF-8: juce::String keeps the bytes it is given and then
//   steps through them by their lead bytes, so a malformed name reads past its end or makes a path
//   whose parent is itself. A refused name is written to the log once per process and returned to
//   the caller, which may list it.
// - Only regular files are opened, and without blocking: opening a named pipe waits for a writer
//   forever, and a device such as /dev/zero never ends.
// - A folder walk enters every folder once, however many links lead into it, so a link loop
//   neither hangs the walk nor lists a file again and again.
namespace OutsideFile
{
    enum class Read { read, missing, notRegular, tooLarge, failed };

    // Test hook: called with the path before each look at the file system that is made here (and
    // through beforeAccess, by code that looks itself), on the thread that looks; null for none. A
    // test stands in for a folder that stops answering (a network or FUSE mount gone away) by
    // blocking, or counts what a piece of work looks at. The hook may run long after it is unset.
    using AccessHook = void (*) (const char* path);
    void setAccessHook (AccessHook hook);
    void beforeAccess (const char* path);

    // Opens the file for reading when it is a regular file (a link to one counts), else null. The
    // check and the opening are one step, so a pipe swapped in meanwhile cannot block.
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

    // What tells one state of a file from another: the file itself (device and inode), its size and
    // the times of its last change of content and of status, as finely as the file system keeps
    // them. Two paths to the same file give the same version; writing to it gives a new one.
    struct Version
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0;
        juce::int64 modifiedSeconds = 0, modifiedNanoseconds = 0;
        juce::int64 changedSeconds = 0, changedNanoseconds = 0;

        bool operator== (const Version& other) const noexcept;
        bool operator!= (const Version& other) const noexcept { return ! operator== (other); }
        // All of it as one text, fit for a file name.
        juce::String toString() const;
    };

    // The version, as it is now, of the file that a stream from openRegularFile reads; nothing for
    // any other stream.
    std::optional<Version> versionOf (juce::InputStream& stream);

    // True when the path names a regular file (following links); nothing is opened.
    bool isRegularFile (const juce::File& file);

    // The whole file, when it is a regular file of at most maximumBytes; the size is counted as read,
    // so a file that grows meanwhile is refused too.
    Read readBytes (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& content);

    // An image file decoded from at most maximumBytes read as above; an invalid image otherwise.
    juce::Image loadImage (const juce::File& file, size_t maximumBytes = 16 * 1024 * 1024);

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. On failure the offset
    // of the first bad byte goes into firstBadByte when given.
    bool isValidUtf8 (const void* data, size_t numBytes, size_t* firstBadByte = nullptr) noexcept;

    // Strict UTF-8 of a name's bytes (no zero byte inside, as none can be in a path), without control
    // characters other than tab, line feed and carriage return, which no stored XML list can hold.
    bool isValidName (const char* bytes, size_t numBytes) noexcept;

    // A refused name, readable in a message: valid parts as they are, every other byte as its
    // Latin-1 character, followed by " (not UTF-8)"; or, for a name refused for its control
    // characters, each of them as U+FFFD, followed by " (control character)".
    juce::String describeInvalidName (const char* bytes, size_t numBytes);

    // Writes "Skipped a name that is not valid UTF-8 or holds a control character: <where>" to the log the first time it is called
    // with that text in this process; later calls write nothing.
    void reportRefusedNameOnce (const juce::String& where);

    struct Listing
    {
        juce::Array<juce::File> found;
        juce::StringArray refusedNames;   // full paths as describeInvalidName shows them
    };

    enum class LinkedFolders { enter, skip };

    // The regular files or folders (juce::File::findFiles / findDirectories, or both) in a folder
    // whose names match one of the wildcards (separated by ';', case-sensitive as JUCE's on Linux),
    // in the order the file system gives them, each folder's content right after the folder.
    // Recursive walks follow links into folders they have not entered yet, after every real folder,
    // so a folder is listed under its own path when it has one; hidden entries are included. A
    // missing folder gives an empty listing.
    Listing findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcards);

    // The same, where with LinkedFolders::skip a link to a folder below the given one is neither
    // listed nor entered (the given folder may itself be a link; links to files count as files).
    // Every name read from a folder is added to entriesVisited, so that a caller can tell what the
    // walk cost.
    Listing findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcards,
                            LinkedFolders linkedFolders, juce::uint64& entriesVisited);
}
