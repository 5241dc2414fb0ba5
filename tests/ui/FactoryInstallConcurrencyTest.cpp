#include "UiTestSupport.h"
#include "../plugin/PluginInstanceTestSupport.h"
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

// A model goes away (its instance is removed, or the host closes the project) while an
// installation of the factory data runs: behind the editor's window, or on its own thread at the
// first start. The manager waits for neither (a folder may stop answering); the installation uses
// nothing of the manager's, stops at its next file, and drops whole what it had not put in place,
// and a background installation's end is told to nobody. Let go just as the manager is destroyed,
// the installing thread goes on writing its last entry while the destructor runs; the sanitizers
// report any part of the manager it reaches.
TEST (FactoryInstallConcurrency, AManagerDestroyedDuringItsInstallationLeavesNoPartBehind)
{
    const auto entryName = lastFileEntryOfTheArchive();
    ASSERT_TRUE (entryName.isNotEmpty());

    testsupport::TemporaryFolder folder;
    instancetest::InstallationsInBackground asThePlugInDoes;
    for (const bool inWindow : { true, false })
    {
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (juce::String (inWindow ? "in the window, round " : "in the background, round ") + juce::String (round));
            const auto project = folder.get().getChildFile ("project" + juce::String (inWindow ? 0 : 100) + juce::String (round));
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

            int told = 0;
            if (inWindow)
                manager->installInWindow ({});
            else
                manager->installInBackground ([&told] (bool) { ++told; });
            ASSERT_TRUE (reached.wait (testsupport::hangGuardMilliseconds));
            ASSERT_TRUE (inWindow ? manager->isInstallingInWindow() : manager->isInstallingInBackground());

            released.signal();
            manager.reset();

            // The checkpoint above uses this round's locals: the installation has ended before
            // they go.
            ASSERT_TRUE (testsupport::pumpUntil ([] { return VersionManager::installationsUnderWay() == 0; }));
            ASSERT_TRUE (testsupport::flushMessages());
            EXPECT_EQ (told, 0);

            // Whatever the installation got to: no writer's hidden file is left, and a marker is
            // written only after every entry is in place.
            int parts = 0;
            for (const auto& entry : juce::RangedDirectoryIterator (project, true, "*", juce::File::findFiles))
                if (WholeFileWriter::isLeftOverPart (entry.getFile().getFileName()))
                    ++parts;
            EXPECT_EQ (parts, 0);
            if (marker.existsAsFile())
            {
                EXPECT_TRUE (project.getChildFile (entryName).existsAsFile());
            }
        }
    }
}
