#pragma once

#include "JuceIncludes.h"

#include <vector>

// The one way the product writes a file: the bytes go into a hidden file of its own beside the
// target, every write and the sync are checked, and only a whole file is renamed over the target.
// Whatever fails (a full disk, a folder that cannot be written, a kill half-way), the target keeps
// its previous bytes, and the result says what failed and where. A reader, here or in another
// process, finds the previous whole file or the new whole file, never a part of one.
//
// Use it as an output stream, then commit: until commit() succeeds nothing is visible under the
// target's name, and a writer that goes away without commit leaves nothing behind.
class WholeFileWriter : public juce::OutputStream
{
public:
    explicit WholeFileWriter (const juce::File& target);
    ~WholeFileWriter() override;

    // Whether every write so far succeeded; the first failure stays.
    const juce::Result& getStatus() const { return status; }

    // Syncs the written file and renames it over the target (replacing a file of that name).
    juce::Result commit();

    // As commit, but never replaces: a target that exists already (written meanwhile by another
    // writer, in this process or another) is left alone and the result is alreadyExists. Taking the
    // name and filling it are one step, so two writers never share a file.
    enum class NewFile { written, alreadyExists, failed };
    NewFile commitAsNew (juce::Result& failure);

    // The whole text (UTF-8 without a byte-order mark, each line break written as lineEnd when one
    // is given, as juce::File::replaceWithText writes it) or the given bytes, written and committed.
    static juce::Result replaceWithText (const juce::File& file, const juce::String& text, const char* lineEnd);
    static juce::Result replaceWithData (const juce::File& file, const void* data, size_t numBytes);

    // Whether a file name is one of this writer's hidden files: what a kill during a write leaves.
    static bool isLeftOverPart (const juce::String& fileName);
    // Deletes the hidden files a killed writer left for files of the given name in folder.
    static void removeLeftOverPartsOf (const juce::File& folder, const juce::String& targetFileName);

    // juce::OutputStream
    void flush() override;
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    const juce::File target;

private:
    bool flushBuffer();
    juce::Result syncAndClose();
    void fail (const juce::String& what);

    juce::File part;
    int descriptor = -1;
    juce::Result status = juce::Result::ok();
    std::vector<char> buffer;
    juce::int64 position = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (WholeFileWriter)
};
