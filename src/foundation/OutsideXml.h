#pragma once

#include "JuceIncludes.h"

#include <memory>

// The one reader for XML that comes from outside the process: host state, page and pattern files,
// pasted datastrings, settings, themes and every other stored file. JUCE's own XML parser is never
// given such text: it can loop forever on some unclosed constructs, recurses once per nesting level
// and trusts its input to be valid UTF-8.
//
// The text is checked as strict UTF-8, then parsed by expat into the usual juce::XmlElement tree
// (whitespace-only text between elements is dropped, as JUCE's parser does). Document type
// declarations are refused, so no entity can expand. Limits on size, depth, element count and
// attributes per element bound the time and memory a hostile document can take; the tree that comes
// back is never deeper than maximumDepth, so the recursive copy, write and destruction of
// juce::XmlElement stay within the stack.
//
// JUCE's writer escapes control characters as numeric references that XML 1.0 forbids ("&#1;"); such
// a reference is read as U+FFFD instead of failing the whole document, so anything this project
// wrote reads back.
namespace OutsideXml
{
    struct Limits
    {
        size_t maximumBytes = 32 * 1024 * 1024;
        int maximumDepth = 64;
        int maximumElements = 1000000;
        int maximumAttributesPerElement = 512;
    };

    struct Result
    {
        std::unique_ptr<juce::XmlElement> element;   // null when the text was refused
        juce::String error;                          // why, for messages and logs; empty on success

        explicit operator bool() const noexcept { return element != nullptr; }
    };

    // Parses a complete document. A zero byte ends the text (the host state stores one).
    Result parse (const void* data, size_t numBytes, const Limits& limits = {});
    Result parse (const juce::String& text, const Limits& limits = {});

    // Reads the file whole (refusing it unread when it is larger than the limit) and parses it.
    Result parseFile (const juce::File& file, const Limits& limits = {});

    // The framework's binary state block (magic number, little-endian length including the
    // terminating zero, text). A block of 8 bytes or less, another magic number or a length that is
    // not positive gives an error; a length beyond the block is cut to the block.
    Result parseStateBlock (const void* data, int sizeInBytes, const Limits& limits = {});

    // A whole text file that is not XML (a data string, a list): empty when the file is missing,
    // larger than maximumBytes or not strict UTF-8, since JUCE's strings trust their bytes. A
    // byte-order mark is skipped.
    juce::String readTextFile (const juce::File& file, size_t maximumBytes);

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. On failure the offset
    // of the first bad byte goes into firstBadByte when given.
    bool isValidUtf8 (const void* data, size_t numBytes, size_t* firstBadByte = nullptr) noexcept;
}
