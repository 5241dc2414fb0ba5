/*
 * Turns XML from memory, files or plugin state blocks into a JUCE element tree, or into a message
 * saying why it was refused. The other entry points unwrap their input and end in the one parse
 * function, which cuts the text at a zero byte, checks size and encoding, replaces forbidden
 * character references and then runs expat over the result in one call. Expat's callbacks feed a
 * builder that keeps a stack of open elements and stops the parser at the first limit exceeded.
 * The builder's own error therefore has to be looked at before expat's status.
 */
#include "foundation/OutsideXml.h"

#include "foundation/OutsideFile.h"

#include <expat.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
    // Takes a decoded character number, not a byte. Zero falls under the first test.
    bool isForbiddenXmlCharacter (juce::uint64 c) noexcept
    {
        if (c < 0x20)
            return c != 0x09 && c != 0x0a && c != 0x0d;

        return (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c > 0x10ffff;
    }

    // Rewrites every numeric character reference to a character that XML 1.0 forbids into a
    // reference to U+FFFD. Returns false (and leaves out untouched) when there is none.
    bool replaceForbiddenCharacterReferences (const char* text, size_t numBytes, std::string& out)
    {
        bool changed = false;
        size_t copiedUpTo = 0;

        // The shortest reference, "&#0;", is four characters long, so the scan can stop where
        // fewer remain; this also keeps text[i + 2] within the text.
        for (size_t i = 0; i + 3 < numBytes; ++i)
        {
            if (text[i] != '&' || text[i + 1] != '#')
                continue;

            size_t j = i + 2;
            const bool hex = text[j] == 'x';
            if (hex)
                ++j;

            juce::uint64 value = 0;
            // Remembers where digits should start, so that "&#;" and "&#x;" can be told from a
            // reference with a value.
            const size_t firstDigit = j;

            while (j < numBytes)
            {
                const auto c = text[j];
                int digit = -1;

                if (c >= '0' && c <= '9')                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')        digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')        digit = c - 'A' + 10;

                if (digit < 0)
                    break;

                // Anything beyond U+10FFFF is forbidden; stop growing before the value can overflow.
                value = juce::jmin ((juce::uint64) 0x7fffffff, value * (hex ? 16u : 10u) + (juce::uint64) digit);
                ++j;
            }

            // Something that is no complete reference is left as it stands, for expat to judge.
            if (j == firstDigit || j >= numBytes || text[j] != ';')
                continue;

            if (! isForbiddenXmlCharacter (value))
                continue;

            if (! changed)
                out.reserve (numBytes + 16);

            // Copies the stretch since the last replacement, then the substitute, whose 65533 is
            // U+FFFD in decimal. For "a&#0;b" this appends "a" and "&#65533;", and copiedUpTo
            // becomes 5, so the "b" follows at the end.
            out.append (text + copiedUpTo, i - copiedUpTo);
            out.append ("&#65533;");
            copiedUpTo = j + 1;
            // Leaves i on the semicolon; the loop's own increment steps past it.
            i = j;
            changed = true;
        }

        if (changed)
            out.append (text + copiedUpTo, numBytes - copiedUpTo);

        return changed;
    }

    //==============================================================================================
    // Builds the juce::XmlElement tree from expat's callbacks without recursion. Children are
    // collected per open element and linked in when it closes, by prepending in reverse order:
    // appending to JUCE's child list walks it, which would make a wide element quadratic.
    class TreeBuilder
    {
    public:
        // Neither the parser nor the limits are owned or copied, so both must outlive the builder.
        TreeBuilder (XML_Parser p, const OutsideXml::Limits& l) : parser (p), limits (l) {}

        std::unique_ptr<juce::XmlElement> root;
        // The first failure. While it is not empty, start and end do nothing.
        juce::String error;

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            static_cast<TreeBuilder*> (userData)->start (name, attributes);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            static_cast<TreeBuilder*> (userData)->end();
        }

        // The text is not zero-terminated, and expat may deliver one run in several pieces. The
        // pieces are gathered as bytes and converted once, when the run ends.
        static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
        {
            auto* self = static_cast<TreeBuilder*> (userData);

            if (! self->open.empty() && length > 0)
                self->open.back().text.append (text, (size_t) length);
        }

        // Expat calls this before it reads the declarations inside, so no document gets to define
        // entities of its own.
        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<TreeBuilder*> (userData)->fail ("document type declarations are not accepted");
        }

        // Expat may still make a callback after being stopped, which is why the first reason is
        // kept and the handlers test error.
        void fail (const juce::String& reason)
        {
            if (error.isEmpty())
                error = reason;

            XML_StopParser (parser, XML_FALSE);
        }

    private:
        // text holds the characters since the last child began or ended; children holds the
        // finished nodes in document order, text nodes included.
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
            std::string text;
        };

        void start (const XML_Char* name, const XML_Char** attributes)
        {
            if (error.isNotEmpty())
                return;

            // open holds the ancestors of the new element. With a maximumDepth of 2 the root sees
            // 0 and its child 1, while a grandchild sees 2 and is refused.
            if ((int) open.size() >= limits.maximumDepth)
                return fail ("the elements are nested more than " + juce::String (limits.maximumDepth) + " levels deep");

            if (++elementCount > limits.maximumElements)
                return fail ("the document has more than " + juce::String (limits.maximumElements) + " elements");

            // The parent's text so far becomes a child before the new element does, which keeps
            // mixed content in order: "a<b/>c" gives the text "a", then b, then the text "c".
            if (! open.empty())
                flushText (open.back());

            OpenElement entry;
            entry.element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

            int count = 0;
            // Names and values alternate in the array, and a null name ends it.
            for (auto** a = attributes; a[0] != nullptr; a += 2)
            {
                if (++count > limits.maximumAttributesPerElement)
                    return fail ("an element has more than " + juce::String (limits.maximumAttributesPerElement) + " attributes");

                // expat has already refused duplicate names, so this only ever appends.
                entry.element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
            }

            open.push_back (std::move (entry));
        }

        void end()
        {
            if (error.isNotEmpty() || open.empty())
                return;

            // Taken off the stack first, so that open.back() below is the parent.
            auto finished = std::move (open.back());
            open.pop_back();
            // Text after the last child has to join the children before they are linked.
            flushText (finished);

            // release passes ownership to the tree, where the element deletes its children.
            for (auto it = finished.children.rbegin(); it != finished.children.rend(); ++it)
                finished.element->prependChildElement (it->release());

            // An empty stack means that the outermost element has closed and the tree is complete.
            if (open.empty())
                root = std::move (finished.element);
            else
                open.back().children.push_back (std::move (finished.element));
        }

        // Text that is only whitespace is dropped, as JUCE's own parser does by default.
        void flushText (OpenElement& entry)
        {
            if (entry.text.empty())
                return;

            const auto text = juce::String::fromUTF8 (entry.text.data(), (int) entry.text.size());
            // Cleared so that the text after the next child starts a run of its own.
            entry.text.clear();

            // Text with any visible character is kept whole, including the spaces around it.
            if (text.containsNonWhitespaceChars())
                entry.children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text)));
        }

        XML_Parser parser;
        const OutsideXml::Limits& limits;
        std::vector<OpenElement> open;
        int elementCount = 0;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser p) const noexcept { XML_ParserFree (p); }
    };

    // A null element marks the failure. The full stop is added here, so reasons are passed without
    // one.
    OutsideXml::Result refuse (const juce::String& reason)
    {
        return { nullptr, "The XML could not be read: " + reason + "." };
    }
}

//==================================================================================================
bool OutsideXml::isValidUtf8 (const void* data, size_t numBytes, size_t* firstBadByte) noexcept
{
    return OutsideFile::isValidUtf8 (data, numBytes, firstBadByte);
}

// Text from the first zero byte on is ignored, so "<a/>" followed by zero padding is parsed as
// four bytes.
OutsideXml::Result OutsideXml::parse (const void* data, size_t numBytes, const Limits& limits)
{
    if (data == nullptr || numBytes == 0)
        return refuse ("the text is empty");

    const auto* text = static_cast<const char*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        if (text[i] == 0) { numBytes = i; break; }

    if (numBytes == 0)
        return refuse ("the text is empty");

    // expat takes the length as an int, hence the second bound whatever the limits allow.
    if (numBytes > limits.maximumBytes || numBytes > (size_t) INT_MAX)
        return refuse ("the text is larger than " + juce::String ((juce::int64) limits.maximumBytes) + " bytes");

    size_t badByte = 0;
    if (! isValidUtf8 (text, numBytes, &badByte))
        return refuse ("the text is not valid UTF-8 (byte " + juce::String ((juce::int64) badByte) + ")");

    // Must live until parsing is over, since text may point into it.
    std::string rewritten;
    if (replaceForbiddenCharacterReferences (text, numBytes, rewritten))
    {
        text = rewritten.data();
        numBytes = rewritten.size();
    }

    // The encoding given here overrides whatever the document declares.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return refuse ("out of memory");

    TreeBuilder builder (parser.get(), limits);
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetCharacterDataHandler (parser.get(), TreeBuilder::characterData);
    XML_SetStartDoctypeDeclHandler (parser.get(), TreeBuilder::startDoctype);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // XML_TRUE marks this as the last piece, so an element left open is reported as an error.
    const auto status = XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE);

    // After fail, status only tells that parsing was aborted; the reason is in the builder.
    if (builder.error.isNotEmpty())
        return refuse (builder.error);

    if (status != XML_STATUS_OK)
        return refuse (juce::String (XML_ErrorString (XML_GetErrorCode (parser.get())))
                       + " (line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get()))
                       + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get())) + ")");

    if (builder.root == nullptr)
        return refuse ("there is no element");

    return { std::move (builder.root), {} };
}

OutsideXml::Result OutsideXml::parse (const juce::String& text, const Limits& limits)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

// The same maximumBytes bounds the reading, so an oversized file is refused before it is held in
// full.
OutsideXml::Result OutsideXml::parseFile (const juce::File& file, const Limits& limits)
{
    juce::MemoryBlock content;
    switch (OutsideFile::readBytes (file, limits.maximumBytes, content))
    {
        case OutsideFile::Read::missing:    return refuse ("the file does not exist");
        case OutsideFile::Read::tooLarge:   return refuse ("the file is larger than " + juce::String ((juce::int64) limits.maximumBytes) + " bytes");
        case OutsideFile::Read::notRegular:
        case OutsideFile::Read::failed:     return refuse ("the file could not be opened");
        case OutsideFile::Read::read:       break;
    }

    return parse (content.getData(), content.getSize(), limits);
}

// Drops a leading UTF-8 byte order mark, so it does not turn up as the first character. The result
// is empty for an empty file as well as for one that cannot be used.
juce::String OutsideXml::readTextFile (const juce::File& file, size_t maximumBytes)
{
    juce::MemoryBlock content;
    if (OutsideFile::readBytes (file, maximumBytes, content) != OutsideFile::Read::read)
        return {};

    auto* bytes = static_cast<const char*> (content.getData());
    auto size = content.getSize();
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (! isValidUtf8 (bytes, size))
        return {};
    return juce::String::fromUTF8 (bytes, (int) size);
}

// The block starts with a four-byte marker and a four-byte length, both little-endian, and the
// text follows from byte 8.
OutsideXml::Result OutsideXml::parseStateBlock (const void* data, int sizeInBytes, const Limits& limits)
{
    // The framework's own state header, as copyXmlToBinary writes it.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return refuse ("the state block is too short");

    if (juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return refuse ("the state block does not hold XML");

    // Read as signed, so a stored length above 0x7fffffff turns negative and is refused with zero.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return refuse ("the state block is empty");

    // The stored length is not taken beyond the block: with 100 bytes and a stated length of 500,
    // only the 92 after the header are parsed.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, (int) length);
    return parse (juce::addBytesToPointer (data, 8), available, limits);
}
