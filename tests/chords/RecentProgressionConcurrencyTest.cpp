// Two instances (two plug-ins in one host, or two hosts) store a recent progression at the same
// moment: each gets a file of its own, whatever name the other one takes.
#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

#include <set>

TEST (RecentProgressionConcurrency, TwoInstancesStoringAtOnceKeepBothProgressions)
{
    PluginModel first, second;
    const auto recent = ChordProgressionModel::getRecentChordProgressionsDirectory();
    ASSERT_TRUE (recent.getFullPathName().startsWith (testsupport::testHome().getFullPathName()));
    recent.deleteRecursively();
    ASSERT_TRUE (recent.createDirectory());

    ChordProgressionModel* models[] = { first.generatorModel->chordProgressionModel.get(),
                                        second.generatorModel->chordProgressionModel.get() };

    // One chord each, in C major: both instances want the same name within a minute.
    constexpr int rounds = 10;
    std::set<juce::String> stored;
    for (int round = 0; round < rounds; ++round)
    {
        for (int t = 0; t < 2; ++t)
        {
            const int note = 40 + round * 2 + t;
            const auto half = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:N" + juce::String (note) + ",100:0|n"
                            + juce::String (note) + ":384|;";
            ASSERT_TRUE (models[t]->loadChordProgressionFromDataString (half + "^" + half, false));
            stored.insert (models[t]->getChordProgressionDataString());
        }

        testsupport::runOnThreads (2, [&] (int t) { models[t]->storeCurrentChordProgressionInLastChordProgressionsDirectory(); });
    }

    std::set<juce::String> found;
    for (const auto& file : recent.findChildFiles (juce::File::findFiles, false, "*.tvs"))
        found.insert (ChordProgressionModel::readChordProgressionFile (file));
    EXPECT_EQ (found.size(), stored.size()) << "a progression was replaced by the other instance's";
    EXPECT_TRUE (found == stored);
    EXPECT_TRUE (recent.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "a file written aside was left";
}
