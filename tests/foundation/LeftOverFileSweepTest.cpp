#include "TestSupport.h"
#include "WriterClockAhead.h"
#include "foundation/LeftOverFileSweep.h"
#include "foundation/WholeFileWriter.h"

// Each place the clean-up looks into has entries to look at of its own: a crowded folder (a sounds
// folder of thousands of files) leaves the places after it, the settings file's folder included,
// their whole turn.
TEST (LeftOverFileSweep, ACrowdedPlaceLeavesTheOthersTheirTurn)
{
    testsupport::TemporaryFolder folder;
    const auto crowded = folder.get().getChildFile ("sounds");
    const auto next = folder.get().getChildFile ("pages");
    const auto config = folder.get().getChildFile ("config");
    for (const auto& place : { crowded, next, config })
        ASSERT_TRUE (place.createDirectory().wasOk());
    constexpr int entriesEach = 10;
    for (int i = 0; i < 3 * entriesEach; ++i)
        ASSERT_TRUE (crowded.getChildFile ("sound " + juce::String (i) + ".sf2").create().wasOk());

    const auto settingsFile = config.getChildFile ("Product.settings");
    const juce::File leftOver[] = { next.getChildFile (WholeFileWriter::partNameFor ("page.pge", 1)),
                                    config.getChildFile (WholeFileWriter::partNameFor (settingsFile.getFileName(), 2)) };
    for (const auto& file : leftOver)
        ASSERT_TRUE (file.replaceWithText ("half"));

    const testsupport::WriterClockAhead later;
    EXPECT_EQ (LeftOverFileSweep::sweep ({ { crowded, 0 }, { next, 0 } }, settingsFile, entriesEach), 2);
    for (const auto& file : leftOver)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
}
