#include "ProcessorTestSupport.h"
#include "OutsideFixtures.h"
#include "RecordingPlatformServices.h"
#include "foundation/OutsideXml.h"
#include "persistence/LoadSave.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patches/PatchModel.h"
#include "chords/ChordProgressionModel.h"

#include <set>
#include <thread>

using processortest::NoteOn;

TEST (PentaloomAudioProcessor, BusesAndMidi)
{
    PentaloomAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.getParameters().isEmpty());

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (mono));
}

namespace
{
    class ProcessorTest : public instancetest::FreshDataFolder
    {
    protected:
        // One block as a host runs it; returns the MIDI the host receives.
        static juce::MidiBuffer runBlock (PentaloomAudioProcessor& processor, clocktest::FakePlayHead& head,
                                          double rate, int numSamples, juce::MidiBuffer midi = {}, bool bypassed = false)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            audio.clear();
            if (bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);

            head.advance (numSamples, rate);
            return midi;
        }

        static juce::String stateText (PentaloomAudioProcessor& processor)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
                return xml->toString (juce::XmlElement::TextFormat().singleLine());
            return {};
        }

        // A generator state with settings and a chord progression that differ from the defaults.
        static std::unique_ptr<juce::XmlElement> customGeneratorXml()
        {
            return juce::parseXML (
                "<Generator>"
                "<general currentPageIndex=\"2\" bpm=\"97.5\" swing=\"0.62\" swingType=\"8\" speedModificator=\"2.0\""
                " soundName=\"Warm Pad\" hashCodeForChordsAndScale=\"1234\" octaveShift=\"-1\" scaleRootNote=\"9\""
                " scaleNumber=\"5\" scaleNoteJumpArray=\"02122122\" searchString=\"bass\" selectedTags=\"Arp|Dark\""
                " activePatchModelName=\"Basslines/Walk 1\" outputGain=\"0.8\"/>"
                "<chordProgression midiFile=\"bpm:97.5;mt:4;mb:4;tpq:96;sRoot:9;sScale:5;data:N57,90:0|n57:384|;\""
                " originalMidiFile=\"bpm:97.5;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:;\"/>"
                "</Generator>");
        }
    };
}

TEST_F (ProcessorTest, FixedAnswersAndLayouts)
{
    PentaloomAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Halvorsine");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Halvorsine");

    struct Case { const char* what; juce::Array<juce::AudioChannelSet> inputs, outputs; bool supported; };
    const Case cases[] = {
        { "stereo out",                 {},                                      { juce::AudioChannelSet::stereo() }, true },
        { "stereo out, mono in",        { juce::AudioChannelSet::mono() },       { juce::AudioChannelSet::stereo() }, true },
        { "stereo out, stereo in",      { juce::AudioChannelSet::stereo() },     { juce::AudioChannelSet::stereo() }, true },
        { "mono out",                   {},                                      { juce::AudioChannelSet::mono() },   false },
        { "5.1 out",                    {},                                      { juce::AudioChannelSet::create5point1() }, false },
        { "no output bus",              { juce::AudioChannelSet::stereo() },     {},                                  false },
        { "disabled output",            {},                                      { juce::AudioChannelSet::disabled() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.what;
    }
}

TEST_F (ProcessorTest, EveryInstanceInstallsTheEnglishTranslationTable)
{
    for (int instance = 0; instance < 2; ++instance)
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        PentaloomAudioProcessor processor;

        auto* mappings = juce::LocalisedStrings::getCurrentMappings();
        ASSERT_NE (mappings, nullptr);
        EXPECT_EQ (mappings->getLanguageName(), "English");
        EXPECT_EQ (juce::translate ("file:"), "File:");
        EXPECT_EQ (juce::translate ("FILE:"), "File:");
        EXPECT_EQ (juce::translate ("Cancel"), "Cancel");
    }
}

TEST_F (ProcessorTest, PatternGeneratorProductRunsTheTickClock)
{
    PentaloomAudioProcessor processor;
    EXPECT_FALSE (processor.usePluginModelProcessing);
    EXPECT_EQ (processor.internalChangeParameter, nullptr);
    EXPECT_TRUE (processor.getParameters().isEmpty());

    ASSERT_NE (processor.clockTickManager, nullptr);
    ASSERT_NE (processor.pluginModel.generatorModel, nullptr);
    auto& clock = *processor.clockTickManager;
    EXPECT_EQ (clock.synthesizer, &processor.pluginModel.synthAudioSource);
    EXPECT_EQ (clock.synthesizerMidi, &processor.pluginModel.synthAudioSource.midiCollector);

    ASSERT_EQ (clock.subscribers.size(), 2);
    EXPECT_EQ (clock.subscribers[0], static_cast<ClockTickSubscriber*> (processor.pluginModel.generatorModel.get()));
    EXPECT_EQ (clock.subscribers[1], static_cast<ClockTickSubscriber*> (&processor.pluginModel.generatorModel->dawSyncedMidiFilePlayer));

    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (clock.sampleRate, 96000.0);
    EXPECT_EQ (clock.currentTick, -1);
    EXPECT_EQ (clock.startPosition, -1.0);
}

TEST_F (ProcessorTest, PlaysTheActiveClipInStepWithTheHost)
{
    const double rate = 44100.0;
    PentaloomAudioProcessor processor;
    clocktest::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, 512);
    processor.pluginModel.generatorModel->setMidiFileForDawPlay (processortest::clip ({ { 60, 0 }, { 64, 96 } }, 3), -1, "Automatic", 1.0f);

    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 5);
    incoming.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 17);
    incoming.addEvent (juce::MidiMessage::pitchWheel (1, 1000), 300);

    std::vector<NoteOn> notes;
    std::vector<std::pair<int, int>> passedThrough; // controller or pitch-bend status, sample

    for (int block = 0; block < 180; ++block)
    {
        const auto out = runBlock (processor, head, rate, 512, block == 0 ? incoming : juce::MidiBuffer());
        for (const auto& n : processortest::noteOns (out, block * 512))
            notes.push_back (n);

        for (const auto metadata : out)
            if (! metadata.getMessage().isNoteOnOrOff())
                passedThrough.push_back ({ metadata.data[0], block * 512 + metadata.samplePosition });
    }

    // Clip tick 0 sounds on the tick with counter 1 (sample 230 at 120 bpm), clip tick 96 a quarter
    // note later; the clip loops after one bar (4 × 22050 samples), always on channel 1.
    ASSERT_GE (notes.size(), 3u);
    EXPECT_EQ (notes[0], (NoteOn { 1, 60, 230 }));
    EXPECT_EQ (notes[1], (NoteOn { 1, 64, 22050 + 230 }));
    EXPECT_EQ (notes[2], (NoteOn { 1, 60, 88200 + 230 }));

    const std::vector<std::pair<int, int>> expected { { 0xb1, 17 }, { 0xe0, 300 } };
    EXPECT_EQ (passedThrough, expected);
}

TEST_F (ProcessorTest, AfterMinutesStoppedTheTransportStartPlaysTheClipAsAFreshInstanceDoes)
{
    // An instance plays one clip and stops while a note of it sounds (the stop must end it), waits
    // five minutes (where its clock counts tens of thousands of ticks and is handed another clip),
    // then the host starts again: from the start on it must sound exactly as an instance that
    // starts playing the second clip at once.
    struct Case { double start; int blockSize; };
    const Case cases[] = { { 0.0, 4096 }, { 6.5, 441 }, { 12.0, 1000 } };
    const double rate = 44100.0;
    // The second note sounds from about 20,900 to 31,900 samples into every bar.
    const auto firstClip = processortest::clip ({ { 48, 0 }, { 50, 90 } });
    const auto secondClip = processortest::clip ({ { 60, 0 }, { 64, 96 }, { 67, 200 } });

    for (const auto& c : cases)
    {
        const int playedBlocks = (88200 + 25000) / c.blockSize;
        const int idleBlocks = 5 * 60 * (int) rate / c.blockSize;
        const int listenedBlocks = 2 * 88200 / c.blockSize;

        // Note-ons from the transport start on, at samples counted from it.
        const auto listen = [&] (PentaloomAudioProcessor& processor, clocktest::FakePlayHead& head)
        {
            head.ppqPosition = c.start;
            head.playing = true;
            std::vector<NoteOn> notes;
            for (int block = 0; block < listenedBlocks; ++block)
                for (const auto& n : processortest::noteOns (runBlock (processor, head, rate, c.blockSize), block * c.blockSize))
                    notes.push_back (n);
            return notes;
        };

        PentaloomAudioProcessor fresh;
        clocktest::FakePlayHead freshHead;
        fresh.setPlayHead (&freshHead);
        fresh.prepareToPlay (rate, c.blockSize);
        fresh.pluginModel.generatorModel->setMidiFileForDawPlay (secondClip, -1, "Automatic", 1.0f);
        const auto expected = listen (fresh, freshHead);

        PentaloomAudioProcessor waited;
        clocktest::FakePlayHead head;
        waited.setPlayHead (&head);
        waited.prepareToPlay (rate, c.blockSize);
        waited.pluginModel.generatorModel->setMidiFileForDawPlay (firstClip, -1, "Automatic", 1.0f);

        std::set<int> sounding;
        const auto follow = [&sounding] (const juce::MidiBuffer& midi)
        {
            int noteOns = 0;
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (message.isNoteOn())
                {
                    sounding.insert (message.getNoteNumber());
                    ++noteOns;
                }
                else if (message.isNoteOff())
                {
                    sounding.erase (message.getNoteNumber());
                }
            }
            return noteOns;
        };

        head.playing = true;
        for (int block = 0; block < playedBlocks; ++block)
            follow (runBlock (waited, head, rate, c.blockSize));
        ASSERT_EQ (sounding, (std::set<int> { 50 })) << c.start;

        head.playing = false;
        int idleNoteOns = 0;
        for (int block = 0; block < idleBlocks; ++block)
        {
            if (block == idleBlocks / 2)
                waited.pluginModel.generatorModel->setMidiFileForDawPlay (secondClip, -1, "Automatic", 1.0f);
            idleNoteOns += follow (runBlock (waited, head, rate, c.blockSize));
            if (block == 0)
            {
                EXPECT_TRUE (sounding.empty()) << "the stop ends the sounding note, start " << c.start;
            }
        }
        EXPECT_EQ (idleNoteOns, 0) << c.start;
        ASSERT_GT (waited.clockTickManager->currentTick, 50000) << "the clock kept counting while stopped";

        const auto actual = listen (waited, head);
        ASSERT_GE (expected.size(), 6u) << c.start;
        EXPECT_EQ (actual, expected) << "start " << c.start << ", blocks of " << c.blockSize;
    }
}

TEST_F (ProcessorTest, EightBarsOfTheActiveClipPlayOnceEachWhateverPartOfThePositionTheHostFills)
{
    // One LV2 host fills the beat within the bar, as a whole number, beside the bar number: read
    // as a song position it stands still within every beat and goes back at every bar line. The
    // clip must sound as under a host that fills the position properly: each of its notes once.
    using Fields = clocktest::FakePlayHead::Fields;
    const double rate = 44100.0;
    const int blockSize = 512;
    const int eightBars = 8 * 4 * 22050;

    for (const auto fields : { Fields::everything, Fields::beatWithinBar })
    {
        PentaloomAudioProcessor processor;
        auto& generator = *processor.pluginModel.generatorModel;

        juce::XmlElement progression ("chordProgression");
        const juce::String chords = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:"
                                    "N48,100:0|N52,100:0|N55,100:0|n48:384|n52:384|n55:384|"
                                    "N45,100:384|N48,100:384|N52,100:384|n45:768|n48:768|n52:768|"
                                    "N53,100:768|N57,100:768|N60,100:768|n53:1152|n57:1152|n60:1152|"
                                    "N55,100:1152|N59,100:1152|N62,100:1152|n55:1536|n59:1536|n62:1536|;";
        progression.setAttribute ("midiFile", chords);
        progression.setAttribute ("originalMidiFile", chords);
        generator.chordProgressionModel->setModelFromXml (&progression);

        PatchModel* gallop = nullptr;
        for (auto* patch : generator.patchModels)
            if (patch->name == "basic bass gallop")
                gallop = patch;
        ASSERT_NE (gallop, nullptr);
        generator.renderPatch (gallop);
        generator.setActivePatchModel (gallop);

        // The clip's note-ons in playing order: (tick, note).
        std::vector<std::pair<int, int>> clipNotes;
        const auto* track = gallop->getClip()->midiFile.getTrack (0);
        ASSERT_NE (track, nullptr);
        for (const auto* holder : *track)
            if (holder->message.isNoteOn())
                clipNotes.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
        ASSERT_EQ (clipNotes.size(), 48u) << "four bars of twelve notes";
        ASSERT_EQ (generator.dawSyncedMidiFilePlayer.loopLength.load(), 1536);

        clocktest::FakePlayHead head;
        head.fields = fields;
        head.playing = true;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, blockSize);

        std::vector<NoteOn> played;
        for (int block = 0; block * blockSize < eightBars; ++block)
            for (const auto& n : processortest::noteOns (runBlock (processor, head, rate, blockSize), block * blockSize))
                if (n.sample < eightBars)
                    played.push_back (n);

        // Clip tick k of loop l sounds on the tick with counter 1536 l + k + 1.
        ASSERT_EQ (played.size(), 2 * clipNotes.size()) << "fields " << (int) fields;
        for (size_t i = 0; i < played.size(); ++i)
        {
            const auto [tick, note] = clipNotes[i % clipNotes.size()];
            const double due = (double) (1536 * (int) (i / clipNotes.size()) + tick + 1) * 229.6875;
            EXPECT_EQ (played[i].note, note) << "note-on " << i;
            EXPECT_NEAR ((double) played[i].sample, std::ceil (due), 1.0) << "note-on " << i;
        }

        for (int bar = 0; bar < 8; ++bar)
            EXPECT_EQ (std::count_if (played.begin(), played.end(), [bar] (const NoteOn& n) { return n.sample / 88200 == bar; }), 12)
                << "bar " << bar << " fields " << (int) fields;
    }
}

namespace
{
    // Four bars of one chord each, three notes to a chord.
    const char* const fourBarProgression = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:"
                                           "N48,100:0|N52,100:0|N55,100:0|n48:384|n52:384|n55:384|"
                                           "N45,100:384|N48,100:384|N52,100:384|n45:768|n48:768|n52:768|"
                                           "N53,100:768|N57,100:768|N60,100:768|n53:1152|n57:1152|n60:1152|"
                                           "N55,100:1152|N59,100:1152|N62,100:1152|n55:1536|n59:1536|n62:1536|;";

    // Renders the named patch over the chord progression and makes it the generator's active clip,
    // as a user choosing it would. Returns the clip's note-ons in playing order as (tick, note).
    std::vector<std::pair<int, int>> playPatchOverProgression (PentaloomAudioProcessor& processor, const juce::String& chords,
                                                               const juce::String& patchName)
    {
        auto& generator = *processor.pluginModel.generatorModel;

        juce::XmlElement progression ("chordProgression");
        progression.setAttribute ("midiFile", chords);
        progression.setAttribute ("originalMidiFile", chords);
        generator.chordProgressionModel->setModelFromXml (&progression);

        PatchModel* patch = nullptr;
        for (auto* candidate : generator.patchModels)
            if (candidate->name == patchName)
                patch = candidate;

        std::vector<std::pair<int, int>> clipNotes;
        if (patch == nullptr)
        {
            ADD_FAILURE() << "no patch " << patchName;
            return clipNotes;
        }

        generator.renderPatch (patch);
        generator.setActivePatchModel (patch);

        if (const auto* track = patch->getClip()->midiFile.getTrack (0))
            for (const auto* holder : *track)
                if (holder->message.isNoteOn())
                    clipNotes.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());

        return clipNotes;
    }
}

TEST_F (ProcessorTest, AfterTheHostSkipsBlocksWhileRollingEveryLaterNoteSitsOnTheHostsGrid)
{
    // An audio dropout: the host's transport moves on over blocks the plug-in never processes, and
    // the next block's position lies that far ahead. The clip must play on from where the host is,
    // not one tick behind the host's grid for every dropout until the transport restarts.
    const double rate = 44100.0;
    const int blockSize = 512;
    const int eightBars = 8 * 4 * 22050;
    const double samplesPerTick = 229.6875;

    struct Skip { int afterBlocks, blocks; };
    const std::vector<std::vector<Skip>> cases { { { 150, 1 } }, { { 150, 2 } }, { { 150, 10 } },
                                                 { { 100, 1 }, { 500, 2 }, { 900, 10 } } };

    // A host that gives the song position; one that gives frames and tempo only (the LV2 wrapper
    // under a JACK host); one that gives the beat within the bar as a whole number that stands still
    // for a beat, with frames; one that passes on a song position that stays where it was.
    using Fields = clocktest::FakePlayHead::Fields;
    struct Style { const char* name; Fields fields; bool reportsBeats; };
    const Style styles[] { { "song position", Fields::everything, true },
                           { "frames", Fields::everything, false },
                           { "beat within the bar standing still", Fields::beatWithinBar, true },
                           { "frozen song position", Fields::frozenSongPosition, true } };

    for (const auto& skips : cases)
    {
        for (const auto& style : styles)
        {
            const auto what = "skips from block " + std::to_string (skips.front().afterBlocks) + ", " + std::to_string (skips.size())
                              + " times, " + style.name;
            PentaloomAudioProcessor processor;
            const auto clipNotes = playPatchOverProgression (processor,
                                                             fourBarProgression, "basic bass gallop");
            ASSERT_EQ (clipNotes.size(), 48u) << "four bars of twelve notes";
            ASSERT_EQ (processor.pluginModel.generatorModel->dawSyncedMidiFilePlayer.loopLength.load(), 1536);

            clocktest::FakePlayHead head;
            head.fields = style.fields;
            head.reportsBeats = style.reportsBeats;
            head.playing = true;
            processor.setPlayHead (&head);
            processor.prepareToPlay (rate, blockSize);

            // The host's samples that the plug-in never saw, as [first, end).
            std::vector<std::pair<juce::int64, juce::int64>> gaps;
            std::vector<NoteOn> played;
            size_t nextSkip = 0;
            for (int block = 0; head.timeInSamples < eightBars; ++block)
            {
                if (nextSkip < skips.size() && block == skips[nextSkip].afterBlocks)
                {
                    const auto first = head.timeInSamples;
                    head.advance (skips[nextSkip].blocks * blockSize, rate);
                    gaps.emplace_back (first, head.timeInSamples);
                    ++nextSkip;
                }

                const auto at = (int) head.timeInSamples;
                for (const auto& n : processortest::noteOns (runBlock (processor, head, rate, blockSize), at))
                    if (n.sample < eightBars)
                        played.push_back (n);
            }
            ASSERT_EQ (gaps.size(), skips.size());

            // The host's grid: clip tick k of loop l falls on the host's tick 1536 l + k + 1. A note
            // due within a gap is lost, unless it is due on the tick under the gap's end, which the
            // clock delivers at the first sample it sees again.
            std::vector<NoteOn> expected;
            for (int loop = 0; loop < 2; ++loop)
                for (const auto& [tick, note] : clipNotes)
                {
                    const long long hostTick = 1536LL * loop + tick + 1;
                    auto due = (juce::int64) std::ceil ((double) hostTick * samplesPerTick);
                    bool lost = false;
                    for (const auto& [first, end] : gaps)
                        if (due >= first && due < end)
                        {
                            lost = hostTick != (long long) std::floor ((double) end / samplesPerTick);
                            due = end;
                        }

                    if (! lost && due < eightBars)
                        expected.push_back ({ 1, note, (int) due });
                }

            EXPECT_EQ (played.size(), expected.size()) << what;
            int offGrid = 0;
            std::string firstOffGrid;
            for (size_t i = 0; i < juce::jmin (played.size(), expected.size()); ++i)
                if (played[i].note != expected[i].note || std::abs (played[i].sample - expected[i].sample) > 1)
                {
                    if (offGrid++ == 0)
                        firstOffGrid = "note-on " + std::to_string (i) + ": note " + std::to_string (played[i].note) + " at sample "
                                       + std::to_string (played[i].sample) + ", expected note " + std::to_string (expected[i].note)
                                       + " at " + std::to_string (expected[i].sample);
                }
            EXPECT_EQ (offGrid, 0) << what << "; first " << firstOffGrid;
        }
    }
}

TEST_F (ProcessorTest, ATempoChangeWhileRollingPlaysTheClipOnInStep)
{
    // The host rolls two bars at 120 bpm, then changes to 90 bpm at the start of bar 3 and rolls six
    // more. The clip must play on, each of its bars on the host's next bar, whatever the host gives:
    // frames and tempo only (counted as frames at the new tempo, the position would fall back two
    // beats), bar and beat within it, or a song position whose new rate starts inside a block.
    using Fields = clocktest::FakePlayHead::Fields;
    const double rate = 44100.0;
    const juce::int64 change = 2 * 88200;
    const juce::int64 end = change + 6 * 4 * 29400;
    struct Case { const char* what; Fields fields; bool reportsBeats; int blockSize; };
    const Case cases[] {
        { "frames and tempo, change on a block boundary", Fields::everything, false, 441 },
        { "bar and beat within the bar, change on a block boundary", Fields::barAndBarBeat, true, 441 },
        { "song position, change inside a block", Fields::everything, true, 512 },
    };

    // The host's sample at a song position in quarter notes.
    const auto sampleAt = [change] (double quarters)
    {
        return quarters < 8.0 ? quarters * 22050.0 : (double) change + (quarters - 8.0) * 29400.0;
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (change % c.blockSize == 0, c.blockSize == 441) << c.what;
        PentaloomAudioProcessor processor;
        const auto clipNotes = playPatchOverProgression (processor,
                                                         fourBarProgression, "basic bass gallop");
        ASSERT_EQ (clipNotes.size(), 48u) << "four bars of twelve notes";

        clocktest::FakePlayHead head;
        head.fields = c.fields;
        head.reportsBeats = c.reportsBeats;
        head.playing = true;
        head.tempoChangeFrame = change;
        head.newBpm = 90.0;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, c.blockSize);

        std::vector<NoteOn> played;
        while (head.timeInSamples < end)
        {
            const auto at = (int) head.timeInSamples;
            for (const auto& n : processortest::noteOns (runBlock (processor, head, rate, c.blockSize), at))
                played.push_back (n);
        }

        // Clip tick k of loop l falls on the host's tick 1536 l + k + 1. Within the block that holds
        // a change the clock still counts at the tempo the block began with, so a note there may
        // come up to a block early.
        std::vector<NoteOn> expected;
        for (int loop = 0; loop < 2; ++loop)
            for (const auto& [tick, note] : clipNotes)
                if (const auto due = (juce::int64) std::ceil (sampleAt ((1536.0 * loop + tick + 1) / 96.0)); due < end)
                    expected.push_back ({ 1, note, (int) due });

        EXPECT_EQ (played.size(), expected.size()) << c.what;
        int wrong = 0;
        std::string firstWrong;
        for (size_t i = 0; i < juce::jmin (played.size(), expected.size()); ++i)
        {
            const bool inStep = played[i].sample <= expected[i].sample + 1 && played[i].sample >= expected[i].sample - c.blockSize;
            if ((played[i].note != expected[i].note || ! inStep) && wrong++ == 0)
                firstWrong = "note-on " + std::to_string (i) + ": note " + std::to_string (played[i].note) + " at sample "
                             + std::to_string (played[i].sample) + ", expected note " + std::to_string (expected[i].note) + " at "
                             + std::to_string (expected[i].sample);
        }
        EXPECT_EQ (wrong, 0) << c.what << "; first " << firstWrong;
    }
}

TEST_F (ProcessorTest, UnderAJackHostADroppedCycleLeavesTheClipOnTheTransportsOffbeats)
{
    // The LV2 host check at the processor: 48 kHz, cycles of 256 frames, the transport rolled at
    // 120 bpm from the middle of the sixth beat, the offbeat bass over C and F active. The JACK host
    // hands the transport over only in a cycle where it changed (a start, a frame other than the one
    // the last cycle ended on), as frames and tempo; in the other cycles the wrapper gives no
    // position. A server that drops a late client's cycle (an xrun) moves the transport on without
    // it; when that happens in a real run depends on the machine's load, so here the host runs
    // cycles without the plug-in at chosen points.
    const double rate = 48000.0;
    const int period = 256;
    const double framesPerBeat = rate / 2.0;
    const double startBeat = 5.3;
    const int cycles = 1600;   // about 8.5 s, 17 beats

    // A cycle is a little longer than a tick: a drop after cycle 300 skips a tick number, one after
    // cycle 333 only delays one (and must not move the clip).
    const std::vector<std::vector<int>> dropsAfterCycles { { 300 }, { 333 }, { 300, 700, 1100 } };

    for (const auto& drops : dropsAfterCycles)
    {
        const auto what = "drops after cycle " + std::to_string (drops.front()) + ", " + std::to_string (drops.size()) + " in all";
        PentaloomAudioProcessor processor;
        const auto clipNotes = playPatchOverProgression (processor,
                                                         "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:"
                                                         "N48,100:0|N52,100:0|N55,100:0|n48:384|n52:384|n55:384|"
                                                         "N53,100:384|N57,100:384|N60,100:384|n53:768|n57:768|n60:768|;",
                                                         "basic bass offbeat");
        ASSERT_FALSE (clipNotes.empty());
        for (const auto& [tick, note] : clipNotes)
            ASSERT_EQ (tick % 96, 48) << "the clip's notes sit on its offbeats";

        clocktest::FakePlayHead head;
        head.reportsBeats = false;
        head.timeInSamples = (juce::int64) (startBeat * framesPerBeat);
        head.ppqPosition = startBeat;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, period);

        // What a JACK host does each cycle: send the transport when it is not where the last cycle
        // left it.
        bool sentRolling = false;
        juce::int64 expectedFrame = -1;
        const auto cycle = [&]
        {
            head.reportsPosition = head.playing != sentRolling || head.timeInSamples != expectedFrame;
            sentRolling = head.playing;
            const auto frame = head.timeInSamples;
            const auto midi = runBlock (processor, head, rate, period);
            expectedFrame = head.timeInSamples;
            return processortest::noteOns (midi, (int) frame);
        };

        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE (cycle().empty());

        head.playing = true;
        std::vector<NoteOn> heard;
        size_t nextDrop = 0;
        for (int i = 0; i < cycles; ++i)
        {
            if (nextDrop < drops.size() && i == drops[nextDrop])
            {
                head.advance (period, rate);
                ++nextDrop;
            }

            for (const auto& n : cycle())
                heard.push_back (n);
        }

        // The clip starts one tick after the first whole beat and sounds from the player's second
        // tick: each note is due two ticks after a transport offbeat, at the first frame there.
        const auto endFrame = head.timeInSamples;
        int due = 0;
        for (int beat = (int) std::ceil (startBeat); (beat + 0.5 + 2.0 / 96.0) * framesPerBeat < (double) endFrame; ++beat)
            ++due;

        EXPECT_EQ ((int) heard.size(), due) << what << ": one note a beat, none lost to the drops";
        int offGrid = 0;
        std::string firstOffGrid;
        for (const auto& n : heard)
        {
            const double beat = n.sample / framesPerBeat;
            const double grid = std::floor (beat) + 0.5 + 2.0 / 96.0;
            if (std::abs (n.sample - std::ceil (grid * framesPerBeat)) > 1.0 && offGrid++ == 0)
                firstOffGrid = "note " + std::to_string (n.note) + " at beat " + std::to_string (beat);
        }
        EXPECT_EQ (offGrid, 0) << what << "; first " << firstOffGrid;
    }
}

TEST_F (ProcessorTest, BypassedBlocksSendNoMidiButThePreviewStillPlays)
{
    const double rate = 48000.0;
    PentaloomAudioProcessor processor;
    processortest::ProbeSynth synth;
    processortest::attach (processor, synth);

    clocktest::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, 480);
    processor.pluginModel.generatorModel->setMidiFileForDawPlay (processortest::clip ({ { 60, 0 }, { 62, 48 } }), -1, "Automatic", 1.0f);

    for (int block = 0; block < 100; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 3);
        midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 4);

        juce::AudioBuffer<float> audio (2, 480);
        audio.clear();
        processor.processBlockBypassed (audio, midi);
        head.advance (480, rate);

        EXPECT_TRUE (midi.isEmpty()) << "block " << block;
        EXPECT_EQ (audio.getSample (1, 479), processortest::ProbeSynth::level) << "block " << block;
    }

    // One second at 120 bpm: the clip's two notes of the first bar.
    EXPECT_EQ (synth.noteOnsReceived, 2);
}

TEST_F (ProcessorTest, WithoutAHostPositionTheClockRunsFreeAndStopped)
{
    PentaloomAudioProcessor processor;
    processortest::ProbeSynth synth;
    processortest::attach (processor, synth);
    processor.prepareToPlay (44100.0, 1024);
    processor.pluginModel.generatorModel->setMidiFileForDawPlay (processortest::clip ({ { 60, 0 } }), -1, "Automatic", 1.0f);

    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> audio (2, 1024);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        EXPECT_TRUE (midi.isEmpty());
    }

    const auto& clock = *processor.clockTickManager;
    EXPECT_FALSE (clock.hostPosition.isPlaying);
    EXPECT_EQ (clock.hostPosition.bpm, 120.0);
    // 20 blocks of 1024 samples at 229.6875 samples per tick.
    EXPECT_EQ (clock.currentTick, 89);
    EXPECT_EQ (synth.noteOnsReceived, 0);
}

//==================================================================================================
// The sibling products' paths, reached through their variant codes.

TEST_F (ProcessorTest, OtherProductsMirrorTheChangeNumberInAHostParameter)
{
    PentaloomAudioProcessor processor ("0");
    EXPECT_TRUE (processor.usePluginModelProcessing);
    EXPECT_EQ (processor.clockTickManager, nullptr);

    ASSERT_EQ (processor.getParameters().size(), 1);
    auto* parameter = processor.internalChangeParameter;
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), "mInternalChangeParameter");
    EXPECT_EQ (parameter->getName (64), "InternalChange");
    EXPECT_EQ (parameter->getRange().getStart(), 0);
    EXPECT_EQ (parameter->getRange().getEnd(), 1000);
    EXPECT_EQ (parameter->get(), 0);

    // From the host into the model.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (12.0f));
    EXPECT_EQ (processor.pluginModel.internalChangeNumber, 12);

    // From the model to the host: nothing in the first 10.5 s after the model started...
    processor.pluginModel.setInternalChangeNumber (37);
    testsupport::pumpMessages();
    EXPECT_EQ (parameter->get(), 12);
    EXPECT_FALSE (processor.pluginModel.changeReportingArmed);

    // ...then the first message after that pushes the current number.
    processor.pluginModel.startTimeMs -= PluginModel::changeReportingDelayMs + 100.0;
    processor.pluginModel.setInternalChangeNumber (38);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return parameter->get() == 38; }));
    EXPECT_TRUE (processor.pluginModel.changeReportingArmed);
    EXPECT_EQ (processor.pluginModel.internalChangeNumber, 38);

    // A silent current page keeps the host parameter where it is.
    processor.pluginModel.pages[processor.pluginModel.currentPageNumber]->muteMessages = true;
    processor.pluginModel.setInternalChangeNumber (39);
    testsupport::pumpMessages();
    EXPECT_EQ (parameter->get(), 38);
}

TEST_F (ProcessorTest, OtherProductsFeedTheHostPositionToTheEngine)
{
    const double rate = 44100.0;
    PentaloomAudioProcessor processor ("0");
    auto& model = processor.pluginModel;
    model.generatorModel->bpm = 90.0;
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (model.sampleRate, rate);

    // No play head: the defaults, at the generator's tempo.
    clocktest::FakePlayHead head;
    runBlock (processor, head, rate, 512);
    EXPECT_FALSE (model.hostPosition.isPlaying);
    EXPECT_EQ (model.hostPosition.bpm, 120.0);
    EXPECT_EQ (model.bpmInUse, 90.0);
    EXPECT_DOUBLE_EQ (model.samplesPerTick, rate * 60.0 / 90.0 / 96.0);
    EXPECT_DOUBLE_EQ (model.quartersPerSample, 90.0 / 60.0 / rate);

    // A host position is copied as it comes.
    head.bpm = 140.0;
    head.ppqPosition = 2.0;
    head.playing = true;
    processor.setPlayHead (&head);
    runBlock (processor, head, rate, 512);
    EXPECT_TRUE (model.hostPosition.isPlaying);
    EXPECT_EQ (model.hostPosition.bpm, 140.0);
    EXPECT_EQ (model.hostPosition.ppqPosition, 2.0);

    // A block without a position after one with: the transport runs on at the host's tempo.
    head.reportsPosition = false;
    runBlock (processor, head, rate, 512);
    EXPECT_TRUE (model.hostPosition.isPlaying);
    EXPECT_DOUBLE_EQ (model.hostPosition.ppqPosition, 2.0 + 512 * 140.0 / 60.0 / rate);
    EXPECT_EQ (model.hostPosition.timeInSamples, 512);
}

//==================================================================================================
// Host state

TEST_F (ProcessorTest, StateBlockHoldsTheGeneratorXmlOnOneLine)
{
    PentaloomAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 8u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length counts the text without its terminating zero byte.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8));
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Generator");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "general");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "chordProgression");
}

TEST_F (ProcessorTest, StateRestoresIntoAFreshInstance)
{
    juce::MemoryBlock saved;
    juce::String savedText;
    {
        PentaloomAudioProcessor original;
        const auto custom = customGeneratorXml();
        original.pluginModel.generatorModel->setModelFromXml (custom.get());
        original.getStateInformation (saved);
        savedText = stateText (original);
        EXPECT_TRUE (savedText.contains ("Warm Pad"));
        EXPECT_TRUE (savedText.contains ("data:N57,90:0|n57:384|;"));
    }

    PentaloomAudioProcessor fresh;
    ASSERT_NE (stateText (fresh), savedText);
    testsupport::ActionRecorder messages (*fresh.pluginModel.generatorModel);

    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateText (fresh), savedText);
    EXPECT_EQ (fresh.pluginModel.generatorModel->bpm, 97.5);
    EXPECT_TRUE (messages.collect().contains ("gmSetModelFromXml"));
}

TEST_F (ProcessorTest, DamagedOrForeignStateBlocksRestoreNothing)
{
    juce::MemoryBlock valid;
    {
        PentaloomAudioProcessor other;
        const auto custom = customGeneratorXml();
        other.pluginModel.generatorModel->setModelFromXml (custom.get());
        other.getStateInformation (valid);
    }
    const auto* validBytes = static_cast<const char*> (valid.getData());
    const int validSize = (int) valid.getSize();

    const auto headerWith = [] (juce::uint32 magic, juce::uint32 length, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    };

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), foreign);

    juce::Random random (20240517);
    juce::MemoryBlock garbage (300);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    juce::MemoryBlock magicThenGarbage (garbage);
    magicThenGarbage.copyFrom (valid.getData(), 0, 8);

    struct Case { juce::String what; juce::MemoryBlock block; };
    std::vector<Case> cases {
        { "empty", {} },
        { "one byte", juce::MemoryBlock (validBytes, 1) },
        { "header only", juce::MemoryBlock (validBytes, 8) },
        { "random bytes", garbage },
        { "valid header, random text", magicThenGarbage },
        { "length 0", headerWith (0x21324356u, 0, "<Generator/>") },
        { "negative length", headerWith (0x21324356u, 0xffffffffu, "<Generator/>") },
        { "other magic number", headerWith (0x12345678u, 13, "<Generator/>") },
        { "another plug-in's state", foreign },
        { "text that is no XML", headerWith (0x21324356u, 12, "Generator!!!") },
    };
    // Cuts anywhere before the root's closing tag leave the text incomplete. (A cut inside that
    // last tag keeps every element, and the reader takes the block as whole.)
    const int closingTagStart = validSize - 1 - (int) std::strlen ("</Generator>");
    for (int size = 9; size <= closingTagStart; size += 5)
        cases.push_back ({ "cut to " + juce::String (size) + " bytes", juce::MemoryBlock (validBytes, (size_t) size) });

    PentaloomAudioProcessor processor;
    const auto before = stateText (processor);

    for (auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateText (processor), before) << c.what;
        EXPECT_EQ (processor.pluginModel.generatorModel->bpm, 120.0) << c.what;
    }

    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateText (processor), before);
}

namespace
{
    // What the plug-in writes into the host's log (juce::Logger) while it lives.
    class RecordingLogger final : public juce::Logger
    {
    public:
        RecordingLogger() { juce::Logger::setCurrentLogger (this); }
        ~RecordingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock held (lock);
            lines.add (message);
        }

        juce::StringArray linesStartingWith (const juce::String& start)
        {
            const juce::ScopedLock held (lock);
            juce::StringArray found;
            for (const auto& line : lines)
                if (line.startsWith (start))
                    found.add (line);
            return found;
        }

    private:
        juce::CriticalSection lock;
        juce::StringArray lines;
    };
}

// A state that does not read whole (a file cut in half, random bytes, another product's state) is
// refused whole, and said: a line in the host's log at once, and a notice in the open editor.
TEST_F (ProcessorTest, ARefusedStateIsSaidInTheLogAndInTheEditor)
{
    juce::MemoryBlock valid;
    {
        PentaloomAudioProcessor other;
        const auto custom = customGeneratorXml();
        other.pluginModel.generatorModel->setModelFromXml (custom.get());
        other.getStateInformation (valid);
    }

    juce::Random random (20261217);
    juce::MemoryBlock garbage (valid.getSize());
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), foreign);

    struct Case { const char* what; juce::MemoryBlock block; const char* reason; };
    const Case cases[] = {
        { "cut in half", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), "" },
        { "random bytes", garbage, "does not hold XML" },
        { "another plug-in's state", foreign, "<SomeOtherPlugin>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PentaloomAudioProcessor processor;
        const auto before = stateText (processor);
        juce::Component editor;
        processor.pluginModel.editor = &editor;
        testsupport::RecordingPlatformServices platform;
        RecordingLogger log;

        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateText (processor), before);

        const auto logged = log.linesStartingWith (PentaloomAudioProcessor::refusedStateText);
        ASSERT_EQ (logged.size(), 1) << "logged when refused, before any message is delivered";
        EXPECT_TRUE (logged[0].contains (c.reason)) << logged[0];
        EXPECT_EQ (logged[0].indexOfChar ('\n'), -1) << "one line";

        ASSERT_TRUE (testsupport::flushMessages());
        ASSERT_EQ (platform.boxes.size(), 1u);
        EXPECT_TRUE (platform.boxes[0].message.startsWith (PentaloomAudioProcessor::refusedStateText)) << platform.boxes[0].message;
        EXPECT_TRUE (platform.boxes[0].message.contains (c.reason)) << platform.boxes[0].message;
        EXPECT_EQ (platform.boxes[0].associatedComponent, &editor);
        EXPECT_EQ (stateText (processor), before);
        processor.pluginModel.editor = nullptr;
    }
}

// A host restores a session on a thread of its own, usually before any editor is open: the notice
// waits for the editor and is shown once, when it opens.
TEST_F (ProcessorTest, ARefusedStateWithoutAnEditorIsSaidWhenTheEditorOpens)
{
    PentaloomAudioProcessor processor;
    const auto before = stateText (processor);
    testsupport::RecordingPlatformServices platform;
    RecordingLogger log;

    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    const juce::MemoryBlock half (valid.getData(), valid.getSize() / 2);
    std::thread host ([&] { processor.setStateInformation (half.getData(), (int) half.getSize()); });
    host.join();

    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_TRUE (platform.boxes.empty()) << "no editor to show it in";
    EXPECT_EQ (log.linesStartingWith (PentaloomAudioProcessor::refusedStateText).size(), 1);
    EXPECT_EQ (stateText (processor), before);

    juce::Component editor;
    processor.pluginModel.editor = &editor;
    processor.editorOpened();
    ASSERT_TRUE (testsupport::flushMessages());
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_TRUE (platform.boxes[0].message.startsWith (PentaloomAudioProcessor::refusedStateText));

    processor.editorOpened();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (platform.boxes.size(), 1u) << "said once";
    processor.pluginModel.editor = nullptr;
}

TEST_F (ProcessorTest, OtherProductsStoreTheWholePluginXml)
{
    juce::MemoryBlock saved;
    juce::String savedText;
    {
        PentaloomAudioProcessor original ("0");
        original.pluginModel.setCurrentPageNumber (3, false);
        original.pluginModel.setInternalChangeNumber (42);
        original.getStateInformation (saved);
        savedText = stateText (original);
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CinderMoor");

    PentaloomAudioProcessor fresh ("0");
    testsupport::ActionRecorder messages (fresh.pluginModel);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh.pluginModel.currentPageNumber, 3);
    EXPECT_EQ (fresh.pluginModel.internalChangeNumber, 42);
    EXPECT_EQ (stateText (fresh), savedText);
    EXPECT_TRUE (messages.collect().contains ("repaintEverything"));

    // A generator state means nothing to these products.
    juce::MemoryBlock generatorState;
    juce::AudioProcessor::copyXmlToBinary (*customGeneratorXml(), generatorState);
    fresh.setStateInformation (generatorState.getData(), (int) generatorState.getSize());
    EXPECT_EQ (stateText (fresh), savedText);
}

TEST_F (ProcessorTest, OtherProductsRestoreThePreviewSound)
{
    struct Case { const char* general; int soundType; bool muted; };
    const Case cases[] = {
        { "<general soundNumber=\"0\" soundName=\"Keys\"/>", SynthAudioSource::noSound,   true },
        { "<general soundName=\"Keys\"/>",                   SynthAudioSource::noSound,   true },
        { "<general soundNumber=\"2\" soundName=\"Keys\"/>", SynthAudioSource::sineSound, false },
        // Not a sound number: the sound stays as it was, the name and the gain are still taken.
        { "<general soundNumber=\"7\" soundName=\"Keys\"/>", -1,                          false },
    };

    for (const auto& c : cases)
    {
        PentaloomAudioProcessor processor ("0");
        auto& synth = processor.pluginModel.synthAudioSource;
        synth.setUsingSineWaveSound();
        synth.patchGain = 0.3f;

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<CinderMoor>" + juce::String (c.general)
                                                                + "<page/><page index=\"12\"/></CinderMoor>"), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // the restored sound is switched to on the synthesizer's loader thread
        synth.startLoading();
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));

        EXPECT_EQ (synth.soundType, c.soundType < 0 ? SynthAudioSource::sineSound : c.soundType) << c.general;
        EXPECT_EQ (synth.isMuted, c.muted) << c.general;
        EXPECT_EQ (synth.soundName, "Keys") << c.general;
        EXPECT_EQ (synth.patchGain.load(), 1.0f) << c.general;
    }
}

// The loader thread writes a restored or chosen sound's name only once it runs: a state the host
// saves before then holds that sound, not the one it replaces.
TEST_F (ProcessorTest, AStateSavedBeforeTheChosenSoundIsLoadedKeepsTheChoice)
{
    PentaloomAudioProcessor processor ("0");
    auto& synth = processor.pluginModel.synthAudioSource;
    const auto savedSoundName = [&processor]
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = OutsideXml::parseStateBlock (saved.getData(), (int) saved.getSize()).element;
        return xml != nullptr && xml->getChildByName ("general") != nullptr
                   ? xml->getChildByName ("general")->getStringAttribute ("soundName")
                   : juce::String ("(no state)");
    };

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<CinderMoor><general soundNumber=\"2\" soundName=\"Keys\"/></CinderMoor>"), block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (savedSoundName(), "Keys");

    synth.changeSound ("Warm Pad");
    EXPECT_EQ (savedSoundName(), "Warm Pad");

    synth.startLoading();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (savedSoundName(), "Warm Pad");
}

// A state's sound name is a name inside the sounds folders: one that leads out of them (to a
// SoundFont elsewhere, or to a named pipe, which blocked the restore for good) names no installed
// sound, so the restore plays "Grand Piano" as for any sound that is not installed.
TEST_F (ProcessorTest, OtherProductsTakeNoSoundNameFromOutsideTheSoundsFolders)
{
    const auto userSounds = SynthAudioSource::getUserSoundsFolder();
    const auto piano = userSounds.getChildFile ("Grand Piano.sf2");
    ASSERT_TRUE (userSounds.createDirectory());
    ASSERT_TRUE (juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2").createSymbolicLink (piano, true));

    testsupport::TemporaryFolder elsewhere;
    ASSERT_TRUE (juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2").createSymbolicLink (elsewhere.get().getChildFile ("Evil.sf2"), true));
    testsupport::makeNamedPipe (elsewhere.get().getChildFile ("Pipe.sf2"));
    const auto up = elsewhere.get().getRelativePathFrom (userSounds);
    const auto upFromShared = elsewhere.get().getRelativePathFrom (SynthAudioSource::getSharedSoundsFolder());

    const juce::String names[] = {
        up + "/Evil", upFromShared + "/Evil", up + "/Pipe", upFromShared + "/Pipe", up + "/Evil_instrument2",
        elsewhere.get().getChildFile ("Evil").getFullPathName(), elsewhere.get().getChildFile ("Pipe").getFullPathName(),
    };

    for (const char* variant : { "0", "1" })
    {
        for (const auto& name : names)
        {
            SCOPED_TRACE (juce::String ("variant ") + variant + ", " + name);
            PentaloomAudioProcessor processor (variant);
            auto& synth = processor.pluginModel.synthAudioSource;

            juce::XmlElement state (processor.pluginModel.loadSave->rootName);
            auto* general = state.createNewChildElement ("general");
            general->setAttribute ("soundNumber", 3);
            general->setAttribute ("soundName", name);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (state, block);

            testsupport::withinHangGuard ("the restore", [&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
            synth.startLoading();
            ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
            EXPECT_EQ (synth.soundName, "Grand Piano");
            EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), piano.getFullPathName());
        }
    }
}

// Host states that hung, overflowed or over-read the old parser, for both kinds of state: each is
// ignored, and the instance's own state still saves and restores into a fresh instance unchanged.
TEST_F (ProcessorTest, HostileStateBlocksAreIgnoredAndTheStateStillRoundTrips)
{
    juce::String deep;
    for (int i = 0; i < 60000; ++i)
        deep << "<page>";

    const auto blockOf = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size() + 1);
        return out.getMemoryBlock();
    };

    for (const char* variant : { "2", "0" })
    {
        SCOPED_TRACE (variant);
        const juce::String root (juce::String (variant) == "2" ? "Generator" : "CinderMoor");
        const std::vector<juce::MemoryBlock> hostile {
            blockOf ("<" + root.toStdString() + "><?x?>"),
            blockOf ("<" + root.toStdString() + ">" + deep.toStdString()),
            blockOf ("<" + root.toStdString() + "><general soundName=\"\xf0\x9f\x8e\"/></" + root.toStdString() + ">"),
        };

        PentaloomAudioProcessor processor (variant);
        processor.pluginModel.setCurrentPageNumber (4, false);
        if (auto* page = processor.pluginModel.pages[0])
            processor.pluginModel.getPatternModelForId (page->patternIds[0])->setFromPatternString ("0|1V(50)|#|2{r(50)}");
        const auto before = stateText (processor);
        ASSERT_TRUE (before.isNotEmpty());

        for (const auto& block : hostile)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (stateText (processor), before);
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        PentaloomAudioProcessor fresh (variant);
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (stateText (fresh), before);
    }
}

// The restore opens the chord page only once the message thread delivers its message: a save in
// between (as a host makes right after restoring) wrote the first page. Whatever page was
// restored, a save right after it and a save once the page is open both write it back.
TEST_F (ProcessorTest, ASaveRightAfterARestoreWritesTheRestoredPage)
{
    const auto savedPage = [] (PentaloomAudioProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = OutsideXml::parseStateBlock (saved.getData(), (int) saved.getSize()).element;
        return xml != nullptr && xml->getChildByName ("general") != nullptr
                   ? xml->getChildByName ("general")->getIntAttribute ("currentPageIndex", -1)
                   : -1;
    };

    for (const int page : { 2, 1, 0 })
    {
        PentaloomAudioProcessor processor;
        auto xml = customGeneratorXml();
        xml->getChildByName ("general")->setAttribute ("currentPageIndex", page);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (savedPage (processor), page) << "right after the restore";

        ASSERT_TRUE (testsupport::pumpMessages());
        EXPECT_EQ ((int) processor.pluginModel.generatorModel->currentPageIndex, page);
        EXPECT_EQ (savedPage (processor), page) << "once the page is open";
    }
}

// A current page that names no page keeps the current one instead of being stored and saved back.
TEST_F (ProcessorTest, ACurrentPageOutsideThePagesIsIgnored)
{
    for (const char* number : { "99", "12", "-1", "99999999999" })
    {
        PentaloomAudioProcessor processor ("0");
        processor.pluginModel.setCurrentPageNumber (3, false);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<CinderMoor><general currentPageNumber=\"" + juce::String (number)
                                                                + "\" soundNumber=\"2\"/></CinderMoor>"), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.pluginModel.currentPageNumber, 3) << number;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = OutsideXml::parseStateBlock (saved.getData(), (int) saved.getSize()).element;
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("general")->getIntAttribute ("currentPageNumber"), 3) << number;
    }
}

// A page whose scale does not hold its root, played in the mode that builds its table around the
// root: the note table has no candidates, and the engine plays on without dividing by zero.
TEST_F (ProcessorTest, AScaleWithoutItsRootPlaysOnTheAudioPath)
{
    const double rate = 44100.0;
    PentaloomAudioProcessor processor ("0");
    processor.prepareToPlay (rate, 512);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (
        "<CinderMoor><general currentPageNumber=\"0\" soundNumber=\"2\"/>"
        "<page index=\"0\" versionCode=\"3.0\" patternTriggerType=\"1\" scaleRootNote=\"0\" scaleNoteJumpArray=\"1\">"
        "<pattern versionCode=\"1.0\" index=\"0\" version=\"1.0\" active=\"1\" hasBeenTouched=\"1\" length=\"4\" mode=\"4\""
        " startHere=\"1\" noteLength=\"24\" channel=\"1\">"
        "<patternsteps length=\"4\"><step index=\"0\" stepType=\"2\" noteValue=\"1\"/><step index=\"1\" stepType=\"2\" noteValue=\"-3\"/>"
        "<step index=\"2\" stepType=\"2\" noteValue=\"2\"/><step index=\"3\" stepType=\"1\"/></patternsteps>"
        "</pattern></page></CinderMoor>"), block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor.pluginModel.pages[0]->scaleModel.getScaleNoteJumpArrayAsString(), "1");

    clocktest::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);

    for (int i = 0; i < 40; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            for (int note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        const auto out = runBlock (processor, head, rate, 512, midi);
        for (const auto metadata : out)
            if (metadata.getMessage().isNoteOn())
            {
                EXPECT_TRUE (metadata.getMessage().getNoteNumber() >= 0 && metadata.getMessage().getNoteNumber() <= 127);
            }
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    PentaloomAudioProcessor fresh ("0");
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    // the restored sound's name is written on the synthesizer's loader thread
    fresh.pluginModel.synthAudioSource.startLoading();
    ASSERT_TRUE (fresh.pluginModel.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (stateText (fresh), stateText (processor));
}
