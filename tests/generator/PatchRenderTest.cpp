#include "RenderTestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/MidiFileRecorder.h"
#include "foundation/MidiTools.h"

using namespace rendertest;
using namespace generatortest;

namespace
{
    class PatchRenderTest : public RenderFixture {};

    const std::vector<int> cMajor { 48, 52, 55 };

    // The pitch-wheel events of a clip's first track as (tick, 14-bit value).
    std::vector<std::pair<int, int>> pitchWheels (const juce::MidiFile& clip)
    {
        std::vector<std::pair<int, int>> wheels;
        for (auto* holder : *clip.getTrack (0))
            if (holder->message.isPitchWheel())
                wheels.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getPitchWheelValue());
        return wheels;
    }

    juce::String trackNameOf (const juce::MidiFile& clip)
    {
        for (auto* holder : *clip.getTrack (0))
            if (holder->message.isTrackNameEvent())
                return holder->message.getTextFromTextMetaEvent();
        return {};
    }
}

TEST_F (PatchRenderTest, TheClipCoversTheWholeBarsOfTheProgressionAndEndsWithTwoPitchWheelEvents)
{
    struct Case { const char* name; std::vector<Chord> chords; const char* header; int expectedLength; };
    const Case cases[] = {
        { "last note-off just below a bar line", { { cMajor, 0, 1535 } }, "Name: a", 1536 },
        { "last note-off on the bar line", { { cMajor, 0, 1536 } }, "Name: a", 1536 },
        { "last note-off just above it", { { cMajor, 0, 1537 } }, "Name: a", 1920 },
        { "an empty progression renders one bar", {}, "Name: a", 384 },
        { "an empty progression and a patch of 8 beats", {}, "Name: a\nNumberOfBeats: 8", 768 },
        // 16 beats on 8: the progression is played twice.
        { "a long patch on a short progression", { { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 768 } }, "Name: a\nNumberOfBeats: 16", 1536 },
        { "a long patch on an even shorter one", { { cMajor, 0, 384 } }, "Name: a\nNumberOfBeats: 9", 1152 },
    };

    for (const auto& c : cases)
    {
        auto patch = makePatch (c.header, { "0|1|2|1" });
        render (*patch, progression (c.chords));

        EXPECT_EQ (patch->totalTicks, c.expectedLength) << c.name;
        EXPECT_EQ (patch->ticksPerQuarter, 96) << c.name;
        EXPECT_EQ (patch->getClip()->lengthInTicks, c.expectedLength) << c.name;
        ASSERT_GE (patch->getClip()->midiFile.getNumTracks(), 1) << c.name;
        const auto wheels = pitchWheels (patch->getClip()->midiFile);
        ASSERT_GE (wheels.size(), 2u) << c.name;
        const std::vector<std::pair<int, int>> closing { { c.expectedLength - 2, 8194 }, { c.expectedLength - 1, 8192 } };
        const std::vector<std::pair<int, int>> last (wheels.end() - 2, wheels.end());
        EXPECT_EQ (last, closing) << c.name;
        // Notes that sound to the end of the clip end on its last tick line.
        EXPECT_LE (patch->getClip()->midiFile.getTrack (0)->getEndTime(), (double) c.expectedLength) << c.name;
    }
}

TEST_F (PatchRenderTest, ARepeatedProgressionPlaysItsChordsAgainInTheSecondCopy)
{
    auto patch = makePatch ("Name: repeat\nNumberOfBeats: 16", { "0|1|2|1" });
    render (*patch, progression ({ { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 768 } }));

    juce::Array<int> positions;
    for (const auto& change : patch->chordChanges)
        positions.add (change.position);
    EXPECT_EQ (positions, juce::Array<int> ({ 0, 384, 768, 1152 }));

    const auto starts = noteStarts (*patch->getClip()->midiFile.getTrack (0));
    ASSERT_FALSE (starts.empty());
    EXPECT_EQ (starts.front(), std::make_pair (0, 48));
    EXPECT_TRUE (std::find (starts.begin(), starts.end(), std::make_pair (768, 48)) != starts.end()) << "the second copy starts with C again";
    EXPECT_TRUE (std::find (starts.begin(), starts.end(), std::make_pair (1152, 53)) != starts.end());
}

TEST_F (PatchRenderTest, TheNumberOfBeatsComesFromTheLongestPatternWhenTheVariableAsksForIt)
{
    // A 3/4 bar has 3 beats, so whether 5 beats are raised to 8 shows in the number of copies.
    generator.chordProgressionModel->setTimeSignature (3, 4);
    const auto oneBar = progression ({ { cMajor, 0, 288 } });
    const juce::String twentySteps = "0|1|2|1|0|1|2|1|0|1|2|1|0|1|2|1|0|1|2|1";

    struct Case { const char* name; int variable; const char* header; int expectedLength; };
    const Case cases[] = {
        { "header value without the variable", 0, "Name: a", 288 },
        { "5 beats: two copies", 1, "Name: a", 576 },
        { "5 raised to 8: three copies", 2, "Name: a", 864 },
        { "a script with IfEvent keeps its header value", 2, "Name: a\n// IfEvent", 288 },
        { "a header value of -1 asks for whole groups of four beats", 0, "Name: a\nNumberOfBeats: -1", 864 },
    };

    for (const auto& c : cases)
    {
        plugin.intVariables.set ("alwaysCalculateNumberOfBeatsAutomatically", c.variable);
        auto patch = makePatch (c.header, { twentySteps });
        render (*patch, oneBar);
        EXPECT_EQ (patch->totalTicks, c.expectedLength) << c.name;
    }
}

TEST_F (PatchRenderTest, UnusableProgressionsAndMetresStayWithinTheLongestProgression)
{
    auto patch = makePatch ("Name: bounds", { "0|1|2|1" });
    const int longest = GeneratorModel::getLongestRenderInTicks (384);
    EXPECT_EQ (longest, ChordProgressionModel::maximumBars * 384);

    // A pasted progression whose last note ends at a huge tick.
    juce::MidiMessageSequence far;
    far.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0.0));
    far.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (4.0e9));
    far.updateMatchedPairs();
    juce::MidiFile farFile;
    farFile.setTicksPerQuarterNote (96);
    farFile.addTrack (far);

    // A render that ran on to the far end would not finish: the test's timeout reports it.
    generator.generateMidiDataForPatch (patch.get(), farFile, far);
    EXPECT_EQ (patch->totalTicks, longest);

    // Ticks before 0 only.
    render (*patch, progression ({ { cMajor, -900, -100 } }));
    EXPECT_EQ (patch->totalTicks, 384);

    // A patch asking for billions of beats is held to the longest progression too.
    auto greedy = makePatch ("Name: greedy\nNumberOfBeats: 2000000000", { "0|1|2|1" });
    render (*greedy, progression ({ { cMajor, 0, 384 } }));
    EXPECT_EQ (greedy->totalTicks, longest);

    // A metre of 1/8 has a bar shorter than a beat: four beats need eight bars, not a division by 0.
    generator.chordProgressionModel->setTimeSignature (1, 8);
    auto fourBeats = makePatch ("Name: four\nNumberOfBeats: 4", { "0|1|2|1" });
    render (*fourBeats, progression ({ { cMajor, 0, 48 } }));
    EXPECT_EQ (fourBeats->totalTicks, 384);

    // A metre without a bar renders 4/4 bars.
    generator.chordProgressionModel->setTimeSignature (0, 4);
    render (*fourBeats, progression ({ { cMajor, 0, 384 } }));
    EXPECT_EQ (fourBeats->totalTicks, 384);
}

TEST_F (PatchRenderTest, ChordChangeRecordsCompareEachChordWithThePreviousOneAndTheFirstWithTheLast)
{
    auto patch = makePatch ("Name: changes", { "0|1|2|1" });
    // Rendered first against the same chords but for one note of the last: the records of the
    // render before must not stay.
    render (*patch, progression ({ { { 48, 52, 55 }, 0, 384 }, { { 53, 57, 60, 65 }, 384, 768 }, { { 43, 50, 55, 60 }, 768, 1152 } }));
    render (*patch, progression ({ { { 48, 52, 55 }, 0, 384 }, { { 53, 57, 60, 65 }, 384, 768 }, { { 43, 50, 55, 59 }, 768, 1152 } }));

    struct Expected { int position; int lowest; std::vector<int> notes; int lowestMove; std::vector<int> moves; int previous; };
    const Expected expected[] = {
        { 0,   48, { 48, 52, 55 },     5,   { 5, 2, 0 },          0 },
        { 384, 53, { 53, 57, 60, 65 }, 5,   { 5, 5, 5, 10 },      0 },
        { 768, 43, { 43, 50, 55, 59 }, -10, { -10, -7, -5, -6 },  384 },
    };

    ASSERT_EQ (patch->chordChanges.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& change = patch->chordChanges.getReference (i);
        const auto& e = expected[i];
        EXPECT_EQ (change.position, e.position) << i;
        EXPECT_EQ (change.lowestNote, e.lowest) << i;
        EXPECT_EQ (std::vector<int> (change.notes.begin(), change.notes.end()), e.notes) << i;
        EXPECT_EQ (change.lowestNoteMove, e.lowestMove) << i;
        EXPECT_EQ (std::vector<int> (change.noteMoves.begin(), change.noteMoves.end()), e.moves) << i;
        EXPECT_EQ (change.previousPosition, e.previous) << i;
    }
}

TEST_F (PatchRenderTest, TheClipReadByMidoHasTheTrackNameAndTheClosingEventsAndASecondRenderIsNoNewData)
{
    const auto python = testsupport::findPythonWithMido();
    ASSERT_TRUE (python.isNotEmpty()) << "python3-mido is needed (scripts/setup-deps.sh installs it)";

    auto patch = makePatch ("Name: Bass/Line\\1", { "0|1|2|1" });
    ASSERT_EQ (patch->name, "Bass/Line\\1");

    MessageLog first ({ patch.get() });
    render (*patch, progression ({ { cMajor, 0, 768 } }));
    EXPECT_EQ (first.collect(), juce::StringArray (PatchMessages::newMidiFile, PatchMessages::generatedDataChanged));
    EXPECT_TRUE (patch->hasGeneratedData);

    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("clip.mid");
    ASSERT_TRUE (patch->writeMidiFileToFile (file));

    const auto script = juce::String (HALVORSINE_SOURCE_DIR) + "/tests/generator/read_rendered_clips.py";
    const auto reader = testsupport::runProcess ({ python, script, file.getFullPathName() });
    ASSERT_EQ (reader.exitCode, 0u) << reader.output;
    const auto json = juce::JSON::parse (reader.output)[0];
    EXPECT_EQ ((int) json["ticks_per_beat"], 96) << reader.output;
    const auto& track = json["tracks"][0];
    EXPECT_EQ (track["name"].toString(), "Bass Line 1") << reader.output;
    EXPECT_GT ((int) track["notes"], 0) << reader.output;
    const auto* wheels = track["pitchwheels"].getArray();
    ASSERT_NE (wheels, nullptr);
    ASSERT_GE (wheels->size(), 2);
    EXPECT_EQ (juce::JSON::toString (wheels->getReference (wheels->size() - 2), true), "[766, 2]");
    EXPECT_EQ (juce::JSON::toString (wheels->getReference (wheels->size() - 1), true), "[767, 0]");
    EXPECT_LE ((int) track["end"], 768);

    MessageLog second ({ patch.get() });
    render (*patch, progression ({ { cMajor, 0, 768 } }));
    EXPECT_EQ (second.collect(), juce::StringArray (PatchMessages::newMidiFile));
}

TEST_F (PatchRenderTest, PostProcessingKeepsVelocitiesAboveZeroAndNotesBeforeTheirEnds)
{
    auto plain = makePatch ("Name: plain", { "0|1|2|1|0|1|2|1" });
    render (*plain, progression ({ { cMajor, 0, 768 } }));

    auto randomised = makePatch ("Name: loose\nPostprocessingVelocityRnd: 90\nPostprocessingPositionRnd: -30",
                                 { "0|1|2|1|0|1|2|1" });

    bool anyMoved = false, anySofter = false;
    for (int run = 0; run < 5; ++run)
    {
        render (*randomised, progression ({ { cMajor, 0, 768 } }));
        auto track = *randomised->getClip()->midiFile.getTrack (0);
        track.updateMatchedPairs();

        const auto reference = noteStarts (*plain->getClip()->midiFile.getTrack (0));
        int notes = 0;
        for (auto* holder : track)
        {
            if (! holder->message.isNoteOn())
                continue;
            ++notes;
            ASSERT_NE (holder->noteOffObject, nullptr);
            EXPECT_GE (holder->message.getTimeStamp(), 0.0);
            EXPECT_LT (holder->message.getTimeStamp(), holder->noteOffObject->message.getTimeStamp());
            EXPECT_GE (holder->message.getVelocity(), 1);
            anySofter = anySofter || holder->message.getVelocity() < 100;
            const auto start = std::make_pair ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
            anyMoved = anyMoved || std::find (reference.begin(), reference.end(), start) == reference.end();
        }
        EXPECT_EQ (notes, (int) reference.size());
    }
    EXPECT_TRUE (anyMoved);
    EXPECT_TRUE (anySofter);
}

// A render publishes the clip, its gain and its length as one record: whoever took the record of
// the last render (a tile, the drag file, a player, the export) keeps reading exactly that render,
// and a hand-over takes clip and gain from the same record.
TEST_F (PatchRenderTest, ARenderPublishesClipGainAndLengthAsOneRecordThatTheNextRenderLeavesAlone)
{
    auto patch = makePatch ("Name: boosted\nNumberOfBeats: 4", { "0|1|2|1" }, "Velocity: fixed 70");
    render (*patch, progression ({ { cMajor, 0, 384 } }));

    const auto first = patch->getClip();
    EXPECT_FLOAT_EQ (first->velocityBoost, 1.45f);
    EXPECT_EQ (first->lengthInTicks, 384);
    EXPECT_EQ (first->ticksPerQuarter, 96);
    const auto firstNotes = noteStarts (*first->midiFile.getTrack (0));

    render (*patch, progression ({ { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 1536 } }));
    const auto second = patch->getClip();
    EXPECT_NE (second, first);
    EXPECT_EQ (second->lengthInTicks, 1536);
    EXPECT_EQ (first->lengthInTicks, 384) << "the record taken before stays as it was";
    EXPECT_EQ (noteStarts (*first->midiFile.getTrack (0)), firstNotes);

    plugin.synthAudioSource.setUsingSineWaveSound();
    generator.setActivePatchModel (patch.get());
    EXPECT_FLOAT_EQ (plugin.synthAudioSource.patchGain.load(), 1.45f) << "the gain of the published record";
    EXPECT_EQ (generator.dawSyncedMidiFilePlayer.loopLength.load(), 1536);
}

// Renders fill the record that the one before them replaced, when nobody holds it any more: a
// record that a reader still holds must never be the one filled, whichever patch renders next.
TEST_F (PatchRenderTest, ARecordThatAReaderHoldsIsNeverFilledByALaterRenderOfAnyPatch)
{
    auto held = makePatch ("Name: held\nNumberOfBeats: 4", { "0|1|2|1" });
    auto other = makePatch ("Name: other\nNumberOfBeats: 8", { "2|-|0|1|0|-|2|2" });
    const auto oneBar = progression ({ { cMajor, 0, 384 } });
    const auto twoBars = progression ({ { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 768 } });

    render (*held, oneBar);
    const auto taken = held->getClip();
    const auto takenNotes = noteStarts (*taken->midiFile.getTrack (0));
    ASSERT_FALSE (takenNotes.empty());
    ASSERT_EQ (trackNameOf (taken->midiFile), "held");

    // The taken record is replaced while held; the renders after it each replace a record that
    // nobody holds, so some of them fill a record that an earlier one let go of. None of them
    // renders what the taken record holds.
    for (int round = 0; round < 3; ++round)
    {
        render (*held, twoBars);
        render (*other, round % 2 == 0 ? oneBar : twoBars);
    }

    EXPECT_EQ (taken->lengthInTicks, 384);
    EXPECT_EQ (noteStarts (*taken->midiFile.getTrack (0)), takenNotes);
    EXPECT_EQ (trackNameOf (taken->midiFile), "held");
    EXPECT_NE (held->getClip(), taken);
    EXPECT_EQ (held->getClip()->lengthInTicks, 768);
    EXPECT_EQ (trackNameOf (other->getClip()->midiFile), "other");
}

// A render's clip takes the recording's events: the recorder shows the take through the patch's
// record until its next take, which goes into other storage than any record that is published.
TEST_F (PatchRenderTest, TheRecorderShowsTheLastRenderedClipUntilItsNextTake)
{
    auto first = makePatch ("Name: first\nNumberOfBeats: 4", { "0|1|2|1" });
    auto second = makePatch ("Name: second\nNumberOfBeats: 8", { "2|-|0|1|0|-|2|2" });
    const auto twoBars = progression ({ { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 768 } });
    auto& recorder = *plugin.midiFileRecorder;

    render (*first, twoBars);
    const auto firstClip = first->getClip();
    const auto firstNotes = noteStarts (*firstClip->midiFile.getTrack (0));
    ASSERT_FALSE (firstNotes.empty());
    EXPECT_TRUE (recorder.hasRecording);
    EXPECT_EQ (&recorder.getFile(), &firstClip->midiFile);

    render (*second, twoBars);
    const auto secondClip = second->getClip();
    EXPECT_EQ (&recorder.getFile(), &secondClip->midiFile);
    EXPECT_EQ (trackNameOf (recorder.getFile()), "second");
    EXPECT_EQ (noteStarts (*firstClip->midiFile.getTrack (0)), firstNotes) << "the next take went elsewhere";
    EXPECT_EQ (trackNameOf (firstClip->midiFile), "first");

    // A take of the engine's own shows its own file.
    recorder.startRecording (false);
    recorder.newTick (0, 4, 4);
    recorder.recordNoteOn (1, 72, 100, 0.0);
    recorder.newTick (24, 4, 4);
    recorder.addNoteOff (1, 72, 0.0);
    recorder.finalize();
    EXPECT_EQ (&recorder.getFile(), &recorder.midiFile);
    EXPECT_EQ (noteStarts (*recorder.getFile().getTrack (0)), (std::vector<std::pair<int, int>> { { 0, 72 } }));
    EXPECT_EQ (trackNameOf (secondClip->midiFile), "second");
    EXPECT_EQ (noteStarts (*firstClip->midiFile.getTrack (0)), firstNotes);
}

// The generator's octave setting reaches every page a render job fills, and a page's "Pitch:" adds
// to it; a render of the chords alone starts from no shift whatever the setting.
TEST_F (PatchRenderTest, TheGeneratorOctaveShiftMovesEveryPageOfAJobRender)
{
    setCurrentProgression ({ { cMajor, 0, 384 } });
    auto plain = makePatch ("Name: plain", { "0|1|2|1" });
    auto pitched = makePatch ("Name: pitched", { "0|1|2|1" }, "Pitch: 1");

    const auto lowestNote = [] (const PatchModel& patch)
    {
        int lowest = 128;
        for (const auto& start : noteStarts (*patch.getClip()->midiFile.getTrack (0)))
            lowest = std::min (lowest, start.second);
        return lowest;
    };

    generator.renderPatch (plain.get());
    generator.renderPatch (pitched.get());
    const int plainBase = lowestNote (*plain);
    ASSERT_LT (plainBase, 128);
    EXPECT_EQ (lowestNote (*pitched), plainBase + 12);

    generator.setOctaveShift (-1);
    for (int render = 0; render < 2; ++render)
    {
        generator.renderPatch (plain.get());
        EXPECT_EQ (lowestNote (*plain), plainBase - 12) << render;
        generator.renderPatch (pitched.get());
        EXPECT_EQ (lowestNote (*pitched), plainBase) << render;
    }

    render (*plain, progression ({ { cMajor, 0, 384 } }));
    EXPECT_EQ (lowestNote (*plain), plainBase);
}

// A render resets and fills the plug-in pages with their messages closed; their input transformers
// posted a message for every pattern all the same, which nobody needed and which piled up in a loop
// that never delivers them.
TEST_F (PatchRenderTest, ARenderPostsNoMessagesFromThePagesItFills)
{
    struct Counter : juce::ActionListener
    {
        int received = 0;
        void actionListenerCallback (const juce::String&) override { ++received; }
    } counter;

    // Made first: building its preset edits a page of the model that announces its changes.
    auto patch = makePatch ("Name: quiet", { "0|1|2|1", "3|-|2" }, "Action target: 1\nAction replaceWithPattern: 0|2|4|2");
    ASSERT_TRUE (testsupport::flushMessages());

    std::vector<InputTransformer*> transformers;
    for (auto* page : plugin.pages)
    {
        transformers.push_back (&page->inputTransformer);
        for (auto* pattern : page->getPatternModels())
            transformers.push_back (&pattern->inputTransformer);
    }
    for (auto* transformer : transformers)
        transformer->addActionListener (&counter);

    // The first render runs the script, the second one applies the page kept from it.
    for (int i = 0; i < 2; ++i)
    {
        render (*patch, progression ({ { cMajor, 0, 384 } }));
        ASSERT_TRUE (patch->getClip()->midiFile.getNumTracks() > 0);
    }

    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (counter.received, 0);

    for (auto* transformer : transformers)
        transformer->removeActionListener (&counter);
}

// Offline the clip is counted in ticks, whatever the tempo and sample rate the samples per tick come
// from. At most of them a tick is no exact number of samples; at 65 bpm and 44.1 kHz, among others,
// a sum of tick lengths passed a whole sample that its position fell short of, and the render ended
// a tick early: the patch kept no clip.
TEST_F (PatchRenderTest, EveryTempoAndSampleRateGiveTheClipOfTheSameTicks)
{
    const auto page = progression ({ { cMajor, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
    auto reference = makePatch ("Name: a", { "0|1|2|-|1|#|2|0" });
    render (*reference, page);
    ASSERT_TRUE (reference->hasGeneratedData);
    ASSERT_FALSE (noteStarts (*reference->getClip()->midiFile.getTrack (0)).empty());
    // The track is named after the patch, whose name the library numbers on: the events count.
    const auto eventsOf = [] (const juce::MidiFile& clip)
    {
        std::vector<std::pair<double, std::vector<juce::uint8>>> events;
        for (int t = 0; t < clip.getNumTracks(); ++t)
            for (auto* holder : *clip.getTrack (t))
                if (! holder->message.isTrackNameEvent())
                    events.push_back ({ holder->message.getTimeStamp(),
                                        { holder->message.getRawData(), holder->message.getRawData() + holder->message.getRawDataSize() } });
        return events;
    };
    const auto expected = eventsOf (reference->getClip()->midiFile);

    const double tempos[] = { 47.0, 59.0, 60.9, 65.0, 71.0, 83.3, 97.3, 133.0, 150.0, 211.0 };
    const double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    for (auto sampleRate : sampleRates)
        for (auto bpm : tempos)
        {
            generator.bpm = bpm;
            plugin.sampleRate = sampleRate;
            auto patch = makePatch ("Name: a", { "0|1|2|-|1|#|2|0" });
            render (*patch, page);
            ASSERT_TRUE (patch->hasGeneratedData) << bpm << " bpm at " << sampleRate;
            EXPECT_EQ (patch->getClip()->lengthInTicks, 1536) << bpm << " bpm at " << sampleRate;
            const auto events = eventsOf (patch->getClip()->midiFile);
            const auto firstOther = std::mismatch (events.begin(), events.end(), expected.begin(), expected.end());
            EXPECT_TRUE (firstOther.first == events.end() && firstOther.second == expected.end())
                << bpm << " bpm at " << sampleRate << ": from tick "
                << (firstOther.first != events.end() ? firstOther.first->first : -1.0) << " on, another clip";
        }
}

// A render sets every pattern of the page it fills back before it applies the patch's page; a
// pattern still as the last render left it has nothing to set back. One changed in between, through
// a setter or stored directly, must be set back all the same: the clip stays the patch's own.
TEST_F (PatchRenderTest, APagePatternChangedBetweenTwoRendersIsSetBackByTheNextRender)
{
    const auto chords = progression ({ { cMajor, 0, 384 }, { { 53, 57, 60 }, 384, 768 } });
    auto patch = makePatch ("Name: kept", { "0|1|2|1" });
    render (*patch, chords);
    ASSERT_FALSE (noteStarts (*patch->getClip()->midiFile.getTrack (0)).empty());
    const auto expected = MidiTools::toMidiFileBytes (patch->getClip()->midiFile);

    struct Change
    {
        const char* name;
        int position;
        std::function<void (PatternModel&)> change;
    };
    const Change changes[] = {
        { "a pattern the page leaves out, made active", 1, [] (PatternModel& p)
          {
              p.setFromPatternString ("5|#|7|-|2|2|2|2");
              p.setActive (1, true);
          } },
        { "the same, stored directly", 2, [] (PatternModel& p)
          {
              p.steps[1]->storeNote();
              p.steps[1]->noteValue = 4;
              p.steps[2]->storeStop();
              p.active = 1;
          } },
        { "a left-out pattern's first note moved and made active, stored directly", 3, [] (PatternModel& p)
          {
              p.hasBeenTouched = 1;
              p.active = 1;
              p.steps[0]->noteValue = 7;
          } },
        { "the page's own pattern", 0, [] (PatternModel& p)
          {
              p.steps[1]->setFromString ("9");
              p.setNoteLength (12);
          } },
    };

    for (const auto& c : changes)
    {
        c.change (*plugin.getPatternModelForId (plugin.pages[0]->patternIds[c.position]));
        render (*patch, chords);
        EXPECT_EQ (MidiTools::toMidiFileBytes (patch->getClip()->midiFile), expected) << c.name;
    }
}
