/*
 * Checks the binary resources compiled into the program through BinaryData: a variables text and a
 * zip archive of factory content. Lookups go by resource name and return a pointer and a byte
 * count, which the tests compare with the built text file or wrap in a memory stream that a
 * ZipFile reads. The archive tests then look up entries by path or walk through them and read
 * their text. The tests share no state, but they need the build's resources folder, and one also
 * needs a SoundFont installed on the system.
 */
#include "TestSupport.h"
#include "foundation/VersionManager.h"
#include "plugin/VariablesText.h"

#include <BinaryData.h>

namespace
{
    struct Lookup
    {
        const char* name;
        bool found;
    };

    // The variables text as the build joins it: its size in bytes is the file's size.
    juce::File builtVariablesFile()
    {
        return juce::File (HALVORSINE_BINARY_DIR).getChildFile ("resources").getChildFile ("variablesHalvorsine.txt");
    }
}

TEST (EmbeddedResources, LookupByName)
{
    // Names must match in case and in full, with an underscore where the file name has its dot.
    const Lookup cases[] = {
        { "variablesHalvorsine_txt", true },
        { "factorydataHalvorsine_zip", true },
        { "variablesHalvorsine_TXT", false },
        { "VARIABLESHALVORSINE_TXT", false },
        { "factorydataHalvorsine0_zip", false },
        { "factorydata_zip", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        // Starts at -1, so the 0 expected for an unknown name proves that the lookup wrote the
        // size itself.
        int size = -1;
        const char* data = BinaryData::getNamedResource (c.name, size);
        EXPECT_EQ (data != nullptr, c.found) << c.name;
        if (c.found)
            EXPECT_GT (size, 0) << c.name;
        else
            EXPECT_EQ (size, 0) << c.name;
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, VariablesResourceIsTheJoinedText)
{
    int size = 0;
    // The name comes from VariablesText, so this also fails if that class and the embedded
    // resource stop agreeing.
    const char* data = BinaryData::getNamedResource (VariablesText::getResourceName().toRawUTF8(), size);
    ASSERT_NE (data, nullptr);
    ASSERT_TRUE (builtVariablesFile().existsAsFile());
    EXPECT_EQ ((juce::int64) size, builtVariablesFile().getSize());
    EXPECT_EQ (juce::String::fromUTF8 (data, size), builtVariablesFile().loadFileAsString());
}

TEST (EmbeddedResources, LookupComparesOnlyTheHashOfTheName)
{
    // "va" and "wB" add the same amount to the hash (118 * 31 + 97 == 119 * 31 + 66).
    int size = 0;
    const char* original = BinaryData::getNamedResource ("variablesHalvorsine_txt", size);
    int collidingSize = 0;
    const char* colliding = BinaryData::getNamedResource ("wBriablesHalvorsine_txt", collidingSize);
    // Compares the pointers, not the text: both names must lead to the same embedded bytes. The
    // names differ only in their first two characters, so equal sums there stay equal to the end.
    EXPECT_EQ (colliding, original);
    EXPECT_EQ (collidingSize, size);
}

TEST (EmbeddedResources, FactoryArchiveHoldsSkeletonSoundFontProgressionsAndImage)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (VersionManager::getArchiveResourceName ("2").toRawUTF8(), size);
    ASSERT_NE (data, nullptr);

    // The stream reads the embedded bytes in place (false means no copy), and the archive doesn't
    // own the stream, which must therefore be declared first to outlive it.
    juce::MemoryInputStream stream (data, (size_t) size, false);
    juce::ZipFile archive (&stream, false);

    const auto sizeOf = [&archive] (const char* name) -> juce::int64
    {
        const int index = archive.getIndexOfFileName (name);
        // A missing entry gives -1, so it fails the checks against 0 below and can't equal a file
        // size.
        return index < 0 ? -1 : archive.getEntry (index)->uncompressedSize;
    };

    // The trailing slash matters: the folders must be entries of their own, not just prefixes of
    // file paths.
    for (auto* folder : { "patterns/", "presets/", "presets_new/", "settings/", "themes/", "data/", "data/sounds/",
                          "data/chord progressions/" })
        EXPECT_GE (archive.getIndexOfFileName (folder), 0) << folder;

    const auto defaultSoundFont = juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_EQ (sizeOf ("data/sounds/Grand Piano.sf2"), defaultSoundFont.getSize());
    EXPECT_GT (sizeOf ("data/boardingInstructions.png"), 0);
    EXPECT_GT (sizeOf ("data/chord progressions/4 bars Minor journey 01.tvs"), 0);

    // one small SoundFont per sound that the automatic sound rules name, and the sound menu's names
    juce::int64 factorySounds = 0;
    for (auto* name : { "qor_303_5", "qor_bass_1", "qor_psylead02", "qor_supersaw_2", "qor_pluck_4", "qor_trancepiano_3",
                        "msg_synth_strings_2", "msg_nylon_string_guitar", "gu_percussive_organ" })
    {
        const auto bytes = sizeOf (("data/sounds/" + juce::String (name) + ".sf2").toRawUTF8());
        EXPECT_GT (bytes, 0) << name;
        // Counts a missing sound as 0, since its -1 would lower the total.
        factorySounds += juce::jmax ((juce::int64) 0, bytes);
    }
    EXPECT_LT (factorySounds, 512 * 1024);
    EXPECT_GT (sizeOf ("data/sounds/names.txt"), 0);
}

TEST (EmbeddedResources, FactoryProgressionsAreChordProgressionDataStrings)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("factorydataHalvorsine_zip", size);
    ASSERT_NE (data, nullptr);

    juce::MemoryInputStream stream (data, (size_t) size, false);
    juce::ZipFile archive (&stream, false);

    int progressions = 0;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto name = archive.getEntry (i)->filename;
        if (! name.endsWith (".tvs"))
            continue;

        ++progressions;
        // The caller owns the returned stream, hence the unique_ptr.
        std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (i));
        ASSERT_NE (entry, nullptr);
        const auto text = entry->readEntireStreamAsString();

        // Two MidiDataModel texts joined by "^", no line break.
        const auto halves = juce::StringArray::fromTokens (text, "^", "");
        // Stops at the first malformed file; text without "^" would give one part, not two.
        ASSERT_EQ (halves.size(), 2) << name;
        for (const auto& half : halves)
        {
            EXPECT_TRUE (half.startsWith ("bpm:")) << name;
            EXPECT_TRUE (half.contains (";tpq:96;")) << name;
            EXPECT_TRUE (half.contains (";data:N")) << name;
            EXPECT_TRUE (half.endsWith ("|;")) << name;
        }
        EXPECT_FALSE (text.containsAnyOf ("\r\n")) << name;
    }

    // Without this, an archive with no .tvs entry would pass, as the loop would check nothing.
    EXPECT_GE (progressions, 1);
}
