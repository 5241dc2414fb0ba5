#include "UiTestSupport.h"
#include "foundation/VersionManager.h"
#include "foundation/WholeFileWriter.h"

#include <BinaryData.h>

namespace
{
    // The name of the archive's last file entry: held there, the installation has every other
    // entry written and waiting to be put in place.
    juce::String lastFileEntryOfTheArchive()
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (VersionManager::getArchiveResourceName ("2").toRawUTF8(), size);
        if (data == nullptr)
            return {};
        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::ZipFile archive (&stream, false);
        juce::String last;
        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (! archive.getEntry (i)->filename.endsWithChar ('/'))
                last = archive.getEntry (i)->filename.replaceCharacter ('\\', '/');
        return last;
    }
}

// A model goes away (its instance is removed, or the host closes the project) while the editor's
// installation of the factory data runs behind its window. The manager lets that installation end
// before anything it uses goes, and what it had not put in place is dropped whole. Let go just as
// the manager is destroyed, the installing thread goes on writing its last entry while the
// destructor runs; the sanitizers report any part of the manager it reaches after it has gone.
TEST (FactoryInstallConcurrency, AManagerDestroyedDuringItsWindowedInstallationOutlivesIt)
{
    const auto entryName = lastFileEntryOfTheArchive();
    ASSERT_TRUE (entryName.isNotEmpty());

    testsupport::TemporaryFolder folder;
    for (int round = 0; round < 12; ++round)
    {
        const auto project = folder.get().getChildFile ("project" + juce::String (round));
        auto manager = std::make_unique<VersionManager> (project, nullptr);
        const auto marker = manager->versionMarkerFile;

        juce::WaitableEvent reached, released;
        manager->extractionCheckpoint = [&] (const juce::String& name, juce::int64)
        {
            if (name != entryName)
                return true;
            reached.signal();
            released.wait (testsupport::hangGuardMilliseconds);
            return true;
        };

        manager->installInWindow ({});
        ASSERT_TRUE (reached.wait (testsupport::hangGuardMilliseconds)) << round;
        ASSERT_TRUE (manager->isInstallingInWindow()) << round;

        released.signal();
        manager.reset();

        // Whatever the installation got to: no writer's hidden file is left, and a marker is
        // written only after every entry is in place.
        int parts = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (project, true, "*", juce::File::findFiles))
            if (WholeFileWriter::isLeftOverPart (entry.getFile().getFileName()))
                ++parts;
        EXPECT_EQ (parts, 0) << round;
        if (marker.existsAsFile())
        {
            EXPECT_TRUE (project.getChildFile (entryName).existsAsFile()) << round;
        }
    }
}
