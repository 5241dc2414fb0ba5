// The render job reads the current progression while the message thread and the host's state
// thread replace it: a reader must always see both progressions of one complete change.
#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"

#include <atomic>

namespace
{
    // A current progression of notes events and an original one of notes + 2, so a reader can
    // tell whether the two halves it sees belong together.
    std::unique_ptr<juce::XmlElement> progressionWith (int notes)
    {
        const auto events = [] (int count)
        {
            juce::String data;
            for (int i = 0; i < count; ++i)
                data << "N" << (48 + i) << ",100:" << (i * 96) << "|n" << (48 + i) << ":" << (i * 96 + 96) << "|";
            return "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:" + data + ";";
        };

        auto xml = std::make_unique<juce::XmlElement> ("chordProgression");
        xml->setAttribute ("midiFile", events (notes));
        xml->setAttribute ("originalMidiFile", events (notes + 2));
        return xml;
    }
}

TEST (ChordProgressionConcurrency, ReadersSeeWholeProgressionsWhileTheyAreReplaced)
{
    ChordProgressionModel model (nullptr);
    const auto small = progressionWith (3);
    const auto large = progressionWith (40);

    std::atomic<int> writersDone { 0 };
    std::atomic<int> reads { 0 };
    std::atomic<int> readsDuringWrites { 0 };
    std::atomic<int> torn { 0 };

    testsupport::runOnThreads (3, [&] (int thread)
    {
        if (thread == 0)
        {
            // The host's state thread.
            for (int i = 0; i < 300; ++i)
                model.setModelFromXml ((i % 2 == 0 ? small : large).get());
            ++writersDone;
        }
        else if (thread == 1)
        {
            // The message thread.
            for (int i = 0; i < 300; ++i)
                (i % 3 == 0) ? model.init() : model.setModelFromXml (large.get());
            ++writersDone;
        }
        else
        {
            // The render job, and state saves.
            while (writersDone.load() < 2 || reads.load() < 200)
            {
                const auto p = model.getProgressions();
                const int current = p->currentSequence.getNumEvents() / 2;
                const int original = p->originalSequence.getNumEvents() / 2;
                const int inFile = p->currentFile.getNumTracks() > 0 ? p->currentFile.getTrack (0)->getNumEvents() / 2 : 0;
                const bool whole = (current == 0 && original == 0) || (original == current + 2 && inFile == current);
                if (! whole)
                    ++torn;

                if (reads.load() % 16 == 0)
                    (void) model.getXmlFromModel();

                if (writersDone.load() < 2)
                    ++readsDuringWrites;
                ++reads;
            }
        }
    });

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (readsDuringWrites.load(), 0);
}
