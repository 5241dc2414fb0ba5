#include "../plugin/PluginInstanceTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "foundation/OutsideFile.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
    class SoundChoicesLookup : public instancetest::FreshDataFolder
    {
    protected:
        void TearDown() override
        {
            OutsideFile::setAccessHook (nullptr);
            FreshDataFolder::TearDown();
        }
    };

    // Looks at the file system for a SoundFont that no line's name leads to but by a lookup of it
    // (the missing SoundFonts' names start with "~").
    std::atomic<int> looksForMissingSounds { 0 };
    // Looks into the sounds folders, by any thread and by the test's own.
    std::atomic<int> looksIntoTheSoundsFolders { 0 };
    std::atomic<int> looksOnTheTestsThread { 0 };
    std::string soundsFolderPath;
    std::thread::id testsThread;

    void countLooks (const char* path)
    {
        if (std::strstr (path, "/~") != nullptr)
            ++looksForMissingSounds;
        if (std::strncmp (path, soundsFolderPath.c_str(), soundsFolderPath.size()) != 0)
            return;
        ++looksIntoTheSoundsFolders;
        if (std::this_thread::get_id() == testsThread)
            ++looksOnTheTestsThread;
    }
}

// A "names.txt" of many lines naming SoundFonts that are installed nowhere: every line is looked up
// in the sound list, never in the folders, at construction, when the sound menu opens and when a
// new list arrives; the folders are read once per list.
TEST_F (SoundChoicesLookup, ManyLinesAreLookedUpInTheListNotInTheFolders)
{
    // installed before: no factory data is written meanwhile
    ASSERT_TRUE (LoadSave::settingsDirectory.getChildFile ("1.2.0").create());
    const auto shared = SynthAudioSource::getSharedSoundsFolder();
    soundsFolderPath = shared.getFullPathName().toStdString();
    previewtest::writeDummy (shared.getChildFile ("Lead Saw.sf2"));
    // Short lines, so that many fit under the size limit: a name of three base-36 digits.
    constexpr int lines = 25000;
    const auto shortName = [] (int i)
    {
        const char* const digits = "0123456789abcdefghijklmnopqrstuvwxyz";
        return juce::String::charToString (digits[i / 1296]) + juce::String::charToString (digits[(i / 36) % 36])
               + juce::String::charToString (digits[i % 36]);
    };
    juce::MemoryOutputStream text;
    for (int i = 0; i < lines; ++i)
        text << shortName (i) << "=~" << shortName (i) << "\n";
    text << "Lead = Lead Saw\n";
    ASSERT_LT (text.getDataSize(), PatchSoundNames::maximumNamesFileBytes);
    ASSERT_TRUE (shared.getChildFile ("names.txt").replaceWithText (text.toString()));
    testsThread = std::this_thread::get_id();
    OutsideFile::setAccessHook (countLooks);

    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    previewtest::awaitSoundList();
    EXPECT_EQ (looksOnTheTestsThread.load(), 0) << "the constructor looked into the sounds folders";

    generator.refreshSoundChoices();   // as the sound menu opens
    EXPECT_EQ (looksOnTheTestsThread.load(), 0);
    EXPECT_EQ (generator.getSoundNames(), (juce::StringArray { "Automatic", "----", "Lead" }));

    looksIntoTheSoundsFolders = 0;
    previewtest::awaitSoundList();
    EXPECT_LT (looksIntoTheSoundsFolders.load(), 100) << "a new list reads the folders once, not once per line";
    EXPECT_EQ (looksForMissingSounds.load(), 0);

    // Over the limit: no choices, and the sound menu says why.
    text << juce::String::repeatedString ("x", (int) PatchSoundNames::maximumNamesFileBytes);
    ASSERT_TRUE (shared.getChildFile ("names.txt").replaceWithText (text.toString()));
    previewtest::awaitSoundList();
    generator.refreshSoundChoices();
    EXPECT_EQ (generator.getSoundNames(), juce::StringArray { "Automatic" });
    EXPECT_TRUE (generator.getSoundNamesNotice().contains (shared.getChildFile ("names.txt").getFullPathName()))
        << generator.getSoundNamesNotice();
}
