/*
 * Checks the drag box of a patch from three sides: what a mouse press writes and hands to the
 * platform, how long the written files live, and which pixels the small piano roll may touch.
 * Clips are built in memory by clipOf and given to the patch with publishClip; the box then turns
 * them into a file or a picture. RecordingPlatformServices records the drags, so the tests can
 * read them back, and pictures are compared through differingArea.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"
#include "ui/PatchModelMidiDragDropComponent.h"

namespace
{
    // A pitch with its start and end in ticks; clipOf sets 96 ticks to the quarter, so { 60, 0, 96
    // } lasts one quarter.
    struct Note
    {
        int note, on, off;
    };

    // Every note goes on channel 1 with velocity 100, the values the exported file is checked for
    // further down. An empty list still gives a file with one track, unlike a default
    // juce::MidiFile, which has none.
    juce::MidiFile clipOf (std::initializer_list<Note> notes)
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 100), n.on);
            track.addEvent (juce::MidiMessage::noteOff (1, n.note), n.off);
        }
        // addEvent does not link a note-on to its note-off; this call does, so that code reading
        // the track can find where a note ends.
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    juce::MouseEvent mouseDownOn (juce::Component& component)
    {
        return uitest::mouseEvent (component, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false);
    }

    // The pixels in which two images differ.
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        // Grows to the bounding rectangle of all differing pixels, so pixels inside it may still
        // be equal. It stays empty when the images match. Only the size of the first image is
        // walked, so both should be equally large.
        juce::Rectangle<int> area;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    }

    class PatchDragBox : public ::testing::Test
    {
    protected:
        // Runs before the members are destroyed, so messages still queued are delivered while the
        // patch and the plugin exist.
        void TearDown() override { testsupport::pumpMessages(); }

        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        // Declared last because it holds pointers into plugin: members are destroyed in reverse
        // order, so the patch goes first.
        PatchModel patch { &plugin, plugin.generatorModel.get() };
    };
}

TEST_F (PatchDragBox, MouseDownWritesTheClipAndDragsItOnlyWhenEnabledAndWritten)
{
    patch.setName ("deep bass 002");
    patch.publishClip (clipOf ({ { 36, 0, 90 }, { 43, 96, 190 }, { 48, 192, 380 } }));
    PatchModelMidiDragDropComponent box (&patch);
    box.setSize (130, 58);

    // a disabled box makes its patch active and neither writes nor drags
    box.setEnabled (false);
    box.mouseDown (mouseDownOn (box));
    EXPECT_EQ (plugin.generatorModel->activePatchModel, &patch);
    EXPECT_TRUE (patch.tempMidiFiles.isEmpty());
    EXPECT_TRUE (platform.draggedFiles.isEmpty());

    box.setEnabled (true);
    box.mouseDown (mouseDownOn (box));
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    // Kept as a copy, because the later drags are compared with this first one.
    const auto dragged = platform.draggedFiles[0];
    EXPECT_EQ (dragged.getFullPathName(), box.dragFilePath);
    EXPECT_TRUE (dragged.existsAsFile());

    // The content check needs Python with mido; without it this block is skipped and the rest of
    // the test still runs.
    const auto python = testsupport::findPythonWithMido();
    if (python.isNotEmpty())
    {
        const auto script = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/plugin/read_clip_with_mido.py");
        const auto result = testsupport::runProcess ({ python, script.getFullPathName(), dragged.getFullPathName() });
        ASSERT_TRUE (result.started);
        ASSERT_EQ (result.exitCode, 0u) << result.output;
        const auto json = juce::JSON::parse (result.output);
        EXPECT_EQ ((int) json["ticks_per_beat"], 96);
        const auto notes = json["tracks"][0]["notes"];
        // Each row is start, end, pitch, channel, velocity: { 36, 0, 90 } comes back as { 0, 90,
        // 36, 1, 100 }.
        const int expected[3][5] = { { 0, 90, 36, 1, 100 }, { 96, 190, 43, 1, 100 }, { 192, 380, 48, 1, 100 } };
        ASSERT_EQ (notes.size(), 3);
        for (int i = 0; i < 3; ++i)
            for (int field = 0; field < 5; ++field)
                EXPECT_EQ ((int) notes[i][field], expected[i][field]) << "note " << i << " field " << field;
    }

    // a file that cannot be written starts no drag, and the earlier file is not handed over instead
    const auto folder = plugin.clipFolder.getFolder();
    EXPECT_EQ (dragged.getParentDirectory(), folder) << "the instance's own folder";
    ASSERT_TRUE (folder.deleteRecursively());
    // A plain file now occupies the folder's path, so no clip can be created below it. Deleting it
    // again after the press lets the next write succeed.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder belongs"));
    box.mouseDown (mouseDownOn (box));
    ASSERT_TRUE (folder.deleteFile());
    EXPECT_EQ (platform.draggedFiles.size(), 1);
    EXPECT_TRUE (box.dragFilePath.isEmpty());

    // two drags, two files, both kept with the patch until it goes
    box.mouseDown (mouseDownOn (box));
    ASSERT_EQ (platform.draggedFiles.size(), 2);
    EXPECT_NE (platform.draggedFiles[1], dragged);
    EXPECT_TRUE (platform.draggedFiles[1].existsAsFile());
    // Counts list entries, not files on disk: the first clip was already removed together with the
    // folder above.
    EXPECT_EQ (patch.tempMidiFiles.size(), 2) << "the failed write left nothing listed";
}

TEST (PatchDragBoxInstance, TheClipFolderGoesWithTheInstance)
{
    testsupport::RecordingPlatformServices platform;
    // Declared outside the block so the paths can still be checked once the plugin is destroyed.
    juce::File folder, clip;
    {
        PluginModel plugin;
        auto* patch = plugin.generatorModel->patchModels.getFirst();
        ASSERT_NE (patch, nullptr);
        patch->publishClip (clipOf ({ { 60, 0, 96 } }));
        ASSERT_TRUE (patch->writeMidiToTempFile());
        clip = juce::File (patch->lastTempMidiFile);
        folder = plugin.clipFolder.getFolder();
        EXPECT_EQ (clip.getParentDirectory(), folder);
        EXPECT_TRUE (clip.existsAsFile());
    }
    EXPECT_FALSE (clip.exists());
    EXPECT_FALSE (folder.exists());
}

TEST_F (PatchDragBox, PianoRollStaysInsideItsAreaAndNeverDividesByZero)
{
    // one pitch: one row of bars at the top, 5 pixels high
    const auto single = PatchModelMidiDragDropComponent::paintPianoRoll (clipOf ({ { 60, 0, 96 }, { 60, 192, 384 } }), 120, 28);
    for (int y = 0; y < 28; ++y)
        EXPECT_EQ (single.getPixelAt (1, y).getAlpha() > 0, y < 5) << y;
    EXPECT_GT (single.getPixelAt (61, 2).getAlpha(), 0) << "the second note starts half way";
    EXPECT_EQ (single.getPixelAt (59, 2).getAlpha(), 0) << "the gap between the notes";

    // no length to spread notes over: nothing drawn, and no division by zero
    for (const auto& clip : { juce::MidiFile(), clipOf ({ { 60, 0, 0 } }), clipOf ({}) })
    {
        const auto image = PatchModelMidiDragDropComponent::paintPianoRoll (clip, 120, 28);
        EXPECT_EQ (differingArea (image, juce::Image (juce::Image::ARGB, 120, 28, true)), juce::Rectangle<int>());
    }

    // in the box of a tile, the notes change pixels only inside the roll's area (5, 25, 120, 28)
    PatchModelMidiDragDropComponent box (&patch);
    box.setSize (130, 58);
    // Painted before any clip is published, so the later difference comes from the notes alone.
    const auto empty = uitest::paint (box);
    patch.publishClip (clipOf ({ { 40, 0, 48 }, { 52, 48, 96 }, { 64, 96, 384 } }));
    const auto withNotes = uitest::paint (box);
    const auto changed = differingArea (empty, withNotes);
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (5, 25, 120, 28).contains (changed)) << changed.toString();

    // disabled: grey with "(calculating)" in white across the middle
    box.setEnabled (false);
    const auto disabled = uitest::paint (box);
    EXPECT_TRUE (uitest::coloursMatch (disabled.getPixelAt (10, 6), juce::Colour (0xff313131)));
    int whitePixels = 0;
    for (int x = 0; x < 130; ++x)
        for (int y = 20; y < 38; ++y)
            if (disabled.getPixelAt (x, y).getBrightness() > 0.9f)
                ++whitePixels;
    EXPECT_GT (whitePixels, 20);
    // The three-note clip was still published when the first picture was taken, so swapping it for
    // an empty one would change pixels if a disabled box drew its notes.
    EXPECT_EQ (differingArea (disabled, [&] { patch.publishClip (juce::MidiFile()); return uitest::paint (box); }()), juce::Rectangle<int>())
        << "the clip does not show while calculating";
}
