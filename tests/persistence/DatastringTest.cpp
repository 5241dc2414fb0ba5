/*
 * Pins the datastring format: text is compressed as a zlib stream, written in Base64 with "-" for
 * "/", cut into groups of 16 by blanks, and framed as "qors", tag, "_", a two-character check, the
 * body, "_", tag, "qore". The tests compare the writer, the reader and the validity check of
 * LoadSave with fixed examples, with a Python script and with damaged input. splitDatastring takes
 * a frame apart and assemble builds one with a matching check, so a test can damage the body and
 * still get past the check. Blanks must be removed before a datastring is read.
 */
#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"

namespace
{
    struct Parts { juce::String tag, check, body; };

    // Splits a writer's datastring into its fields (the body keeps its group blanks).
    Parts splitDatastring (const juce::String& datastring)
    {
        Parts parts;
        // Four characters skip the mark "qors". For "qorswdp1_ddeNpLTEoGAAJNASc=_wdp1qore" the tag
        // is wdp1, the check is dd and the body is eNpLTEoGAAJNASc=. Taking the text between the
        // first and the last "_" works because the Base64 alphabet in use has no underscore; a tag
        // with an underscore would break it.
        parts.tag = datastring.substring (4).upToFirstOccurrenceOf ("_", false, false);
        auto inner = datastring.fromFirstOccurrenceOf ("_", false, false).upToLastOccurrenceOf ("_", false, false);
        parts.check = inner.substring (0, 2);
        parts.body = inner.substring (2);
        return parts;
    }

    // The check is worked out from whatever body is given, so isValidDatastring passes even when
    // the body is nonsense and the test reaches the decoding behind it.
    juce::String assemble (const juce::String& tag, const juce::String& body)
    {
        return "qors" + tag + "_" + LoadSave::create2charCheckstringFromString (body) + body + "_" + tag + "qore";
    }

    juce::String longXmlText()
    {
        // Mixed line ends, CRLF on the first line and LF after it, show whether the text comes
        // back unchanged, and the 200 steps give a body of many groups.
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<page versionCode=\"3.0\">\n");
        for (int i = 0; i < 200; ++i)
            text << "  <step index=\"" << i << "\" stepType=\"" << (i * 7 % 3) << "\" noteValue=\"" << (i * 13 % 17) << "\"/>\n";
        return text + "</page>\n";
    }
}

TEST (Datastring, KnownExampleAndEmptyText)
{
    const auto datastring = LoadSave::convertStringToDatastring ("abc", "wdp1");
    // Written out as a literal, so a change of the format fails here even if writer and reader
    // still agree.
    EXPECT_EQ (datastring, "qorswdp1_ddeNpLTEoGAAJNASc=_wdp1qore");
    EXPECT_EQ (LoadSave::convertDatastringToString (datastring), "abc");
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (datastring), "wdp1");
    EXPECT_TRUE (LoadSave::isValidDatastring (datastring));

    // An empty text gives an empty string, not a frame with an empty body, and reading the empty
    // string gives an empty text again.
    EXPECT_EQ (LoadSave::convertStringToDatastring ("", "wdp1"), "");
    EXPECT_EQ (LoadSave::create2charCheckstringFromString (""), "");
    EXPECT_FALSE (LoadSave::isValidDatastring (""));
    EXPECT_EQ (LoadSave::convertDatastringToString (""), "");
}

// The writer's output is read by Python's zlib, base64 and hashlib, and Python's output is read
// by the C++ reader, so neither side can agree with itself on a wrong format.
TEST (Datastring, AgreesWithIndependentReference)
{
    // The literal is split after \x9f because the "e" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    const juce::String texts[] = {
        "abc",
        "x",
        juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f""e \xe2\x99\xab \xe6\x97\xa5\xe6\x9c\xac"),
        "bpm:120;mt:4;mb:4;tpq:96;sRoot:C;sScale:major;data:N60,100:0|n60:96|;^bpm:120;",
        longXmlText(),
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 40).toStdString());
        const auto datastring = LoadSave::convertStringToDatastring (text, "wdp1");

        // The script gets the datastring with its blanks, which lets it report the group lengths.
        // It returns its own calculation of the check for comparison.
        const auto json = juce::JSON::parse (persistencetest::runReferenceScript ({ "decode" }, datastring));
        ASSERT_TRUE (json.isObject());
        EXPECT_EQ (json["tag"].toString(), "wdp1");
        EXPECT_EQ (json["text"].toString(), text);
        EXPECT_EQ (json["check"].toString(), json["expectedCheck"].toString());
        EXPECT_EQ (json["zlibHeader"].toString(), "78da");   // zlib stream, level 9

        auto* groups = json["groupLengths"].getArray();
        ASSERT_NE (groups, nullptr);
        for (int i = 0; i < groups->size(); ++i)
        {
            // All groups but the last are full, and the last one must not be empty, so no blank
            // stands at the end of the body.
            const int length = (*groups)[i];
            if (i + 1 < groups->size())
                EXPECT_EQ (length, 16);
            else
                EXPECT_TRUE (length >= 1 && length <= 16) << length;
        }

        const auto fromPython = persistencetest::runReferenceScript ({ "encode", "tvs1" }, text);
        EXPECT_TRUE (LoadSave::isValidDatastring (fromPython.removeCharacters (" ")));
        EXPECT_EQ (LoadSave::convertDatastringToString (fromPython.removeCharacters (" ")), text);
    }
}

TEST (Datastring, GroupBlanksMustBeRemovedBeforeReading)
{
    const auto text = longXmlText();
    const auto datastring = LoadSave::convertStringToDatastring (text, "wdp1");
    const auto body = splitDatastring (datastring).body;
    const auto encodedLength = body.removeCharacters (" ").length();

    ASSERT_GT (encodedLength, 16);
    // The minus one leaves out a blank after a full last group: 16 characters give 0 blanks, 20
    // give 1, 32 give 1 and 36 give 2.
    EXPECT_EQ (body.length() - encodedLength, (encodedLength - 1) / 16);   // one blank between groups

    EXPECT_FALSE (LoadSave::isValidDatastring (datastring));
    EXPECT_EQ (LoadSave::convertDatastringToString (datastring), "");

    const auto joined = datastring.removeCharacters (" ");
    EXPECT_TRUE (LoadSave::isValidDatastring (joined));
    EXPECT_EQ (LoadSave::convertDatastringToString (joined), text);
}

TEST (Datastring, ATwentyCharacterBodyHasOneBlankAfterSixteen)
{
    // Find a short text whose zlib stream is 15 bytes long, so its Base64 form has 20 characters.
    juce::String datastring;
    for (int i = 0; i < 1000 && datastring.isEmpty(); ++i)
    {
        auto candidate = LoadSave::convertStringToDatastring ("t" + juce::String (i) + "xyzw", "wdp1");
        if (splitDatastring (candidate).body.removeCharacters (" ").length() == 20)
            datastring = candidate;
    }
    ASSERT_TRUE (datastring.isNotEmpty());

    const auto body = splitDatastring (datastring).body;
    EXPECT_EQ (body.indexOfChar (' '), 16);
    EXPECT_EQ (body.lastIndexOfChar (' '), 16);
}

TEST (Datastring, FramingAndCheckRules)
{
    const auto text = juce::String ("framing test text");
    const auto good = LoadSave::convertStringToDatastring (text, "wdp1").removeCharacters (" ");
    ASSERT_TRUE (LoadSave::isValidDatastring (good));
    const auto parts = splitDatastring (good);

    // White space around the frame: the tag is found, but nothing reads.
    for (auto padded : { " " + good, good + "\n", "\t" + good + " " })
    {
        // A tag that is found does not prove that the datastring can be read, so code that goes by
        // the tag still has to check validity.
        EXPECT_EQ (LoadSave::getTypeIdFromDatastring (padded), "wdp1");
        EXPECT_FALSE (LoadSave::isValidDatastring (padded));
        EXPECT_EQ (LoadSave::convertDatastringToString (padded), "");
    }

    // An upper-case check does not match (only when the check holds a letter at all).
    const auto upper = "qorswdp1_" + parts.check.toUpperCase() + parts.body + "_wdp1qore";
    EXPECT_EQ (LoadSave::isValidDatastring (upper), parts.check.toUpperCase() == parts.check);

    struct Case { juce::String datastring; const char* expectedTag; };
    // In the first five cases the frame itself is wrong and no tag is found. The last two have a
    // sound frame, so the tag is reported, but without a body they are neither valid nor readable.
    const Case broken[] = {
        { "qorswdp1_" + parts.check + parts.body + "_wdp1qorx", "" },
        { "xorswdp1_" + parts.check + parts.body + "_wdp1qore", "" },
        { "qorswdp1" + parts.check + parts.body + "wdp1qore", "" },              // no "_"
        { "qors_" + parts.check + parts.body + "_qore", "" },                     // empty tag
        { "qorswdp1_" + parts.check + parts.body + "_tvp1qore", "" },             // tags differ
        { "qorswdp1__wdp1qore", "wdp1" },                                          // no check, no body
        { "qorswdp1_" + parts.check + "_wdp1qore", "wdp1" },                      // check only
    };
    for (const auto& c : broken)
    {
        EXPECT_EQ (LoadSave::getTypeIdFromDatastring (c.datastring), c.expectedTag) << c.datastring;
        EXPECT_FALSE (LoadSave::isValidDatastring (c.datastring)) << c.datastring;
        EXPECT_EQ (LoadSave::convertDatastringToString (c.datastring), "") << c.datastring;
    }

    // An empty tag is written, but nothing accepts it.
    const auto untagged = LoadSave::convertStringToDatastring (text, "").removeCharacters (" ");
    EXPECT_TRUE (untagged.startsWith ("qors_"));
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (untagged), "");
    EXPECT_EQ (LoadSave::convertDatastringToString (untagged), "");

    // Tags of other lengths work like any other.
    for (auto tag : { "t", "longertag1" })
    {
        const auto other = LoadSave::convertStringToDatastring (text, tag).removeCharacters (" ");
        EXPECT_EQ (LoadSave::getTypeIdFromDatastring (other), tag);
        EXPECT_EQ (LoadSave::convertDatastringToString (other), text);
    }
}

TEST (Datastring, TheCheckCoversTheDashForm)
{
    // Find a text whose Base64 form holds a "/" (written as "-").
    juce::String datastring;
    for (int i = 0; i < 2000 && datastring.isEmpty(); ++i)
    {
        auto candidate = LoadSave::convertStringToDatastring ("dash " + juce::String (i * 7919), "wdp1");
        if (splitDatastring (candidate).body.containsChar ('-'))
            datastring = candidate;
    }
    ASSERT_TRUE (datastring.isNotEmpty());
    const auto joined = datastring.removeCharacters (" ");
    ASSERT_TRUE (LoadSave::isValidDatastring (joined));

    const auto parts = splitDatastring (joined);
    // With "/" put back the body decodes to the same bytes, but the check was made from the form
    // with "-". Replacing the character before checking would therefore reject good datastrings.
    const auto slashed = "qorswdp1_" + parts.check + parts.body.replace ("-", "/") + "_wdp1qore";
    EXPECT_FALSE (LoadSave::isValidDatastring (slashed));
    EXPECT_EQ (LoadSave::convertDatastringToString (slashed), "");
}

TEST (Datastring, OversizedContentReadsAsNothing)
{
    const auto limit = (int) LoadSave::maximumDecodedDatastringSize;

    // The letter "a" takes one byte in UTF-8, so the number of characters equals the number of
    // decoded bytes and the limit is met exactly.
    const auto atLimit = juce::String::repeatedString ("a", limit);
    const auto fits = LoadSave::convertStringToDatastring (atLimit, "wdp1").removeCharacters (" ");
    EXPECT_EQ (LoadSave::convertDatastringToString (fits).length(), limit);

    const auto tooLong = LoadSave::convertStringToDatastring (atLimit + "a", "wdp1").removeCharacters (" ");
    EXPECT_TRUE (LoadSave::isValidDatastring (tooLong));   // the frame and check are fine ...
    EXPECT_EQ (LoadSave::convertDatastringToString (tooLong), "");   // ... but it is not read
}

TEST (Datastring, DamagedBodiesWithAPassingCheckReadAsNothing)
{
    const auto text = longXmlText();
    const auto body = splitDatastring (LoadSave::convertStringToDatastring (text, "wdp1")).body.removeCharacters (" ");

    juce::MemoryOutputStream raw;
    // Undoes the writer's replacement and decodes the body, which leaves the raw zlib stream to
    // damage.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (raw, body.replace ("-", "/")));
    const auto bytes = raw.getMemoryBlock();

    auto encode = [] (const juce::MemoryBlock& block)
    {
        return juce::Base64::toBase64 (block.getData(), block.getSize()).replace ("/", "-");
    };

    auto damaged = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        // Every case starts from a fresh copy, so its damage is the only one in it, and assemble
        // adds a fitting check afterwards.
        auto copy = bytes;
        change (copy);
        return assemble ("wdp1", encode (copy));
    };

    // A zlib stream ends with a four-byte Adler-32 checksum. Cutting it off or changing one bit of
    // it leaves the compressed data intact, yet the reader must refuse both.
    const juce::String cases[] = {
        damaged ([] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }),                        // truncated stream
        damaged ([] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 4); }),                        // no trailer
        damaged ([] (juce::MemoryBlock& b) { b[b.getSize() - 1] = (char) (b[b.getSize() - 1] ^ 1); }), // wrong Adler-32
        damaged ([] (juce::MemoryBlock& b) { b[b.getSize() / 2] = (char) (b[b.getSize() / 2] ^ 0x55); }),
        damaged ([] (juce::MemoryBlock& b) { b[0] = 0x12; }),                                         // not a zlib header
        damaged ([] (juce::MemoryBlock& b) { b.append ("junk", 4); }),                                // bytes after the stream
        assemble ("wdp1", body.substring (0, body.length() - 1)),                                     // not Base64 length
        assemble ("wdp1", body.replaceSection (10, 1, "*")),                                          // not Base64 at all
    };

    for (const auto& datastring : cases)
    {
        // The frame and check pass, which proves that the empty result comes from the decoding.
        EXPECT_TRUE (LoadSave::isValidDatastring (datastring));
        EXPECT_EQ (LoadSave::convertDatastringToString (datastring), "") << datastring.substring (0, 60);
    }

    // The undamaged body built by the same helper reads correctly, so the failures above are not
    // caused by assemble.
    EXPECT_EQ (LoadSave::convertDatastringToString (assemble ("wdp1", body)), text);
}

TEST (Datastring, RandomAndMutatedInputNeverReadsAsSomethingElse)
{
    const auto text = longXmlText();
    const auto good = LoadSave::convertStringToDatastring (text, "wdp1").removeCharacters (" ");
    // Holds the letters of the frame marks, the separator and characters outside the Base64 form,
    // so that random text can reach the later steps of the reader.
    const auto alphabet = juce::String ("qorse_wdp1ABCxyz+-=/ 019");
    juce::Random random (4242);

    for (int round = 0; round < 3000; ++round)
    {
        juce::String candidate;
        // The rounds take turns between four kinds of input: a cut-off datastring, one with one to
        // three characters replaced, a damaged body with a fitting check, and random text between
        // the frame marks.
        switch (round % 4)
        {
            case 0: candidate = good.substring (0, random.nextInt (good.length() + 1)); break;
            case 1:
            {
                candidate = good;
                for (int n = 1 + random.nextInt (3); --n >= 0;)
                    candidate = candidate.replaceSection (random.nextInt (candidate.length()), 1,
                                                          juce::String::charToString (alphabet[random.nextInt (alphabet.length())]));
                break;
            }
            case 2:
            {
                // Damage inside the body and then repair the check, so the stream itself is tested.
                auto body = good.fromFirstOccurrenceOf ("_", false, false).upToLastOccurrenceOf ("_", false, false).substring (2);
                body = body.replaceSection (random.nextInt (body.length()), 1,
                                            juce::String::charToString (alphabet[random.nextInt (alphabet.length())]));
                candidate = assemble ("wdp1", body);
                break;
            }
            default:
            {
                candidate = "qors";
                for (int n = random.nextInt (80); --n >= 0;)
                    candidate << alphabet[random.nextInt (alphabet.length())];
                candidate << "qore";
            }
        }

        const auto result = LoadSave::convertDatastringToString (candidate);
        // The full text is allowed as a result, because a cut at the full length or a replacement
        // by the same character leaves the datastring intact.
        EXPECT_TRUE (result.isEmpty() || result == text) << candidate;
        if (result.isNotEmpty())
        {
            EXPECT_TRUE (LoadSave::isValidDatastring (candidate));
        }
    }
}

namespace
{
    // A datastring whose compressed content is exactly these bytes, built as the writer builds one.
    juce::String datastringOfBytes (const std::string& bytes)
    {
        juce::MemoryOutputStream compressed;
        {
            // The inner scope matters: the compressor writes the end of the stream when it is
            // destroyed, so compressed is complete only after the closing brace.
            juce::GZIPCompressorOutputStream zipper (compressed, 9, 0);
            zipper.write (bytes.data(), bytes.size());
        }
        juce::MemoryOutputStream base64;
        juce::Base64::convertToBase64 (base64, compressed.getData(), compressed.getDataSize());
        return assemble ("wdp1", base64.toString().replace ("/", "-"));
    }
}

// Content that is not UTF-8 would reach the views and the XML reader as a string JUCE over-reads;
// it reads as nothing. Text with characters of every UTF-8 length comes back byte for byte.
TEST (Datastring, ContentMustBeUtf8AndEveryByteOfTheTextIsKept)
{
    EXPECT_EQ (LoadSave::convertDatastringToString (datastringOfBytes ("<page presetName=\"ok\"/>")), "<page presetName=\"ok\"/>");

    // The four contents are a two-byte lead followed by "(", a four-byte character cut after three
    // bytes, an encoded surrogate and two bytes that do not occur in UTF-8.
    for (const std::string& bad : { std::string ("<page presetName=\"\xc3\x28\"/>"), std::string ("\xf0\x9f\x8e"),
                                   std::string ("abc\xed\xa0\x80"), std::string ("\xff\xfe<page/>") })
    {
        EXPECT_TRUE (LoadSave::isValidDatastring (datastringOfBytes (bad)));
        EXPECT_EQ (LoadSave::convertDatastringToString (datastringOfBytes (bad)), "");
    }

    const juce::String text (juce::CharPointer_UTF8 ("<page presetName=\"Gr\xc3\xbcn \xe2\x99\xab \xf0\x9f\x8e\xb9 \xe4\xb8\xad\"/>"));
    const auto read = LoadSave::convertDatastringToString (LoadSave::convertStringToDatastring (text, "wdp1").removeCharacters (" "));
    EXPECT_EQ (read, text);
    EXPECT_EQ (read.getNumBytesAsUTF8(), text.getNumBytesAsUTF8());
}
