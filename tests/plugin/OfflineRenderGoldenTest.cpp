// The clips of a few fixture pages, kept as hashes: the engine's inner loop may be made faster, but
// the music it records must stay the same, byte for byte.
//
// Events of one tick used to leave the engine in the slot order of its per-tick hash tables. That
// order is now defined: a tick's note-offs come before its note-ons, each in order of channel and
// then pitch. The golden hashes were taken with that order and are compared from then on.
#include "EngineTestSupport.h"
#include "GoldenHashes.h"

using namespace enginetest;

namespace
{
    class OfflineRenderGoldenTest : public EngineFixture
    {
    protected:
        PatternModel& place (int pageIndex, int position, const char* text, int mode, int channel, int inputSource)
        {
            auto& pattern = usePattern (position, text, pageIndex);
            pattern.setMode (mode);
            pattern.setChannel (channel);
            pattern.setInputSource (inputSource);
            return pattern;
        }
    };

    // Eight bars, a chord per bar; the fourth and eighth chords change in the middle of the bar.
    std::vector<Chord> eightBars()
    {
        const std::vector<std::vector<int>> chords { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 },
                                                     { 43, 55, 59, 62 }, { 48, 60, 64, 67 }, { 40, 52, 55, 59 },
                                                     { 38, 50, 53, 57 }, { 43, 55, 59, 62 } };
        std::vector<Chord> result;
        for (int bar = 0; bar < (int) chords.size(); ++bar)
        {
            const int split = bar % 4 == 3 ? 192 : 384;
            result.push_back ({ chords[(size_t) bar], bar * 384, bar * 384 + split });
            if (split != 384)
                result.push_back ({ { chords[(size_t) bar][0] + 2, 57, 60, 65 }, bar * 384 + split, (bar + 1) * 384 });
        }
        return result;
    }
}

TEST_F (OfflineRenderGoldenTest, FixturePagesRenderTheirGoldenClips)
{
    // Page 0: one sequencer per chord, an arpeggio leading a bass line, a chord rhythm and a bent
    // lead on three channels.
    page (0).setPatternTriggerType (Sequencer::triggerPerChord);
    place (0, 0, "0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3", PatternModel::modeInput, 1, 0);
    place (0, 1, "0|-|-|0|-|-|0|-|1|-|-|1|-|-|2|-", PatternModel::modeInput, 2, -1);
    place (0, 2, "0|-|#|0|-|#|0|#", PatternModel::modeFullChord, 3, -1);
    place (0, 3, "3{p(100,40,2,0,6)}|-|-|-|2|-|1{p(100,60,4,3,3)}|-", PatternModel::modeInput, 1, -1);

    // Page 1: one sequencer per note, with velocity and octave steps.
    page (1).setPatternTriggerType (Sequencer::triggerPerNote);
    place (1, 0, "0|1V(50)|#|2|-|1", PatternModel::modeInput, 1, 0);
    place (1, 1, "0|-|#|-", PatternModel::modeInput, 2, -1);

    // Page 2: free-running with swing, strummed full chords and 12-tick steps.
    page (2).setPatternTriggerType (Sequencer::triggerFreeRunning);
    page (2).setSwing (0.66);
    place (2, 0, "0S(5)|-|-|-|0S(-5)|-|#|-", PatternModel::modeFullChord, 1, 0);
    place (2, 1, "0|1|2|1|0|2", PatternModel::modeInput, 2, -1).setNoteLength (12);

    // Page 3: two patterns on one channel that play the same pitches, in and out of step.
    page (3).setPatternTriggerType (Sequencer::triggerPerChord);
    place (3, 0, "0|-|0|-|1|0|-|#", PatternModel::modeInput, 1, 0);
    place (3, 1, "0|0|-|0|1|-|1|-", PatternModel::modeInput, 1, -1);
    place (3, 2, "0|-|-|-", PatternModel::modeFullChord, 1, -1);

    // Page 4: a hold that keeps the previous notes, thirty-seconds on a swung eighth grid.
    page (4).setPatternTriggerType (Sequencer::triggerPerChord);
    page (4).setSwingType (8);
    page (4).setSwing (0.6);
    place (4, 0, "0|1{r(100)}|2|-|3{r(100)}|#", PatternModel::modeInput, 1, 0);
    place (4, 1, "0|-", PatternModel::modeFullChord, 2, -1).setNoteLength (12);

    std::vector<std::pair<juce::String, juce::String>> hashes;
    for (int index = 0; index < 5; ++index)
    {
        model.setCurrentPageNumber (index, true);
        const auto clip = renderOffline (eightBars(), 8 * 384);

        int notes = 0;
        for (int t = 0; t < clip.getNumTracks(); ++t)
            notes += (int) notesOf (*clip.getTrack (t)).size();
        EXPECT_GT (notes, 20) << "page " << index << " plays";

        // The fixtures draw no dice, so a page renders the same clip every time.
        EXPECT_EQ (testsupport::md5Of (clip), testsupport::md5Of (renderOffline (eightBars(), 8 * 384))) << "page " << index;

        hashes.push_back ({ "page " + juce::String (index), testsupport::md5Of (clip) });
    }

    testsupport::expectGoldenHashes ("tests/plugin/golden/offline_render_clips.txt", hashes);
}
