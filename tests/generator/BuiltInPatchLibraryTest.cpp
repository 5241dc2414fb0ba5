/*
 * Checks the built-in library at two levels: the embedded resource text itself, by counting and
 * inspecting its lines, and the model that a newly constructed PluginModel holds after reading it.
 * Each test that needs a model makes its own, so nothing a test does to a page or patch reaches
 * another. Expected values come from scriptTable, from the tables here and from a separate header
 * reader used as reference. Several tests end with a total, which catches surplus entries that
 * checks by name would pass over. A deliberate change to the library text therefore usually means
 * changing both a table entry and a total.
 */
#include "BuiltInLibraryTestSupport.h"
#include "PatchHeaderReference.h"
#include "foundation/JuceTools.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"

using namespace generatortest;
using namespace builtinlibrarytest;

namespace
{
    // Names the text for both the line counts and the layout checks, so the two look at the same
    // resource.
    const juce::String libraryResource ("extraDataHalvorsine_txt");

    // Collections with their sizes once the whole text is read (the psy melody sets and fills
    // are checked by their naming rule below).
    const std::pair<const char*, int> collectionSizes[] = {
        { "legatoBassShortStopper", 1 }, { "legatoBassMediumStopper", 2 }, { "legatoBassStartingNote", 1 },
        { "subBassRhythm01", 1 }, { "subBassRhythm", 1 }, { "psyBass01", 5 }, { "psyBass", 5 },
        { "psyBass01_triplets", 7 }, { "midBassRhythm01", 15 }, { "midBassRhythm02", 38 },
        { "midBassRhythm", 53 }, { "longBassRhythm01", 1 },
        { "chordsRhythm01", 5 }, { "plucksStab01", 10 }, { "plucksStab02", 4 }, { "chordsRhythm", 19 },
        { "plucksFlat01", 18 }, { "plucksProgression01", 18 },
        { "arp01", 41 }, { "arpMultiOctave", 41 }, { "arp2oct01", 13 }, { "arp2oct", 13 },
        { "acid01", 44 }, { "acid", 44 },
        { "MultiMelody01", 23 }, { "MultiMelody02", 15 }, { "MultiMelody", 38 },
        { "MultiMelodyBassMid01", 3 }, { "MultiMelodyBassMid", 3 }, { "MultiMelodyBass01", 3 },
        { "MultiMelodyBass", 3 }, { "MultiMelodyTopRhythm01", 18 }, { "MultiMelodyTopRhythm", 18 },
        { "ostinatoRhythm", 37 }, { "combinedMelodyRhythmSet", 55 }, { "multiOctavePitchesArp01", 4 },
        { "multiOctavePitchesFloat01", 5 }, { "multiOctaveMiddleChanger01", 2 },
        { "multiOctaveScaleNoteChanger01", 7 }, { "scaleMelodyOnTopPitchesMinor01", 10 },
        { "scaleMelodyOnTopPitchesMinor01b", 7 }, { "scaleMelodyOnTopPitchesMinor02", 10 },
        { "scaleMelodyOnTopPitchesMinor02b", 7 }, { "scaleMelodyOnTopPitchesMinor03", 5 },
        { "scaleMelodyOnTopPitchesMinor03b", 5 }, { "scaleMelodyOnTopPitchesMinor04", 9 },
        { "scaleMelodyOnTopPitchesMinor04b", 9 }, { "ostinatoMelo01", 62 },
        { "pianoEightBarRhythm01", 20 }, { "pianoMelodyStarters01", 5 }, { "pianoMelodyUp01", 8 },
        { "pianoMelodyDown01", 8 }, { "pianoMelodyZigZag01", 8 }, { "pianoMelodyMiddle01", 24 },
        { "pianoMelodyUpAndZigZag01", 16 }, { "pianoMelodyDownAndZigZag01", 16 },
        { "pianoMelodySingleNote01", 5 }, { "pianoMelodyEnd01", 2 }, { "pianoPitches01", 11 },
        { "PlucksMelody2Oct01", 26 }, { "pluckMeloPitches01", 12 }, { "pluckBassPitches01", 5 },
        { "psySequ01", 24 }, { "zq_2bar_block_position01", 16 }, { "zq_1beat_block01", 10 },
        { "zq_octArp_pitches_01", 7 }, { "zq_psy_2beat_blocks_01", 10 }, { "zq_psy_2beat_blocks_01b", 11 },
    };

    // Splits at the line feed alone, so a line that ends with CR LF keeps its carriage return as
    // last character. Checks on the end of a line have to trim it first.
    juce::StringArray resourceLines()
    {
        return juce::StringArray::fromTokens (Tools::getResourceAsText (libraryResource), "\n", {});
    }

    // Prefixes may overlap: a line starting with "----" is counted for "---" as well.
    int countLinesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
    {
        int count = 0;
        for (auto& line : lines)
            count += line.startsWith (prefix) ? 1 : 0;
        return count;
    }

    // The active patterns of a page, as "Action target" counts them.
    juce::Array<PatternModel*> activePatterns (PluginModel& plugin, PageModel& page)
    {
        // Follows the order of the page's pattern ids. An id without a pattern is passed over, as
        // is a pattern whose active value is anything but 1.
        juce::Array<PatternModel*> result;
        for (auto id : page.patternIds)
            if (auto* pattern = plugin.getPatternModelForId (id); pattern != nullptr && pattern->active == 1)
                result.add (pattern);
        return result;
    }
}

// The built-in page presets are kept as page XML and turned into datastrings by the build; what
// the program embeds must be a page that the import path accepts.
TEST (BuiltInPagePresets, PresetBassIsAPageWithOneActivePatternToTarget)
{
    // Used in two forms below: the validity check and the conversion get the compact copy, while
    // the type id and the import are tested with the text as embedded, group blanks included.
    const auto datastring = Tools::getResourceAsText ("presetBass_datastring");
    // readers drop the group blanks before they check a datastring
    const auto compact = datastring.removeCharacters (" ");
    // Stops the test here on a malformed string, since the conversion and the import further down
    // would have nothing meaningful to work on.
    ASSERT_TRUE (LoadSave::isValidDatastring (compact)) << datastring;
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (datastring), "tvp1");
    EXPECT_FALSE (datastring.containsAnyOf ("\r\n")) << "the datastring is used inside one line";

    // Converts the string back to its XML, so that the page source can be checked apart from the
    // import.
    const auto xml = LoadSave::convertDatastringToString (compact);
    EXPECT_TRUE (xml.startsWith ("<?xml")) << xml;
    EXPECT_FALSE (xml.contains ("<!--")) << "the source's comments stay out of the product";

    PluginModel plugin;
    // The page is initialised before the import, so the patterns found afterwards are not mixed
    // with earlier page content.
    auto& page = *plugin.pages[11];
    page.init (true, true);
    // The words in front of the datastring are deliberate: the import has to find the datastring
    // inside a longer text.
    LoadSave::handleQorString (&page, "Preset data: " + datastring, false);

    const auto active = activePatterns (plugin, page);
    // An assertion rather than an expectation, because the lines below index the first active
    // pattern.
    ASSERT_EQ (active.size(), 1);
    EXPECT_EQ (active[0]->getPatternStringForArea (0, active[0]->length), "0|-|-|-");
    EXPECT_EQ (active[0]->mode, 1);
    EXPECT_EQ (active[0]->noteLength, 24);
}


// The generator reads the built-in text when it is constructed; every script makes the number of
// patches the library promises, with its tags, beats and input mode.
TEST (BuiltInPatchLibrary, EveryScriptMakesItsPatchesWithItsTagsBeatsAndInput)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;

    // Sums what was found, not what the table promises, for comparison with the generator's full
    // list at the end.
    int total = 0;
    for (auto& row : scriptTable)
    {
        SCOPED_TRACE (row.name);
        const auto patches = patchesOfScript (generator, row.name);
        // Has to stop the test on a mismatch: patches[0] is used below and would not exist for an
        // empty result.
        ASSERT_EQ (patches.size(), row.variants);
        total += patches.size();

        for (auto* patch : patches)
        {
            // the script's own tags come first; tags derived from the name may follow
            const auto expected = juce::StringArray::fromTokens (row.tags, ",", {});
            // Further tags are allowed, but not fewer. For "legato bass and sub pad" the first
            // three must be bass, pad and basic, in that order.
            ASSERT_GE (patch->tags.size(), expected.size()) << patch->name;
            // Splitting "bass, onRoot" at the comma leaves a blank before the second tag, hence
            // the trim.
            for (int i = 0; i < expected.size(); ++i)
                EXPECT_EQ (patch->tags[i], expected[i].trim()) << patch->name;
            EXPECT_EQ (patch->getNumberOfBeats(), row.beats) << patch->name;
        }

        // The input mode is compared for the first patch of a script only, and only after the call
        // below has run on its page.
        auto& page = *patches[0]->pages[0];
        page.generateQorStringEtcFromOriginalScript();
        EXPECT_EQ (page.input, row.input);
    }

    // No patch can fit two rows of the table, so equal totals here and in the next line also show
    // that the generator holds no patch outside the table.
    EXPECT_EQ (total, 467);
    EXPECT_EQ (generator.patchModels.size(), 467);
}

// Every built-in script's header read as the plain per-key substring search reads it.
TEST (BuiltInPatchLibrary, HeadersReadAsAPerKeySearchOverEveryLineReadsThem)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    ASSERT_EQ (generator.patchModels.size(), 467);

    // Guards against a test that passes without comparing anything: if the reference reader found
    // no keys, the loop below would succeed for every patch.
    int keysSetByLines = 0;
    for (auto* patch : generator.patchModels)
    {
        SCOPED_TRACE (patch->name.toStdString());
        // Reads the same script text the patch was made from, so a difference lies in the reading
        // and not in the input.
        const auto reference = testsupport::readHeaderReference (patch->script);
        keysSetByLines += (int) reference.values.size();

        for (const auto& key : PatchModel::getHeaderKeys())
        {
            const auto expected = reference.values.find (key);
            // A key that no line of the script sets is left unchecked here; whatever the header
            // holds for it is not compared.
            if (expected != reference.values.end())
            {
                EXPECT_EQ (patch->header[key], expected->second) << key;
            }
        }
        // Compared for every patch, whether or not its script sets any header key.
        EXPECT_EQ (patch->autoBeatsAllowed, reference.autoBeatsAllowed);
    }
    // every patch sets its name, tags and beats at least
    EXPECT_GE (keysSetByLines, 3 * 467);
}

// Counts every name it has confirmed and compares that count with the number of collections, so a
// collection that is missing and one that is surplus both fail.
TEST (BuiltInPatchLibrary, CollectionsHaveTheirNamesAndFinalSizes)
{
    PluginModel plugin;
    auto& collections = plugin.generatorModel->patternCollections;

    int named = 0;
    for (auto& [name, size] : collectionSizes)
    {
        SCOPED_TRACE (name);
        // Asked before indexing, so that an absent collection is reported as absent and not as one
        // of the wrong size.
        ASSERT_TRUE (collections.contains (name));
        EXPECT_EQ (collections[name].size(), size);
        ++named;
    }

    // Each round covers three names: for k = 1 they are "zq_psyMelody_pitches_01", the same with
    // "b" and the same with "_rise". Thirteen rounds give 39.
    for (int k = 1; k <= 13; ++k)
    {
        const auto base = "zq_psyMelody_pitches_" + juce::String (k).paddedLeft ('0', 2);
        for (auto name : { base, base + "b" })
        {
            SCOPED_TRACE (name);
            ASSERT_TRUE (collections.contains (name));
            EXPECT_GE (collections[name].size(), 2);
            EXPECT_LE (collections[name].size(), 6);
        }
        ASSERT_TRUE (collections.contains (base + "_rise"));
        EXPECT_EQ (collections[base + "_rise"].size(), 1);
        named += 3;
    }

    // These three end in a single 0, outside the two-digit numbering the loops below produce, so
    // they are written out. The loops add names such as "zq_psy_fill_2_07", 3 times 13 of them,
    // which makes 42 fills.
    juce::StringArray fills { "zq_psy_fill_1_0", "zq_psy_fill_2_0", "zq_psy_fill_3_0" };
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 13; ++k)
            fills.add ("zq_psy_fill_" + juce::String (n) + "_" + juce::String (k).paddedLeft ('0', 2));
    for (auto& name : fills)
    {
        ASSERT_TRUE (collections.contains (name)) << name;
        EXPECT_EQ (collections[name].size(), 1) << name;
    }
    named += fills.size();

    // 68 names from the table, 39 melody sets and 42 fills make 149. A new collection in the text
    // needs a table entry or a naming rule above, and both totals raised.
    EXPECT_EQ (named, 149);
    EXPECT_EQ (collections.size(), 149) << "no collection beyond the named ones";

    // the multi-strings carry the sections the scripts ask for
    for (auto name : { "MultiMelody", "PlucksMelody2Oct01" })
        for (auto& multiString : collections[name])
            for (auto section : { "!!b ", "!!m ", "!!t " })
                EXPECT_TRUE (multiString.contains (section)) << name << ": " << multiString;
}

// Works on the raw text without constructing a model, so a failure here points at the resource and
// not at the reader.
TEST (BuiltInPatchLibrary, TextHasTheLayoutTheReaderExpects)
{
    const auto text = Tools::getResourceAsText (libraryResource);
    ASSERT_TRUE (text.isNotEmpty());
    // With every CR LF pair taken out, any carriage return or line feed left over stood alone.
    EXPECT_FALSE (text.replace ("\r\n", {}).containsAnyOf ("\r\n")) << "every line ends with CR LF";
    for (auto character : text)
        ASSERT_LT ((int) character, 128) << "plain 7-bit text";

    const auto lines = resourceLines();
    EXPECT_EQ (countLinesStartingWith (lines, "String for collection:"), 779);
    EXPECT_EQ (countLinesStartingWith (lines, "Collection for collection:"), 31);
    // This count includes the lines that start with four dashes, which the next check counts on
    // their own.
    EXPECT_EQ (countLinesStartingWith (lines, "---"), 44);
    EXPECT_EQ (countLinesStartingWith (lines, "----"), 4) << "the five simple chord scripts";
    EXPECT_EQ (countLinesStartingWith (lines, "Page 1:"), 43);
    // The same number as without the tab, which is what shows that no page line lacks it.
    EXPECT_EQ (countLinesStartingWith (lines, "Page 1:\t"), 43) << "a tab after every page line";
    EXPECT_FALSE (text.contains ("aaaa_test"));
    EXPECT_FALSE (text.contains ("_datastring@")) << "every page the text names was filled in";

    // the one definition carries the page preset as a page datastring of the sibling product
    int defines = 0;
    // The checks inside run only for lines that start with DEFINE, so the count after the loop is
    // needed to fail a text that has none.
    for (auto& line : lines)
        if (line.startsWith ("DEFINE"))
        {
            ++defines;
            EXPECT_TRUE (line.startsWith ("DEFINE presetBass: qorstvp1_")) << line;
            // The line still carries its carriage return from the split, and without trimEnd the
            // ending would not match.
            EXPECT_TRUE (line.trimEnd().endsWith ("_tvp1qore")) << line;
        }
    EXPECT_EQ (defines, 1);
}

// The order matters beyond display, since tests take the first patch of a script by its position
// in this list.
TEST (BuiltInPatchLibrary, SortedListStartsWithAcidThenTheArpeggios)
{
    PluginModel plugin;
    auto& patches = plugin.generatorModel->patchModels;
    // The checks below index up to 27, so a shorter list has to end the test here.
    ASSERT_GT (patches.size(), 28);

    EXPECT_EQ (patches[0]->name, "acid");
    // The first patch has no number and the numbering goes on from 2: i = 1 expects "acid 002" and
    // i = 26 expects "acid 027", which together with "acid" makes the 27 variants.
    for (int i = 1; i < 27; ++i)
        EXPECT_EQ (patches[i]->name, "acid " + juce::String (i + 1).paddedLeft ('0', 3));
    EXPECT_EQ (patches[27]->name, "arpeggio on more octaves");

    // Strictly less, so two patches with the same name fail as well. The padding to three digits
    // makes text order agree with number order: "acid 009" comes before "acid 010".
    for (int i = 1; i < patches.size(); ++i)
        EXPECT_LT (patches[i - 1]->name.compare (patches[i]->name), 0) << patches[i]->name;
}

// The automatic sound of a patch follows from its name through the built-in rules; the names of
// the library are chosen so that each family gets the sound it is written for. What is read here is
// what the constructed model gave each patch.
TEST (BuiltInPatchLibrary, NamesGiveEachFamilyItsAutomaticSound)
{
    PluginModel plugin;

    // Whole patch names, not prefixes: "multi octave melody" and "psy multi octave melody" expect
    // different sounds, as do "rhythmic chords" and "rhythmic chords with bass 003".
    const std::pair<const char*, const char*> expected[] = {
        { "acid 013", "qor_303_5" },
        { "psy multi octave melody", "qor_psylead02" },
        { "psy minimal melody 004", "qor_psylead02_instrument1" },
        { "psy blocks on scale root", "qor_psylead02" },
        { "arpeggio on scale root 002", "qor_supersaw_2" },
        { "psy sequence on scale root", "qor_psylead02" },
        { "simple large chords 2", "msg_synth_strings_2" },
        { "plucks bass and chords", "qor_pluck_4" },
        { "rhythmic chords with bass 003", "qor_supersaw_2" },
        { "piano melody", "qor_trancepiano_3" },
        { "mid bass 010", "qor_bass_1" },
        { "psy bass triplets", "qor_bass_1" },
        { "legato bass and sub pad", "qor_bass_1" },
        { "arpeggio on two octaves", "qor_supersaw_2" },
        { "rhythmic chords", "qor_pluck_4" },
        { "multi octave melody", "qor_supersaw_2" },
        { "ostinato 002", "qor_supersaw_2" },
    };

    // Keyed by patch name, which relies on names being unique; a repeated name would keep only the
    // sound of the later patch.
    std::map<juce::String, juce::String> soundOf;
    for (auto* patch : plugin.generatorModel->patchModels)
        soundOf[patch->name] = patch->automaticSoundName;

    for (auto& [name, sound] : expected)
    {
        // Indexing a std::map with an absent name adds an empty entry, so presence is settled
        // first. Otherwise a wrong name in the table would look like a patch without a sound.
        ASSERT_EQ (soundOf.count (name), 1u) << name;
        EXPECT_EQ (soundOf[name], juce::String (sound)) << name;
    }

    // Covers the whole library, including the patches the table above does not name: each needs
    // some sound, whichever it is.
    for (auto& [name, sound] : soundOf)
        EXPECT_TRUE (sound.isNotEmpty()) << name << " has no sound";
}
