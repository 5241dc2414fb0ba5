#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "foundation/SaveChooser.h"

#include <algorithm>

#include <vector>

// A save chooser's answer is the file that will be written, and an existing one only once the user
// said Yes to replacing it: about that file, with the extension the caller adds, not about the name
// as typed. "No" is no cancel: the chooser opens again at the same name.
TEST (SaveChooser, AsksBeforeItHandsBackAFileThatExists)
{
    testsupport::TemporaryFolder temp;
    const auto folder = temp.get();
    const auto existing = folder.getChildFile ("song.tvs");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    const auto withExtension = [] (const juce::File& chosen) { return chosen.hasFileExtension ("tvs") ? chosen : chosen.withFileExtension ("tvs"); };

    struct Case
    {
        const char* what;
        std::vector<juce::String> chosen;   // one name per opening of the chooser
        std::vector<bool> answers;          // Yes / No, one per question
        juce::String result;                // name in folder; empty: nothing to write
        int questions;
    };
    const Case cases[] = {
        { "a new name", { "fresh" }, {}, "fresh.tvs", 0 },
        { "typed without the extension, Yes", { "song" }, { true }, "song.tvs", 1 },
        { "the file itself, Yes", { "song.tvs" }, { true }, "song.tvs", 1 },
        { "No, then cancelled", { "song" }, { false }, "", 1 },
        { "No, then another name", { "song.tvs", "other" }, { false }, "other.tvs", 1 },
        { "No, then the same again, Yes", { "song", "song.tvs" }, { false, true }, "song.tvs", 2 },
        { "cancelled at once", {}, {}, "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::RecordingPlatformServices platform;
        for (const auto& name : c.chosen)
            platform.fileAnswers.push_back ({ folder.getChildFile (name) });
        for (const bool yes : c.answers)
            platform.okCancelAnswers.push_back (yes);

        juce::Component parent;
        PlatformServices::FileRequest request;
        request.title = "Save it";
        request.startingPoint = folder.getChildFile ("proposed.tvs");
        request.patterns = "*.tvs";
        request.parent = &parent;

        const auto file = SaveChooser::chooseFileToSave (request, withExtension);
        EXPECT_EQ (file, c.result.isEmpty() ? juce::File() : folder.getChildFile (c.result));
        EXPECT_EQ (existing.loadFileAsString(), "old") << "the chooser itself writes nothing";

        ASSERT_EQ (platform.countBoxes ("okCancel"), c.questions);
        for (const auto& box : platform.boxes)
        {
            EXPECT_EQ (box.title, "Replace file?");
            EXPECT_EQ (box.message, "This file exists already:\n" + existing.getFullPathName() + "\n\nDo you want to replace it?");
            EXPECT_EQ (box.button1, "Yes");
            EXPECT_EQ (box.button2, "No");
            EXPECT_EQ (box.associatedComponent, &parent);
            EXPECT_FALSE (box.withCallback) << "the answer is needed before the chooser returns";
        }

        // every opening is a save chooser; after a No it starts at the file it asked about
        const size_t openings = c.chosen.size() + (c.result.isEmpty() && ! c.chosen.empty() ? 1 : 0);
        ASSERT_EQ (platform.fileRequests.size(), std::max<size_t> (openings, 1));
        EXPECT_EQ (platform.fileRequests[0].startingPoint, folder.getChildFile ("proposed.tvs"));
        for (size_t i = 0; i < platform.fileRequests.size(); ++i)
        {
            EXPECT_TRUE (platform.fileRequests[i].save);
            EXPECT_EQ (platform.fileRequests[i].title, "Save it");
            if (i > 0)
            {
                EXPECT_EQ (platform.fileRequests[i].startingPoint, withExtension (folder.getChildFile (c.chosen[i - 1])));
            }
        }
    }
}

// What a save chooser proposes is a name nothing in the folder has: not a file, not a folder.
TEST (SaveChooser, ProposesTheFirstFreeName)
{
    testsupport::TemporaryFolder temp;
    const auto folder = temp.get();

    struct Case
    {
        std::vector<const char*> present;   // files, and folders when ending with "/"
        const char* stem;
        bool numbered;
        const char* proposed;
    };
    const Case cases[] = {
        { {}, "preset", false, "preset.pge" },
        { { "preset.pge" }, "preset", false, "preset 2.pge" },
        { { "preset.pge", "preset 2.pge", "preset 3.pge/" }, "preset", false, "preset 4.pge" },
        { { "preset 2.pge" }, "preset", false, "preset.pge" },
        { {}, "chord progression", true, "chord progression 1.pge" },
        { { "chord progression.pge", "chord progression 1.pge" }, "chord progression", true, "chord progression 2.pge" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed);
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            ASSERT_TRUE (entry.deleteRecursively());
        for (const juce::String name : c.present)
            ASSERT_TRUE (name.endsWith ("/") ? folder.getChildFile (name.dropLastCharacters (1)).createDirectory().wasOk()
                                             : folder.getChildFile (name).create().wasOk());

        EXPECT_EQ (SaveChooser::freeFileName (folder, c.stem, ".pge", c.numbered), folder.getChildFile (c.proposed));
    }
}
