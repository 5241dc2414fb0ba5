#include "TestSupport.h"
#include "foundation/VersionManager.h"

// A user who keeps the data folder, or only its sounds, on another disk links it into the project
// folder. The factory data goes where the link leads and the installation is done: it was refused,
// no marker was written, and every instance installed again at every start.
TEST (FactoryDataThroughLinks, InstallsOnceThroughAFolderTheUserLinked)
{
    for (const juce::String linked : { "data", "data/sounds" })
    {
        SCOPED_TRACE (linked);
        testsupport::TemporaryFolder folder;
        const auto project = folder.get().getChildFile ("Halvorsine");
        const auto otherDisk = folder.get().getChildFile ("other disk");
        const auto link = project.getChildFile (linked);
        ASSERT_TRUE (otherDisk.createDirectory());
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        ASSERT_TRUE (otherDisk.createSymbolicLink (link, true));

        VersionManager manager { project, nullptr };
        ASSERT_TRUE (manager.shouldWork (true));
        EXPECT_TRUE (manager.copyFiles (nullptr));
        EXPECT_TRUE (manager.versionMarkerFile.existsAsFile());

        // Where the link leads, and the link stays the user's.
        const auto piano = otherDisk.getChildFile (linked == "data" ? "sounds/Grand Piano.sf2" : "Grand Piano.sf2");
        EXPECT_GT (piano.getSize(), 0);
        EXPECT_EQ (project.getChildFile ("data/sounds/Grand Piano.sf2").getSize(), piano.getSize());
        EXPECT_TRUE (link.isSymbolicLink());

        // The next instance finds it installed.
        VersionManager next { project, nullptr };
        EXPECT_FALSE (next.shouldWork (true));
        EXPECT_FALSE (next.shouldWork (false));
    }
}
