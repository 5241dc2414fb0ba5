/*
 * Checks that pages and patterns pass through XML unchanged, and that values from outside are
 * limited, replaced by defaults or refused on the way in. A source page is filled with distinctive
 * values, written out and read into another page of the same plug-in model; the two are then
 * compared as whole documents and, where the text shows too little, field by field. Later tests
 * use the XML reading as the reference for page presets, which set up a page without parsing, and
 * for repeated imports of a datastring. Many checks first put different content or an old error
 * into the target, since otherwise a value that was never written would look right.
 */
#include "PersistenceTestHelpers.h"
#include "foundation/OutsideXml.h"
#include "persistence/LoadSave.h"
#include "patterns/PageModel.h"
#include "patterns/PageXmlFormat.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "preview/SynthAudioSource.h"

namespace
{
    // Has to match the reader's message to the letter. The case tables keep raw pointers into this
    // string, which stay valid because it lives as long as the program.
    const juce::String newerText ("The file was saved with a newer version. Please do an update to be able to load the file.");

    class PageXml : public ::testing::Test
    {
    protected:
        PluginModel model;
        LoadSave& loadSave = *model.loadSave;

        PageModel& page (int i) { return *model.pages[i]; }
        PatternModel& pattern (PageModel& p, int position) { return *model.getPatternModelForId (p.patternIds[position]); }

        // Covers exactly p.length steps, so two equal texts also mean equal lengths.
        juce::String text (PatternModel& p) { return p.getPatternStringForArea (0, p.length); }

        // What the XML text does not show: exact doubles, markers, channels and the step flags.
        void expectPatternsAlike (PageModel& expected, PageModel& actual)
        {
            // Inactive patterns are compared as well, because what a reading leaves behind in them
            // is part of the result.
            for (int position = 0; position < PageModel::numPatterns; ++position)
            {
                SCOPED_TRACE (position);
                auto& a = pattern (expected, position);
                auto& b = pattern (actual, position);
                // Exact equality on doubles is intended here: a tolerance would hide a value that
                // one way rounds and the other does not.
                EXPECT_EQ (b.gate, a.gate);
                EXPECT_EQ (b.channel, a.channel);
                EXPECT_EQ (b.length, a.length);
                EXPECT_EQ (b.inputTransformer.dataString, a.inputTransformer.dataString);
                // Fatal, because the loop indexes both arrays by the size of the first. The arrays
                // may be longer than the pattern, so steps behind its length are compared too. A
                // failure leaves this helper, not the test that called it.
                ASSERT_EQ (b.steps.size(), a.steps.size());
                for (int i = 0; i < a.steps.size(); ++i)
                {
                    const auto& x = *a.steps[i];
                    const auto& y = *b.steps[i];
                    EXPECT_EQ (y.stepType, x.stepType) << i;
                    EXPECT_EQ (y.isNote, x.isNote) << i;
                    EXPECT_EQ (y.velocity, x.velocity) << i;
                    EXPECT_EQ (y.marker, x.marker) << i;
                    EXPECT_EQ (y.strum, x.strum) << i;
                    EXPECT_EQ (y.noteValue, x.noteValue) << i;
                    EXPECT_EQ (y.octaveShift, x.octaveShift) << i;
                }
            }
        }

        // The index is written into the document. Two pages therefore compare equal only when the
        // same index is passed for both, whatever their own places in the model are.
        juce::String pageDocument (PageModel& p, int index, bool withPresetName)
        {
            std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (&p, index, withPresetName));
            return element->toString();
        }

        // A page with page settings, active and touched patterns, a child, extra data, strums and
        // velocities. Markers are left out: the files do not store them.
        void fillPage (PageModel& p)
        {
            p.setPatternTriggerType (2);
            p.setArpType (1);
            p.setSwing (0.62);
            p.setSwingType (8);
            p.setSpeedModificator (2.0);
            p.setOctaveShift (-1);
            p.setDeterministicFactor (7);
            p.setPresetName ("Bass/Walking");
            p.setTags ("bass,walking");
            p.scaleModel.setRootNote (2);
            p.scaleModel.setScaleNumber (3);
            p.inputTransformer.setValuesFromString ("1,0,4,0,0,0,0_1001");

            auto& first = pattern (p, 0);
            first.setActive (1, true);
            // Seven steps that mix the text forms: "-" is empty, "#" is a stop, B shifts the
            // octave, V gives the velocity in percent, S the strum, and braces hold extra data,
            // which a stop step can carry too.
            first.setFromPatternString ("0|-|2BV(50)S(-3)|#{r(50)}|1|-3V(29)|5B(-1)V(30)S(4){m(30,2)}");
            first.setWeight (30);
            first.setStartHere (1);
            first.setRepeat (-1);
            first.setOctShift (1);
            first.setGate (0.75);
            first.setMode (2);
            first.setNoteLength (12);
            first.setChannel (3);
            first.inputTransformer.setValuesFromString ("0,0,0,2,0,0,0_0");

            auto& child = pattern (p, 1);
            child.setActive (1, true);
            // Makes this pattern a child of the group before it, here the one at position 0. The
            // group copy test relies on this pair.
            child.setInputSource (-1);
            child.setFromPatternString ("4V(80)|-|-|#|7{n(30,1)r(20)}|-|-|-|2B(2)V(10)S(-10)");

            auto& touched = pattern (p, 6);
            touched.setActive (1, true);
            touched.setFromPatternString ("1|2|3");
            touched.setActive (0, true);   // inactive, but its settings are kept in files

            auto& last = pattern (p, 29);
            last.setActive (1, true);
            last.setFromPatternString ("#|0");
            // The upper end of the channel range, next to channel 3 on the first pattern and the
            // channels left alone in between.
            last.setChannel (16);
        }
    };
}

// Page 1 is written, parsed, read into page 2 and written again under the same index. Equal text
// shows that what the writer puts out is read back in full, but not that it puts out everything,
// hence the single checks at the end.
TEST_F (PageXml, PageRoundTripGivesIdenticalXml)
{
    fillPage (page (1));
    const auto first = pageDocument (page (1), 1, true);

    std::unique_ptr<juce::XmlElement> element (juce::parseXML (first));
    ASSERT_NE (element, nullptr);
    ASSERT_TRUE (loadSave.setPageModelFromXml (&page (2), element.get(), true, true));

    EXPECT_EQ (pageDocument (page (2), 1, true), first);

    // Spot checks that the values really arrived, not just that the XML is stable.
    auto& copy = page (2);
    // Compared exactly: 0.62 has no exact binary form, so this also shows that a short decimal
    // comes back from the text as the same double.
    EXPECT_EQ (copy.swing, 0.62);
    EXPECT_EQ (copy.swingType, 8);
    EXPECT_EQ (copy.speedModificator, 2.0);
    EXPECT_EQ (copy.presetName, "Bass/Walking");
    EXPECT_EQ (copy.scaleModel.rootNote, 2);
    EXPECT_EQ (copy.scaleModel.scaleNumber, 3);
    EXPECT_EQ (copy.inputTransformer.dataString, "1,0,4,0,0,0,0_1001");
    EXPECT_EQ (text (pattern (copy, 0)), text (pattern (page (1), 0)));
    EXPECT_EQ (pattern (copy, 0).channel, 3);
    EXPECT_EQ (pattern (copy, 0).noteLength, 12);
    EXPECT_EQ (pattern (copy, 0).gate, 0.75);
    EXPECT_EQ (text (pattern (copy, 1)), "4V(80)|-|-|#|7{n(30,1)r(20)}|-|-|-|2B(2)V(10)S(-10)");
    EXPECT_EQ (pattern (copy, 1).inputSource, -1);
    EXPECT_EQ (pattern (copy, 6).active, 0);
    // The inactive pattern at position 6 keeps its mark and its steps, so switching it on again
    // after loading brings back "1|2|3".
    EXPECT_EQ (pattern (copy, 6).hasBeenTouched, 1);
    EXPECT_EQ (text (pattern (copy, 6)), "1|2|3");
    EXPECT_EQ (pattern (copy, 29).channel, 16);
    // Position 2 was never filled, so it shows the default pattern that a reading leaves there.
    EXPECT_EQ (text (pattern (copy, 2)), "0|-|-|-");
}

TEST_F (PageXml, PageSettingsAndChannelsFollowTheFlags)
{
    fillPage (page (1));
    std::unique_ptr<juce::XmlElement> withoutName (loadSave.getXmlForPageModel (&page (1), 1, false));
    // A missing attribute also reads as an empty text, so this holds whether the name is left out
    // or written empty.
    EXPECT_EQ (withoutName->getStringAttribute ("presetName"), "");

    // Settings of the target that survive a read without page settings.
    auto& target = page (3);
    // Every value set here differs from the one fillPage gave the source, so a setting that was
    // taken over by mistake cannot go unnoticed.
    target.setSwing (0.55);
    target.setSwingType (16);
    target.setSpeedModificator (0.5);
    target.setPresetName ("Keep me");
    target.setOctaveShift (2);
    target.setDeterministicFactor (-1);
    target.scaleModel.setRootNote (9);
    pattern (target, 0).setChannel (9);

    ASSERT_TRUE (loadSave.setPageModelFromXml (&target, withoutName.get(), false, false));
    EXPECT_EQ (target.swing, 0.55);
    EXPECT_EQ (target.swingType, 16);
    EXPECT_EQ (target.speedModificator, 0.5);
    EXPECT_EQ (target.presetName, "Keep me");
    EXPECT_EQ (target.octaveShift, 2);
    EXPECT_EQ (target.scaleModel.rootNote, 9);
    // Trigger type, arpeggio type, tags and input transformer come from the element even with both
    // flags off. A caller that wants to keep them has to put them back itself.
    EXPECT_EQ (target.patternTriggerType, 2);
    EXPECT_EQ (target.arpType, 1);
    EXPECT_EQ (target.tags, "bass,walking");
    EXPECT_EQ (target.inputTransformer.dataString, "1,0,4,0,0,0,0_1001");
    EXPECT_EQ (pattern (target, 0).channel, 9);   // without channels the channel stays
    EXPECT_EQ (text (pattern (target, 0)), text (pattern (page (1), 0)));

    // The same element once more, now with both flags on. It carries no preset name, and that
    // clears "Keep me" instead of leaving it.
    ASSERT_TRUE (loadSave.setPageModelFromXml (&target, withoutName.get(), true, true));
    EXPECT_EQ (target.presetName, "");
    EXPECT_EQ (target.swing, 0.62);
    EXPECT_EQ (pattern (target, 0).channel, 3);
}

// Which page version is too new depends on the product variant: 3.1 is refused for variant 0 and
// accepted for variant 2. The number 10.0 has to count as newer although as text it would sort
// before 2.9. A page without a version is accepted.
TEST_F (PageXml, VersionsTagsAndErrors)
{
    struct Case { const char* xml; const char* variant; bool accepted; const char* error; };
    const Case cases[] = {
        { "<page versionCode=\"3.1\" swing=\"0.7\"/>", "2", true, "" },
        { "<page versionCode=\"3.1\" swing=\"0.7\"/>", "0", false, newerText.toRawUTF8() },
        { "<page versionCode=\"10.0\" swing=\"0.7\"/>", "1", false, newerText.toRawUTF8() },
        { "<page versionCode=\"2.9\" swing=\"0.7\"/>", "0", true, "" },
        { "<PAGE swing=\"0.7\"/>", "0", true, "" },                              // tag names ignore case
        { "<page VersionCode=\"9.0\" swing=\"0.7\"/>", "0", true, "" },          // attribute names do not
        { "<song swing=\"0.7\"/>", "2", false, "File format not compatible." },
        { "<pattern versionCode=\"1.0\" index=\"0\"/>", "2", false, "File format not compatible." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto& target = page (4);
        // The starting value 0.5 differs from the 0.7 in the rows, so the swing tells afterwards
        // whether the page was read or left alone.
        target.setSwing (0.5);
        loadSave.setLastError ("previous");
        // Set before the reading, since the version check depends on it.
        loadSave.productVariantCode = c.variant;

        std::unique_ptr<juce::XmlElement> element (juce::parseXML (c.xml));
        // Every row is well-formed XML, so a refusal further down comes from the page reader and
        // not from the parser.
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (loadSave.setPageModelFromXml (&target, element.get(), true, true), c.accepted);
        EXPECT_EQ (target.swing, c.accepted ? 0.7 : 0.5);
        EXPECT_EQ (loadSave.getLastError(), c.accepted ? "" : c.error);   // a success reports no old failure
    }

    // The variant that accepts a 3.1 page. A pattern has a version of its own with a separate
    // limit: 1.1 is refused even here, while 0.9 and no version pass.
    loadSave.productVariantCode = "2";
    struct PatternCase { const char* xml; bool accepted; const char* error; };
    const PatternCase patternCases[] = {
        { "<pattern versionCode=\"1.1\" index=\"0\" active=\"1\" length=\"2\"/>", false, newerText.toRawUTF8() },
        { "<pattern versionCode=\"0.9\" index=\"0\" active=\"1\" length=\"2\"/>", true, "" },
        { "<pattern index=\"0\" active=\"1\" length=\"2\"/>", true, "" },
        { "<step index=\"0\"/>", false, "File format not compatible." },
    };
    for (const auto& c : patternCases)
    {
        SCOPED_TRACE (c.xml);
        auto& target = pattern (page (4), 0);
        // Gives length 3 while the accepted rows carry 2, so the length alone shows whether the
        // pattern was changed.
        target.setFromPatternString ("1|2|3");
        loadSave.setLastError ("previous");

        std::unique_ptr<juce::XmlElement> element (juce::parseXML (c.xml));
        EXPECT_EQ (loadSave.setPatternModelFromXml (&target, element.get(), false, true), c.accepted);
        EXPECT_EQ (target.length, c.accepted ? 2 : 3);
        EXPECT_EQ (loadSave.getLastError(), c.accepted ? "" : c.error);
    }

    // A newer pattern inside a page does not fail the page; that pattern keeps what init left.
    std::unique_ptr<juce::XmlElement> mixed (juce::parseXML (
        "<page><pattern index=\"0\" versionCode=\"2.0\" active=\"1\" length=\"8\"/>"
        "<pattern index=\"1\" active=\"1\" length=\"8\"/></page>"));
    loadSave.setLastError ("previous");
    EXPECT_TRUE (loadSave.setPageModelFromXml (&page (4), mixed.get(), false, true));
    EXPECT_EQ (loadSave.getLastError(), "");
    // The refused element asked for 8 steps, yet the default four are here: the pattern was reset
    // with the page and then skipped, while its neighbour without a version was read in full.
    EXPECT_EQ (text (pattern (page (4), 0)), "0|-|-|-");
    EXPECT_EQ (pattern (page (4), 1).length, 8);
}

TEST_F (PageXml, PatternElementForms)
{
    // A pattern that nothing has changed yet, so its element is the short form without settings or
    // steps.
    auto& source = pattern (page (1), 3);
    std::unique_ptr<juce::XmlElement> plain (loadSave.getXmlForPatternModel (&source, 0));
    EXPECT_EQ (plain->getNumAttributes(), 2);   // neither active nor touched
    EXPECT_EQ (plain->getNumChildElements(), 0);

    auto& target = pattern (page (2), 3);
    // Gives the target a different state, text and weight, so that the reset by the short element
    // can be seen.
    target.setActive (1, true);
    target.setFromPatternString ("1|2");
    target.setWeight (40);
    // An element without content is not a request to change nothing: it puts the pattern back to
    // its defaults, inactive and with weight 10.
    ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, plain.get(), false, true));
    EXPECT_EQ (text (target), "0|-|-|-");
    EXPECT_EQ (target.active, 0);
    EXPECT_EQ (target.weight, 10);

    // Unknown step types, indices beyond the length and negative indices.
    std::unique_ptr<juce::XmlElement> odd (juce::parseXML (
        "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" length=\"16\">"
        "<patternsteps length=\"16\">"
        "<step index=\"0\" stepType=\"3\" noteValue=\"5\"/>"
        "<step index=\"20\" stepType=\"2\" noteValue=\"6\" velocity=\"0.5\"/>"
        "<step index=\"-3\" stepType=\"1\"/>"
        "<step index=\"2\" stepType=\"2\" noteValue=\"1\"/>"
        "<step stepType=\"1\"/>"
        "</patternsteps>"
        "<patternsteps><step index=\"5\" stepType=\"1\"/></patternsteps>"
        "</pattern>"));
    // An index beyond the length wraps round: 20 in a pattern of 16 steps lands on step 4, which
    // then reads "6V(50)". The step without an index is skipped; taken as index 0, it would have
    // turned the first note into a stop.
    ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, odd.get(), false, true));
    // init left "0|-|-|-", which the length of 16 repeats; step 0 keeps being a note and takes
    // its note value, step 13 (-3) and the second step list (no "length") are not touched.
    EXPECT_EQ (text (target), "5|-|1|-|6V(50)|-|-|-|0|-|-|-|0|-|-|-");

    // Steps only: length and steps change, the settings stay.
    target.setWeight (33);
    // Mode, gate and channel are set to values other than those in the element, which a steps-only
    // reading must not take over.
    target.setMode (2);
    target.setGate (0.5);
    target.setChannel (7);
    std::unique_ptr<juce::XmlElement> full (juce::parseXML (
        "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" length=\"2\" weight=\"1\" mode=\"1\" gate=\"1.0\" channel=\"2\">"
        "<patternsteps length=\"2\"><step index=\"1\" stepType=\"1\"/></patternsteps></pattern>"));
    // Step 0 held note value 5 and the element does not name it. That it now reads 0 shows that
    // the steps are reset before a steps-only reading as well.
    ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, full.get(), true, true));
    EXPECT_EQ (text (target), "0|#");
    EXPECT_EQ (target.weight, 33);
    EXPECT_EQ (target.mode, 2);
    EXPECT_EQ (target.gate, 0.5);
    EXPECT_EQ (target.channel, 7);

    // A note step's strum becomes 0 when missing.
    std::unique_ptr<juce::XmlElement> noStrum (juce::parseXML (
        "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" length=\"1\">"
        "<patternsteps length=\"1\"><step index=\"0\" stepType=\"2\" noteValue=\"3\"/></patternsteps></pattern>"));
    target.setFromPatternString ("3S(5)");
    ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, noStrum.get(), false, true));
    EXPECT_EQ (text (target), "3");
}

// A number outside its range does not fail the reading; it ends at the nearest limit. The rows
// also show the limits themselves: 1 to 512 steps, 1 to 384 ticks per step, channels 1 to 16.
TEST_F (PageXml, OutOfRangeValuesAreClampedOnRead)
{
    // The attribute text is pasted into a pattern element, and check looks at the one field that
    // the row is about.
    struct Case { const char* attributes; std::function<void (PatternModel&)> check; };
    // The length 99999999999 does not fit into 32 bits and still ends at 512. A gate of 1e400 lies
    // beyond the range of a double and ends at 1.0.
    const Case cases[] = {
        { "length=\"0\"", [] (PatternModel& p) { EXPECT_EQ (p.length, 1); } },
        { "length=\"-5\"", [] (PatternModel& p) { EXPECT_EQ (p.length, 1); } },
        { "length=\"99999999999\"", [] (PatternModel& p) { EXPECT_EQ (p.length, 512); } },
        { "noteLength=\"0\"", [] (PatternModel& p) { EXPECT_EQ (p.noteLength, 1); } },
        { "noteLength=\"-24\"", [] (PatternModel& p) { EXPECT_EQ (p.noteLength, 1); } },
        { "noteLength=\"5000\"", [] (PatternModel& p) { EXPECT_EQ (p.noteLength, 384); } },
        { "channel=\"0\"", [] (PatternModel& p) { EXPECT_EQ (p.channel, 1); } },
        { "channel=\"99\"", [] (PatternModel& p) { EXPECT_EQ (p.channel, 16); } },
        { "weight=\"-3\"", [] (PatternModel& p) { EXPECT_EQ (p.weight, 0); } },
        { "gate=\"-1\"", [] (PatternModel& p) { EXPECT_EQ (p.gate, 0.0); } },
        { "gate=\"1e400\"", [] (PatternModel& p) { EXPECT_EQ (p.gate, 1.0); } },
        { "octShift=\"99\"", [] (PatternModel& p) { EXPECT_EQ (p.octShift, 10); } },
        { "active=\"7\"", [] (PatternModel& p) { EXPECT_EQ (p.active, 1); } },
    };

    auto& target = pattern (page (5), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        std::unique_ptr<juce::XmlElement> element (juce::parseXML (
            "<pattern versionCode=\"1.0\" index=\"0\" hasBeenTouched=\"1\" " + juce::String (c.attributes) + "/>"));
        // All rows read into the same pattern, one after the other, and each of them has to be
        // accepted.
        ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, element.get(), false, true));
        c.check (target);
    }

    std::unique_ptr<juce::XmlElement> steps (juce::parseXML (
        "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" length=\"4\"><patternsteps length=\"4\">"
        "<step index=\"0\" stepType=\"2\" velocity=\"5.0\" strum=\"50\"/>"
        "<step index=\"1\" stepType=\"2\" velocity=\"-1\" strum=\"-50\" noteValue=\"99999999999\"/>"
        "<step index=\"2\" stepType=\"2\" octaveShift=\"-99\" noteValue=\"-99999\"/>"
        "<step index=\"3\" stepType=\"2\" velocity=\"abc\"/>"
        "</patternsteps></pattern>"));
    ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, steps.get(), false, true));
    // Velocity stays within 0 and 1, strum within 10 either way and note value within 1000 either
    // way; an octave shift of -99 ends at -10.
    EXPECT_EQ (target.steps[0]->velocity, 1.0);
    EXPECT_EQ (target.steps[0]->strum, 10);
    EXPECT_EQ (target.steps[1]->velocity, 0.0);
    EXPECT_EQ (target.steps[1]->strum, -10);
    EXPECT_EQ (target.steps[1]->noteValue, 1000);
    EXPECT_EQ (target.steps[2]->octaveShift, -10);
    EXPECT_EQ (target.steps[2]->noteValue, -1000);
    EXPECT_EQ (target.steps[3]->velocity, 0.0);   // unreadable text reads as 0, as any number does

    auto& p = page (5);
    const auto jumpsBefore = juce::String ("2212221");
    std::unique_ptr<juce::XmlElement> pageElement (juce::parseXML (
        "<page swing=\"3\" speedModificator=\"0\" octaveShift=\"-50\" deterministicFactor=\"99999\""
        " patternTriggerType=\"9\" scaleRootNote=\"14\" scaleNumber=\"1\" scaleNoteJumpArray=\"\"/>"));
    ASSERT_TRUE (loadSave.setPageModelFromXml (&p, pageElement.get(), true, true));
    EXPECT_EQ (p.swing, 1.0);
    // A speed of 0 is raised to a sixteenth, so the factor stays above zero and can be divided by.
    EXPECT_EQ (p.speedModificator, 1.0 / 16.0);
    EXPECT_EQ (p.octaveShift, -10);
    EXPECT_EQ (p.deterministicFactor, 1000);
    EXPECT_EQ (p.patternTriggerType, 2);
    // Root notes run from 0 to 11, one for each semitone of an octave, so 14 ends at 11.
    EXPECT_EQ (p.scaleModel.rootNote, 11);
    EXPECT_FALSE (p.scaleModel.scaleNoteJumpArray.isEmpty());   // the scale number's jumps stay

    std::unique_ptr<juce::XmlElement> infinite (juce::parseXML ("<page swing=\"-1e999\" speedModificator=\"1e999\"/>"));
    ASSERT_TRUE (loadSave.setPageModelFromXml (&p, infinite.get(), true, true));
    EXPECT_EQ (p.swing, 0.5);
    // An infinite speed does not end at the upper limit as a large finite number would. fillPage's
    // 2.0 survives a reading, so the limit cannot be 1.0; this is a replacement value.
    EXPECT_EQ (p.speedModificator, 1.0);
}

// A patch render puts a script's page into a page of the model again and again without writing
// and reading its XML: the preset must give the very page the XML gives, limits, the reader's
// rounding of doubles and the reset of patterns the XML leaves out included.
TEST_F (PageXml, APresetGivesThePageItsXmlGives)
{
    // The source gets the ordinary values of fillPage first and then two patterns of extreme ones,
    // so one comparison covers both kinds.
    auto& source = page (1);
    fillPage (source);
    auto& wild = pattern (source, 2);
    wild.setActive (1, true);
    wild.setFromPatternString ("3|1V(33)|#|-|5{r(40)}");
    // Values no setter or file gives, as a script's arithmetic might leave them.
    wild.octShift = 50;
    wild.weight = 20000;
    wild.inputSource = 99;
    wild.repeat = 5000;
    wild.mode = 42;
    wild.noteLength = 0;
    // One third has no finite decimal form, so the XML text rounds it. The preset has to hold the
    // rounded value, not this one, to match the page that was read. The same goes for the velocity
    // of 2/7 below.
    wild.gate = 1.0 / 3.0;
    wild.steps[0]->noteValue = 5000;
    wild.steps[0]->strum = -99;
    wild.steps[0]->octaveShift = 77;
    wild.steps[1]->velocity = 2.0 / 7.0;
    // A step type no writer gives: the reader leaves that step as the reset left it.
    wild.steps[4]->stepType = 5;
    auto& odd = pattern (source, 3);
    odd.setActive (1, true);
    odd.setFromPatternString ("7S(4)|7");
    odd.steps[0]->stepType = 5;
    // Whole numbers beyond their ranges.
    odd.gate = 3.0;
    odd.steps[1]->velocity = 4.0;
    // Written straight to the fields like the pattern values above, so the limits have to be
    // applied when the preset is taken or applied.
    source.patternTriggerType = 7;
    source.arpType = 5;

    // Both targets start from the same other page, so that whatever the reading leaves alone shows.
    const auto startFrom = [this] (PageModel& target)
    {
        target.init (true, true);
        // Position 0 is filled by the source. Positions 4 and 7 are untouched there, so their old
        // steps have to give way to the defaults.
        for (int position : { 0, 4, 7 })
        {
            auto& p = pattern (target, position);
            p.setActive (1, true);
            p.setFromPatternString ("9|9V(10)|9S(3)|#|9|9|9");
            p.setChannel (5);
            // Files do not store markers, so the page document cannot show what becomes of this
            // one. Only the comparison field by field does.
            p.steps[1]->marker = 3;
        }
        target.setTags ("old");
    };

    auto& throughXml = page (3);
    auto& throughPreset = page (4);
    // A render applies it behind its closed gate, where the steps take the setters' stores alone.
    auto& inARender = page (5);
    startFrom (throughXml);
    startFrom (throughPreset);
    startFrom (inARender);

    std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (&source, 0, true));
    // Both flags are off, so channels are not taken from the source. The reference page therefore
    // shows what the reading does with the channel 5 set above, and the presets have to do the
    // same.
    ASSERT_TRUE (loadSave.setPageModelFromXml (&throughXml, element.get(), false, false));

    const PageXmlFormat::Context context { &model };
    // Taken once and applied twice below, so applying must leave the preset itself unchanged.
    const auto preset = PageXmlFormat::takePagePreset (source, context);
    ASSERT_NE (preset, nullptr);
    PageXmlFormat::applyPagePreset (throughPreset, *preset, context);
    // Switched on for this one call and off again before the comparison, so that writing the
    // documents happens in the normal state for both pages.
    model.renderingPatch = 1;
    PageXmlFormat::applyPagePreset (inARender, *preset, context);
    model.renderingPatch = 0;

    // Both pages are held against the XML page and not against each other; an error common to both
    // would otherwise pass.
    for (auto* applied : { &throughPreset, &inARender })
    {
        SCOPED_TRACE (applied == &inARender ? "in a render" : "gate open");
        EXPECT_EQ (pageDocument (*applied, 0, true), pageDocument (throughXml, 0, true));
        expectPatternsAlike (throughXml, *applied);
    }

    // The spot checks that the limits were applied, not merely applied alike.
    EXPECT_EQ (pattern (throughPreset, 2).octShift, 10);
    EXPECT_EQ (pattern (throughPreset, 2).noteLength, 1);
    EXPECT_EQ (pattern (throughPreset, 2).steps[0]->noteValue, 1000);
    EXPECT_EQ (throughPreset.patternTriggerType, 2);
    // Position 4 started with seven steps of 9 and the source never touched it, so the preset has
    // to bring the default pattern for it.
    EXPECT_EQ (text (pattern (throughPreset, 4)), "0|-|-|-");
}

// Taking a page's preset reads each velocity back from its text; readings are reused. More
// velocities than are kept, taken again in the other order, must each still read as the XML's.
TEST_F (PageXml, EveryVelocityOfAPresetReadsAsItsXmlTextAlsoWhenTakenAgain)
{
    auto& source = page (1);
    auto& p = pattern (source, 0);
    p.setActive (1, true);
    // The length comes first, so that the loop finds 48 steps to write to.
    p.setLength (48);
    for (int i = 0; i < 48; ++i)
    {
        p.steps[i]->setAsNote();
        // Gives fractions with long decimal forms: step 0 gets 1/127, step 1 gets 126/381, step 2
        // gets 3/381 and step 3 gets 124/127. All of them lie between 0 and 1, so no limit
        // interferes and rounding is the one thing tested.
        p.steps[i]->velocity = (i % 2 == 0 ? (double) (i + 1) : (double) (127 - i)) / (i % 3 == 0 ? 127.0 : 3.0 * 127.0);
    }

    const PageXmlFormat::Context context { &model };
    // The reference: writes the source as it stands now, reads it into page 3 and collects the
    // velocities. The check in it is not fatal because the lambda returns a value.
    const auto throughXml = [&]
    {
        std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (&source, 0, true));
        EXPECT_TRUE (loadSave.setPageModelFromXml (&page (3), element.get(), false, false));
        juce::Array<double> read;
        for (int i = 0; i < 48; ++i)
            read.add (pattern (page (3), 0).steps[i]->velocity);
        return read;
    };
    // Takes a new preset on every call and looks into it directly, without applying it to a page.
    // The pattern at position 0 is the first of the preset's patterns.
    const auto throughPreset = [&]
    {
        const auto preset = PageXmlFormat::takePagePreset (source, context);
        juce::Array<double> read;
        for (const auto& step : preset->patterns[0].steps)
            read.add (step.velocity);
        return read;
    };

    const auto expected = throughXml();
    ASSERT_EQ (expected.size(), 48);
    // Guards the test itself. If the text gave step 1 back exactly, a preset that copied the
    // velocities without rounding would pass as well.
    EXPECT_NE (expected[1], p.steps[1]->velocity);   // the text rounds: there is something to read back
    EXPECT_EQ (throughPreset(), expected);

    // The same values in the other order, and once more: the later ones come from kept readings.
    juce::Array<double> reversed;
    // Collected in a separate array first. Reversing in place would read values that had already
    // been overwritten from the middle on: step 24 would get back its own old value from step 23.
    for (int i = 0; i < 48; ++i)
        reversed.add (p.steps[47 - i]->velocity);
    for (int i = 0; i < 48; ++i)
        p.steps[i]->velocity = reversed[i];

    // The reference is read again, because the source has changed since the first one.
    const auto expectedReversed = throughXml();
    EXPECT_EQ (throughPreset(), expectedReversed);
    EXPECT_EQ (throughPreset(), expectedReversed);
}

TEST_F (PageXml, GroupCopiesGoThroughTheXml)
{
    auto& source = page (1);
    fillPage (source);
    auto& target = page (2);

    // The active patterns move together: positions 0, 1 and 29 of the source go to 10, 11 and 12
    // of the target. Position 6 is touched but inactive and is passed over.
    const auto copied = target.addActivePatternsFromSecondPage (&source, 10, true);
    ASSERT_EQ (copied.size(), 3);   // positions 0, 1 and 29 are active
    // The result holds pointers to the target's own patterns, in the order of their new positions,
    // not to copies or to the source.
    EXPECT_EQ (copied[0], &pattern (target, 10));
    EXPECT_EQ (text (pattern (target, 10)), text (pattern (source, 0)));
    EXPECT_EQ (pattern (target, 10).weight, 30);
    EXPECT_EQ (pattern (target, 10).noteLength, 12);
    EXPECT_EQ (pattern (target, 10).channel, 3);
    EXPECT_EQ (pattern (target, 10).inputSource, -1);   // made a child
    EXPECT_EQ (text (pattern (target, 11)), text (pattern (source, 1)));
    EXPECT_EQ (text (pattern (target, 12)), "#|0");
    EXPECT_EQ (pattern (target, 12).channel, 16);

    auto& groupTarget = page (3);
    const auto group = groupTarget.addToplevelGroupFromSecondPage (0, &source, 0, false);
    ASSERT_EQ (group.size(), 2);   // the toplevel pattern and its active child
    // The group lists its toplevel pattern first and the child after it.
    EXPECT_EQ (text (*group[0]), text (pattern (source, 0)));
    EXPECT_EQ (text (*group[1]), text (pattern (source, 1)));
}

TEST_F (PageXml, FilesAndWholePluginElement)
{
    testsupport::TemporaryFolder folder;
    fillPage (page (1));

    // Written without the preset name, as for a preset file. The file is then read with both flags
    // on.
    std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (&page (1), 1, false));
    const auto file = folder.get().getChildFile ("page.pge");
    ASSERT_TRUE (file.replaceWithText (element->toString()));
    ASSERT_TRUE (loadSave.setPageModelFromFile (&page (2), file, true, true));
    EXPECT_EQ (text (pattern (page (2), 0)), text (pattern (page (1), 0)));

    // An old error is put in first. Both failing reads below have to clear it, the one with a
    // broken file and the one with none.
    loadSave.setLastError ("before");
    const auto broken = folder.get().getChildFile ("broken.pge");
    ASSERT_TRUE (broken.replaceWithText ("this is no XML"));
    EXPECT_FALSE (loadSave.setPageModelFromFile (&page (2), broken, true, true));
    EXPECT_FALSE (loadSave.setPageModelFromFile (&page (2), folder.get().getChildFile ("missing.pge"), true, true));
    EXPECT_EQ (loadSave.getLastError(), "");   // no stale reason for a file that is no page at all

    model.synthAudioSource.setUsingSineWaveSound();
    // The number says sine while the name says piano, so the two attributes below can only be
    // right if each is written from its own field.
    model.synthAudioSource.soundName = "Grand Piano";
    auto whole = model.getXml();
    EXPECT_EQ (whole.getTagName(), "CinderMoor");
    auto* general = whole.getChildByName ("general");
    ASSERT_NE (general, nullptr);
    EXPECT_EQ (general->getStringAttribute ("version"), "1.0");
    EXPECT_EQ (general->getIntAttribute ("numberOfPages"), 12);
    // the preview sound travels with the host state of the other variants
    EXPECT_EQ (general->getIntAttribute ("soundNumber", -1), SynthAudioSource::sineSound);
    EXPECT_EQ (general->getStringAttribute ("soundName"), "Grand Piano");
    // One general element and twelve pages. With the general element first, the page with index 1
    // is child 2.
    EXPECT_EQ (whole.getNumChildElements(), 13);
    EXPECT_EQ (whole.getChildElement (2)->getStringAttribute ("index"), "1");
    EXPECT_EQ (whole.getChildElement (2)->getStringAttribute ("presetName"), "Bass/Walking");

    // While a cached element is set, getXml hands out its content instead of building a new one.
    // The new name on page 1 therefore stays invisible until the cache is reset.
    model.cachedXml = std::make_unique<juce::XmlElement> (whole);
    page (1).setPresetName ("Changed");
    // With false, the order of the attributes counts as well, so this asks for a faithful copy and
    // not just for the same values.
    EXPECT_TRUE (model.getXml().isEquivalentTo (&whole, false));
    model.cachedXml.reset();
    EXPECT_EQ (model.getXml().getChildElement (2)->getStringAttribute ("presetName"), "Changed");
}

TEST_F (PageXml, DamagedXmlNeverBreaksTheModel)
{
    fillPage (page (1));
    const auto good = pageDocument (page (1), 1, true);
    // Markup characters, digits and letters from tag and attribute names, so a replacement can hit
    // the structure as well as a number or a name.
    const juce::String alphabet ("<>/=\" -019.eapgtnrsx");
    // The fixed seed gives the same 400 texts on every run, so a failure can be repeated.
    juce::Random random (777);
    auto& target = page (6);

    for (int round = 0; round < 400; ++round)
    {
        auto candidate = good;
        // Even rounds cut the text off at a random place; odd rounds keep its full length.
        if (round % 2 == 0)
            candidate = candidate.substring (0, random.nextInt (candidate.length()));
        // Replaces up to five characters. With n drawn as 3 the body runs three times, with 0 not
        // at all, so some rounds get by without a replacement.
        for (int n = random.nextInt (6); --n >= 0;)
            candidate = candidate.replaceSection (random.nextInt (candidate.length()), 1,
                                                  juce::String::charToString (alphabet[random.nextInt (alphabet.length())]));

        // Text that the parser refuses is skipped, but the checks below still run and then see the
        // page as earlier rounds left it.
        if (auto element = OutsideXml::parse (candidate).element)
        {
            // The result is ignored on purpose: refusing and accepting are both fine here, what
            // counts is the state of the page afterwards.
            loadSave.setPageModelFromXml (&target, element.get(), true, true);
            // getChildElement gives null behind the last child, so the pattern reader is also
            // called without an element and has to cope with that.
            for (int i = 0; i < PageModel::numPatterns; ++i)
                loadSave.setPatternModelFromXml (&pattern (target, i), element->getChildElement (i), false, true);
        }

        for (auto* p : target.getPatternModels())
        {
            ASSERT_TRUE (p->length >= 1 && p->length <= 512) << candidate;
            ASSERT_TRUE (p->noteLength >= 1 && p->noteLength <= 384);
            ASSERT_TRUE (p->channel >= 1 && p->channel <= 16);
            // Code that walks a pattern goes by its length, as the text helper above does, so
            // there must never be fewer steps than that.
            ASSERT_GE (p->steps.size(), p->length);
        }
        ASSERT_GT (target.speedModificator, 0.0);
        ASSERT_TRUE (target.swing >= 0.0 && target.swing <= 1.0);
    }
}

// Values outside their tables fall back to the defaults and are saved back as such, so a damaged
// file cannot keep an arpeggio type, swing grid, mode, repeat or input source the engine has no
// meaning for.
TEST_F (PageXml, ValuesOutsideTheirTablesFallBackToTheirDefaults)
{
    struct Case { const char* attributes; std::function<void (PatternModel&)> check; };
    // Unlike the ranges tested further up, these values do not move to the nearest limit: mode 9
    // gives 1 although 8 is valid, and a repeat of -3 gives 0 although -2 is valid. Rows with a
    // valid value at the edge show that it is kept.
    const Case cases[] = {
        { "mode=\"9\"",                 [] (PatternModel& p) { EXPECT_EQ (p.mode, 1); } },
        { "mode=\"0\"",                 [] (PatternModel& p) { EXPECT_EQ (p.mode, 1); } },
        { "mode=\"8\"",                 [] (PatternModel& p) { EXPECT_EQ (p.mode, 8); } },
        { "repeat=\"-3\"",              [] (PatternModel& p) { EXPECT_EQ (p.repeat, 0); } },
        { "repeat=\"99999999999\"",     [] (PatternModel& p) { EXPECT_EQ (p.repeat, 0); } },
        { "repeat=\"-2\"",              [] (PatternModel& p) { EXPECT_EQ (p.repeat, -2); } },
        { "repeat=\"12\"",              [] (PatternModel& p) { EXPECT_EQ (p.repeat, 12); } },
        { "inputSource=\"-2\"",         [] (PatternModel& p) { EXPECT_EQ (p.inputSource, 0); } },
        { "inputSource=\"17\"",         [] (PatternModel& p) { EXPECT_EQ (p.inputSource, 0); } },
        { "inputSource=\"-1\"",         [] (PatternModel& p) { EXPECT_EQ (p.inputSource, -1); } },
        { "startHere=\"-2147483648\"",  [] (PatternModel& p) { EXPECT_EQ (p.startHere, 1); } },
    };

    auto& target = pattern (page (5), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto parsed = OutsideXml::parse ("<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" " + juce::String (c.attributes) + "/>");
        ASSERT_TRUE (loadSave.setPatternModelFromXml (&target, parsed.element.get(), false, true));
        c.check (target);
    }

    struct PageCase { const char* attributes; int arpType; int swingType; };
    // Each field falls back by itself to arpeggio type 0 and swing type 16. The last row is valid
    // and stays as it is, so the defaults are not simply given to every page.
    const PageCase pageCases[] = {
        { "arpType=\"2\" swingType=\"12\"", 0, 16 },
        { "arpType=\"-1\" swingType=\"-8\"", 0, 16 },
        { "arpType=\"1\" swingType=\"8\"", 1, 8 },
    };

    auto& p = page (5);
    for (const auto& c : pageCases)
    {
        SCOPED_TRACE (c.attributes);
        const auto parsed = OutsideXml::parse ("<page " + juce::String (c.attributes) + "/>");
        ASSERT_TRUE (loadSave.setPageModelFromXml (&p, parsed.element.get(), true, true));
        EXPECT_EQ (p.arpType, c.arpType);
        EXPECT_EQ (p.swingType, c.swingType);

        // Saving has to write the replacement and not the damaged number, so that the next load
        // starts from a valid page.
        const auto saved = OutsideXml::parse (pageDocument (p, 5, true));
        ASSERT_NE (saved.element, nullptr);
        EXPECT_EQ (saved.element->getIntAttribute ("arpType"), c.arpType);
        EXPECT_EQ (saved.element->getIntAttribute ("swingType"), c.swingType);
    }
}

// Page files that hung or overflowed the old parser are refused at once; the page keeps what it had.
TEST_F (PageXml, HostilePageFilesAreRefused)
{
    testsupport::TemporaryFolder folder;
    fillPage (page (1));
    // The page serves as source and as target of the refused files, so even a partial reading
    // would change this text.
    const auto before = pageDocument (page (1), 1, true);

    // One hundred thousand open tags inside each other and none closed. A reader that calls itself
    // for each level would run out of stack.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<page>";

    // The byte c3 opens a two-byte UTF-8 character, but 28 cannot continue one, so the text is not
    // valid UTF-8.
    const std::string invalidUtf8 ("<page presetName=\"\xc3\x28\"/>");
    // Raw bytes with an explicit size, 11 for the first text, which leaves out the closing zero.
    // Writing them as data keeps the invalid bytes as they are.
    const juce::MemoryBlock texts[] = {
        juce::MemoryBlock ("<page><?x?>", 11),
        juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()),
        juce::MemoryBlock (invalidUtf8.data(), invalidUtf8.size()),
    };

    loadSave.setLastError ("before");
    for (const auto& bytes : texts)
    {
        const auto file = folder.get().getChildFile ("hostile.pge");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // One file name serves all three texts; each round overwrites the one before.
        EXPECT_FALSE (loadSave.setPageModelFromFile (&page (1), file, true, true));
        EXPECT_EQ (pageDocument (page (1), 1, true), before);
    }
    EXPECT_EQ (loadSave.getLastError(), "");   // refused unread: no stale reason stands for it
}

namespace
{
    // A preset page as the patch library's datastrings carry one: a few patterns in full, the
    // others named by their place only. edit changes the text before it is parsed.
    juce::String presetPageText (const std::function<void (juce::String&)>& edit = {})
    {
        // Patterns 0 and 2 carry data, 1 and 3 just their place, and later positions are absent.
        // Pattern 0 has six steps but names four of them, so steps 3 and 5 have to come from the
        // reset.
        juce::String text =
            "<page versionCode=\"3.0\" index=\"0\" patternTriggerType=\"1\" arpType=\"1\" tags=\"bass\" inputTransform=\"1,0,4,0,0,0,0_1001\">"
            "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" hasBeenTouched=\"1\" length=\"6\" weight=\"30\" gate=\"0.75\""
            " mode=\"2\" noteLength=\"12\" inputTransform=\"0,0,0,2,0,0,0_0\">"
            "<patternsteps length=\"6\"><step index=\"0\" stepType=\"2\" noteValue=\"3\" octaveShift=\"1\" strum=\"2\" velocity=\"0.5\"/>"
            "<step index=\"1\" stepType=\"0\"/><step index=\"2\" stepType=\"1\" extraData=\"r(50)\"/>"
            "<step index=\"4\" stepType=\"2\" noteValue=\"-2\" velocity=\"1.0\"/></patternsteps></pattern>"
            "<pattern versionCode=\"1.0\" index=\"1\"/>"
            "<pattern versionCode=\"1.0\" index=\"2\" active=\"0\" hasBeenTouched=\"1\" length=\"2\" repeat=\"-1\">"
            "<patternsteps length=\"2\"><step index=\"1\" stepType=\"2\" noteValue=\"7\"/></patternsteps></pattern>"
            "<pattern versionCode=\"1.0\" index=\"3\"/>"
            "</page>";
        // An empty function must not be called, std::function would throw; without an edit the
        // text stays as written.
        if (edit)
            edit (text);
        return text;
    }
}

// A render reads the same preset page into its scratch page for every page script: the preset of
// the first quiet reading stands for the later ones. It must leave any page as the reading leaves
// it, and must not be given where the reading keeps something of the page it reads into.
TEST_F (PageXml, AQuietReadingsPresetStandsForTheReadingOnlyWhereItGivesTheSamePage)
{
    // Fills a page with one of two different contents. The preset is built on variant 1 and
    // applied to variant 0, so anything it carried over from the page it was built on would show
    // as a difference.
    const auto startFrom = [this] (PageModel& target, int variant)
    {
        // Makes the reading a quiet one, without which no preset is given.
        target.muteMessages = true;
        target.init (true, true);
        target.setTags (variant == 0 ? "old" : "older");
        target.setPatternTriggerType (variant == 0 ? 2 : 0);
        // Positions 0 and 2 are filled by the text, 3 is merely named there and 7 does not occur
        // at all, so each way of treating a pattern meets old content.
        for (int position : { 0, 2, 3, 7 })
        {
            auto& p = pattern (target, position);
            p.setActive (1, true);
            p.setFromPatternString (variant == 0 ? "9|9V(10)|9S(3)|#|9|9|9{r(20)}" : "5|#|5|-");
            p.steps[1]->marker = 3 + variant;
        }
    };

    struct Case
    {
        const char* name;
        std::function<void (juce::String&)> edit;
        bool standsFor;
    };
    // A preset is refused where the result depends on more than the element: a page without
    // trigger type or tags keeps its old ones, and a step index beyond the length wraps. Extra
    // digits in a gate or velocity would be lost in the preset but not in the reading. An edit has
    // to match the text exactly, since replace leaves it unchanged otherwise and the row would
    // test the plain page.
    const Case cases[] = {
        { "as the library carries it", {}, true },
        { "no trigger type", [] (juce::String& t) { t = t.replace (" patternTriggerType=\"1\"", ""); }, false },
        { "no tags", [] (juce::String& t) { t = t.replace (" tags=\"bass\"", ""); }, false },
        { "no transformer or arp type", [] (juce::String& t) { t = t.replace (" arpType=\"1\" ", " ").replace ("inputTransform=\"1,0,4,0,0,0,0_1001\"", ""); }, true },
        // The first reading's note value stays behind the second reading's empty step.
        { "a pattern read twice",
          [] (juce::String& t)
          {
              t = t.replace ("<pattern versionCode=\"1.0\" index=\"3\"/>",
                             "<pattern versionCode=\"1.0\" index=\"0\" active=\"1\" length=\"6\">"
                             "<patternsteps length=\"6\"><step index=\"0\" stepType=\"0\"/></patternsteps></pattern>");
          }, false },
        { "an uncarried pattern that the element fills",
          [] (juce::String& t) { t = t.replace ("index=\"3\"/>", "index=\"3\" length=\"3\" weight=\"5\"/>"); }, false },
        { "a step read twice", [] (juce::String& t) { t = t.replace ("<step index=\"1\" stepType=\"0\"/>", "<step index=\"0\" stepType=\"0\"/>"); }, false },
        { "a step index beyond the length", [] (juce::String& t) { t = t.replace ("<step index=\"4\"", "<step index=\"10\""); }, false },
        { "a gate that its text form rounds", [] (juce::String& t) { t = t.replace ("gate=\"0.75\"", "gate=\"0.12345678901234567\""); }, false },
        { "a velocity that its text form rounds",
          [] (juce::String& t) { t = t.replace ("velocity=\"0.5\"", "velocity=\"0.12345678901234567\""); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = OutsideXml::parse (presetPageText (c.edit));
        ASSERT_NE (parsed.element, nullptr);
        // Refers into parsed, which therefore has to outlive the readings below.
        auto& element = *parsed.element;

        auto& builder = page (2);
        startFrom (builder, 1);
        ASSERT_TRUE (loadSave.setPageModelFromXml (&builder, &element, false, false));
        // Taken straight after the reading, from the page as it now stands together with the
        // element it came from. A change to the page in between would end up in the preset.
        const auto preset = loadSave.takePresetOfReading (&builder, element);
        EXPECT_EQ (preset != nullptr, c.standsFor);
        // Where no preset is given there is nothing to compare; the check above has already judged
        // the case.
        if (preset == nullptr)
            continue;

        auto& throughXml = page (3);
        auto& throughPreset = page (4);
        startFrom (throughXml, 0);
        startFrom (throughPreset, 0);
        ASSERT_TRUE (loadSave.setPageModelFromXml (&throughXml, &element, false, false));
        // Both pages started from the same content, so from here on a difference can only come
        // from the way they were filled.
        ASSERT_TRUE (loadSave.applyPresetOfReading (&throughPreset, *preset));

        EXPECT_EQ (pageDocument (throughPreset, 0, true), pageDocument (throughXml, 0, true));
        expectPatternsAlike (throughXml, throughPreset);
    }

    // Only a quiet reading has a preset: a page that announces its changes reads its XML.
    auto& announcing = page (5);
    const auto parsed = OutsideXml::parse (presetPageText());
    ASSERT_TRUE (loadSave.setPageModelFromXml (&announcing, parsed.element.get(), false, false));
    // The very text that gave a preset in the first case gives none here, because the switch on
    // this page was not set.
    EXPECT_EQ (loadSave.takePresetOfReading (&announcing, *parsed.element), nullptr);
}

// The import of a patch page (no messages) reads a datastring's page once and applies the kept
// preset from then on: every import must give the page that reading the datastring gives.
TEST_F (PageXml, RepeatedQuietImportsOfADatastringGiveThePageItsReadingGives)
{
    // The changed note value sets this text apart from the ones above, so that the first run has
    // to read it and cannot meet a preset kept for the same text.
    const auto xml = presetPageText ([] (juce::String& t) { t = t.replace ("noteValue=\"7\"", "noteValue=\"6\""); });
    const auto script = "Preset data: " + LoadSave::convertStringToDatastring (xml, "wdp1") + "\nAction target: 1\n";
    const auto parsed = OutsideXml::parse (xml);
    ASSERT_NE (parsed.element, nullptr);

    // The reference page, read straight from the XML without a datastring or script in between.
    auto& read = page (6);
    read.muteMessages = true;
    ASSERT_TRUE (loadSave.setPageModelFromXml (&read, parsed.element.get(), false, false));

    // The first run reads the datastring, the two later ones can use what was kept. Each run fills
    // a page of its own, 7, 8 and 9, so a result cannot be left over from the run before.
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        auto& imported = page (7 + run);
        // Set before the import, since the kept preset is for quiet pages.
        imported.muteMessages = true;
        // Five steps where the text has two, together with other tags, so that every run has old
        // content to replace.
        pattern (imported, 2).setFromPatternString ("4|4|4|4|4");
        imported.setTags ("before");
        LoadSave::handleQorString (&imported, script, false);
        EXPECT_EQ (pageDocument (imported, 0, true), pageDocument (read, 0, true));
        // Pattern 2 is inactive but touched, so its steps have to arrive as well.
        EXPECT_EQ (text (pattern (imported, 2)), text (pattern (read, 2)));
        EXPECT_EQ (text (pattern (imported, 0)), text (pattern (read, 0)));
    }
}
