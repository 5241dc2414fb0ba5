/*
 * Checks how the generator model saves its state as XML, restores it from good and damaged text,
 * and reacts to the messages of its chord progression. Most tests restore a state whose values
 * differ from the defaults, then compare fields, the saved text or the order of logged messages. A
 * restore stays silent while it runs and reports once at its end; messages that depend on it, such
 * as opening page 2, follow afterwards. The last tests add patches by script and follow their
 * names, the active patch and their generated data through restores and confirmations.
 */
#include "GeneratorTestSupport.h"
#include "patches/PatchModel.h"

#include <cmath>

using namespace generatortest;

namespace
{
    // Settings that all differ from the defaults, and a progression in both halves.
    const char* const customState =
        "<Generator>"
        "<general currentPageIndex=\"1\" bpm=\"97.5\" swing=\"0.62\" swingType=\"8\" speedModificator=\"2.0\""
        " soundName=\"Warm Pad\" hashCodeForChordsAndScale=\"-77\" octaveShift=\"-1\" scaleRootNote=\"9\""
        " scaleNumber=\"5\" scaleNoteJumpArray=\"0212213\" searchString=\"bass\" outputGain=\"0.75\"/>"
        "<chordProgression midiFile=\"bpm:97.5;mt:4;mb:4;tpq:96;sRoot:9;sScale:5;data:N45,100:0|N57,100:0|n45:384|n57:384|;\""
        " originalMidiFile=\"bpm:97.5;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:N57,90:0|n57:384|;\"/>"
        "</Generator>";

    // Each test gets a fresh plugin. The references point into it, so the plugin has to be
    // declared first.
    class GeneratorModelTest : public ::testing::Test
    {
    protected:
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        ChordProgressionModel& chords = *plugin.generatorModel->chordProgressionModel;

        // Without this the patches that tests add would not start at index 0, and numbered names
        // such as Walk 002 could depend on the library.
        GeneratorModelTest() { removeBuiltInLibrary (generator); }

        void restore (const juce::String& text)
        {
            const auto xml = parseState (text);
            // Leaves only this helper when it fails; the calling test goes on, so the printed text
            // tells which state could not be parsed.
            ASSERT_NE (xml, nullptr) << text;
            generator.setModelFromXml (xml.get());
        }
    };
}

TEST_F (GeneratorModelTest, FreshStateReadByPythonHasTheDefaultsInOrder)
{
    const auto python = testsupport::findPythonWithMido();
    // A missing interpreter fails the test rather than skipping it.
    ASSERT_TRUE (python.isNotEmpty()) << "python3 is needed (scripts/setup-deps.sh installs it)";

    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("state.xml");
    // Written by JUCE and read back by Python's own parser, so the check of names, order and
    // number format does not rely on the code that wrote the file.
    ASSERT_TRUE (generator.getXmlFromModel()->writeTo (file));

    const auto result = testsupport::runProcess (
        { python, "-c",
          "import sys, xml.etree.ElementTree as ET\n"
          "root = ET.parse(sys.argv[1]).getroot()\n"
          "print(root.tag)\n"
          "for child in root:\n"
          "    print(child.tag, len(child), repr(child.text))\n"
          "    for name, value in child.attrib.items():\n"
          "        print('  ' + name + '=' + value)\n",
          file.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0u) << result.output;

    // After each element name come its number of children and its text, so "0 None" means no
    // children and no text. The attributes are listed in the order in which they were saved.
    const auto expected = juce::StringArray {
        "Generator",
        "general 0 None",
        "  currentPageIndex=0",
        "  bpm=120.0",
        "  swing=0.5",
        "  swingType=16",
        "  speedModificator=1.0",
        "  soundName=Automatic",
        "  hashCodeForChordsAndScale=0",
        "  octaveShift=0",
        "  scaleRootNote=0",
        "  scaleNumber=2",
        "  scaleNoteJumpArray=011111111111",
        "  searchString=",
        "  selectedTags=",
        "  activePatchModelName=",
        "  outputGain=1.0",
        "chordProgression 0 None",
        "  midiFile=" + emptyRecord(),
        "  originalMidiFile=" + emptyRecord(),
    }.joinIntoString ("\n");

    // Python ends the last line with a newline that the joined lines lack, hence the trim.
    EXPECT_EQ (result.output.trim(), expected);
}

TEST_F (GeneratorModelTest, SaveThenRestoreIntoAFreshInstanceGivesTheSameState)
{
    const auto freshText = stateText (generator);
    restore (customState);
    const auto savedText = stateText (generator);
    // Guards the comparison below: had the restore changed nothing, two fresh instances would
    // agree without proving anything.
    ASSERT_NE (savedText, freshText);

    PluginModel otherPlugin;
    auto& other = *otherPlugin.generatorModel;
    // The parsed tree is a temporary that is gone after this statement, so the model must take
    // what it needs during the call.
    other.setModelFromXml (parseState (savedText).get());

    EXPECT_EQ (stateText (other), savedText);
    EXPECT_EQ (other.currentPageIndex, 1);
    EXPECT_EQ (other.bpm.load(), 97.5);
    EXPECT_EQ (other.swing, 0.62);
    EXPECT_EQ (other.swingType, 8);
    EXPECT_EQ (other.speedModificator, 2.0);
    EXPECT_EQ (other.soundName, "Warm Pad");
    EXPECT_EQ (other.hashCodeForChordsAndScale, -77);
    EXPECT_EQ (other.octaveShift, -1);
    EXPECT_EQ (other.scaleModel.getScaleNameIncludingRoot(), "A Melodic Minor");
    // The stored jump array wins over the table entry of the scale number.
    EXPECT_EQ (other.scaleModel.getScaleNoteJumpArrayAsString(), "0212213");
    EXPECT_EQ (other.searchString, "bass");
    EXPECT_TRUE (savedText.contains ("outputGain=\"0.75\""));

    // The current record holds two notes and the original one, each with a note-on and a note-off,
    // which gives four and two events.
    const auto progressions = other.chordProgressionModel->getProgressions();
    EXPECT_EQ (progressions->currentSequence.getNumEvents(), 4);
    EXPECT_EQ (progressions->originalSequence.getNumEvents(), 2);
    ASSERT_EQ (progressions->currentFile.getNumTracks(), 1);
    EXPECT_EQ (progressions->currentFile.getTimeFormat(), 96);
    // The records carry the generator's tempo of the moment.
    EXPECT_TRUE (savedText.contains ("midiFile=\"bpm:97.5;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:N45,100:0|N57,100:0|n45:384|n57:384|;\""));
}

TEST_F (GeneratorModelTest, OnlyAGeneratorElementIsRestoredWhateverItsCase)
{
    struct Case { const char* tag; bool accepted; };
    // Generators and Gen show that the whole name has to match, not just its beginning.
    const Case cases[] = {
        { "Generator", true }, { "generator", true }, { "GENERATOR", true },
        { "Generators", false }, { "Gen", false }, { "general", false }, { "SomeOtherPlugin", false },
    };

    for (const auto& c : cases)
    {
        // Back to 120 before each case, so that the 97.5 of an accepted state cannot be mistaken
        // for the result of the next one.
        restore ("<Generator><general bpm=\"120\"/></Generator>");
        // Created after the reset, whose own gmSetModelFromXml would otherwise make a rejected tag
        // look accepted.
        MessageLog log { &generator, &chords };

        // "Generator>" occurs in the opening and in the closing tag, so one replacement renames
        // both and the text stays well formed.
        const auto text = juce::String (customState).replace ("Generator>", juce::String (c.tag) + ">");
        restore (text);

        EXPECT_EQ (generator.bpm.load(), c.accepted ? 97.5 : 120.0) << c.tag;
        EXPECT_EQ (log.collect().contains ("gmSetModelFromXml"), c.accepted) << c.tag;
    }
}

TEST_F (GeneratorModelTest, NoMessageFallsIntoARestoreAndTheRestoreMessageComesLast)
{
    // Every kind of value the restore changes, including a progression and a scale.
    MessageLog log { &generator, &chords };

    restore (customState);
    // The edit page hands the progression to the host-synced player after the restore.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "gmSetMidiFileForDawPlay", "gmPageIndex", "gmSetModelFromXml" }));
    EXPECT_EQ (generator.currentPageIndex, 1);

    // Page 2 opens only when the confirmation arrives, after the restore has ended.
    log.messages.clear();
    restore (juce::String (customState).replace ("currentPageIndex=\"1\"", "currentPageIndex=\"2\""));
    EXPECT_EQ (log.collect(), juce::StringArray ({ "cpmTransformedChordProgressionIsOK", "gmSetModelFromXml",
                                                   "gmFilterPatches", "gmPageIndex" }));
    // Read after collect, because the page changes only once the confirmation has been delivered.
    EXPECT_EQ (generator.currentPageIndex, 2);

    // A state for page 0 resets the page inside the restore, so no page message is sent.
    log.messages.clear();
    restore ("<Generator><general currentPageIndex=\"0\"/></Generator>");
    EXPECT_EQ (log.collect(), juce::StringArray ({ "gmSetModelFromXml" }));

    // The gate is open again: the same operations after the restore are delivered.
    log.messages.clear();
    // Called directly, the progression reports its own restore; as part of a generator restore it
    // stayed silent above.
    chords.setModelFromXml (parseState ("<chordProgression/>").get());
    chords.init();
    EXPECT_EQ (log.collect(), juce::StringArray ({ "cpmSetModelFromXml", "cpmInit" }));
}

TEST_F (GeneratorModelTest, DamagedHostStatesRestoreToAWorkingModel)
{
    struct Expect
    {
        // These are the values of a fresh model. A value that is missing or unusable goes back to
        // them, not to the one held before the restore.
        double bpm = 120.0, swing = 0.5, speed = 1.0;
        int swingType = 16, octaveShift = 0, root = 0, scaleNumber = 2, page = 0;
        juce::String jumps = "011111111111";
        // The gain of the state restored before each case; a state without a usable gain keeps it.
        float gain = 0.75f;
    };

    struct Case { const char* what; const char* text; Expect expect; };
    // Starts from the defaults and applies one change, so a case names only the values that should
    // differ.
    const auto with = [] (auto change) { Expect e; change (e); return e; };

    // Text is read up to its first unusable character, so "  90bpm" gives 90 while "fast" gives
    // the default. An unusable jump array falls back to the entry of the scale number, here
    // 0221222 for scale 0. With a general nested in a general, the outer tempo of 80 counts, and a
    // bpm on an unknown element is ignored.
    const Case cases[] = {
        { "tempo 0",                "<Generator><general bpm=\"0\"/></Generator>", {} },
        { "negative tempo",         "<Generator><general bpm=\"-60\"/></Generator>", {} },
        { "tempo overflowing",      "<Generator><general bpm=\"1e999\"/></Generator>", {} },
        { "tempo not a number",     "<Generator><general bpm=\"nan\"/></Generator>", {} },
        { "tempo as text",          "<Generator><general bpm=\"fast\"/></Generator>", {} },
        { "tempo with a suffix",    "<Generator><general bpm=\"  90bpm\"/></Generator>", with ([] (Expect& e) { e.bpm = 90.0; }) },
        { "speed 0",                "<Generator><general speedModificator=\"0\"/></Generator>", {} },
        { "negative speed",         "<Generator><general speedModificator=\"-2\"/></Generator>", {} },
        { "scale past the table",   "<Generator><general scaleNumber=\"18\"/></Generator>", {} },
        { "negative scale",         "<Generator><general scaleNumber=\"-1\"/></Generator>", {} },
        { "huge scale number",      "<Generator><general scaleNumber=\"99999999999999\"/></Generator>", {} },
        { "root past B",            "<Generator><general scaleRootNote=\"12\"/></Generator>", {} },
        { "negative root",          "<Generator><general scaleRootNote=\"-3\"/></Generator>", {} },
        { "gain not a number",      "<Generator><general outputGain=\"nan\"/></Generator>", {} },
        { "negative gain",          "<Generator><general outputGain=\"-1\"/></Generator>", {} },
        { "usable gain",            "<Generator><general outputGain=\"0.5\"/></Generator>", with ([] (Expect& e) { e.gain = 0.5f; }) },
        { "swing type 0",           "<Generator><general swingType=\"0\"/></Generator>", {} },
        { "swing type 7",           "<Generator><general swingType=\"7\"/></Generator>", {} },
        { "octave shift overflows", "<Generator><general octaveShift=\"2147483647\"/></Generator>", {} },
        { "swing beyond 1",         "<Generator><general swing=\"3\"/></Generator>", {} },
        { "page 5",                 "<Generator><general currentPageIndex=\"5\"/></Generator>", {} },
        { "jump array of letters",  "<Generator><general scaleNumber=\"0\" scaleNoteJumpArray=\"abc\"/></Generator>",
                                     with ([] (Expect& e) { e.scaleNumber = 0; e.jumps = "0221222"; }) },
        { "empty jump array",       "<Generator><general scaleNoteJumpArray=\"\"/></Generator>", {} },
        { "no children",            "<Generator/>", {} },
        { "empty general",          "<Generator><general/><chordProgression/></Generator>", {} },
        { "text beside children",   "<Generator><general bpm=\"80\">loose text<general bpm=\"70\"/>more</general>"
                                     "<chordProgression>text<x/></chordProgression></Generator>",
                                     with ([] (Expect& e) { e.bpm = 80.0; }) },
        { "garbage records",        "<Generator><chordProgression midiFile=\"N;;|:|x\" originalMidiFile=\"data:Nq,:|n:|\"/></Generator>", {} },
        { "unknown children",       "<Generator><foo bpm=\"80\"/><general><bar/></general></Generator>", {} },
    };

    for (const auto& c : cases)
    {
        // Moves every checked value away from its default first; without it, a field that the
        // damaged state leaves untouched would pass unnoticed.
        restore (customState);
        restore (c.text);

        EXPECT_EQ (generator.bpm.load(), c.expect.bpm) << c.what;
        EXPECT_EQ (generator.swing, c.expect.swing) << c.what;
        EXPECT_EQ (generator.speedModificator, c.expect.speed) << c.what;
        EXPECT_EQ (generator.swingType, c.expect.swingType) << c.what;
        EXPECT_EQ (generator.octaveShift, c.expect.octaveShift) << c.what;
        EXPECT_EQ (generator.scaleModel.rootNote, c.expect.root) << c.what;
        EXPECT_EQ (generator.scaleModel.scaleNumber, c.expect.scaleNumber) << c.what;
        EXPECT_EQ (generator.scaleModel.getScaleNoteJumpArrayAsString(), c.expect.jumps) << c.what;
        EXPECT_EQ (generator.currentPageIndex, c.expect.page) << c.what;

        // The tempo drives the tick arithmetic, which must stay finite.
        plugin.calculateTickAdder (false);
        EXPECT_TRUE (std::isfinite (plugin.generatorSamplesPerTick) && plugin.generatorSamplesPerTick > 0.0) << c.what;

        // The next save is rebuilt from values: one clean "general" without children or text, which
        // the host can store and a fresh instance can read.
        const auto saved = generator.getXmlFromModel();
        // Points into `saved`, which owns the element and has to outlive its use.
        auto* general = saved->getChildByName ("general");
        ASSERT_NE (general, nullptr) << c.what;
        EXPECT_EQ (general->getNumChildElements(), 0) << c.what;
        EXPECT_EQ (saved->getChildByName ("chordProgression")->getNumChildElements(), 0) << c.what;
        // The attribute is read as a double and narrowed for the comparison; 0.75 and 0.5 are
        // exact in both types, so no tolerance is needed.
        EXPECT_EQ ((float) general->getDoubleAttribute ("outputGain"), c.expect.gain) << c.what;

        // Goes through the binary form in which JUCE plugins hand XML to the host, then compares
        // both trees as text.
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*saved, block);
        const auto reread = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (reread, nullptr) << c.what;
        EXPECT_EQ (singleLine (*reread), singleLine (*saved)) << c.what;
    }
}

TEST_F (GeneratorModelTest, ReactsToTheTwoProgressionMessagesOnly)
{
    MessageLog log { &generator };

    // The last name only adds an X to a message that does count, so a comparison by prefix would
    // fail here.
    for (const auto* ignored : { "cpmInit", "cpmSetModelFromXml", "cpmChordProgressionUpdate", "cpmChordProgressionAvailableX" })
        generator.actionListenerCallback (ignored);
    EXPECT_EQ (generator.currentPageIndex, 0);
    EXPECT_TRUE (log.collect().isEmpty());

    // The generator needs a progression before the message arrives, since opening the edit page
    // hands it to the host-synced player.
    chords.setModelFromXml (parseState ("<chordProgression midiFile=\"data:N60,100:0|n60:384|;\"/>").get());
    generator.actionListenerCallback ("cpmChordProgressionAvailable");
    EXPECT_EQ (generator.currentPageIndex, 1);
    // The edit page plays the current progression in the host-synced player (a whole number of its
    // loops after the start, so the first tick of the clip).
    juce::Array<juce::MidiMessage> tick0;
    // The clip's note ends on tick 384 and 3072 is 8 x 384, so this tick must bring the note-on
    // from the start of the clip and nothing else.
    generator.dawSyncedMidiFilePlayer.newTickHasHappened (3072, 3072, true, nullptr, 0.0, -1000, tick0);
    ASSERT_EQ (tick0.size(), 1);
    EXPECT_TRUE (tick0[0].isNoteOn());
    EXPECT_EQ (tick0[0].getNoteNumber(), 60);

    generator.actionListenerCallback ("cpmTransformedChordProgressionIsOK");
    EXPECT_EQ (generator.currentPageIndex, 2);
    // The confirmation filters the patches before it opens the main page.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "gmSetMidiFileForDawPlay", "gmPageIndex", "gmFilterPatches", "gmPageIndex" }));
}

TEST_F (GeneratorModelTest, ClockHooksGiveNothing)
{
    // The same array goes through all 500 calls, more than a bar of 384 ticks, and is checked once
    // at the end.
    juce::Array<juce::MidiMessage> messages;
    for (long long tick = 0; tick < 500; ++tick)
        generator.newTickHasHappened (tick, tick, true, nullptr, 0.0, 0, messages);
    generator.loopRestartHasHappened();
    EXPECT_TRUE (messages.isEmpty());
}

//==================================================================================================
// Patches

namespace
{
    // Patches as the library builds them: named by their scripts, counted by the generator.
    void addPatches (GeneratorModel& generator, std::initializer_list<const char*> names)
    {
        for (auto* name : names)
        {
            auto* patch = new PatchModel (generator.pluginModel, &generator);
            // Only a placeholder: the Name line of the script replaces it, and none of the
            // expected names contains it.
            patch->setName ("Unnamed");
            patch->setModelFromScript (juce::String ("Name: ") + name + "\nTags: bass\n");
            // Added in the order given, without sorting, so tests can address patches by their
            // position in the list of names.
            generator.patchModels.add (patch);
        }
    }
}

TEST_F (GeneratorModelTest, PatchesGetUniqueNamesAndTheTablesFromTheGenerator)
{
    addPatches (generator, { "Walk", "Walk", "Arp", "Walk" });
    juce::StringArray names;
    for (auto* patch : generator.patchModels)
        names.add (patch->name);
    // Each name has its own counter: the first Walk stays plain, and the last one becomes 003
    // although Arp stands in between.
    EXPECT_EQ (names, juce::StringArray ({ "Walk", "Walk 002", "Arp", "Walk 003" }));

    generator.patternCollections.set ("basses", juce::StringArray ({ "0|-|1", "2|-" }));
    generator.patternStringLineNumbers.set ("0|-|1", "12, 40");
    // Uses the generator through the interface that patch scripts see, so these checks cover what
    // a script can look up.
    PatchScriptServices& services = generator;

    ASSERT_NE (services.findCollection ("basses"), nullptr);
    EXPECT_EQ (*services.findCollection ("basses"), juce::StringArray ({ "0|-|1", "2|-" }));
    EXPECT_EQ (services.findCollection ("Basses"), nullptr);
    // The failed lookup above must not leave an empty entry behind; the names also differ in case.
    EXPECT_FALSE (generator.patternCollections.contains ("Basses"));

    juce::String lines;
    EXPECT_TRUE (services.findDeveloperInfo ("0|-|1", lines));
    EXPECT_EQ (lines, "12, 40");
    // This string is in the collection but has no line numbers, and the result says so without a
    // look at `lines`.
    EXPECT_FALSE (services.findDeveloperInfo ("2|-", lines));

    generator.hashCodeForChordsAndScale = 96354;
    EXPECT_EQ (services.getHashCodeForChordsAndScale(), 96354);
}

TEST_F (GeneratorModelTest, TheActivePatchIsRestoredByNameAndRenderedAfresh)
{
    addPatches (generator, { "Walk", "Walk", "Arp" });
    // The second Walk, so that restoring has to match the full numbered name and not just the
    // basic one.
    generator.activePatchModel = generator.patchModels[1];
    const auto saved = stateText (generator);
    EXPECT_TRUE (saved.contains ("activePatchModelName=\"Walk 002\""));

    PluginModel otherPlugin;
    auto& other = *otherPlugin.generatorModel;
    removeBuiltInLibrary (other);
    addPatches (other, { "Walk", "Walk", "Arp" });
    // All patches are hidden first, so a visible active patch later can only be the work of the
    // restore.
    for (auto* patch : other.patchModels)
        patch->setIsShowing (false);
    // Listens only from here on, after the hiding, whose messages would otherwise end up in the
    // log.
    MessageLog patchMessages { other.patchModels[1] };

    other.setModelFromXml (parseState (saved).get());

    ASSERT_EQ (other.activePatchModel, other.patchModels[1]);
    // Rendered on the restoring thread.
    EXPECT_TRUE (other.activePatchModel.load()->hasGeneratedData);
    EXPECT_TRUE (other.activePatchModel.load()->isShowing);
    // Its messages fell into the restore.
    EXPECT_TRUE (patchMessages.collect().isEmpty());
    // Saving again gives the same text, so the active name survives a full round trip.
    EXPECT_EQ (stateText (other), saved);

    // No patch has the number 009. The active patch must then become null rather than stay the one
    // from the restore before.
    other.setModelFromXml (parseState (saved.replace ("Walk 002", "Walk 009")).get());
    EXPECT_EQ (other.activePatchModel, nullptr);
}

TEST_F (GeneratorModelTest, AConfirmedProgressionInvalidatesEveryPatchAndHidesAllButTheActiveOne)
{
    addPatches (generator, { "Walk", "Arp", "Pad" });
    generator.activePatchModel = generator.patchModels[1];
    // This patch has no data to lose, so the confirmation should send no data message for it.
    generator.patchModels[2]->hasGeneratedData = false;
    MessageLog log { generator.patchModels[0], generator.patchModels[1], generator.patchModels[2] };

    generator.actionListenerCallback ("cpmTransformedChordProgressionIsOK");

    for (auto* patch : generator.patchModels)
        EXPECT_FALSE (patch->hasGeneratedData) << patch->name;
    EXPECT_FALSE (generator.patchModels[0]->isShowing);
    EXPECT_TRUE (generator.patchModels[1]->isShowing);
    EXPECT_FALSE (generator.patchModels[2]->isShowing);
    // Patch by patch: Walk loses its data and is hidden, the active Arp only loses its data, and
    // Pad is only hidden. That makes four messages, and a patch reports its data before its
    // visibility.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "pmGeneratedDataChanged", "pmShowingChanged", "pmGeneratedDataChanged",
                                                   "pmShowingChanged" }));
    EXPECT_EQ (generator.currentPageIndex, 2);
}
