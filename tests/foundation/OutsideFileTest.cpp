/*
 * Fills temporary folders with awkward entries and checks what OutsideFile lists, refuses and
 * opens. A listing carries two results, the files found and the names refused, so an entry with a
 * bad name has to turn up in the second and be missing from the first. Found files are compared as
 * sorted paths relative to the folder, because a disk promises no order. The walk over looping
 * links and the reads of a named pipe run inside withinHangGuard, since a fault there would show
 * as a wait without end.
 */
#include "OutsideFixtures.h"
#include "TestSupport.h"
#include "foundation/OutsideFile.h"

namespace
{
    juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getRelativePathFrom (folder));
        // Case counts in this sort, so capitals come before small letters: "Linked.sf2" stands
        // ahead of "a/Bass.sf2" in the expected lists.
        names.sort (false);
        return names;
    }
}

// Names that are not UTF-8 (a Latin-1 "é", a lone continuation byte, a truncated sequence, an
// overlong slash), and names with a control character that no stored XML list can hold, are
// refused before the file system is asked anything about them, listed among the refused names
// readably, and never turned into a juce::File. A tab is an ordinary character of a name.
TEST (OutsideFile, NamesThatAreNotUtf8AreRefusedAndReported)
{
    testsupport::TemporaryFolder temporary;
    const auto folder = temporary.get();
    testsupport::writeFileWithRawName (folder, "Caf\xe9.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "odd\x80.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "cut\xe2\x82.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "slash\xc0\xaf.pge", "<page/>");
    // C3 A9 is the proper UTF-8 form of the letter written above as the lone byte E9, so this file
    // must be found while that one is refused.
    testsupport::writeFileWithRawName (folder, "Caf\xc3\xa9.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "ctrl\x04.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "del\x7f.pge", "<page/>");
    testsupport::writeFileWithRawName (folder, "tab\there.pge", "<page/>");
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    // A bad name one level down shows that the check follows the recursive walk.
    testsupport::writeFileWithRawName (folder.getChildFile ("sub"), "Deep\xff.pge", "<page/>");

    const auto listing = OutsideFile::findChildFiles (folder, juce::File::findFiles, true, "*.pge");

    auto found = relativePaths (listing.found, folder);
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray (juce::String::fromUTF8 ("Caf\xc3\xa9.pge"), "tab\there.pge"));

    auto refused = listing.refusedNames;
    refused.sort (false);
    const auto base = folder.getFullPathName();
    // Each byte of a name that is not UTF-8 is shown as the character with the same number, so E9
    // reads as "é" and E2 82 as two characters. That makes the first entry look just like the
    // accepted file, and the reason in brackets tells them apart. Control characters are shown as
    // U+FFFD instead.
    EXPECT_EQ (refused, juce::StringArray (base + "/" + juce::String::fromUTF8 ("Caf\xc3\xa9") + ".pge (not UTF-8)",
                                           base + "/ctrl" + juce::String::charToString (0xfffd) + ".pge (control character)",
                                           base + "/cut" + juce::String::charToString (0xe2) + juce::String::charToString (0x82) + ".pge (not UTF-8)",
                                           base + "/del" + juce::String::charToString (0xfffd) + ".pge (control character)",
                                           base + "/odd" + juce::String::charToString (0x80) + ".pge (not UTF-8)",
                                           base + "/slash" + juce::String::charToString (0xc0) + juce::String::charToString (0xaf) + ".pge (not UTF-8)",
                                           base + "/sub/Deep" + juce::String::charToString (0xff) + ".pge (not UTF-8)"));

    // The length is passed beside the text, so the zero byte in the middle reaches the check
    // instead of ending the name after "a".
    EXPECT_FALSE (OutsideFile::isValidName ("a\0b", 3)) << "a zero byte ends a path, so no name holds one";
    EXPECT_TRUE (OutsideFile::isValidName ("Bass/Deep.pge", 13));
    EXPECT_FALSE (OutsideFile::isValidName ("Caf\x04.pge", 8));
}

// Every folder is entered once: a link to the folder itself, to its parent chain, a link to itself
// and two folders linking to each other end the walk, and each file is listed once.
TEST (OutsideFile, LinkLoopsEndAndListEachFileOnce)
{
    testsupport::TemporaryFolder temporary;
    const auto folder = temporary.get().getChildFile ("sounds");
    ASSERT_TRUE (folder.getChildFile ("a").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("b").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Piano.sf2").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("a/Bass.sf2").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("b/Lead.sf3").replaceWithText ("x"));
    // Link targets are relative to the folder holding the link: "here" leads back to sounds, and
    // so does "a/up".
    testsupport::makeLink (folder.getChildFile ("here"), ".");
    testsupport::makeLink (folder.getChildFile ("a/up"), "..");
    testsupport::makeLink (folder.getChildFile ("a/toB"), "../b");
    testsupport::makeLink (folder.getChildFile ("b/toA"), "../a");
    testsupport::makeLink (folder.getChildFile ("self"), "self");
    // A link to a file is an entry of its own, so both this name and "Piano.sf2" are expected in
    // the listing.
    testsupport::makeLink (folder.getChildFile ("Linked.sf2"), "Piano.sf2");

    const auto listing = testsupport::withinHangGuard ("the folder walk", [folder]
    {
        return OutsideFile::findChildFiles (folder, juce::File::findFiles, true, "*.sf2;*.sf3");
    });

    // Folder b can also be reached through "a/toB", yet its file must appear as "b/Lead.sf3",
    // under the folder's own name and not the link's.
    EXPECT_EQ (relativePaths (listing.found, folder), juce::StringArray ({ "Linked.sf2", "Piano.sf2", "a/Bass.sf2", "b/Lead.sf3" }));
    EXPECT_TRUE (listing.refusedNames.isEmpty());

    // Without recursion the links inside a and b play no part. "self" is left out because it never
    // resolves to a folder.
    const auto folders = OutsideFile::findChildFiles (folder, juce::File::findDirectories, false, "*");
    EXPECT_EQ (relativePaths (folders.found, folder), juce::StringArray ({ "a", "b", "here" }))
        << "a link to a folder is a folder when listed, and is only not entered twice";
}

// A named pipe is neither listed as a file nor opened: opening one for reading waits for a writer.
TEST (OutsideFile, OnlyRegularFilesAreListedAndRead)
{
    testsupport::TemporaryFolder temporary;
    const auto folder = temporary.get();
    const auto pipe = folder.getChildFile ("Pipe.mid");
    testsupport::makeNamedPipe (pipe);
    ASSERT_TRUE (folder.getChildFile ("Real.mid").replaceWithText ("MThd"));
    // One byte more than the limit of 1000 given to readBytes below. The listing has no size
    // limit, so this file still appears there.
    ASSERT_TRUE (folder.getChildFile ("Big.mid").replaceWithText (juce::String::repeatedString ("x", 1001)));

    EXPECT_EQ (relativePaths (OutsideFile::findChildFiles (folder, juce::File::findFiles, false, "*.mid").found, folder),
               juce::StringArray ({ "Big.mid", "Real.mid" }));

    struct Case { const char* name; juce::File file; OutsideFile::Read read; size_t size; };
    const Case cases[] = {
        { "pipe", pipe, OutsideFile::Read::notRegular, 0 },
        { "folder", folder, OutsideFile::Read::notRegular, 0 },
        { "missing", folder.getChildFile ("none.mid"), OutsideFile::Read::missing, 0 },
        { "over the limit", folder.getChildFile ("Big.mid"), OutsideFile::Read::tooLarge, 0 },
        { "regular", folder.getChildFile ("Real.mid"), OutsideFile::Read::read, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The block starts with nine old bytes, so a refused read has to empty it, and a good read
        // has to replace them: "MThd" must leave 4 bytes, not 13.
        juce::MemoryBlock content ("left over", 9);
        const auto read = testsupport::withinHangGuard ("reading a named pipe", [&] { return OutsideFile::readBytes (c.file, 1000, content); });
        EXPECT_EQ (read, c.read);
        EXPECT_EQ (content.getSize(), c.size);
    }

    EXPECT_EQ (testsupport::withinHangGuard ("opening a named pipe", [&] { return OutsideFile::openRegularFile (pipe) == nullptr; }), true);
    EXPECT_FALSE (OutsideFile::isRegularFile (pipe));
    EXPECT_TRUE (OutsideFile::isRegularFile (folder.getChildFile ("Real.mid")));
}
