/*
 * Checks how a text that mixes remarks, folder labels, file labels and datastrings is split into
 * records, where a record pairs a target path with a datastring. The tests write datastrings with
 * LoadSave::convertStringToDatastring, put them into a text and run
 * getAllDatastringsAndFilenamesFromString over it with a base folder. Expected datastrings have
 * their blanks removed, because records hold the joined form that the reader accepts. The records
 * then go through getOnlyACertainTypeOfDatastring, which selects by tag. The last test holds
 * getFirstDatastringOfAType to the first result of that longer path.
 */
#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"

namespace
{
    juce::String make (const juce::String& text, const juce::String& tag)
    {
        return LoadSave::convertStringToDatastring (text, tag);
    }

    // A text long enough for several groups, so that line breaks can be put inside the datastring.
    juce::String longText (const juce::String& seed)
    {
        juce::String text;
        // The growing numbers keep the text from compressing to almost nothing, as one repeated
        // piece would. With seed "A" it starts "A0;A31;A62;".
        for (int i = 0; i < 40; ++i)
            text << seed << i * 31 << ";";
        return text;
    }

    // The breaks go in after characters 30 and 70, so the datastring must be longer than 70
    // characters for both to fall inside it. The mark "qors", a four-letter tag, "_" and the check
    // take 11 characters, so the first break lands in the body.
    juce::String breakIntoLines (const juce::String& datastring, const juce::String& lineBreak)
    {
        return datastring.substring (0, 30) + lineBreak + datastring.substring (30, 70) + lineBreak + datastring.substring (70);
    }

    // Accepts what a 32-bit number gives in lower-case hexadecimal without leading zeros, hence
    // one to eight digits. An empty extension means the name must have no dot part at all. Callers
    // may pass a record's filename string, which converts to a juce::File.
    bool isRandomName (const juce::File& file, const juce::String& extension)
    {
        const auto name = file.getFileNameWithoutExtension();
        return file.getFileExtension() == extension
            && name.length() >= 1 && name.length() <= 8
            && name.containsOnly ("0123456789abcdef");
    }
}

TEST (DatastringBundle, SingleDatastringGetsARandomNameInTheBaseFolder)
{
    testsupport::TemporaryFolder base;

    struct Case { const char* tag; const char* extension; };
    for (auto c : { Case { "wdp1", ".pge" }, Case { "tvp1", ".pge" }, Case { "tvs1", ".tvs" }, Case { "zzz9", "" } })
    {
        const auto datastring = make ("content of " + juce::String (c.tag), c.tag);
        const auto records = LoadSave::getAllDatastringsAndFilenamesFromString (datastring, base.get());
        ASSERT_EQ (records.size(), 1) << c.tag;

        const juce::File file (records[0].filename);
        EXPECT_EQ (file.getParentDirectory(), base.get());
        EXPECT_TRUE (isRandomName (file, c.extension)) << records[0].filename;
        EXPECT_EQ (records[0].datastring, datastring.removeCharacters (" "));
        EXPECT_EQ (records[0].valid, 1);
        EXPECT_EQ (LoadSave::convertDatastringToString (records[0].datastring), "content of " + juce::String (c.tag));
    }
}

TEST (DatastringBundle, FixtureWithFoldersFilesLineBreaksAndForeignTags)
{
    testsupport::TemporaryFolder temp;
    // The base is a subfolder of the temporary one, so that a sibling such as presets_new, which
    // shares its path prefix, still lies inside the temporary folder.
    const auto base = temp.get().getChildFile ("presets");

    const auto a = make (longText ("A"), "wdp1");
    const auto b = make (longText ("B"), "wdp1");
    const auto c = make ("bpm:120;^bpm:120;", "tvs1");
    const auto d = make ("foreign", "abc1");
    const auto e = make (longText ("E"), "wdp1");
    const auto f = make ("escapes", "wdp1");
    const auto g = make ("absolute", "wdp1");
    const auto h = make (longText ("H"), "tvp1");

    const auto bundle = juce::String ("Some words before anything\r\n")
        + "folder: Bass\r\n"
        + "File: first.pge\r\n" + a + "\r\n"
        + breakIntoLines (b, "\n") + "\r\n"                        // broken with LF only: joined again
        + "Folder: Lead\\Sub\\\r\n"
        + "FILE: chords<>?.tvs\r\n" + c + "\r\n"
        + "a remark between datastrings\r\n" + d + "\r\n"
        + "File: broken.pge\r\n" + breakIntoLines (e, "\r\n") + "\r\n"   // CR left inside: fails the check
        + "Folder: ../presets_new\r\n" + f + "\r\n"
        + "Folder: /etc\r\n" + g + "\r\n"
        + "Folder: Lead\r\n"
        + "File: last:one.pge\r\n" + h;

    // Eight datastrings go in and five records come out: e fails its check, and f and g stand
    // under folders outside the base. The order of the text is kept.
    const auto records = LoadSave::getAllDatastringsAndFilenamesFromString (bundle, base);
    ASSERT_EQ (records.size(), 5);

    EXPECT_EQ (records[0].filename, base.getChildFile ("Bass/first.pge").getFullPathName());
    EXPECT_EQ (records[0].datastring, a.removeCharacters (" "));

    // A file label serves one datastring. "first.pge" was used up by a, so b gets a random name,
    // while the folder label Bass still holds.
    EXPECT_EQ (juce::File (records[1].filename).getParentDirectory(), base.getChildFile ("Bass"));
    EXPECT_TRUE (isRandomName (records[1].filename, ".pge"));
    EXPECT_EQ (records[1].datastring, b.removeCharacters (" "));

    EXPECT_EQ (records[2].filename, base.getChildFile ("Lead/Sub/chords.tvs").getFullPathName());
    EXPECT_EQ (records[2].datastring, c.removeCharacters (" "));

    EXPECT_EQ (juce::File (records[3].filename).getParentDirectory(), base.getChildFile ("Lead/Sub"));
    EXPECT_TRUE (isRandomName (records[3].filename, ""));
    EXPECT_EQ (records[3].datastring, d.removeCharacters (" "));

    // The colon is removed from "last:one.pge", and the new folder label is taken from the base,
    // not from the folder before it.
    EXPECT_EQ (records[4].filename, base.getChildFile ("Lead/lastone.pge").getFullPathName());
    EXPECT_EQ (records[4].datastring, h.removeCharacters (" "));

    for (auto record : records)
        EXPECT_EQ (record.valid, 1);

    // The filter keeps the order of the records, so with c and d left out the third page is
    // records[4]. Its typeId holds the tag afterwards.
    const auto pages = LoadSave::getOnlyACertainTypeOfDatastring (records, { "wdp1", "tvp1" });
    ASSERT_EQ (pages.size(), 3);
    EXPECT_EQ (pages[0].datastring, records[0].datastring);
    EXPECT_EQ (pages[1].datastring, records[1].datastring);
    EXPECT_EQ (pages[2].datastring, records[4].datastring);
    EXPECT_EQ (pages[2].typeId, "tvp1");

    const auto chords = LoadSave::getOnlyACertainTypeOfDatastring (records, { "tvs1" });
    ASSERT_EQ (chords.size(), 1);
    EXPECT_EQ (chords[0].filename, records[2].filename);
}

TEST (DatastringBundle, TargetsOutsideTheBaseFolderAreDropped)
{
    testsupport::TemporaryFolder temp;
    const auto base = temp.get().getChildFile ("presets");
    const auto datastring = make ("page", "wdp1");

    // Paths are judged after their dots are resolved. "Bass/../../presets_new" enters Bass,
    // returns to the base, then climbs out of it and ends in a sibling. A plain comparison of path
    // beginnings would let that sibling pass, since "presets_new" starts with "presets".
    const juce::String escaping[] = {
        "Folder: ../presets_new\n" + datastring,
        "Folder: ..\n" + datastring,
        "Folder: Bass/../../presets_new\n" + datastring,
        "Folder: ..\\presets_new\n" + datastring,
        "Folder: ./../x\n" + datastring,
        "Folder: /etc\n" + datastring,
        "Folder: " + temp.get().getFullPathName() + "/presets_new\n" + datastring,   // shares the prefix
        "Folder:\n" + datastring,                                                      // becomes the root
        "File: ../outside.pge\n" + datastring,
        "File: /tmp/outside.pge\n" + datastring,
        "File: Bass/../../outside.pge\n" + datastring,
        "File: ..\n" + datastring,
        "File: .\n" + datastring,                                                      // the base folder itself
    };
    for (const auto& text : escaping)
        EXPECT_TRUE (LoadSave::getAllDatastringsAndFilenamesFromString (text, base).isEmpty()) << text;

    struct Inside { juce::String text; juce::String expected; };
    const Inside inside[] = {
        { "Folder: Bass/../Lead\nFile: x.pge\n" + datastring, "Lead/x.pge" },
        { "Folder: " + base.getFullPathName() + "/Abs\nFile: x.pge\n" + datastring, "Abs/x.pge" },
        { "Folder: ~\nFile: x.pge\n" + datastring, "~/x.pge" },                  // a folder named "~", not home
        { "Folder: a/./b/\nFile: sub/x.pge\n" + datastring, "a/b/sub/x.pge" },
        // Labels in any case, also in text beyond ASCII.
        { "fOLDER: b\nfile: y.pge\n" + datastring, "b/y.pge" },
        { juce::String (juce::CharPointer_UTF8 ("FOLDER: B\xc3\xa4sse\nfiLE:\xc3\xbc.pge\n")) + datastring,
          juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4sse/\xc3\xbc.pge")) },
    };
    for (const auto& c : inside)
    {
        const auto records = LoadSave::getAllDatastringsAndFilenamesFromString (c.text, base);
        ASSERT_EQ (records.size(), 1) << c.text;
        // The expected path is joined as plain text, because getChildFile takes a path that begins
        // with "~" as absolute on POSIX systems and would leave the base.
        EXPECT_EQ (records[0].filename, base.getFullPathName() + "/" + c.expected);
    }

    // An escaping folder drops only what it covers.
    const auto mixed = "Folder: ../up\n" + datastring + "\nFolder: Fine\nFile: ok.pge\n" + datastring;
    const auto records = LoadSave::getAllDatastringsAndFilenamesFromString (mixed, base);
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0].filename, base.getChildFile ("Fine/ok.pge").getFullPathName());
}

TEST (DatastringBundle, FileNamesAndEndMarks)
{
    testsupport::TemporaryFolder base;
    const auto datastring = make ("page", "wdp1");

    // Every character of this name is one that gets removed. Nothing is left, so a random name
    // with the extension of the tag takes its place.
    auto records = LoadSave::getAllDatastringsAndFilenamesFromString ("File: \"<*?|>\"\n" + datastring, base.get());
    ASSERT_EQ (records.size(), 1);
    EXPECT_TRUE (isRandomName (records[0].filename, ".pge")) << records[0].filename;

    records = LoadSave::getAllDatastringsAndFilenamesFromString ("File: my page #2\r\n" + datastring, base.get());
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0].filename, base.get().getChildFile ("my page 2").getFullPathName());   // no extension added

    // A missing end mark is added back; a frame that lacks more than that fails.
    const auto withoutEnd = datastring.dropLastCharacters (4);
    // Four dropped characters are exactly the end mark "qore". A fifth also takes the last
    // character of the closing tag, so "_wdp" no longer matches "_wdp1" and adding the end mark
    // cannot help.
    records = LoadSave::getAllDatastringsAndFilenamesFromString ("x\n" + withoutEnd, base.get());
    ASSERT_EQ (records.size(), 1);
    // Content this short gives a single group without blanks, so the datastring can be compared
    // without joining it first.
    EXPECT_EQ (records[0].datastring, datastring);
    EXPECT_TRUE (LoadSave::getAllDatastringsAndFilenamesFromString (datastring.dropLastCharacters (5), base.get()).isEmpty());

    EXPECT_TRUE (LoadSave::getAllDatastringsAndFilenamesFromString ("", base.get()).isEmpty());
    EXPECT_TRUE (LoadSave::getAllDatastringsAndFilenamesFromString ("no data here\nqore qore", base.get()).isEmpty());
}

TEST (DatastringBundle, TagFilterNeverPassesInvalidRecords)
{
    // The path ends in .pge and the tag is an accepted one, but the check "00" does not fit the
    // body "AAAA". The filter must judge the datastring itself and ignore how the rest looks.
    FilenameAndDatastring broken;
    broken.filename = "/tmp/looks-right.pge";
    broken.datastring = "qorswdp1_00AAAA_wdp1qore";

    FilenameAndDatastring good;
    good.filename = "/tmp/chords.tvs";
    good.datastring = make ("chords", "tvs1").removeCharacters (" ");

    const auto result = LoadSave::getOnlyACertainTypeOfDatastring ({ broken, good }, { "wdp1", "tvp1", "tvs1" });
    ASSERT_EQ (result.size(), 1);
    EXPECT_EQ (result[0].filename, good.filename);
    // Neither valid nor typeId was set on the input, so the filter has to work both out from the
    // datastring.
    EXPECT_EQ (result[0].valid, 1);
    EXPECT_EQ (result[0].typeId, "tvs1");

    EXPECT_TRUE (LoadSave::getOnlyACertainTypeOfDatastring ({ good }, { "TVS1" }).isEmpty());   // tags are case-sensitive
}

// A page import takes only the first page of a text and asks for no file names: whatever a text
// holds, it must get the datastring that the full walk and the tag filter put first.
TEST (DatastringBundle, TheFirstDatastringOfATypeIsTheFirstThatTheFilterKeeps)
{
    testsupport::TemporaryFolder temp;
    const auto base = temp.get().getChildFile ("presets");

    const auto a = make (longText ("A"), "wdp1");
    const auto b = make (longText ("B"), "tvp1");
    const auto c = make ("bpm:120;^bpm:120;", "tvs1");
    const auto d = make ("foreign", "abc1");
    const auto broken = breakIntoLines (make (longText ("E"), "wdp1"), "\r\n");   // fails its check

    // The texts are chosen where a shortcut could differ from the full walk: damage before a good
    // datastring, labels that drop what they cover, a missing end mark and foreign tags ahead of
    // the page.
    const juce::String texts[] = {
        "",
        "no data here\nqore qore",
        a,
        "Preset data: " + a + "\nAction target: 1\n",
        breakIntoLines (b, "\n"),
        c + "\n" + d + "\n" + a,
        broken + "\n" + b,
        "x\n" + a.dropLastCharacters (4),                    // the end mark is added back
        breakIntoLines (a, ";") + "\n" + b,
        breakIntoLines (a, "\r\n") + "\n" + c + "\n" + b,
        // Names and folders that leave the base folder drop what they cover, and only that.
        "Folder: ../up\n" + a + "\nFolder: Fine\nFile: ok.pge\n" + b,
        "File: ../outside.pge\n" + a + "\n" + b,
        "Folder: /etc\n" + a + "\n" + c + "\nFolder: Lead\n" + b,
        "Folder:\n" + a,
        "File: .\n" + b + "\nFile: x.pge\n" + a,
        "File: \"<*?|>\"\n" + a,
        "FOLDER: Bass\nfile: y.pge\n" + c + "\n" + a,
        juce::String (juce::CharPointer_UTF8 ("Folder: B\xc3\xa4sse\n")) + d + "\n" + b,
    };

    const juce::StringArray typeLists[] = { { "wdp1", "tvp1" }, { "tvp1" }, { "tvs1" }, { "abc1", "wdp1" }, {} };

    for (const auto& text : texts)
        for (const auto& types : typeLists)
        {
            const auto kept = LoadSave::getOnlyACertainTypeOfDatastring (LoadSave::getAllDatastringsAndFilenamesFromString (text, base),
                                                                         types);
            // The full walk gives the reference result. An empty string stands for no match, and
            // getReference may be called only when there is an element.
            const auto expected = kept.isEmpty() ? juce::String() : kept.getReference (0).datastring;
            EXPECT_EQ (LoadSave::getFirstDatastringOfAType (text, base, types), expected)
                << text << "\ntypes: " << types.joinIntoString (",");
        }

    // The table reaches both outcomes: a page found and none.
    EXPECT_EQ (LoadSave::getFirstDatastringOfAType ("Folder: ../up\n" + a + "\nFolder: Fine\nFile: ok.pge\n" + b, base, { "wdp1", "tvp1" }),
               b.removeCharacters (" "));
    EXPECT_TRUE (LoadSave::getFirstDatastringOfAType (c + "\n" + d, base, { "wdp1", "tvp1" }).isEmpty());
}
