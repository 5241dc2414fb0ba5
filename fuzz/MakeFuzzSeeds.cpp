// Writes the seed corpus of every fuzz target from files this project makes itself: host states of
// both variants, page and pattern XML, datastrings and bundles, step tokens and pattern strings,
// names, MIDI files, chord progressions, the preset database, the patch library's scripts and the
// program's own images.
// Usage: MakeFuzzSeeds <folder>; one subfolder per target.
#include "BinaryData.h"
#include "HostPositionRecords.h"
#include "ImageFixtures.h"
#include "JuceIncludes.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/VersionManager.h"
#include "foundation/MidiDataModel.h"
#include "foundation/MidiFileRecorder.h"
#include "generator/GeneratorModel.h"
#include "generator/PatchLibraryReader.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"
#include "../tests/support/SoundFontWriter.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
    juce::File root;
    int counter = 0;

    void write (const char* target, const void* data, size_t size, int selector = -1)
    {
        const auto folder = root.getChildFile (target);
        folder.createDirectory();

        juce::MemoryBlock block;
        if (selector >= 0)
            block.append (&selector, 1);
        block.append (data, size);

        folder.getChildFile ("seed" + juce::String (++counter)).replaceWithData (block.getData(), block.getSize());
    }

    void write (const char* target, const juce::String& text, int selector = -1)
    {
        write (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), selector);
    }

    PatternModel& patternOf (PluginModel& model, PageModel& page, int position)
    {
        return *model.getPatternModelForId (page.patternIds[position]);
    }

    // A page with settings, a group of patterns, extra data, strums, velocities and octave marks.
    void fillPage (PluginModel& model, PageModel& page)
    {
        page.setPatternTriggerType (1);
        page.setArpType (1);
        page.setSwing (0.6);
        page.setSwingType (8);
        page.setSpeedModificator (2.0);
        page.setOctaveShift (-1);
        page.setDeterministicFactor (7);
        page.setPresetName ("Bass/Walking");
        page.setTags ("bass,walking");
        page.scaleModel.setRootNote (2);
        page.scaleModel.setScaleNumber (3);
        page.inputTransformer.setValuesFromString ("1,0,4,0,0,0,0_1001");

        auto& first = patternOf (model, page, 0);
        first.setActive (1, true);
        first.setFromPatternString ("0|-|2BV(50)S(-3)|#{r(50)}|1|-3V(29)|5B(-1)V(30)S(4){m(30,2)}|1{n(40,1)v(30,2)o(20,1)s(10,3)a(50,4)p(60,50,2,1,1)-(10)#(5)}");
        first.setWeight (30);
        first.setStartHere (1);
        first.setRepeat (1);
        first.setGate (0.75);
        first.setMode (6);
        first.setNoteLength (12);
        first.setChannel (3);

        auto& child = patternOf (model, page, 1);
        child.setActive (1, true);
        child.setFromPatternString ("0|1|2|3|4|5|6|7 MODE_FULL_CHORD");
        child.setInputSource (-1);
    }

    // The built-in library cut into one seed per patch: each patch's lines after the top-level
    // lines that define what it names (its starting preset and its collections, one level of
    // collections of collections deep), so that a seed reads in milliseconds.
    void writeLibrarySeeds (const juce::String& library)
    {
        juce::StringArray lines;
        lines.addLines (library);

        juce::StringArray topLevel, patch;
        juce::Array<juce::StringArray> patches;
        bool inPatches = false;
        for (const auto& line : lines)
        {
            if (line.startsWith ("Name:"))
                inPatches = true;

            if (! inPatches)
            {
                topLevel.add (line);
                continue;
            }

            patch.add (line);
            if (line.trim() == "---")
            {
                patches.add (patch);
                patch.clear();
            }
        }

        // The name a top-level line defines: "String for collection: name, ..." and the like.
        const auto definedName = [] (const juce::String& line)
        {
            return line.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (",", false, false).trim();
        };

        for (const auto& patchLines : patches)
        {
            auto body = patchLines.joinIntoString ("\n");
            juce::StringArray wanted;
            for (const auto& line : topLevel)
                if (line.startsWith ("DEFINE") || line.startsWith ("Default"))
                    wanted.add (line);

            juce::StringArray collectionLines;
            for (int depth = 0; depth < 2; ++depth)
            {
                const auto names = body + collectionLines.joinIntoString ("\n");
                for (const auto& line : topLevel)
                    if (line.containsIgnoreCase ("for collection:") && ! collectionLines.contains (line)
                        && names.contains (definedName (line)))
                        collectionLines.add (line);
            }

            wanted.addArray (collectionLines);
            write ("PatchScriptFuzz", wanted.joinIntoString ("\n") + "\n" + body + "\n");
        }
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    LoadSave::initialiseDirectories();
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    root.createDirectory();

    // SoundFonts as the preview reads them, within and beyond the fuzz target's lowered limits, and
    // one that plays a sample it lacks.
    for (const auto& counts : { soundfontwriter::Counts { 1, 1, 1, 64 }, soundfontwriter::Counts { 4, 3, 2, 32 },
                                soundfontwriter::Counts { 65, 1, 1, 8 }, soundfontwriter::Counts { 2, 2, 1, 8, 1 } })
    {
        const auto soundFont = soundfontwriter::make (counts);
        write ("SoundFontLoadFuzz", soundFont.getData(), soundFont.getSize(), 0);
    }

    // Host positions: a song position every block at 120 bpm with a loop that wraps inside a block,
    // and an LV2 host in 6/8 giving bar and beat in eighths only when something changes.
    {
        juce::MemoryBlock looping;
        const uint8_t rate = 0;
        looping.append (&rate, 1);
        double position = 3.0;
        for (int block = 0; block < 64; ++block)
        {
            hostposition::Record record;
            record.present = 0x01 | 0x02 | 0x08 | 0x20 | 0x40;
            record.mode = 2;
            record.blockLength = 1024;
            record.frame = block * 1024;
            record.beat = position;
            record.barBeat = 4.0;   // the loop's start
            record.beatsPerMinute = 120.0;
            record.beatUnit = 4;
            record.beatsPerBar = 4.0f;
            hostposition::append (looping, record);
            position += 1024 * 2.0 / 48000.0;
            if (position >= 5.0)
                position -= 1.0;
        }
        write ("HostPositionFuzz", looping.getData(), looping.getSize());

        juce::MemoryBlock eighths;
        eighths.append (&rate, 1);
        for (int block = 0; block < 64; ++block)
        {
            hostposition::Record record;
            record.present = block % 16 == 0 ? 0x01 | 0x02 | 0x04 | 0x10 | 0x20 | 0x40 : 0x80;
            record.mode = 1;
            record.blockLength = 256;
            const double inEighths = block * 256 * 4.0 / 48000.0;
            record.frame = block * 256;
            record.bar = (int64_t) (inEighths / 6.0);
            record.barBeat = inEighths - 6.0 * (double) record.bar;
            record.beatsPerMinute = 240.0;
            record.beatUnit = 8;
            record.beatsPerBar = 6.0f;
            hostposition::append (eighths, record);
        }
        write ("HostPositionFuzz", eighths.getData(), eighths.getSize());
    }

    // Sound names of a host state, installed or leading out of the sounds folders.
    for (const auto* name : { "Grand Piano", "Strings_instrument3", "Missing", "../Evil", "../../Pipe", "../../../../Evil",
                              "/tmp/Evil", "..", "Strings_instrument-1" })
        write ("SoundNameStateFuzz", juce::String (name), 0);

    // Host states: the whole-plugin state of the page variant and the generator's state.
    {
        PentaloomAudioProcessor pages ("0");
        juce::MemoryBlock state;
        pages.getStateInformation (state);
        write ("HostStateFuzz", state.getData(), state.getSize(), 1);

        fillPage (pages.pluginModel, *pages.pluginModel.pages[0]);
        fillPage (pages.pluginModel, *pages.pluginModel.pages[5]);
        pages.pluginModel.setCurrentPageNumber (5, false);
        pages.getStateInformation (state);
        write ("HostStateFuzz", state.getData(), state.getSize(), 1);
        write ("OutsideXmlFuzz", juce::String (static_cast<const char*> (state.getData()) + 8));

        PentaloomAudioProcessor generator ("2");
        generator.getStateInformation (state);
        write ("HostStateFuzz", state.getData(), state.getSize(), 0);
        if (state.getSize() > 8)
            write ("OutsideXmlFuzz", juce::String (static_cast<const char*> (state.getData()) + 8));
    }

    PluginModel model;
    auto& page = *model.pages[0];
    fillPage (model, page);

    std::unique_ptr<juce::XmlElement> pageElement (model.loadSave->getXmlForPageModel (&page, 0, true));
    std::unique_ptr<juce::XmlElement> patternElement (model.loadSave->getXmlForPatternModel (&patternOf (model, page, 0), 0));
    const auto pageText = pageElement->toString();
    const auto patternText = patternElement->toString();

    write ("PageXmlFuzz", pageText, 0);
    write ("PageXmlFuzz", pageText, 2);
    write ("PageXmlFuzz", patternText, 1);
    write ("OutsideXmlFuzz", pageText);
    write ("OutsideXmlFuzz", pageElement->toString (juce::XmlElement::TextFormat().singleLine()));

    // The settings file and the theme choice as the program writes them.
    model.loadSave->saveSettings();
    write ("OutsideXmlFuzz", LoadSave::settingsDirectory.getChildFile ("settings.xml").loadFileAsString());
    {
        juce::XmlElement theme ("theme");
        theme.setAttribute ("themeName", "Dark");
        write ("OutsideXmlFuzz", theme.toString());
    }

    // Datastrings: one page as pasted, and a bundle of two.
    const auto datastring = LoadSave::convertStringToDatastring (pageText, "wdp1");
    const auto bundle = "Folder: Bass\nFile: Walking.pge\n" + datastring + "\n\nFolder: Keys/Soft\nFile: Pad.pge\n"
                        + LoadSave::convertStringToDatastring (patternText, "tvp1") + "\n";
    write ("PasteImportFuzz", datastring, 0);
    write ("PasteImportFuzz", bundle, 0);
    write ("PasteImportFuzz", pageText, 1);
    write ("DatastringFuzz", datastring, 0);
    write ("DatastringFuzz", bundle, 0);
    write ("DatastringFuzz", pageText, 1);

    // Step tokens, pattern strings, extra data, names, transformer strings, MIDI data strings.
    auto& first = patternOf (model, page, 0);
    for (auto* step : first.steps)
        write ("PatternTextFuzz", step->getString(), 0);
    write ("PatternTextFuzz", first.getPatternStringForArea (0, first.length), 1);
    write ("PatternTextFuzz", first.steps.getLast()->getExtraDataString(), 2);
    for (auto name : { "D Dorian", "C# Minor", "Bb Major", "F Chromatic" })
        write ("PatternTextFuzz", juce::String (name), 3);
    write ("PatternTextFuzz", page.inputTransformer.dataString, 4);

    MidiDataModel midiData;
    midiData.setFromString ("bpm:120;mt:3;mb:4;tpq:96;sRoot:2;sScale:1;data:N60,100:0|N64,100:0|n60:384|n64:384|;");
    write ("PatternTextFuzz", midiData.getString(), 5);

    // A recorded take as a MIDI file.
    MidiFileRecorder recorder;
    recorder.startRecording (true);
    for (juce::int64 tick = 0; tick < 4 * 96 * 2; ++tick)
    {
        recorder.newTick (tick, 4, 4);
        if (tick % 96 == 0)
            for (auto note : { 48, 60, 64, 67 })
                recorder.recordNoteOn (1, note + (int) (tick / 96) % 3, 100, 0.0);
        if (tick % 96 == 90)
            for (auto note : { 48, 60, 64, 67 })
                recorder.addNoteOff (1, note + (int) (tick / 96) % 3, 0.0);
    }
    recorder.finalize();
    juce::MemoryOutputStream midi;
    recorder.midiFile.writeTo (midi);
    write ("MidiFileFuzz", midi.getData(), midi.getDataSize());
    write ("MidiConverterImportFuzz", midi.getData(), midi.getDataSize());

    // Chord progressions: the data string as a ".tvs" file holds it, pasted as a datastring, and
    // the data string alone for the wrapping selector.
    if (auto* generator = model.generatorModel.get(); generator != nullptr && generator->chordProgressionModel != nullptr)
    {
        auto& progressions = *generator->chordProgressionModel;
        progressions.loadTestChordProgression (true);
        const auto progression = progressions.getChordProgressionDataString();
        write ("ChordProgressionFuzz", progression, 1);
        write ("ChordProgressionFuzz", progression, 2);
        write ("ChordProgressionFuzz", "Copied progression:\n" + LoadSave::convertStringToDatastring (progression, "tvs1") + "\n", 0);
        write ("ChordProgressionFuzz", progression, 5);
        write ("ChordProgressionFuzz", midi.getData(), midi.getDataSize(), 8);
    }

    // The preset database of a folder with two page presets, as a scan writes it.
    {
        const auto folder = juce::File::createTempFile ("database");
        folder.getChildFile ("Bass").createDirectory();
        folder.getChildFile ("Bass").getChildFile ("Walking.pge").replaceWithText (pageText);
        folder.getChildFile ("Keys Soft.pge").replaceWithText (pageText);
        {
            TagBrowserDataModel database (folder, "*.pge", "newPresetSelected", model.loadSave.get());
            database.scanBaseDirectoryNonThreaded (nullptr);
        }
        // Each seed starts with the length and the bytes of an extra preset's file name: none, a
        // UTF-8 one, the same in Latin-1.
        const auto database = folder.getChildFile (TagBrowserDataModel::databaseFileName).loadFileAsString();
        for (const auto& name : { std::string(), std::string ("Caf\xc3\xa9"), std::string ("Caf\xe9") })
        {
            juce::MemoryBlock seed;
            seed.append (name.data(), name.size());
            seed.append (database.toRawUTF8(), database.getNumBytesAsUTF8());
            write ("PresetDatabaseFuzz", seed.getData(), seed.getSize(), (int) name.size());
        }
        folder.deleteRecursively();
    }

    // Preset packages: a package folder with a preset, a cover and its description, and an empty
    // archive.
    for (const auto& entries : { std::vector<std::pair<const char*, juce::String>> { { "Drums/", {} }, { "Drums/Kick.pge", pageText },
                                                                                   { "Drums/info.txt", "Beats" }, { "Loose.pge", pageText } },
                                 std::vector<std::pair<const char*, juce::String>> {} })
    {
        juce::ZipFile::Builder builder;
        for (const auto& [path, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                              6, path, juce::Time (2026, 0, 1, 12, 0));   // ZIP dates start in 1980
        juce::MemoryOutputStream zip;
        builder.writeToStream (zip, nullptr);
        write ("PackageImportFuzz", zip.getData(), zip.getDataSize());
    }

    // Images: every PNG the program carries (embedded, and in the factory data it installs), the
    // first of them as a JPEG and a GIF too, and damaged copies of a test image in each format.
    {
        juce::Image picture;
        const auto writeImage = [&picture] (const void* data, size_t size)
        {
            write ("ImageFuzz", data, size);
            if (! picture.isValid())
                picture = juce::ImageFileFormat::loadFrom (data, size);
        };

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (juce::String (BinaryData::originalFilenames[i]).endsWithIgnoreCase (".png"))
            {
                int size = 0;
                const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
                writeImage (data, (size_t) size);
            }

        int archiveSize = 0;
        const auto* archive = BinaryData::getNamedResource (VersionManager::getArchiveResourceName ("2").toRawUTF8(), archiveSize);
        juce::MemoryInputStream archiveStream (archive, (size_t) archiveSize, false);
        juce::ZipFile factoryData (archiveStream);
        for (int i = 0; i < factoryData.getNumEntries(); ++i)
            if (factoryData.getEntry (i)->filename.endsWithIgnoreCase (".png"))
                if (std::unique_ptr<juce::InputStream> entry (factoryData.createStreamForEntry (i)); entry != nullptr)
                {
                    juce::MemoryBlock content;
                    entry->readIntoMemoryBlock (content);
                    writeImage (content.getData(), content.getSize());
                }

        if (picture.isValid())
            for (const auto& bytes : { imagefixtures::jpegOf (picture), imagefixtures::gifOf (picture) })
                write ("ImageFuzz", bytes.data(), bytes.size());

        for (const auto& damaged : imagefixtures::allDamagedImages (imagefixtures::makeTestImage()))
            write ("ImageFuzz", damaged.bytes.data(), damaged.bytes.size());
    }

    // The patch library, one seed per patch.
    writeLibrarySeeds (PatchLibraryReader::getBuiltInText());

    std::printf ("%d seeds written to %s\n", counter, root.getFullPathName().toRawUTF8());
    return 0;
}
