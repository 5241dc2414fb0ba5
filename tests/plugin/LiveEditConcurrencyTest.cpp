// The sibling products' live engine plays page 0 on the audio thread while the editor changes it on
// another. A block must never read storage that a change freed (a scale's jump array read by the
// note tables and the transforms) nor a transformer chain half set.
#include "TestSupport.h"
#include "foundation/NoteArray.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;

    void prepareLiveModel (PluginModel& model, int blockSize)
    {
        for (auto* page : model.pages)
            page->muteMessages = true;

        model.sampleRate = rate;
        model.synthAudioSource.prepareToPlay (blockSize, rate);
        model.prepareLiveEngine (blockSize);
        model.calculateTickAdder (false);
    }

    // Page 0 as a group of a leading pattern and two children that start a note on every step.
    void buildPlayingPage (PluginModel& model, int steps)
    {
        auto& page = *model.pages[0];
        juce::StringArray tokens;
        for (int s = 0; s < steps; ++s)
            tokens.add (juce::String (s % 3));

        for (int k = 0; k < 3; ++k)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[k]);
            pattern->setFromPatternString (tokens.joinIntoString ("|"));
            pattern->setActive (1, true);
            pattern->setMode (NoteArray::modeScale);
            pattern->setChannel (1 + k);
            pattern->setNoteLength (24);
            pattern->setGate (0.5);
            pattern->setInputSource (k == 0 ? 0 : -1);
        }
        page.setPatternTriggerType (1);
    }
}

// Every scale and transformer change the editor can make to the playing page, each replacing
// storage that a block reads, while blocks with held chords run through transformers whose codes
// read the scale. Under the sanitizers a read of freed storage or a racing store fails the run.
TEST (LiveEditConcurrency, ScaleAndTransformerEditsWhileBlocksRunNeverTouchFreedStorage)
{
    PluginModel model;
    constexpr int blockSize = 256;
    prepareLiveModel (model, blockSize);
    buildPlayingPage (model, 64);
    auto& page = *model.pages[0];
    auto* pattern = model.getPatternModelForId (page.patternIds[1]);
    page.inputTransformer.setValuesFromString ("4,9,20,0,0,0,0_1001");
    model.setLiveBlockProcessing (true);

    constexpr int enoughBlocks = 3000, enoughChanges = 1500;
    std::atomic<int> blocks { 0 }, changes { 0 };
    testsupport::ThreadBarrier start (2);
    int noteOns = 0;

    std::thread audio ([&]
    {
        const std::array<std::array<int, 4>, 3> chords { { { 48, 60, 64, 67 }, { 50, 62, 65, 69 }, { 45, 57, 60, 64 } } };
        juce::MidiBuffer midi;
        start.arriveAndWait();

        for (int b = 0; blocks.load() < enoughBlocks || changes.load() < enoughChanges; ++b)
        {
            midi.clear();
            const auto& chord = chords[(size_t) ((b / 12) % 3)];
            for (int note : chord)
                if (b % 12 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                else if (b % 12 == 11)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            for (const auto metadata : model.processBlock (blockSize, midi, nullptr, nullptr, nullptr))
                noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
            ++blocks;
        }
    });

    juce::Random random (54);
    start.arriveAndWait();
    while (changes.load() < enoughChanges || blocks.load() < enoughBlocks)
    {
        switch (random.nextInt (5))
        {
            case 0: page.scaleModel.setRootNote (random.nextInt (12)); break;
            case 1: page.scaleModel.setScaleNumber (random.nextInt (ScaleModel::numScales)); break;
            case 2:
            {
                // Jump arrays of other lengths: each takes new storage and frees the old.
                juce::String jumps ("0");
                for (int j = random.nextInt (12); --j >= 0;)
                    jumps << juce::String (1 + random.nextInt (3));
                page.scaleModel.setScaleNoteJumpArrayFromString (jumps);
                break;
            }
            case 3:
                page.inputTransformer.setValuesFromString (random.nextBool() ? "4,9,20,0,0,0,0_1001" : "24,6,0,0,0,0,0_1001");
                break;
            default:
                pattern->inputTransformer.setFxValue (random.nextInt (InputTransformer::numSlots), random.nextInt (25));
                model.inputTransformer.setValuesFromString (random.nextBool() ? "8,13,0,0,0,0,0_1" : "");
                break;
        }
        ++changes;
        std::this_thread::yield();
    }

    audio.join();
    model.setLiveBlockProcessing (false);

    EXPECT_GT (noteOns, 100) << "the held chords played";
}

namespace
{
    // Two contents of page 0 that differ in every pattern: pattern k of content c has its own
    // length and every step a note whose value names c and k. Pattern 29 is the one the editor also
    // writes on its own, as one of two 512-step patterns that differ in length and in every step.
    constexpr int editedPattern = PageModel::numPatterns - 1;

    int contentLength (int content, int k) { return content == 0 ? 5 + k : 40 + 3 * k; }
    int contentNote (int content, int k) { return 100 * (content + 1) + k; }

    juce::String repeatedNote (int note, int steps)
    {
        juce::StringArray tokens;
        for (int s = 0; s < steps; ++s)
            tokens.add (juce::String (note));
        return tokens.joinIntoString ("|");
    }

    const int writtenLengths[2] { PatternModel::maximumLength, 300 };
    const int writtenNotes[2] { 7, 9 };

    void setPageContent (PluginModel& model, int content)
    {
        auto& page = *model.pages[0];
        for (int k = 0; k < PageModel::numPatterns; ++k)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[k]);
            pattern->setFromPatternString (k == editedPattern ? repeatedNote (writtenNotes[0], writtenLengths[0])
                                                              : repeatedNote (contentNote (content, k), contentLength (content, k)));
            pattern->setActive (k < 3 ? 1 : 0, true);
            pattern->hasBeenTouched = 1;
            pattern->setChannel (1 + k % 3);
            pattern->setMode (NoteArray::modeScale);
            pattern->setInputSource (k == 0 || k >= 3 ? 0 : -1);
        }
        page.setPatternTriggerType (1);
    }

    // Which content a pattern holds whole (-1 for none of them).
    int wholeContentOf (PatternModel& pattern, int k)
    {
        for (int content = 0; content < 2; ++content)
        {
            const int length = k == editedPattern ? writtenLengths[content] : contentLength (content, k);
            const int note = k == editedPattern ? writtenNotes[content] : contentNote (content, k);
            if (pattern.length != length || pattern.steps.size() < length)
                continue;

            bool whole = true;
            for (int s = 0; whole && s < length; ++s)
            {
                const auto* step = pattern.steps.getUnchecked (s);
                whole = step->isNote && step->noteValue == note;
            }

            if (whole)
                return content;
        }
        return -1;
    }

    // The content that every pattern of the page but the edited one holds whole, -1 for a page of
    // mixed contents; the edited pattern must hold one of its two patterns whole.
    int wholePageContent (PageModel& page)
    {
        int seen = -2;
        for (int k = 0; k < PageModel::numPatterns; ++k)
        {
            auto* pattern = page.findPattern (page.patternIds[k]);
            if (pattern == nullptr)
                return -1;
            const int content = wholeContentOf (*pattern, k);
            if (content < 0)
                return -1;
            if (k == editedPattern)
                continue;
            if (seen != -2 && seen != content)
                return -1;
            seen = content;
        }
        return seen;
    }
}

// A page load, a page preset read into the playing page and a 512-step pattern write each reach
// the engine between two blocks as a whole, while scale and transformer changes run beside them:
// the blocks check, in the same hold of the engine's state as their processing, that every pattern
// of the page they play belongs to the old page or every one to the new page.
TEST (LiveEditConcurrency, EveryBlockPlaysTheWholeOldOrTheWholeNewPage)
{
    PluginModel model;
    constexpr int blockSize = 256;
    prepareLiveModel (model, blockSize);
    auto& page = *model.pages[0];

    testsupport::TemporaryFolder folder;
    std::array<std::unique_ptr<juce::XmlElement>, 2> pageXml;
    std::array<juce::File, 2> presetFiles;
    for (int content = 1; content >= 0; --content)
    {
        setPageContent (model, content);
        pageXml[(size_t) content].reset (model.loadSave->getXmlForPageModel (&page, 0, true));
        presetFiles[(size_t) content] = folder.get().getChildFile ("page" + juce::String (content) + ".xml");
        ASSERT_TRUE (pageXml[(size_t) content]->writeTo (presetFiles[(size_t) content]));
    }
    ASSERT_EQ (wholePageContent (page), 0);
    model.setLiveBlockProcessing (true);

    // Every round loads the other content, by page load or by preset read, and each write of the
    // edited pattern alternates its two forms.
    constexpr int rounds = 61;
    std::atomic<bool> editorDone { false };
    testsupport::ThreadBarrier start (2);
    int blocks = 0, mixedBlocks = 0;
    std::array<int, 2> blocksOfContent {};

    auto runCheckedBlock = [&] (juce::MidiBuffer& midi, int b)
    {
        midi.clear();
        if (b % 16 == 0)
            for (int note : { 48, 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        else if (b % 16 == 15)
            for (int note : { 48, 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        const EngineGate::Scope block (&model.engineStateGate);
        model.processBlock (blockSize, midi, nullptr, nullptr, nullptr);
        const int content = wholePageContent (*model.enginePage (0));
        if (content < 0)
            ++mixedBlocks;
        else
            ++blocksOfContent[(size_t) content];
        ++blocks;
    };

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        int b = 0;
        runCheckedBlock (midi, b++);
        start.arriveAndWait();
        while (! editorDone.load())
            runCheckedBlock (midi, b++);
        runCheckedBlock (midi, b++);
    });

    juce::Random random (541);
    start.arriveAndWait();
    for (int round = 1; round <= rounds; ++round)
    {
        const int content = round % 2;
        if (round % 3 == 0)
            model.loadPageFromFilename (&page, presetFiles[(size_t) content].getFullPathName());
        else
            model.loadSave->setPageModelFromXml (&page, pageXml[(size_t) content].get(), true, true);

        model.getPatternModelForId (page.patternIds[editedPattern])
            ->setFromPatternString (repeatedNote (writtenNotes[1], writtenLengths[1]));
        page.scaleModel.setRootNote (random.nextInt (12));
        page.scaleModel.setScaleNumber (random.nextInt (ScaleModel::numScales));
        page.inputTransformer.setValuesFromString (random.nextBool() ? "4,9,20,0,0,0,0_1001" : "24,6,0,0,0,0,0_1001");
        model.getPatternModelForId (page.patternIds[editedPattern])
            ->setFromPatternString (repeatedNote (writtenNotes[0], writtenLengths[0]));
    }
    editorDone = true;
    audio.join();
    model.setLiveBlockProcessing (false);

    EXPECT_EQ (mixedBlocks, 0) << "of " << blocks << " blocks";
    // The first block played content 0, the last one content 1 of the last round's load.
    EXPECT_GT (blocksOfContent[0], 0);
    EXPECT_GT (blocksOfContent[1], 0);
}

// An editor that holds the engine's gate, in the middle of a change, keeps no live block waiting:
// the blocks go on playing the page as it was before the change (no note on the new channel while
// the editor is parked), and the change reaches them once the editor lets go. Blocks that waited
// for the gate would all be stuck until the editor's hang guard let go.
TEST (LiveEditConcurrency, LiveBlocksGoOnWhileAnEditorHoldsTheGateAndPlayItsChangeOnceItLetsGo)
{
    PluginModel model;
    constexpr int blockSize = 256;
    prepareLiveModel (model, blockSize);
    buildPlayingPage (model, 8);
    auto& page = *model.pages[0];
    auto* leading = model.getPatternModelForId (page.patternIds[0]);
    leading->setNoteLength (6);
    model.setLiveBlockProcessing (true);

    constexpr int oldChannel = 1, newChannel = 5, blocksWhileParked = 400, mostBlocksAfter = 4000;
    testsupport::ThreadBarrier parked (2);
    juce::WaitableEvent blocksDone;
    std::atomic<int> blocks { 0 };
    int blocksWhenLetGo = -1;

    std::thread editor ([&]
    {
        {
            const EngineGate::Scope hold (&model.getEngineGate());
            leading->setChannel (newChannel);
            parked.arriveAndWait();
            blocksDone.wait (testsupport::hangGuardMilliseconds);
            blocksWhenLetGo = blocks.load();
        }
        parked.arriveAndWait();
    });

    juce::MidiBuffer midi;
    auto runBlock = [&] (std::array<int, 17>& noteOnsByChannel)
    {
        midi.clear();
        if (blocks.load() == 0)
            for (int note : { 48, 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        for (const auto metadata : model.processBlock (blockSize, midi, nullptr, nullptr, nullptr))
            if (metadata.getMessage().isNoteOn())
                ++noteOnsByChannel[(size_t) metadata.getMessage().getChannel()];
        ++blocks;
    };

    parked.arriveAndWait();
    std::array<int, 17> whileParked {};
    for (int b = 0; b < blocksWhileParked; ++b)
        runBlock (whileParked);
    blocksDone.signal();

    parked.arriveAndWait();
    editor.join();
    std::array<int, 17> afterwards {};
    for (int b = 0; b < mostBlocksAfter && afterwards[(size_t) newChannel] == 0; ++b)
        runBlock (afterwards);
    model.setLiveBlockProcessing (false);

    EXPECT_EQ (blocksWhenLetGo, blocksWhileParked) << "blocks waited for the editor";
    EXPECT_GT (whileParked[(size_t) oldChannel], 0);
    EXPECT_EQ (whileParked[(size_t) newChannel], 0) << "a block played the change before it was made whole";
    EXPECT_GT (afterwards[(size_t) newChannel], 0) << "the change never reached the engine";
}

// The other way round: a block in progress keeps no editor waiting, however many changes pile up
// before the next block comes. That block plays the last of them. An editor that waited for the
// block would still be waiting when the block's hang guard let go.
TEST (LiveEditConcurrency, AnEditorNeverWaitsForABlockInProgressAndTheNextBlockPlaysItsLastChange)
{
    PluginModel model;
    constexpr int blockSize = 256, changes = 40;
    prepareLiveModel (model, blockSize);
    buildPlayingPage (model, 8);
    auto& page = *model.pages[0];
    auto* leading = model.getPatternModelForId (page.patternIds[0]);
    model.setLiveBlockProcessing (true);

    juce::MidiBuffer midi;
    model.processBlock (blockSize, midi, nullptr, nullptr, nullptr);
    ASSERT_EQ (model.enginePage (0)->findPattern (leading->id)->channel, 1);

    juce::WaitableEvent editorDone;
    bool finishedWhileTheBlockRan = false;
    std::thread editor ([&]
    {
        for (int c = 0; c < changes; ++c)
            leading->setChannel (1 + (c + 1) % 16);
        editorDone.signal();
    });

    {
        // Held as a block holds it while it runs.
        const EngineGate::Scope blockInProgress (&model.engineStateGate);
        finishedWhileTheBlockRan = editorDone.wait (testsupport::hangGuardMilliseconds);
    }
    editor.join();

    model.processBlock (blockSize, midi, nullptr, nullptr, nullptr);
    const int lastChannel = 1 + changes % 16;
    EXPECT_TRUE (finishedWhileTheBlockRan) << "the editor waited for the block in progress";
    EXPECT_EQ (leading->channel, lastChannel);
    EXPECT_EQ (model.enginePage (0)->findPattern (leading->id)->channel, lastChannel) << "the next block plays the last change";
    model.setLiveBlockProcessing (false);
}
