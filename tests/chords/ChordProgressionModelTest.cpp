/*
 * Checks how the progression model turns its state into texts and XML, restores it, empties it,
 * and reads its settings from the plugin's string variables. The tests restore from XML literals
 * and compare with record texts built by a helper, or look at the progressions the model hands
 * out. Tempo comes from the generator when a text is written, and a restore takes over events
 * only.
 */
#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

namespace
{
    // Builds the text expected for one progression. The default scale part is the one found in the
    // XML records, whatever scale the generator has.
    juce::String record (const juce::String& bpm, const juce::String& data, const juce::String& scale = "sRoot:0;sScale:2;")
    {
        return "bpm:" + bpm + ";mt:4;mb:4;tpq:96;" + scale + "data:" + data + ";";
    }

    class ChordProgressionModelTest : public ::testing::Test
    {
    protected:
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        ChordProgressionModel& model = *plugin.generatorModel->chordProgressionModel;

        // The ASSERT leaves this function only, not the test that called it; the model then stays
        // as it was.
        void restore (const juce::String& text)
        {
            const auto xml = juce::parseXML (text);
            ASSERT_NE (xml, nullptr) << text;
            model.setModelFromXml (xml.get());
        }
    };
}

TEST_F (ChordProgressionModelTest, FreshDataStringIsTwoEmptyRecordsAtTheGeneratorTempo)
{
    // The two progressions are joined by "^".
    EXPECT_EQ (model.getChordProgressionDataString(), record ("120", "") + "^" + record ("120", ""));

    // The texts carry the generator's tempo and scale of the moment, not a tempo kept in the model.
    generator.bpm = 90.5;
    generator.scaleModel.setRootNote (9);
    generator.scaleModel.setScaleNumber (1);
    EXPECT_EQ (model.getChordProgressionDataString(),
               record ("90.5", "", "sRoot:9;sScale:1;") + "^" + record ("90.5", "", "sRoot:9;sScale:1;"));
    // The XML records keep a default scale.
    EXPECT_EQ (model.getXmlFromModel()->getStringAttribute ("midiFile"), record ("90.5", ""));
}

TEST_F (ChordProgressionModelTest, XmlRoundTripAndTheRulesOfTheRestore)
{
    // "N48,100:0|" starts note 48 at tick 0 and "n48:288|" ends it at tick 288, which is one bar
    // of 3/4 at 96 ticks per quarter note.
    const auto current = juce::String ("N48,100:0|N60,100:0|n48:288|n60:288|N50,100:288|n50:576|");
    const auto original = juce::String ("N60,90:0|n60:288|");

    // Written in 3/4 at 80 bpm: only the events are taken; the metre comes back as 4/4.
    restore ("<chordProgression midiFile=\"bpm:80;mt:3;mb:4;tpq:96;sRoot:2;sScale:0;data:" + current + ";\""
             " originalMidiFile=\"bpm:80;mt:3;mb:4;tpq:96;sRoot:2;sScale:0;data:" + original + ";\"/>");

    auto xml = model.getXmlFromModel();
    EXPECT_EQ (xml->getTagName(), "chordProgression");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "midiFile");
    // The record went in with 80 bpm, 3/4, root 2 and scale 0, and comes out with the generator's
    // 120 bpm, 4/4 and the default scale.
    EXPECT_EQ (xml->getAttributeValue (0), record ("120", current));
    EXPECT_EQ (xml->getAttributeName (1), "originalMidiFile");
    EXPECT_EQ (xml->getAttributeValue (1), record ("120", original));

    auto progressions = model.getProgressions();
    EXPECT_EQ (progressions->timeSigNumerator, 4);
    EXPECT_EQ (progressions->timeSigDenominator, 4);
    ASSERT_EQ (progressions->currentFile.getNumTracks(), 1);
    EXPECT_EQ (progressions->currentFile.getTrack (0)->getNumEvents(), 6);
    EXPECT_EQ (progressions->currentFile.getTimeFormat(), 96);
    // Event 0 is the start of note 48 and event 2 its end, so the restore has to rebuild the
    // pairs.
    EXPECT_EQ (progressions->currentSequence.getIndexOfMatchingKeyUp (0), 2);

    // A missing original leaves it empty; the tag's case does not matter, an attribute's does.
    restore ("<CHORDPROGRESSION midiFile=\"data:" + original + ";\"/>");
    // Fetched again because a restore replaces the progressions; the earlier result does not
    // follow the change.
    progressions = model.getProgressions();
    EXPECT_EQ (progressions->currentSequence.getNumEvents(), 2);
    EXPECT_EQ (progressions->originalSequence.getNumEvents(), 0);
    // Even an absent original gets a file with one track, which holds no notes.
    ASSERT_EQ (progressions->originalFile.getNumTracks(), 1);

    restore ("<chordProgression MidiFile=\"data:" + original + ";\"/>");
    EXPECT_EQ (model.getProgressions()->currentSequence.getNumEvents(), 0);

    // Another element leaves the model untouched.
    restore ("<chordProgression midiFile=\"data:" + original + ";\"/>");
    const auto before = model.getProgressions();
    restore ("<chordProgressions midiFile=\"data:" + current + ";\"/>");
    // Compares what was handed out, not the notes: an ignored element must not even swap in an
    // equal copy.
    EXPECT_EQ (model.getProgressions(), before);
}

TEST_F (ChordProgressionModelTest, TransformActionNamesComeFromTheVariablesText)
{
    EXPECT_EQ (model.getPossibleTransformOriginalActions(), juce::StringArray ({ "Original", "Open chords", "Smooth player" }));
    EXPECT_EQ (model.chordTransformActionMap["Smooth player"], "9,20,0,0,0,0,0_");

    // A null variable means it is removed, an empty one that it is set to nothing. In the last
    // case the text splits at the semicolons into "a=1", "junk", "a = 2" and "b = 3" once the line
    // breaks and spaces around names and values are trimmed.
    struct Case { const char* what; const char* variable; juce::StringArray expected; };
    const Case cases[] = {
        { "no variable", nullptr, {} },
        { "empty variable", "", {} },
        { "sorted ignoring case, Original first", "zeta = 1,0,0,0,0,0,0_;original = 0,0,0,0,0,0,0_;Alpha = 2,0,0,0,0,0,0_;",
          { "original", "Alpha", "zeta" } },
        { "tokens without = are ignored, a later name wins", "a=1\n;junk;a = 2;\nb\n= 3", { "a", "b" } },
    };

    for (const auto& c : cases)
    {
        if (c.variable == nullptr)
            plugin.stringVariables.remove ("chordTransformActions");
        else
            plugin.stringVariables.set ("chordTransformActions", c.variable);

        // The fixture's model was built along with the plugin, before the variable changed, so a
        // second one is needed.
        ChordProgressionModel other (&plugin);
        EXPECT_EQ (other.getPossibleTransformOriginalActions(), c.expected) << c.what;
        // Tied to the wording of the case's description; renaming that case would silently drop
        // these two checks.
        if (juce::String (c.what).startsWith ("tokens"))
        {
            EXPECT_EQ (other.chordTransformActionMap["a"], "2");
            EXPECT_EQ (other.chordTransformActionMap["b"], "3");
        }
    }
}

TEST_F (ChordProgressionModelTest, TheAlgorithmsOfTheVariablesTextAreRegistered)
{
    // The test that writes MIDI files counts on the same number of algorithms.
    EXPECT_EQ (model.generator.visibleAlgorithmNames.size(), 6);
}

TEST_F (ChordProgressionModelTest, InitEmptiesBothProgressions)
{
    restore ("<chordProgression midiFile=\"data:N60,100:0|n60:96|;\" originalMidiFile=\"data:N60,100:0|n60:96|;\"/>");
    model.init();
    const auto progressions = model.getProgressions();
    EXPECT_EQ (progressions->currentSequence.getNumEvents(), 0);
    EXPECT_EQ (progressions->originalSequence.getNumEvents(), 0);
    // Differs from a restore, which leaves a track in the file even when there are no events. The
    // time format is still set.
    EXPECT_EQ (progressions->currentFile.getNumTracks(), 0);
    EXPECT_EQ (progressions->originalFile.getTimeFormat(), 96);
}
