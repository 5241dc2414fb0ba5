#include "TestSupport.h"
#include "generator/PatchSoundNames.h"
#include "generator/GeneratorMessages.h"
#include "plugin/VariablesText.h"
#include "foundation/JuceTools.h"

#include <string>

#include <sys/stat.h>

namespace
{
    const juce::StringArray installed { "Grand Piano", "qor_bass_1", "Strings" };
    bool isInstalled (const juce::String& name) { return installed.contains (name); }

    juce::StringArray readChoices (const juce::Array<juce::File>& candidates, int* lookups = nullptr)
    {
        PatchSoundNames names;
        names.readSoundChoices (candidates, [lookups] (const juce::String& name)
        {
            if (lookups != nullptr)
                ++*lookups;
            return installed.contains (name);
        });
        return names.soundNames;
    }

    juce::String builtInRules()
    {
        VariablesText::StringMap strings;
        VariablesText::IntMap ints;
        VariablesText::DoubleMap doubles;
        VariablesText::ColourMap colours;
        VariablesText::parse (VariablesText::getText ("2"), strings, ints, doubles, colours);
        return strings["automaticSoundsFromNames"];
    }
}

TEST (PatchSoundNames, SoundChoicesFromNamesTxt)
{
    testsupport::TemporaryFolder folder;
    const auto first = folder.get().getChildFile ("shared/names.txt");
    const auto second = folder.get().getChildFile ("user/names.txt");

    // no file: only "Automatic", and the synthesizer is not asked for its SoundFonts
    int lookups = 0;
    EXPECT_EQ (readChoices ({ first, second }, &lookups), juce::StringArray ("Automatic"));
    EXPECT_EQ (lookups, 0);

    ASSERT_TRUE (second.getParentDirectory().createDirectory());
    ASSERT_TRUE (second.replaceWithText ("Piano = Grand Piano\r\n"
                                         "// Old = Strings\r\n"
                                         "Missing = qor_missing\n"
                                         "   \n"
                                         "no separator here\n"
                                         "Deep Bass=qor_bass_1\n"
                                         "Case = strings\n"
                                         "Piano = Strings\n"
                                         "Deep Bass = qor_missing\n"));
    PatchSoundNames names;
    names.readSoundChoices ({ first, second }, isInstalled);
    // A display name given again is listed once, where it came first, and plays the later line's
    // SoundFont: a user's line overrides a factory line of that name.
    EXPECT_EQ (names.soundNames, juce::StringArray ({ "Automatic", "----", "Piano", "Deep Bass" }));
    EXPECT_EQ (names.soundFontForSoundName["Piano"], "Strings");
    EXPECT_TRUE (names.refusedLines.isEmpty()) << names.refusedLines.joinIntoString ("\n");
    EXPECT_EQ (names.soundFontForSoundName["Deep Bass"], "qor_bass_1");
    EXPECT_FALSE (names.soundFontForSoundName.contains ("Missing"));

    // chosen again against what is installed now, from the lines read before (the file is not read
    // again): a later line whose SoundFont is gone no longer overrides
    ASSERT_TRUE (second.replaceWithText ("Other = Strings\n"));
    names.chooseInstalled ([] (const juce::String& name) { return name == "Grand Piano" || name == "qor_bass_1"; });
    EXPECT_EQ (names.soundNames, juce::StringArray ({ "Automatic", "----", "Piano", "Deep Bass" }));
    EXPECT_EQ (names.soundFontForSoundName["Piano"], "Grand Piano");

    // only uninstalled sounds: no separator
    ASSERT_TRUE (second.replaceWithText ("Missing = qor_missing\n"));
    EXPECT_EQ (readChoices ({ first, second }), juce::StringArray ("Automatic"));

    // a folder named names.txt at the first place does not count; a file there does
    ASSERT_TRUE (first.createDirectory());
    ASSERT_TRUE (second.replaceWithText ("Piano = Grand Piano\n"));
    EXPECT_EQ (readChoices ({ first, second }), juce::StringArray ({ "Automatic", "----", "Piano" }));
    ASSERT_TRUE (first.deleteRecursively());
    ASSERT_TRUE (first.replaceWithText ("Strings = Strings\n"));
    EXPECT_EQ (readChoices ({ first, second }), juce::StringArray ({ "Automatic", "----", "Strings" }));
}

// "names.txt" is outside input. What is no regular file is passed over for the next place (a pipe
// must not block the plug-in's construction); a regular file that is empty, not UTF-8 or larger
// than the limit gives no sounds, and the menu offers "Automatic" alone.
TEST (PatchSoundNames, NamesFileThatIsNoTextListIsPassedOverOrGivesNoSounds)
{
    testsupport::TemporaryFolder folder;
    const auto first = folder.get().getChildFile ("shared/names.txt");
    const auto second = folder.get().getChildFile ("user/names.txt");
    ASSERT_TRUE (first.getParentDirectory().createDirectory());
    ASSERT_TRUE (second.getParentDirectory().createDirectory());
    ASSERT_TRUE (second.replaceWithText ("Deep Bass = qor_bass_1\n"));

    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
        binary.append ("\xff\xfe\x00\x81", 4);

    juce::String tooLarge;
    {
        juce::MemoryOutputStream text;
        while (text.getDataSize() <= 10 * 1024 * 1024)
            text << "Piano = Grand Piano\n";
        tooLarge = text.toString();
    }
    ASSERT_GT ((size_t) tooLarge.getNumBytesAsUTF8(), PatchSoundNames::maximumNamesFileBytes);

    const juce::StringArray fromSecond { "Automatic", "----", "Deep Bass" };
    const juce::StringArray automaticAlone { "Automatic" };

    const struct
    {
        const char* what;
        std::function<bool()> make;
        juce::StringArray expected;
    } cases[] = {
        { "a folder",         [&] { return first.createDirectory().wasOk(); },                             fromSecond },
        { "a named pipe",     [&] { return mkfifo (first.getFullPathName().toRawUTF8(), 0600) == 0; },     fromSecond },
        { "an empty file",    [&] { return first.replaceWithText ({}); },                                    automaticAlone },
        { "a binary file",    [&] { return first.replaceWithData (binary.getData(), binary.getSize()); },  automaticAlone },
        { "a 10 MB file",     [&] { return first.replaceWithText (tooLarge); },                              automaticAlone },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (first.deleteRecursively()) << c.what;
        ASSERT_TRUE (c.make()) << c.what;
        EXPECT_EQ (readChoices ({ first, second }), c.expected) << c.what;
    }

    // A file too large to be read is said, where the sound menu shows it; the others say nothing.
    PatchSoundNames names;
    ASSERT_TRUE (first.replaceWithText (tooLarge));
    names.readSoundChoices ({ first, second }, isInstalled);
    EXPECT_TRUE (names.fileNotice.contains (first.getFullPathName())) << names.fileNotice;
    ASSERT_TRUE (first.replaceWithText ("Piano = Grand Piano\n"));
    names.readSoundChoices ({ first, second }, isInstalled);
    EXPECT_EQ (names.fileNotice, juce::String());

    // with nothing at the second place either, a pipe gives no sounds and no wait
    ASSERT_TRUE (first.deleteRecursively());
    ASSERT_TRUE (second.deleteFile());
    ASSERT_EQ (mkfifo (first.getFullPathName().toRawUTF8(), 0600), 0);
    int lookups = 0;
    EXPECT_EQ (readChoices ({ first, second }, &lookups), automaticAlone);
    EXPECT_EQ (lookups, 0);
}

TEST (PatchSoundNames, NamesFileIsLookedForInTheSharedThenTheUserSoundsFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto candidates = PatchSoundNames::namesFileCandidates();
    ASSERT_EQ (candidates.size(), 2);
    EXPECT_EQ (candidates[0], documents.getChildFile ("Lanternfold/Shared/Halvorsine/data/sounds/names.txt"));
    EXPECT_EQ (candidates[1], documents.getChildFile ("Lanternfold/Halvorsine/data/sounds/names.txt"));
}

TEST (PatchSoundNames, BuiltInAutomaticSoundRules)
{
    const auto rules = PatchSoundNames::parseAutomaticSoundRules (builtInRules());
    ASSERT_EQ (rules.size(), 27u);
    EXPECT_EQ (rules.front().key, "acid");
    EXPECT_EQ (rules[1].words, juce::StringArray ("psy multi octave"));
    EXPECT_EQ (rules[6].words, juce::StringArray ({ "simple", "chords" }));

    struct Case { const char* patchName; const char* sound; };
    const Case cases[] = {
        { "Chords and Bass 3",         "qor_supersaw_2" },        // "chords + bass" before "bass" and "chords"
        { "Bass with FOCUS",           "qor_bass_1" },
        { "Simple chords 1",           "msg_synth_strings_2" },   // before "chords"
        { "Psy Minimal Melody",        "qor_psylead02_instrument1" },
        { "Psy multi octave runner",   "qor_psylead02" },
        { "Walking Basses",            "qor_bass_1" },            // a word inside a longer word
        { "Acidic lines",              "qor_303_5" },
        { "Guitar strum",              "msg_nylon_string_guitar" },
        { "Duo tones",                 "qor_pluck_4" },
        { "Tribal groove",             nullptr },
    };

    for (const auto& c : cases)
    {
        const auto sound = PatchSoundNames::automaticSoundFor (c.patchName, rules);
        if (c.sound == nullptr)
            EXPECT_FALSE (sound.has_value()) << c.patchName;
        else
            EXPECT_EQ (sound.value_or ("(none)"), c.sound) << c.patchName;
    }
}

TEST (PatchSoundNames, RuleTextEdges)
{
    // line feeds inside a rule vanish, pieces without "=" are skipped, empty words are dropped, a
    // repeated key gives its later sound to its first place, a rule without words matches anything
    const auto rules = PatchSoundNames::parseAutomaticSoundRules ("pad = first;\n junk ;; lead + + hard = \nLoud;"
                                                                  "pad = second; = fallback");
    ASSERT_EQ (rules.size(), 4u);
    EXPECT_EQ (rules[1].words, juce::StringArray ({ "lead", "hard" }));
    EXPECT_EQ (rules[1].sound, "Loud");

    EXPECT_EQ (PatchSoundNames::automaticSoundFor ("Warm Pad", rules).value_or ("(none)"), "second");
    EXPECT_EQ (PatchSoundNames::automaticSoundFor ("Hard Lead", rules).value_or ("(none)"), "Loud");
    EXPECT_EQ (PatchSoundNames::automaticSoundFor ("Lead", rules).value_or ("(none)"), "fallback");

    EXPECT_TRUE (PatchSoundNames::parseAutomaticSoundRules ({}).empty());
    EXPECT_FALSE (PatchSoundNames::automaticSoundFor ("Anything", {}).has_value());
}

// A word matches wherever the text's own case-ignoring search finds it, letters outside ASCII
// included: the rules are searched a faster way over the whole library.
TEST (PatchSoundNames, RuleWordsMatchWhereTheCaseIgnoringSearchFindsThem)
{
    struct Case { const char* name; const char* word; };
    const Case cases[] = {
        { "Warm PAD", "pad" }, { "warm pad", "PAD" }, { "Bassline", "SSL" }, { "pad", "pads" }, { "", "a" },
        { "Caf\xc3\xa9 keys", "CAF\xc3\x89" }, { "\xc3\xa4rger", "\xc3\x84R" }, { "Stra\xc3\x9f" "e", "STRASSE" },
        { "\xd0\x91\xd0\xb0\xd1\x81", "\xd0\xb1\xd0\x90\xd0\xa1" }, { "x-ray 9", "X-RAY 9" }, { "ab", "b a" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name), word = juce::String::fromUTF8 (c.word);
        SCOPED_TRACE (name + " / " + word);
        const auto rules = PatchSoundNames::parseAutomaticSoundRules ("first + " + word + " = hit");
        const auto sound = PatchSoundNames::automaticSoundFor ("FIRST " + name, rules);
        EXPECT_EQ (sound.has_value(), ("FIRST " + name).containsIgnoreCase (word));

        // Rules made by hand, without the upper-case words, match the same.
        auto handMade = rules;
        handMade.front().upperCaseWords.clear();
        EXPECT_EQ (PatchSoundNames::automaticSoundFor ("FIRST " + name, handMade).has_value(), sound.has_value());
    }
}

// One bad line of "names.txt" costs only itself: a line that is not UTF-8 text, and a display name
// that would pass for one of the menu's own entries ("Automatic", "----") or shows nothing, is
// refused with its number, and every other line still counts.
TEST (PatchSoundNames, BadLinesAreRefusedOneByOneAndTheRestCounts)
{
    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("names.txt");

    struct Case
    {
        const char* what;
        std::string line;
        bool refused;
    };
    const Case cases[] = {
        { "a byte that is not UTF-8",    "Pi\xe9no = Grand Piano",        true },
        { "a lone continuation byte",    "\x80 = Strings",                true },
        { "an overlong form",            "Bass \xc0\xaf = qor_bass_1",    true },
        { "a zero byte",                 std::string ("Ba\0ss = qor_bass_1", 18), true },
        { "a control character",         "Bass\x01 = qor_bass_1",         true },
        { "\"Automatic\"",               "Automatic = Strings",           true },
        { "\"----\"",                    " ---- = Strings",               true },
        { "an empty display name",       " = Strings",                    true },
        { "a good line",                 "Warm Strings = Strings",        false },
        { "an accented name",            "Pi\xc3\xa9no = Grand Piano",    false },
        { "\"automatic\" in other case", "automatic = Strings",           false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string content = "Deep Bass = qor_bass_1\r\n" + c.line + "\r\nPiano = Grand Piano\n";
        ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));

        PatchSoundNames names;
        names.readSoundChoices ({ file }, isInstalled);

        juce::StringArray expected { "Automatic", "----", "Deep Bass" };
        if (! c.refused)
            expected.add (KeyValueStringPair::fromString (juce::String::fromUTF8 (c.line.data(), (int) c.line.size()), "=").key);
        expected.add ("Piano");
        EXPECT_EQ (names.soundNames, expected);

        if (c.refused)
        {
            ASSERT_EQ (names.refusedLines.size(), 1);
            EXPECT_TRUE (names.refusedLines[0].startsWith ("Skipped line 2 of \"" + file.getFullPathName() + "\": "))
                << names.refusedLines[0];
        }
        else
        {
            EXPECT_TRUE (names.refusedLines.isEmpty()) << names.refusedLines.joinIntoString ("\n");
        }
    }
}
