/*
 * Checks how LoadSave lists presets and packages and builds preset names, using real files in a
 * temporary folder. The fixture swaps two static folder variables of LoadSave before each test and
 * restores them afterwards, so these tests cannot share a process with code that uses those
 * folders at the same time. A test lays out files with add, calls LoadSave, and compares the
 * result with list, where order and case both count.
 */
#include "OutsideFixtures.h"
#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"

namespace
{
    // Points the shared presets folders at a temporary folder for one test.
    class PresetLists : public ::testing::Test
    {
    protected:
        // The old paths are saved before anything can fail, because TearDown also runs after a
        // failed assertion here. Only the presets folder is created; EmptyAndMissingFolders relies
        // on the other one being absent.
        void SetUp() override
        {
            savedPresets = LoadSave::presetsDirectory;
            savedPresetsNew = LoadSave::presetsNewDirectory;
            LoadSave::presetsDirectory = temporary.get().getChildFile ("presets");
            LoadSave::presetsNewDirectory = temporary.get().getChildFile ("presets_new");
            ASSERT_TRUE (LoadSave::presetsDirectory.createDirectory());
        }

        void TearDown() override
        {
            LoadSave::presetsDirectory = savedPresets;
            LoadSave::presetsNewDirectory = savedPresetsNew;
        }

        // Returns void because ASSERT_TRUE needs it. A failure leaves only this helper, and the
        // calling test carries on.
        static void add (const juce::File& folder, std::initializer_list<const char*> paths)
        {
            for (auto* path : paths)
            {
                const auto file = folder.getChildFile (path);
                // Creates every missing level, including the root folder itself, which is how
                // presets_new comes to exist in the tests that fill it.
                file.getParentDirectory().createDirectory();
                ASSERT_TRUE (file.replaceWithText ("<page/>"));
            }
        }

        static juce::StringArray list (std::initializer_list<const char*> texts)
        {
            juce::StringArray result;
            for (auto* text : texts)
                result.add (text);
            return result;
        }

        testsupport::TemporaryFolder temporary;
        juce::File savedPresets, savedPresetsNew;
    };
}

TEST_F (PresetLists, NamesAreSortedAsEachListNeeds)
{
    const auto presets = LoadSave::presetsDirectory;
    add (presets, { "banana.pge", "Cherry.pge", "apple.pge", "notes.txt", "Fruit/banana.pge", "Fruit/Cherry.pge",
                    "Fruit/deeper/Zest.pge", "Only deeper/sub/Hidden.pge", "bass/Walk.pge" });
    ASSERT_TRUE (presets.getChildFile ("Empty").createDirectory());

    // Case-sensitive: upper case first. Package files are listed by their own names only.
    EXPECT_EQ (LoadSave::getPresetsList (nullptr, {}), list ({ "Cherry", "apple", "banana" }));
    // "C" sorts before "b" by character code. Zest is absent because the listing does not descend
    // into Fruit/deeper.
    EXPECT_EQ (LoadSave::getPresetsList (nullptr, "Fruit"), list ({ "Cherry", "banana" }));
    EXPECT_TRUE (LoadSave::getPresetsList (nullptr, "Missing").isEmpty());

    // Case-insensitive; a folder whose presets all lie deeper is no package, nor is an empty one.
    EXPECT_EQ (LoadSave::getPackagesList (nullptr), list ({ "bass", "Fruit" }));
    // The first preset is chosen without regard to case, so it is banana here although the list
    // above starts with Cherry.
    EXPECT_EQ (LoadSave::getPresetNameOfFirstPresetInPackage ("Fruit"), "banana");
    EXPECT_EQ (LoadSave::getPresetNameOfFirstPresetInPackage ({}), "apple");
}

TEST_F (PresetLists, NewPresetsComeFromAllSubfolders)
{
    // Both files named b are expected, since equal names from different folders are not merged;
    // x.ptn has the wrong extension.
    add (LoadSave::presetsNewDirectory, { "b.pge", "Lead/a.pge", "Lead/deep/b.pge", "Z.pge", "x.ptn" });
    EXPECT_EQ (LoadSave::getPresetsNew(), list ({ "Z", "a", "b", "b" }));
}

TEST_F (PresetLists, PresetNames)
{
    const auto presets = LoadSave::presetsDirectory;
    // Neither this folder nor the files below are created: the names come from the paths alone,
    // relative to the presets folder or to the folder passed in.
    auto bass = presets.getChildFile ("Bass");

    EXPECT_EQ (LoadSave::getPresetName (presets.getChildFile ("Deep.pge"), nullptr), "Deep");
    EXPECT_EQ (LoadSave::getPresetName (bass.getChildFile ("Deep.pge"), nullptr), "Bass/Deep");
    EXPECT_EQ (LoadSave::getPresetName (bass.getChildFile ("Deep.pge"), &bass), "Deep");
    EXPECT_EQ (LoadSave::getPresetName (presets.getChildFile ("Pad.old.pge"), nullptr), "Pad.old");
}

TEST_F (PresetLists, NameWithASecondDot)
{
    add (LoadSave::presetsDirectory, { "Pads/Pad.old.pge" });
    EXPECT_EQ (LoadSave::getPresetsList (nullptr, "Pads"), list ({ "Pad.old" }));
    // Looked for as "Pad.pge", which does not exist; as the only name it is still the answer.
    EXPECT_EQ (LoadSave::getPresetNameOfFirstPresetInPackage ("Pads"), "Pad.old");

    // Pad.old still sorts first, but Pluck.pge is found under its listed name and so wins.
    add (LoadSave::presetsDirectory, { "Pads/Pluck.pge" });
    EXPECT_EQ (LoadSave::getPresetNameOfFirstPresetInPackage ("Pads"), "Pluck");
}

TEST_F (PresetLists, EmptyAndMissingFolders)
{
    EXPECT_TRUE (LoadSave::getPresetsList (nullptr, {}).isEmpty());
    EXPECT_TRUE (LoadSave::getPackagesList (nullptr).isEmpty());
    EXPECT_EQ (LoadSave::getPresetNameOfFirstPresetInPackage ({}), "");
    EXPECT_TRUE (LoadSave::getPresetsNew().isEmpty());   // the folder does not exist
}

// Outside folders as users leave them: a link loop in the new-presets folder once hung the listing
// and a self-link listed a preset 41 times; names that are not UTF-8 are refused, not listed.
TEST_F (PresetLists, LinkLoopsAndNamesThatAreNotUtf8)
{
    const auto fresh = LoadSave::presetsNewDirectory;
    add (fresh, { "Lead.pge", "Bass/Walk.pge" });
    // Relative targets resolve from the link's own folder: "again" and "Bass/up" both lead back to
    // the new-presets folder, while "self" leads nowhere.
    testsupport::makeLink (fresh.getChildFile ("again"), ".");
    testsupport::makeLink (fresh.getChildFile ("Bass/up"), "..");
    testsupport::makeLink (fresh.getChildFile ("self"), "self");
    // A hex escape swallows every hex digit after it, so the character following one in these
    // names must not be 0-9 or a-f.
    testsupport::writeFileWithRawName (fresh, "Caf\xe9.pge", "<page/>");

    const auto presets = LoadSave::presetsDirectory;
    add (presets, { "Drums/Kick.pge" });
    testsupport::writeFileWithRawName (presets, "R\xf6hre.pge", "<page/>");
    ASSERT_TRUE (presets.getChildFile ("Pack").createDirectory());
    testsupport::writeFileWithRawName (presets.getChildFile ("Pack"), "N\xe4he.pge", "<page/>");
    testsupport::makeLink (presets.getChildFile ("Drums/loop"), "..");

    EXPECT_EQ (testsupport::withinHangGuard ("the new-presets listing", [] { return LoadSave::getPresetsNew(); }),
               list ({ "Lead", "Walk" }));
    EXPECT_EQ (LoadSave::getPresetsList (nullptr, {}), juce::StringArray());
    EXPECT_EQ (LoadSave::getPresetsList (nullptr, "Pack"), juce::StringArray());
    // Kick makes Drums a package despite its loop; Pack holds only a refused name, so it does not
    // count.
    EXPECT_EQ (LoadSave::getPackagesList (nullptr), list ({ "Drums" }));
}
