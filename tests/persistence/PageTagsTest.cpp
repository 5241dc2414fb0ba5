/*
 * Pins down how LoadSave derives tags in three ways: word tags from a page in memory, prefixed
 * category tags from a preset file, and a package tag from a path alone. Short rows of step text
 * and settings become real patterns in the fixture's own plug-in model, and for the file tests
 * such a page is saved to disk first. Results are compared as whole lists, so the order of the
 * tags counts as much as their presence. Pages are model state that later calls overwrite, so a
 * page has to be tagged or saved before the next one is built at the same index.
 */
#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "plugin/PluginModel.h"

namespace
{
    constexpr int melodic = PatternModel::modeInput;
    constexpr int chord = PatternModel::modeFullChord;
    constexpr int scaleMode = 3;   // a scale mode, neither input nor full chord: needs a scale

    // One pattern of a test page. The step text has one entry per step, divided by bars, so
    // "0|-|-|-" is four steps. The other members have defaults, and a row names them in this order
    // up to the last one it changes.
    struct PatternSpec
    {
        const char* steps;
        int mode = melodic;
        // Four steps of 24 ticks make a quarter note of 96 ticks. With 16 ticks, six steps fill
        // the same 96, which is what earns the triplet tag.
        int ticksPerStep = 24;
        int active = 1;
        int inputSource = 0;   // -1: child of the group before it
    };

    class PageTags : public ::testing::Test
    {
    protected:
        PluginModel model;
        // Must stay below model: members are initialised in the order of their declaration, and
        // this reference is taken from the finished model.
        LoadSave& loadSave = *model.loadSave;

        PageModel& page (int i) { return *model.pages[i]; }
        // A page holds pattern ids, not patterns: the position picks an id and the plug-in model
        // resolves it. The result is dereferenced unchecked, so the position has to exist in the
        // page.
        PatternModel& pattern (PageModel& p, int position) { return *model.getPatternModelForId (p.patternIds[position]); }

        // Resets the page, then fills positions 0 upwards with the specs; later positions keep
        // what init left. The returned reference is the model's own page, so a second call with
        // the same index changes what the first one returned.
        PageModel& makePage (int index, std::initializer_list<PatternSpec> patterns, int triggerType = 1,
                             const juce::String& ownTags = {})
        {
            auto& p = page (index);
            // Cases of one test share a page. Without this reset, the second pattern of one case
            // would still sound in the next case that has a single pattern.
            p.init (true, true);
            p.setPatternTriggerType (triggerType);
            p.setTags (ownTags);

            int position = 0;
            for (const auto& spec : patterns)
            {
                auto& target = pattern (p, position++);
                target.setFromPatternString (spec.steps);
                target.setMode (spec.mode);
                target.setNoteLength (spec.ticksPerStep);
                target.setInputSource (spec.inputSource);
                target.setActive (1, true);   // touched, so that the page file keeps it
                // Comes last so that the spec decides the final state: with active 0 the pattern
                // ends up inactive but still counts as touched.
                target.setActive (spec.active, true);
            }
            return p;
        }

        // Saves the page without its preset name and hands the file back, so that building, saving
        // and naming a preset fit in one statement. Missing parent folders are created first.
        juce::File writePreset (PageModel& p, const juce::File& file)
        {
            std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (&p, 0, false));
            file.getParentDirectory().createDirectory();
            // EXPECT and not ASSERT, because GoogleTest's fatal assertions cannot be used in a
            // function that returns a value.
            EXPECT_TRUE (file.replaceWithText (element->toString()));
            return file;
        }
    };

    juce::StringArray list (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;
        for (auto* text : texts)
            result.add (text);
        return result;
    }
}

//==================================================================================================
TEST_F (PageTags, WordTagsOfFixturePages)
{
    struct Case
    {
        const char* name;
        // Only refers to its specs. They live as long as the cases array because that is
        // initialised in place; rows copied into another container would be left without them.
        std::initializer_list<PatternSpec> patterns;
        // In these rows, notes on the quarter beats alone give beatFocused, notes off them alone
        // give irregular, and a mixture gives syncopated. A stop step turns legato into staccato.
        juce::StringArray expected;
    };

    // The stabs tag stands where every note lasts one step. In "-|-|#|0" the last note runs on
    // through the two empty steps at the start of the next pass, three steps in all, so the tag is
    // missing; in "#|-|#|0" the stop at step 0 ends it after one.
    const Case cases[] = {
        { "a held chord root", { { "0|-|-|-", chord } },
          list ({ "chords", "beatFocused", "legato", "monotonic" }) },
        { "an upward triplet run ending in a stop", { { "1|2|3|#", melodic, 16 } },
          list ({ "monophonic", "syncopated", "triplet", "staccato", "melodic", "stabs", "upwardMelody" }) },
        { "a falling line reaching up to note value 5", { { "5|3|1|-" } },
          list ({ "monophonic", "syncopated", "legato", "melodic", "downwardMelody", "highRange" }) },
        { "two melodic patterns", { { "0|-|-|-" }, { "0|-|-|-" } },
          list ({ "polyphonic", "beatFocused", "legato", "monotonic" }) },
        { "a chord and a melodic pattern", { { "0|-|-|-", chord }, { "0|-|-|-" } },
          list ({ "chordsAndMelody", "beatFocused", "legato", "monotonic" }) },
        { "random extra data on a single melody", { { "0{r(50)}|-|-|-" } },
          list ({ "polyphonic", "beatFocused", "legato", "monotonic" }) },
        { "notes only between the beats", { { "-|0|-|0" } },
          list ({ "monophonic", "irregular", "legato", "monotonic" }) },
        { "one short note in sixteen steps", { { "0|#|-|-|-|-|-|-|-|-|-|-|-|-|-|-" } },
          list ({ "monophonic", "beatFocused", "minimalistic", "staccato", "monotonic", "stabs" }) },
        { "velocity, strum and octave changes", { { "0|0V(50)S(2)|0B|0B" } },
          list ({ "monophonic", "syncopated", "legato", "dynamic", "strum", "octaveJumps", "monotonic", "stabs", "highRange" }) },
        { "an inverted chord", { { "1|-|-|-", chord } },
          list ({ "chords", "beatFocused", "legato", "inversions", "monotonic" }) },
        { "an equal value keeps the rising run", { { "1|2|2|3" } },
          list ({ "monophonic", "syncopated", "legato", "melodic", "stabs", "upwardMelody" }) },
        { "up and down again is no upward melody", { { "1|2|1|2" } },
          list ({ "monophonic", "syncopated", "legato", "melodic", "stabs" }) },
        { "a last note continues into the leading empty steps", { { "-|-|#|0" } },
          list ({ "monophonic", "irregular", "staccato", "monotonic" }) },
        { "a last note without leading empty steps", { { "#|-|#|0" } },
          list ({ "monophonic", "irregular", "staccato", "monotonic", "stabs" }) },
        { "eighth notes on 24-tick steps", { { "0|-|0|-|0|-|0|-" } },
          list ({ "monophonic", "syncopated", "legato", "monotonic" }) },
        { "quarter notes on 24-tick steps", { { "0|-|-|-|0|-|-|-|0|-|-|-" } },
          list ({ "monophonic", "beatFocused", "legato", "monotonic" }) },
        { "an inactive pattern is not heard", { { "0|-|-|-" }, { "1|2|3|#", melodic, 16, 0 } },
          list ({ "monophonic", "beatFocused", "legato", "monotonic" }) },
        { "a child alone is no group", { { "0|-|-|-", melodic, 24, 1, -1 } }, {} },
        { "nothing active", { { "0|-|-|-", melodic, 24, 0 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makePage (3, c.patterns);
        EXPECT_EQ (loadSave.generateTags (&p, false), c.expected);
    }
}

TEST_F (PageTags, PitchBendDataAndScaleUseOnlyWhenAskedFor)
{
    // The scale need of an inactive pattern counts as well.
    auto& p = makePage (5, { { "0|-|-|-" }, { "0|-|-|-", scaleMode, 24, 0 } });
    // This one value on a step is enough for the pitchwheel tag, with either flag.
    pattern (p, 0).steps[0]->setExtraDataValue ("p", { 1 });

    EXPECT_EQ (loadSave.generateTags (&p, false), list ({ "monophonic", "beatFocused", "legato", "pitchwheel", "monotonic" }));
    EXPECT_EQ (loadSave.generateTags (&p, true), list ({ "monophonic", "beatFocused", "legato", "pitchwheel", "monotonic", "scaleUse" }));

    // The page is left with its message switch off, whatever it was.
    p.muteMessages = true;
    // Called for its effect on the page alone. The switch is not restored, so code that needs a
    // muted page has to set it again after tagging.
    loadSave.generateTags (&p, false);
    EXPECT_FALSE (p.muteMessages);
}

//==================================================================================================
TEST_F (PageTags, FileTagsInTheirFixedOrder)
{
    testsupport::TemporaryFolder folder;
    const auto presets = folder.get().getChildFile ("presets");

    // Uses every feature once: 16-tick steps, a stop, a velocity change, a strum, an octave jump
    // and two different note values. All four files are written from page 1, one after the other.
    const auto inPackage = writePreset (makePage (1, { { "1|#|0V(50)|0BS(1)", melodic, 16 } }, 0, "bass,deep"),
                                        presets.getChildFile ("Bass/Deep.pge"));
    // Two active patterns make many groups and, being a chord and a melody, a mixed page. The
    // third is inactive, so it adds no group, yet it still makes the page need a scale.
    const auto inSubFolder = writePreset (makePage (1, { { "0|-", chord }, { "0|-" }, { "0|-", scaleMode, 24, 0 } }, 2),
                                          presets.getChildFile ("Bass/More/Deeper.pge"));
    const auto onTop = writePreset (makePage (1, { { "0|-|-|-", chord } }), presets.getChildFile ("Top.pge"));
    // With nothing active, the page's own tags are the whole result; even the package tag is left
    // out although the file lies in Bass.
    const auto silent = writePreset (makePage (1, { { "1|2", melodic, 24, 0 } }, 1, "quiet"),
                                     presets.getChildFile ("Bass/Silent.pge"));

    EXPECT_EQ (loadSave.generateTags (inPackage, "newPresetSelected"),
               list ({ "bass", "deep", "Trigger:Single notes", "Patterns:One pattern group", "Patterns:Only melodic",
                       "Rhythm:Contains triplets", "Rhythm:Contains stop symbols", "Rhythm:Contains volume changes",
                       "Rhythm:Contains strum", "Melody:Contains octave jumps", "Melody:Contains melodic notes",
                       "Melody:Needs no scale", "Package:Bass" }));

    // The blank at the end of "Many pattern groups " belongs to the tag, as the comparison is
    // exact.
    EXPECT_EQ (loadSave.generateTags (inSubFolder, {}),
               list ({ "Trigger:Chords (Sequence)", "Patterns:Many pattern groups ", "Patterns:Mixed chords + melodic",
                       "Rhythm:Without triplets", "Rhythm:Without stop symbols", "Rhythm:Without volume changes",
                       "Rhythm:Without strum", "Melody:Without octave jumps", "Melody:Without melodic notes",
                       "Melody:Needs a scale", "Package:Bass" }));

    // The previous file's own tags do not carry over to a page without any.
    EXPECT_EQ (loadSave.generateTags (onTop, {}),
               list ({ "Trigger:Chords (Restart)", "Patterns:One pattern group", "Patterns:Only chords",
                       "Rhythm:Without triplets", "Rhythm:Without stop symbols", "Rhythm:Without volume changes",
                       "Rhythm:Without strum", "Melody:Without octave jumps", "Melody:Without melodic notes",
                       "Melody:Needs no scale" }));

    EXPECT_EQ (loadSave.generateTags (silent, {}), list ({ "quiet" }));

    const auto broken = presets.getChildFile ("Broken.pge");
    // Has to succeed, or the next check would meet a file that is absent instead of one that
    // cannot be parsed.
    ASSERT_TRUE (broken.replaceWithText ("<page"));
    EXPECT_TRUE (loadSave.generateTags (broken, {}).isEmpty());
    EXPECT_TRUE (loadSave.generateTags (presets.getChildFile ("Missing.pge"), {}).isEmpty());

    // Tagging reads into a scratch page: the plug-in model's pages stay as they were.
    EXPECT_EQ (pattern (page (1), 0).getPatternStringForArea (0, 2), "1|2");
}

// The tag names the folder directly below presets. Files get it there and one sub-folder further
// down, but not deeper, and a path outside presets gives an empty text.
TEST_F (PageTags, PackageTagOfFilesAndFolders)
{
    testsupport::TemporaryFolder folder;
    const auto presets = folder.get().getChildFile ("presets");
    ASSERT_TRUE (presets.getChildFile ("Bass/More").createDirectory());

    struct Case { juce::File target; const char* expected; };
    const Case cases[] = {
        { presets.getChildFile ("Bass"), "Package:Bass" },
        { presets.getChildFile ("Bass/More"), "Package:Bass" },
        { presets, "" },
        { presets.getChildFile ("Top.pge"), "" },
        { presets.getChildFile ("Bass/Deep.pge"), "Package:Bass" },             // need not exist
        { presets.getChildFile ("Bass/More/Deeper.pge"), "Package:Bass" },
        { presets.getChildFile ("Bass/More/Even/Deeper.pge"), "" },
        { folder.get().getChildFile ("elsewhere/Deep.pge"), "" },
        { juce::File(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        EXPECT_EQ (loadSave.getPackageTagStringForFileOrDirectory (c.target), c.expected);
    }
}
