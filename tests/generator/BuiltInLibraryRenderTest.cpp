#include "BuiltInLibraryTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../../tools/patchlibrary/LibraryRenderSupport.h"

#include <map>

using namespace builtinlibrarytest;

namespace
{
    struct ClipMeasure
    {
        int notes = 0;
        int low = 0;
        int high = 0;
        int smallestChord = 0;
        juce::String signature;
    };

    // The clips of a folder as python3-mido reads them (measure_library_clips.py), by file name.
    std::map<juce::String, ClipMeasure> measureWithMido (const juce::File& folder)
    {
        const auto python = testsupport::findPythonWithMido();
        EXPECT_TRUE (python.isNotEmpty()) << "python3-mido is needed (scripts/setup-deps.sh installs it)";
        const auto script = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/generator/measure_library_clips.py");
        const auto result = testsupport::runProcess ({ python, script.getFullPathName(), folder.getFullPathName() }, 120000);
        EXPECT_EQ (result.exitCode, 0u) << result.output;

        std::map<juce::String, ClipMeasure> measures;
        const auto json = juce::JSON::parse (result.output);
        if (auto* clips = json.getDynamicObject())
            for (auto& clip : clips->getProperties())
                measures[clip.name.toString()] = { clip.value["notes"], clip.value["low"], clip.value["high"],
                                                   clip.value["smallest_chord"], clip.value["signature"].toString() };
        return measures;
    }

    // The script row a patch belongs to.
    std::map<PatchModel*, const ScriptRow*> rowsOfPatches (GeneratorModel& generator)
    {
        std::map<PatchModel*, const ScriptRow*> rows;
        for (auto& row : scriptTable)
            for (auto* patch : patchesOfScript (generator, row.name))
                rows[patch] = &row;
        return rows;
    }

    class BuiltInLibraryRenderTest : public ::testing::Test
    {
    protected:
        // Takes the export's closing message.
        testsupport::RecordingPlatformServices quietPlatform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        testsupport::TemporaryFolder temporary;
    };
}

// Every tile a user sees is one of these clips: each one plays notes, in a register that fits what
// its tags promise, against the test progression, eight bars in a minor key and two bars.
TEST_F (BuiltInLibraryRenderTest, EveryPatchPlaysNotesInItsRegisterAgainstEachProgression)
{
    const auto rows = rowsOfPatches (generator);
    ASSERT_EQ ((int) rows.size(), 467);

    for (const auto& progression : patchlibraryrender::libraryProgressions())
    {
        SCOPED_TRACE (progression.name);
        const auto folder = temporary.get().getChildFile (progression.name);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (patchlibraryrender::renderLibraryToFolder (generator, progression, folder));
        std::cout << progression.name << ": 467 renders in "
                  << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms\n";

        const auto measures = measureWithMido (folder);
        ASSERT_EQ ((int) measures.size(), 467);

        // Every note-off ends a note that sounds, and every note ends.
        const auto pairs = testsupport::runProcess ({ testsupport::findPythonWithMido(),
                                                      juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/generator/check_clip_note_pairs.py").getFullPathName(),
                                                      folder.getFullPathName() }, 120000);
        EXPECT_EQ (pairs.exitCode, 0u) << pairs.output;
        EXPECT_TRUE (pairs.output.contains ("467 clips checked, 0 faults")) << pairs.output;

        for (auto [patch, row] : rows)
        {
            const auto file = patchlibraryrender::clipFileName (*patch).upToLastOccurrenceOf (".mid", false, false);
            ASSERT_EQ (measures.count (file), 1u) << patch->name;
            const auto& clip = measures.at (file);
            const juce::String tags (row->tags);

            EXPECT_GT (clip.notes, 0) << patch->name;
            if (clip.notes == 0)
                continue;
            EXPECT_GE (clip.low, 12) << patch->name;
            EXPECT_LE (clip.high, 120) << patch->name;
            if (tags.contains ("bass"))
            {
                EXPECT_LT (clip.high, 60) << patch->name << ": a bass stays below middle C";
            }
            if (tags.contains ("chords"))
            {
                EXPECT_GE (clip.smallestChord, 3) << patch->name << ": every chord has three notes or more";
            }
        }
    }
}

// Variants exist to give the user other material: no two patches of one script play the same.
TEST_F (BuiltInLibraryRenderTest, VariantsOfAScriptPlayDifferentClips)
{
    const auto progressions = patchlibraryrender::libraryProgressions();
    const auto& minorEightBars = progressions[1];
    ASSERT_EQ (minorEightBars.name, "minor8");

    const auto folder = temporary.get().getChildFile ("variants");
    ASSERT_TRUE (patchlibraryrender::renderLibraryToFolder (generator, minorEightBars, folder));
    const auto measures = measureWithMido (folder);

    for (auto& row : scriptTable)
    {
        std::map<juce::String, juce::String> patchForSignature;
        for (auto* patch : patchesOfScript (generator, row.name))
        {
            const auto file = patchlibraryrender::clipFileName (*patch).upToLastOccurrenceOf (".mid", false, false);
            const auto signature = measures.count (file) != 0 ? measures.at (file).signature : juce::String();
            const auto [existing, isNew] = patchForSignature.emplace (signature, patch->name);
            EXPECT_TRUE (isNew) << patch->name << " plays the same clip as " << existing->second;
        }
    }
}

// The seeds of the library are fixed: a second plug-in instance renders the same bytes.
TEST_F (BuiltInLibraryRenderTest, RenderingTheLibraryAgainGivesTheSameBytes)
{
    PluginModel secondPlugin;
    auto& second = *secondPlugin.generatorModel;
    ASSERT_EQ (second.patchModels.size(), generator.patchModels.size());

    for (const auto& progression : patchlibraryrender::libraryProgressions())
        for (int i = 0; i < generator.patchModels.size(); ++i)
        {
            auto& first = *generator.patchModels[i];
            ASSERT_EQ (first.name, second.patchModels[i]->name);
            const auto once = patchlibraryrender::renderToMidiBytes (generator, first, progression);
            const auto again = patchlibraryrender::renderToMidiBytes (second, *second.patchModels[i], progression);
            EXPECT_TRUE (once == again) << first.name << " against " << progression.name;
            EXPECT_TRUE (once == patchlibraryrender::renderToMidiBytes (generator, first, progression))
                << first.name << " rendered twice by one instance";
        }
}

// A render starts from an engine with nothing sounding, waiting or bending: a clip is the same
// whichever patch was rendered before it, and every note of it ends. Against a progression of
// single notes, "scale melody 004" gets one input note at a time, so its sequencer waits for the
// rest of a chord and then plays its first steps at once, where a note starts and ends in the same
// tick.
TEST_F (BuiltInLibraryRenderTest, AClipIsTheSameAfterAnotherPatchAndAfterItself)
{
    const auto singleNotes = patchlibraryrender::makeProgression ("single notes", 9, "Minor",
                                                                  { { { 45 } }, { { 41 } }, { { 36 } }, { { 43 } },
                                                                    { { 45 } }, { { 38 } }, { { 40 } }, { { 45 } } });
    PatchModel* melody = nullptr;
    for (auto* patch : generator.patchModels)
        if (patch->name == "scale melody 004")
            melody = patch;
    ASSERT_NE (melody, nullptr);
    auto& other = *generator.patchModels[0];
    ASSERT_NE (&other, melody);

    auto progressions = patchlibraryrender::libraryProgressions();
    progressions.push_back (singleNotes);
    for (const auto& progression : progressions)
    {
        patchlibraryrender::renderToMidiBytes (generator, other, progression);
        const auto afterOther = patchlibraryrender::renderToMidiBytes (generator, *melody, progression);
        const auto afterItself = patchlibraryrender::renderToMidiBytes (generator, *melody, progression);
        EXPECT_TRUE (afterOther == afterItself) << progression.name;

        for (const auto& [name, bytes] : { std::make_pair (juce::String ("after other"), &afterOther),
                                           std::make_pair (juce::String ("after itself"), &afterItself) })
            ASSERT_TRUE (temporary.get().getChildFile (progression.name + " " + name + ".mid").replaceWithData (bytes->getData(), bytes->getSize()));
    }

    const auto pairs = testsupport::runProcess ({ testsupport::findPythonWithMido(),
                                                  juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/generator/check_clip_note_pairs.py").getFullPathName(),
                                                  temporary.get().getFullPathName() }, 120000);
    EXPECT_TRUE (pairs.output.contains ("8 clips checked, 0 faults")) << pairs.output;
}

// What a user gets from "export all" with subfolders: one folder per script with variants, the
// single patches beside them, every patch of the library once.
TEST_F (BuiltInLibraryRenderTest, ExportOfTheWholeLibraryFillsOneSubfolderPerScriptWithVariants)
{
    juce::XmlElement element ("chordProgression");
    const juce::String record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:9;sScale:1;data:"
                                "N45,100:0|N57,100:0|N60,100:0|N64,100:0|n45:768|n57:768|n60:768|n64:768|"
                                "N41,100:768|N57,100:768|N60,100:768|N65,100:768|n41:1536|n57:1536|n60:1536|n65:1536|;";
    element.setAttribute ("midiFile", record);
    element.setAttribute ("originalMidiFile", record);
    generator.chordProgressionModel->setModelFromXml (&element);
    for (auto* patch : generator.patchModels)
        patch->isAvailable = true;

    const auto folder = temporary.get().getChildFile ("export");
    ASSERT_TRUE (folder.createDirectory());
    generator.exportIntoSubfolders = true;
    generator.generatePatchesOutput (true, false, true, folder.getFullPathName());

    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.mid");
    EXPECT_EQ (files.size(), 467);

    std::map<juce::String, int> filesPerFolder;
    for (const auto& file : files)
        ++filesPerFolder[file.getParentDirectory() == folder ? juce::String() : file.getParentDirectory().getFileName()];

    int singles = 0, subfolders = 0;
    for (const auto& row : scriptTable)
    {
        if (row.variants >= 2)
        {
            ++subfolders;
            const auto expectedFolder = patchesOfScript (generator, row.name).getFirst()->displayName;
            EXPECT_EQ (filesPerFolder[juce::File::createLegalFileName (expectedFolder)], row.variants) << row.name;
        }
        else
        {
            singles += row.variants;
        }
    }
    EXPECT_EQ (filesPerFolder[{}], singles) << "single patches lie at the top";
    EXPECT_EQ ((int) filesPerFolder.size(), subfolders + (singles > 0 ? 1 : 0)) << "no other folder";
}

// A render asked for directly (a tile, the edit page, a tool) plays in the generator's key as it is
// at that moment, not in the key of the last background job.
TEST_F (BuiltInLibraryRenderTest, ADirectRenderTakesTheGeneratorsCurrentKey)
{
    PatchModel* rootBass = nullptr;
    for (auto* patch : generator.patchModels)
        if (patch->name == "mid bass on scale root")
            rootBass = patch;
    ASSERT_NE (rootBass, nullptr);

    // The patch plays the key's major pentatonic: root, second, third, fifth and sixth.
    auto progression = patchlibraryrender::libraryProgressions()[0];
    for (int root : { 0, 7, 2 })
    {
        progression.root = root;
        const auto bytes = patchlibraryrender::renderToMidiBytes (generator, *rootBass, progression);
        juce::MemoryInputStream stream (bytes, false);
        juce::MidiFile clip;
        ASSERT_TRUE (clip.readFrom (stream));

        int notes = 0, inKey = 0;
        for (int t = 0; t < clip.getNumTracks(); ++t)
            for (const auto* holder : *clip.getTrack (t))
                if (holder->message.isNoteOn())
                {
                    ++notes;
                    const int degree = (holder->message.getNoteNumber() - root + 120) % 12;
                    inKey += degree == 0 || degree == 2 || degree == 4 || degree == 7 || degree == 9 ? 1 : 0;
                }
        EXPECT_GT (notes, 0) << root;
        EXPECT_EQ (inKey, notes) << "root " << root;
    }
}
