/*
 * Feeds OutsideXml well-formed, broken and oversized input through its entry points: bytes or a
 * string in memory, a state block with a binary header, an XML file and a plain text file. The XML
 * readers hand back a result whose element is null on failure, with the reason in its error text,
 * while readTextFile has just an empty string to say no. Limits travel with the call, so a test
 * can set small ones and reach them with a few bytes. Reads that might block run on a detached
 * thread with a time limit.
 */
#include "TestSupport.h"
#include "foundation/OutsideXml.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace
{
    // The size goes along with the pointer, so zero bytes and sequences cut off at the end reach
    // the parser as they stand.
    OutsideXml::Result parseBytes (const std::string& bytes, const OutsideXml::Limits& limits = {})
    {
        return OutsideXml::parse (bytes.data(), bytes.size(), limits);
    }

    // Lays out a block as a four-byte marker, a four-byte length and the text. The declared length
    // is separate from the real one so that a test can make the header lie.
    juce::MemoryBlock stateBlockOf (const std::string& text, int declaredLength)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (declaredLength);
        out.write (text.data(), text.size());
        return block;
    }
}

// Texts that hung, overflowed or over-read JUCE's parser, and other hostile documents: each one is
// refused with a reason, at once.
TEST (OutsideXml, HostileDocumentsAreRefused)
{
    // None of the 50000 elements is ever closed, but the expected reason is the nesting: the depth
    // limit has to act before the parser gets to the missing end tags.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";

    struct Case { std::string bytes; const char* reasonContains; };
    // The declared ISO-8859-1 does not make the byte E9 acceptable, as input is held to UTF-8
    // whatever the document says. In the entity case y stands for four times x, eight characters,
    // and the reason must name the document type, not the growth.
    const Case cases[] = {
        { "<a><?x?>", "" },                               // unclosed element holding a processing instruction
        { "<a><?x", "" },
        { "<page a=\"1\"><?pi data", "" },
        { deep, "nested" },
        { "<a b=\"\xc3\x28\"/>", "UTF-8" },               // broken two-byte sequence
        { "<a b=\"\xc0\xaf\"/>", "UTF-8" },               // overlong
        { "<a b=\"\xed\xa0\x80\"/>", "UTF-8" },           // surrogate
        { "<a>\xe2\x82", "UTF-8" },                       // cut off at the end
        { "<a>\xf5\x80\x80\x80</a>", "UTF-8" },           // above U+10FFFF
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xe9\"/>", "UTF-8" },
        { "<!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;&x;&x;\">]><a>&y;</a>", "document type" },
        { "<a>&undefined;</a>", "" },
        { "<a b=\"1\" b=\"2\"/>", "" },
        { "<a></b>", "" },
        { "<a/><b/>", "" },
        { "", "empty" },
        { std::string ("\0<a/>", 5), "empty" },
        { "   ", "" },
    };

    for (const auto& c : cases)
    {
        const auto result = parseBytes (c.bytes);

        // Only the first 60 bytes are printed, because the deep case is 150000 bytes long.
        EXPECT_EQ (result.element, nullptr) << c.bytes.substr (0, 60);
        EXPECT_TRUE (result.error.startsWith ("The XML could not be read: ")) << result.error;
        EXPECT_TRUE (result.error.contains (c.reasonContains)) << result.error;
    }
}

TEST (OutsideXml, LimitsBoundSizeDepthElementsAndAttributes)
{
    OutsideXml::Limits limits;
    limits.maximumBytes = 100;
    limits.maximumDepth = 3;
    limits.maximumElements = 4;
    limits.maximumAttributesPerElement = 2;

    // Sits exactly on two limits, three levels deep with two attributes, and must pass: the limits
    // are inclusive. Each document after it breaks a single one. Four elements are allowed, so the
    // next fails for its fourth level alone, then come five elements, three attributes and 107
    // bytes.
    EXPECT_NE (parseBytes ("<a><b><c x=\"1\" y=\"2\"/></b></a>", limits).element, nullptr);
    EXPECT_TRUE (parseBytes ("<a><b><c><d/></c></b></a>", limits).error.contains ("nested more than 3"));
    EXPECT_TRUE (parseBytes ("<a><b/><b/><b/><b/></a>", limits).error.contains ("more than 4 elements"));
    EXPECT_TRUE (parseBytes ("<a x=\"1\" y=\"2\" z=\"3\"/>", limits).error.contains ("more than 2 attributes"));
    EXPECT_TRUE (parseBytes ("<a>" + std::string (100, 'x') + "</a>", limits).error.contains ("larger than 100 bytes"));
}

// What JUCE's writer produces, including the escapes it uses, reads back as the same tree.
TEST (OutsideXml, ReadsBackWhatJuceWrites)
{
    juce::XmlElement root ("CinderMoor");
    auto* general = root.createNewChildElement ("general");
    // Holds the characters that XML must escape, and UTF-8 sequences of two, three and four bytes.
    general->setAttribute ("soundName", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbcn & <\"Blau\"> \xe2\x99\xab \xf0\x9f\x8e\xb9")));
    // An XML parser turns raw line breaks and tabs in an attribute into spaces, so these survive
    // only if written and read as character references.
    general->setAttribute ("lines", "one\ntwo\r\tthree");
    general->setAttribute ("empty", "");
    for (int i = 0; i < 300; ++i)
        root.createNewChildElement ("page")->setAttribute ("index", i);
    // Child 0 is "general", so child 5 is the page with index 4. It gets text on both sides of an
    // element, and the spaces around "tail" have to survive too.
    root.getChildElement (5)->addTextElement ("a text & more");
    root.getChildElement (5)->createNewChildElement ("inner");
    root.getChildElement (5)->addTextElement ("  tail  ");

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format);
        const auto result = OutsideXml::parse (text);
        ASSERT_NE (result.element, nullptr) << result.error;
        // With false, the order of the attributes has to match as well.
        EXPECT_TRUE (result.element->isEquivalentTo (&root, false)) << text.substring (0, 400);
        EXPECT_TRUE (result.error.isEmpty());
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    const auto fromState = OutsideXml::parseStateBlock (state.getData(), (int) state.getSize());
    ASSERT_NE (fromState.element, nullptr) << fromState.error;
    EXPECT_TRUE (fromState.element->isEquivalentTo (&root, false));
}

// JUCE writes a control character as a numeric reference that XML 1.0 forbids; the document still
// reads, with the character replaced, instead of losing the whole state.
TEST (OutsideXml, ForbiddenCharacterReferencesBecomeReplacementCharacters)
{
    juce::XmlElement element ("page");
    element.setAttribute ("presetName", juce::String ("a") + juce::String::charToString (1) + "b");
    element.setAttribute ("tags", "x&#1;y");

    const auto result = OutsideXml::parse (element.toString());
    ASSERT_NE (result.element, nullptr) << result.error;
    // The literal is split because "b" is a hex digit and would otherwise be taken into the escape
    // before it.
    EXPECT_EQ (result.element->getStringAttribute ("presetName"), juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b")));
    EXPECT_EQ (result.element->getStringAttribute ("tags"), "x&#1;y");   // escaped text is not a reference

    // Zero is no XML character, and 99999999999 does not fit in 32 bits. Each must give one
    // replacement character, not a wrapped-round value, and the valid reference after them still
    // gives "A".
    const auto outOfRange = parseBytes ("<a b=\"&#x0;&#99999999999;&#x41;\"/>");
    ASSERT_NE (outOfRange.element, nullptr) << outOfRange.error;
    EXPECT_EQ (outOfRange.element->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd" "A")));
}

TEST (OutsideXml, StateBlockHeaderIsChecked)
{
    const std::string text = "<Generator a=\"1\"/>";

    struct Case { juce::MemoryBlock block; bool readable; };
    juce::MemoryBlock wrongMagic = stateBlockOf (text, (int) text.size() + 1);
    // The marker is written low byte first, so this changes 56 to 58 (hex) and leaves the rest of
    // the block good.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // A length of -5 must be refused as negative. Taken as unsigned it would be huge, and would be
    // cut to the block and accepted like the 1000000 above it.
    const Case cases[] = {
        { stateBlockOf (text, (int) text.size() + 1), true },
        { stateBlockOf (text, 1000000), true },              // a length beyond the block is cut to it
        { stateBlockOf (text, 0), false },
        { stateBlockOf (text, -5), false },
        { stateBlockOf ("", 1), false },
        { std::move (wrongMagic), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideXml::parseStateBlock (c.block.getData(), (int) c.block.getSize()).element != nullptr, c.readable);

    EXPECT_EQ (OutsideXml::parseStateBlock (nullptr, 100).element, nullptr);
    // Eight bytes are no more than the header, so no text could follow even if the marker were
    // right.
    EXPECT_EQ (OutsideXml::parseStateBlock ("12345678", 8).element, nullptr);
}

TEST (OutsideXml, FileReader)
{
    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("page.xml");

    EXPECT_TRUE (OutsideXml::parseFile (file).error.contains ("does not exist"));

    ASSERT_TRUE (file.replaceWithText ("<page index=\"3\"><pattern/></page>"));
    const auto result = OutsideXml::parseFile (file);
    ASSERT_NE (result.element, nullptr);
    EXPECT_EQ (result.element->getIntAttribute ("index"), 3);
    EXPECT_EQ (result.element->getNumChildElements(), 1);

    OutsideXml::Limits small;
    small.maximumBytes = 10;
    EXPECT_TRUE (OutsideXml::parseFile (file, small).error.contains ("larger than 10 bytes"));
}

TEST (OutsideXml, TextFileReaderTakesOnlyStrictUtf8WithinItsLimit)
{
    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("progression.tvs");
    // There is no error text here: a missing, oversized or badly encoded file gives an empty
    // string.
    EXPECT_EQ (OutsideXml::readTextFile (file, 100), juce::String()) << "missing file";

    // A refused file yields nothing at all, not its good part: "bpm:" before a stray byte is
    // dropped too. Ten bytes pass a limit of 10 and fail one of 9.
    const struct
    {
        const char* what;
        std::string bytes;
        size_t limit;
        juce::String expected;
    } cases[] = {
        { "plain text", "bpm:120;", 100, "bpm:120;" },
        { "two-byte characters", "C\xc3\xa9", 100, juce::String::fromUTF8 ("C\xc3\xa9") },
        { "byte-order mark skipped", "\xef\xbb\xbf" "bpm:90;", 100, "bpm:90;" },
        { "overlong slash", "a\xc0\xaf", 100, {} },
        { "lone continuation byte", "bpm:\x80", 100, {} },
        { "cut four-byte character", "x\xf0\x9f\x8e", 100, {} },
        { "larger than the limit", "0123456789", 9, {} },
        { "exactly the limit", "0123456789", 10, "0123456789" },
    };
    for (const auto& c : cases)
    {
        // Written as raw bytes, since going through a juce::String could alter the broken
        // sequences.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (OutsideXml::readTextFile (file, c.limit), c.expected) << c.what;
    }
}

// A path the user picks or a folder lists may name something other than a file. A named pipe
// would block the reading thread until a writer came, /dev/zero would be read until memory ran out;
// both readers must refuse at once.
TEST (OutsideXml, ReadersOpenOnlyRegularFiles)
{
    testsupport::TemporaryFolder folder;
    const auto pipe = folder.get().getChildFile ("fileData.xml");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::File endless ("/dev/zero");
    ASSERT_TRUE (endless.exists());

    // The readers run on a thread of their own, left behind if they block, so that a fault fails
    // this test instead of hanging the program.
    struct Outcome
    {
        juce::StringArray accepted;
        std::promise<void> done;
    };
    // Shared with the thread, so that a reader still blocked when the test gives up does not later
    // write to a destroyed object.
    auto outcome = std::make_shared<Outcome>();
    auto finished = outcome->done.get_future();
    std::thread ([outcome, files = juce::Array<juce::File> { pipe, endless, folder.get() }]
    {
        for (const auto& file : files)
        {
            if (OutsideXml::readTextFile (file, 1024).isNotEmpty())
                outcome->accepted.add ("text " + file.getFullPathName());
            const auto parsed = OutsideXml::parseFile (file);
            if (parsed.element != nullptr || ! parsed.error.contains ("the file could not be opened"))
                outcome->accepted.add ("xml " + file.getFullPathName() + ": " + parsed.error);
        }
        // Comes after the last write to accepted. The wait on the future makes those writes
        // visible to the test without a lock.
        outcome->done.set_value();
    }).detach();

    // Has to be an ASSERT: on a timeout it leaves the test before accepted is read, which the
    // thread might still be changing.
    ASSERT_EQ (finished.wait_for (std::chrono::seconds (60)), std::future_status::ready) << "a reader blocked";
    EXPECT_TRUE (outcome->accepted.isEmpty()) << outcome->accepted.joinIntoString ("; ");

    EXPECT_TRUE (OutsideXml::parseFile (folder.get().getChildFile ("none.xml")).error.contains ("the file does not exist"));
}

TEST (OutsideXml, Utf8Validation)
{
    size_t bad = 99;
    // One, two, three and four bytes make the 10. On success the position is left alone, so bad
    // keeps its 99.
    EXPECT_TRUE (OutsideXml::isValidUtf8 ("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", 10, &bad));
    EXPECT_EQ (bad, 99u);
    EXPECT_FALSE (OutsideXml::isValidUtf8 ("ab\xe0\x80\x80", 5, &bad));   // overlong three-byte form
    // The position is that of the first byte of the broken sequence, E0 after "ab", not of the
    // byte that proves it overlong.
    EXPECT_EQ (bad, 2u);
    EXPECT_FALSE (OutsideXml::isValidUtf8 ("\x80", 1, &bad));
    EXPECT_EQ (bad, 0u);
}
