#pragma once

// Clips kept as the MD5 of their bytes, one "name<TAB>hash" line each, in a golden file of the
// source tree. A render that changes on purpose refreshes the file by running the test once with
// HALVORSINE_REFRESH_GOLDEN=1; any other change of a clip fails the test and names the clip.

#include "JuceIncludes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace testsupport
{
    inline juce::String md5Of (const juce::MemoryBlock& bytes)
    {
        return juce::MD5 (bytes.getData(), bytes.getSize()).toHexString();
    }

    inline juce::String md5Of (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return md5Of (out.getMemoryBlock());
    }

    inline void expectGoldenHashes (const juce::String& goldenPathInSource,
                                    const std::vector<std::pair<juce::String, juce::String>>& hashes)
    {
        const auto golden = juce::File (HALVORSINE_SOURCE_DIR).getChildFile (goldenPathInSource);

        if (const char* refresh = std::getenv ("HALVORSINE_REFRESH_GOLDEN"); refresh != nullptr && juce::String (refresh) == "1")
        {
            juce::String text;
            for (const auto& [name, hash] : hashes)
                text << name << "\t" << hash << "\n";
            ASSERT_TRUE (golden.replaceWithText (text));
        }

        ASSERT_TRUE (golden.existsAsFile()) << "run once with HALVORSINE_REFRESH_GOLDEN=1 to create " << golden.getFullPathName();

        std::map<juce::String, juce::String> expected;
        juce::StringArray lines;
        lines.addLines (golden.loadFileAsString());
        for (const auto& line : lines)
            if (line.containsChar ('\t'))
                expected[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false).trim();

        EXPECT_EQ (expected.size(), hashes.size()) << "the golden file lists other clips";
        int changed = 0;
        for (const auto& [name, hash] : hashes)
        {
            const auto found = expected.find (name);
            if (found == expected.end())
                ADD_FAILURE() << name << " has no golden hash";
            else if (found->second != hash)
                ++changed, ADD_FAILURE() << name << " renders another clip";
        }
        EXPECT_EQ (changed, 0) << "clips that changed";
    }
}
