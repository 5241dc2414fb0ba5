#include "OutsideFixtures.h"
#include "TestSupport.h"
#include "FileSizeLimit.h"
#include "persistence/PackageImport.h"
#include "persistence/TagBrowserDataModel.h"

namespace
{
    // A ZIP archive of (stored path, text) entries; a path ending in "/" is a folder entry.
    juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [path, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                              6, path, juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // Marks the n-th central-directory entry as a symbolic link (file type 0xA in the high bits of
    // its external attributes), as a Unix zip tool stores a link.
    void markAsSymbolicLink (juce::MemoryBlock& zip, int n)
    {
        auto* bytes = static_cast<unsigned char*> (zip.getData());
        for (size_t i = 0, found = 0; i + 46 < zip.getSize(); ++i)
        {
            if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2 && (int) found++ == n)
            {
                bytes[i + 38] = 0; bytes[i + 39] = 0; bytes[i + 40] = 0xff; bytes[i + 41] = 0xa1;
                return;
            }
        }
        FAIL() << "no central entry " << n;
    }

    class PackageImportTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("packages");
            presets = root.getChildFile ("presets");
            presets.createDirectory();
        }

        void TearDown() override { root.deleteRecursively(); }

        juce::File write (const juce::MemoryBlock& data)
        {
            auto file = root.getChildFile ("package.zip");
            file.replaceWithData (data.getData(), data.getSize());
            return file;
        }

        juce::StringArray filesBelow (const juce::File& folder) const
        {
            juce::StringArray names;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
                names.add (file.getRelativePathFrom (folder));
            names.sort (false);
            return names;
        }

        juce::File root, presets;
        int questions = 0;
        juce::StringArray asked;
        PackageImport::OverwriteQuestion answer (bool replace)
        {
            return [this, replace] (const juce::StringArray& existing) { ++questions; asked = existing; return replace; };
        }
    };
}

TEST_F (PackageImportTest, PackageFoldersLandInThePresetFolder)
{
    const auto result = PackageImport::importArchive (
        write (zipOf ({ { "Drums/", "" }, { "Drums/Kick.pge", "<page/>" }, { "Drums/info.txt", "Beats" }, { "Loose.pge", "<page/>" } })),
        presets, answer (false));

    EXPECT_EQ (result.status, PackageImport::Status::imported);
    EXPECT_EQ (result.message, "");
    EXPECT_EQ (filesBelow (presets), juce::StringArray ({ "Drums/Kick.pge", "Drums/info.txt", "Loose.pge" }));
    EXPECT_EQ (presets.getChildFile ("Drums/info.txt").loadFileAsString(), "Beats");
    EXPECT_EQ (questions, 0);
}

TEST_F (PackageImportTest, OutsideInputIsRefusedBeforeAnythingIsWritten)
{
    auto withLink = zipOf ({ { "Good/A.pge", "<page/>" }, { "Good/link", "/etc/passwd" } });
    markAsSymbolicLink (withLink, 1);

    const struct { const char* name; juce::MemoryBlock zip; PackageImport::Status status; const char* messageStart; } cases[] = {
        { "entry climbing out", zipOf ({ { "Good/A.pge", "<page/>" }, { "../escaped.pge", "x" } }),
          PackageImport::Status::unsafeEntry, "Couldn't uncompress the data." },
        { "absolute entry", zipOf ({ { "Good/A.pge", "<page/>" }, { "/tmp/absolute.pge", "x" } }),
          PackageImport::Status::unsafeEntry, "Couldn't uncompress the data." },
        { "symbolic link", withLink, PackageImport::Status::unsafeEntry, "Couldn't uncompress the data." },
        { "empty archive", zipOf ({}), PackageImport::Status::empty, "Zip file is empty." },
        { "not a ZIP", juce::MemoryBlock ("just some text, no archive", 26), PackageImport::Status::notAZip,
          "The chosen file is not a ZIP archive." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = PackageImport::importArchive (write (c.zip), presets, answer (true));
        EXPECT_EQ (result.status, c.status);
        EXPECT_TRUE (result.message.startsWith (c.messageStart)) << result.message;
        EXPECT_TRUE (result.written.isEmpty());
        EXPECT_EQ (filesBelow (presets), juce::StringArray());
        EXPECT_EQ (filesBelow (root), juce::StringArray ("package.zip")) << "nothing beside the preset folder";
    }
    EXPECT_EQ (questions, 0);
}

TEST_F (PackageImportTest, ExistingPresetsAreReplacedOnlyWhenTheUserSaysSo)
{
    presets.getChildFile ("Drums").createDirectory();
    presets.getChildFile ("Drums/Kick.pge").replaceWithText ("mine");
    const auto archive = write (zipOf ({ { "Drums/Kick.pge", "theirs" }, { "Drums/Snare.pge", "new" } }));

    auto declined = PackageImport::importArchive (archive, presets, answer (false));
    EXPECT_EQ (declined.status, PackageImport::Status::declined);
    EXPECT_EQ (asked, juce::StringArray ({ "Drums/Kick.pge" }));
    EXPECT_EQ (presets.getChildFile ("Drums/Kick.pge").loadFileAsString(), "mine");
    EXPECT_FALSE (presets.getChildFile ("Drums/Snare.pge").exists()) << "a declined import writes nothing";

    // without anyone to ask, nothing is replaced either
    EXPECT_EQ (PackageImport::importArchive (archive, presets, nullptr).status, PackageImport::Status::declined);

    auto replaced = PackageImport::importArchive (archive, presets, answer (true));
    EXPECT_EQ (replaced.status, PackageImport::Status::imported);
    EXPECT_EQ (presets.getChildFile ("Drums/Kick.pge").loadFileAsString(), "theirs");
    EXPECT_EQ (presets.getChildFile ("Drums/Snare.pge").loadFileAsString(), "new");
}

// The preset database keeps "fileData.xml" at the top of the preset folder. A package that brings
// its own (in any case, or as a folder of that name) once replaced it after the usual question; now
// such entries are left out, the rest lands, and the message names what was left out.
TEST_F (PackageImportTest, APackageNeverWritesThePresetDatabasesOwnFiles)
{
    const struct { const char* entry; bool databaseExists; } cases[] = {
        { "fileData.xml", true },
        { "fileData.xml", false },
        { "FILEDATA.XML", true },
        { "./fileData.xml", true },
        { "Drums/../fileData.xml", false },   // refused as climbing, as before
        { "fileData.xml/", false },
        { "fileData.xml/inside.pge", false },
    };

    EXPECT_TRUE (PackageImport::getReservedNames().contains (TagBrowserDataModel::databaseFileName));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.entry) + (c.databaseExists ? ", database exists" : ", no database"));
        presets.deleteRecursively();
        presets.createDirectory();
        const auto database = presets.getChildFile ("fileData.xml");
        if (c.databaseExists)
            database.replaceWithText ("<files/>");
        questions = 0;

        const auto result = PackageImport::importArchive (write (zipOf ({ { "Drums/Kick.pge", "<page/>" }, { c.entry, "<x/>" } })),
                                                          presets, answer (true));

        if (juce::String (c.entry).contains (".."))
        {
            EXPECT_EQ (result.status, PackageImport::Status::unsafeEntry);
            EXPECT_FALSE (database.exists());
            continue;
        }

        EXPECT_EQ (result.status, PackageImport::Status::imported);
        EXPECT_EQ (result.written, juce::StringArray ("Drums/Kick.pge"));
        EXPECT_EQ (result.message, juce::String (PackageImport::reservedEntriesMessage) + "\n" + c.entry);
        EXPECT_EQ (questions, 0) << "no question about a file the package may not write";
        if (c.databaseExists)
        {
            EXPECT_EQ (database.loadFileAsString(), "<files/>");
        }
        EXPECT_EQ (filesBelow (presets), c.databaseExists ? juce::StringArray ({ "Drums/Kick.pge", "fileData.xml" })
                                                          : juce::StringArray ("Drums/Kick.pge"));
        EXPECT_FALSE (presets.getChildFile ("fileData.xml").isDirectory());
    }
}

// An import that runs behind a progress window reports how far it got, entry by entry.
TEST_F (PackageImportTest, ProgressRisesWithTheEntriesToTheEnd)
{
    std::vector<double> shares;
    const auto result = PackageImport::importArchive (
        write (zipOf ({ { "Drums/", "" }, { "Drums/Kick.pge", "<page/>" }, { "Drums/Snare.pge", "<page/>" }, { "Loose.pge", "<page/>" } })),
        presets, answer (false), {}, [&shares] (double share) { shares.push_back (share); });

    EXPECT_EQ (result.status, PackageImport::Status::imported);
    EXPECT_EQ (shares, (std::vector<double> { 0.0, 0.25, 0.5, 0.75, 1.0 }));
}

TEST_F (PackageImportTest, AFailureHalfWayReportsWhatLanded)
{
    // a folder stands where the second file would go
    presets.getChildFile ("Pack/B.pge").createDirectory();
    const auto result = PackageImport::importArchive (
        write (zipOf ({ { "Pack/A.pge", "a" }, { "Pack/B.pge", "b" }, { "Pack/C.pge", "c" } })), presets, answer (true));

    EXPECT_EQ (result.status, PackageImport::Status::writeFailed);
    EXPECT_EQ (result.message, "Couldn't uncompress the data.");
    EXPECT_EQ (result.written, juce::StringArray ("Pack/A.pge"));
    EXPECT_TRUE (presets.getChildFile ("Pack/A.pge").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Pack/C.pge").exists()) << "the entries after the failure are not unpacked";
}

// A disk that fills up is not a damaged archive: the message says that the data could not be
// written, and where; the preset it would have replaced keeps its bytes.
TEST_F (PackageImportTest, AFullDiskIsToldApartFromADamagedArchive)
{
    ASSERT_TRUE (presets.getChildFile ("Pack").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("Pack/A.pge").replaceWithText ("old a"));
    const auto archive = write (zipOf ({ { "Pack/A.pge", "the new preset, longer than the disk allows" } }));

    PackageImport::Result result;
    {
        const testsupport::FileSizeLimit full (8);
        ASSERT_TRUE (full.isActive());
        result = PackageImport::importArchive (archive, presets, answer (true));
    }

    EXPECT_EQ (result.status, PackageImport::Status::writeFailed);
    EXPECT_TRUE (result.message.startsWith (PackageImport::writeFailedMessage)) << result.message;
    EXPECT_TRUE (result.message.contains (presets.getChildFile ("Pack/A.pge").getFullPathName())) << result.message;
    EXPECT_EQ (presets.getChildFile ("Pack/A.pge").loadFileAsString(), "old a");
    EXPECT_EQ (filesBelow (presets), juce::StringArray ("Pack/A.pge"));
}

namespace
{
    // Replaces every occurrence of a same-length marker in the archive's bytes: the way to give an
    // entry a name that no ZIP writer of ours would produce.
    void replaceBytes (juce::MemoryBlock& zip, const std::string& marker, const std::string& replacement)
    {
        ASSERT_EQ (marker.size(), replacement.size());
        auto* bytes = static_cast<char*> (zip.getData());
        int replaced = 0;
        for (size_t i = 0; i + marker.size() <= zip.getSize(); ++i)
            if (std::memcmp (bytes + i, marker.data(), marker.size()) == 0)
            {
                std::memcpy (bytes + i, replacement.data(), replacement.size());
                ++replaced;
            }
        ASSERT_EQ (replaced, 2) << "the local header and the central directory both name the entry";
    }

    // Sets the uncompressed size that the n-th central-directory entry claims.
    void claimUncompressedSize (juce::MemoryBlock& zip, int n, juce::uint32 size)
    {
        auto* bytes = static_cast<unsigned char*> (zip.getData());
        for (size_t i = 0, found = 0; i + 46 < zip.getSize(); ++i)
            if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2 && (int) found++ == n)
            {
                for (int k = 0; k < 4; ++k)
                    bytes[i + 24 + (size_t) k] = (unsigned char) (size >> (8 * k));
                return;
            }
        FAIL() << "no central entry " << n;
    }
}

// An entry name that is not UTF-8 once sent the path checks into an endless parent-folder climb
// (a stack overflow); it is refused with the others, shown readably, and nothing is written.
TEST_F (PackageImportTest, EntryNamesThatAreNotUtf8RefuseTheArchive)
{
    auto zip = zipOf ({ { "Pack/Good.pge", "<page/>" }, { "Pack/CafX.pge", "<page/>" } });
    replaceBytes (zip, "CafX", "Caf\xe9");

    const auto result = testsupport::withinHangGuard ("the import", [&] { return PackageImport::importArchive (write (zip), presets, answer (true)); });

    EXPECT_EQ (result.status, PackageImport::Status::unsafeEntry);
    EXPECT_TRUE (result.message.startsWith ("Couldn't uncompress the data.")) << result.message;
    EXPECT_TRUE (result.message.contains ("Pack/Caf" + juce::String::charToString (0xe9) + ".pge (not UTF-8)")) << result.message;
    EXPECT_FALSE (result.message.contains ("Good.pge"));
    EXPECT_EQ (filesBelow (presets), juce::StringArray());
}

// The limits count what is written, not what the headers claim; the entry that passes one, or that
// does not inflate to its claimed size, leaves no file behind (not even a partial one), the entries
// before it stay and the refusal says what was refused.
TEST_F (PackageImportTest, LimitsAndDamagedEntriesLeaveNoFileBehind)
{
    const juce::String big = juce::String::repeatedString ("0123456789", 500);   // 5,000 bytes
    const juce::String medium = juce::String::repeatedString ("abcdef", 200);    // 1,200 bytes
    auto lying = zipOf ({ { "Pack/A.pge", "a" }, { "Pack/Lies.pge", big }, { "Pack/C.pge", "c" } });
    claimUncompressedSize (lying, 1, 1000);

    PackageImport::Limits small;
    small.maximumBytesPerEntry = 2000;
    small.maximumBytesPerArchive = 3000;
    small.maximumEntries = 4;

    struct Case
    {
        const char* name;
        juce::MemoryBlock zip;
        PackageImport::Status status;
        juce::StringArray written;
        const char* messageContains;
    };
    const Case cases[] = {
        { "entry above the limit", zipOf ({ { "Pack/A.pge", "a" }, { "Pack/Big.pge", big }, { "Pack/C.pge", "c" } }),
          PackageImport::Status::tooLarge, { "Pack/A.pge" }, "Pack/Big.pge unpacks to more than 2000 bytes" },
        { "archive above the limit", zipOf ({ { "Pack/1.pge", medium }, { "Pack/2.pge", medium }, { "Pack/3.pge", medium }, { "Pack/4.pge", medium } }),
          PackageImport::Status::tooLarge, { "Pack/1.pge", "Pack/2.pge" }, "The archive unpacks to more than 3000 bytes, so Pack/3.pge" },
        { "more entries than the limit", zipOf ({ { "1.pge", "" }, { "2.pge", "" }, { "3.pge", "" }, { "4.pge", "" }, { "5.pge", "" } }),
          PackageImport::Status::tooLarge, {}, "more than 4 entries" },
        { "headers claiming less than the entry holds", lying, PackageImport::Status::writeFailed, { "Pack/A.pge" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets.deleteRecursively();
        presets.createDirectory();

        const auto result = PackageImport::importArchive (write (c.zip), presets, answer (true), small);
        EXPECT_EQ (result.status, c.status);
        EXPECT_TRUE (result.message.startsWith ("Couldn't uncompress the data.")) << result.message;
        EXPECT_TRUE (result.message.contains (c.messageContains)) << result.message;
        EXPECT_EQ (result.written, c.written);

        // The listing sees hidden files too, so a partial file left beside its target would show.
        EXPECT_EQ (filesBelow (presets), c.written);
    }
}

// A named pipe chosen as the archive is not opened (which would wait for a writer forever).
TEST_F (PackageImportTest, APipeIsNoArchive)
{
    const auto pipe = root.getChildFile ("package.zip");
    testsupport::makeNamedPipe (pipe);

    const auto result = testsupport::withinHangGuard ("the import", [&] { return PackageImport::importArchive (pipe, presets, answer (true)); });

    EXPECT_EQ (result.status, PackageImport::Status::notAZip);
    EXPECT_EQ (result.message, "The chosen file is not a ZIP archive.");
    EXPECT_EQ (filesBelow (presets), juce::StringArray());
}
