/*
 * Checks what a newly built SubProjectTessivane offers: its parameters and their order, the
 * checksum text, label positions, effect lists and pattern choices, and which changes draw a new
 * seed. Each test builds its own instance, because the pattern choices are read from the concept
 * folders on construction and files written later would not show up in them. Only the seed test
 * sends change notifications, and it has to pump messages before it looks at the result.
 */
#include "TessivaneTestSupport.h"

using namespace subprojecttest;

namespace
{
    using TessivaneSetUp = TessivaneFixture;
}

TEST_F (TessivaneSetUp, SixtyThreeParametersInTheirOrder)
{
    SubProjectTessivane t (&model);

    juce::StringArray expected;
    // Four rows of 14 members give 56, and the seven page-wide ones that follow make 63. The
    // comparison is by position, so a new or moved parameter has to be entered here at the same
    // place.
    for (const auto* row : { "top", "chords", "bottom", "extra" })
        for (const auto* suffix : { "Pattern", "Velocity", "Octave", "Repeat", "Speed", "Solo", "Mute", "Channel", "Fx1", "Fx2",
                                    "OwnPattern", "Edit", "InputTransformData", "InputTransform" })
            expected.add (juce::String (row) + suffix);
    expected.addArray ({ "operationMode", "arpMode", "tripletize", "globalInputTransformData", "globalInputTransform", "fx1", "fx2" });

    juce::StringArray names, excluded, seeding;
    for (auto* p : t.parameters)
    {
        names.add (p->name);
        if (p->excludedFromChecksum)
            excluded.add (p->name);
        if (p->valueChangeCreatesNewRndSeed)
            seeding.add (p->name);
    }
    EXPECT_EQ (names, expected);
    // Two members for each of the four rows and one for the page: nine that can change without
    // making the recorded checksum differ.
    EXPECT_EQ (excluded, (juce::StringArray { "topEdit", "topInputTransform", "chordsEdit", "chordsInputTransform", "bottomEdit",
                                              "bottomInputTransform", "extraEdit", "extraInputTransform", "globalInputTransform" }));
    // Other members change the result of a generation but keep its seed.
    EXPECT_EQ (seeding, (juce::StringArray { "topPattern", "chordsPattern", "bottomPattern", "extraPattern" }));

    EXPECT_EQ (t.unscaledWidth, 900);
    EXPECT_EQ (t.unscaledHeight, 510);
    EXPECT_TRUE (t.showOctaveInPageHeader && t.showPageHeader && t.showSwingInPageHeader);
    EXPECT_EQ (t.getProjectName(), "Tessivane");
}

TEST_F (TessivaneSetUp, DefaultsGiveTheChecksumTextWorkedOutByHand)
{
    SubProjectTessivane t (&model);

    // only the members counted also at their default: Pattern, Velocity, Octave, Repeat and Speed of
    // each row, the mode and the triplets
    juce::String expected;
    // Same row order as the parameters. The chords row alone starts with a concept, and its name
    // appears in the text even though no such file exists here.
    const std::pair<const char*, const char*> rows[] = { { "top", "Nothing" }, { "chords", "04s beat" },
                                                         { "bottom", "Nothing" }, { "extra", "Nothing" } };
    for (const auto& [row, pattern] : rows)
        expected << row << "Pattern: " << pattern << "; " << row << "Velocity: 1; " << row << "Octave: 0; " << row << "Repeat: On; "
                 << row << "Speed: 1x; ";
    expected << "operationMode: Restart on chord change; tripletize: Off; ";
    // The text is compared as a whole, so a member that starts being counted at its default breaks
    // this test.
    EXPECT_EQ (t.getChecksumText (-1), expected);

    // a member counted only away from its default
    t.top.solo->setValue ("On", -1, false);
    EXPECT_TRUE (t.getChecksumText (-1).contains ("topSolo: On; "));
    // Differs from the default like the solo above, but an excluded member stays out of the text
    // all the same.
    t.top.edit->setValue ("x|editable", -1, false);
    EXPECT_FALSE (t.getChecksumText (-1).contains ("topEdit"));
}

TEST_F (TessivaneSetUp, LabelsSitWhereTheLayoutSays)
{
    SubProjectTessivane t (&model);
    // Copies the four numbers into a JUCE rectangle, which can be compared in one go.
    const auto bounds = [] (SubProjectParameter& p)
    {
        const auto b = p.displayLabelBounds;
        return juce::Rectangle<int> (b.x, b.y, b.width, b.height);
    };

    EXPECT_EQ (bounds (*t.top.pattern), juce::Rectangle<int> (196, 130, 228, 15));
    EXPECT_EQ (bounds (*t.operationMode), juce::Rectangle<int> (27, 338, 47, 21));
    EXPECT_EQ (bounds (*t.top.octave), juce::Rectangle<int> (486, 130, 60, 15));
    EXPECT_EQ (bounds (*t.chords.fx2), juce::Rectangle<int> (649, 52, 33, 21));
    EXPECT_EQ (t.top.pattern->displayLabel.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    // buttons never show their caption; other members do
    EXPECT_FALSE (t.top.solo->showsDisplayName());
    EXPECT_FALSE (t.top.edit->showsDisplayName());
    EXPECT_FALSE (t.tripletize->showsDisplayName());
    EXPECT_TRUE (t.top.channel->showsDisplayName());
    EXPECT_EQ (t.top.repeat->offValue, "Off");
    EXPECT_EQ (t.top.repeat->onValue, "On");
}

TEST_F (TessivaneSetUp, FxListsByKind)
{
    // The size and the first and last entries pin down a list without spelling it out; zorod tells
    // whether both play-once and repeat-forever entries are in it.
    struct Case { const char* kind; int size; juce::StringArray firstFour; const char* last; bool zorod; };
    const Case cases[] = {
        { "nonchords", 34, { "Nothing", "--------", "Add notes (S)", "Add notes (M)" }, "Remove notes (XXL)", false },
        { "chords", 37, { "Nothing", "--------", "Add notes (S)", "Add notes (M)" }, "Remove notes (XXL)", true },
        { "fx", 69, { "Nothing", "--------", "Pick only one melody row", "--------" }, "Non-chords: Remove notes (XXL)", false },
        { "Chords", 2, { "Nothing", "--------" }, "--------", false },
        { "", 2, { "Nothing", "--------" }, "--------", false },
    };

    // The kind is matched with its case, so "Chords" gets the same two entries as an empty kind:
    // "Nothing" and a separator.
    for (const auto& c : cases)
    {
        const auto list = SubProjectTessivane::getFxList (c.kind);
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (list.size(), c.size);
        juce::StringArray firstFour;
        // Lists of an unknown kind hold two entries, so the loop must not run to four.
        for (int i = 0; i < juce::jmin (4, list.size()); ++i)
            firstFour.add (list[i]);
        EXPECT_EQ (firstFour, c.firstFour);
        EXPECT_EQ (list[list.size() - 1], c.last);
        EXPECT_EQ (list.contains ("Make it ZorodEzuz (play once)"), c.zorod);
        EXPECT_EQ (list.contains ("Make it ZorodEzuz (repeat forever)"), c.zorod);
    }

    const auto nonChords = SubProjectTessivane::getFxList ("nonchords");
    // The sizes of one effect stand together, from S at index 2 to XXL at 6.
    EXPECT_EQ (nonChords[6], "Add notes (XXL)");
    EXPECT_EQ (nonChords[7], "Pattern length * 2");
    const auto page = SubProjectTessivane::getFxList ("fx");
    // The separator divides the plain effects, at 4 to 35, from the prefixed ones, at 37 to 68: 32
    // on either side, as many as "nonchords" has after its first two entries.
    EXPECT_EQ (page[36], "--------");
    EXPECT_EQ (page[37], "Non-chords: Add notes (S)");
}

TEST_F (TessivaneSetUp, PatternChoicesComeFromTheConceptFolders)
{
    // Two numbered files of one name are variants of the same concept and give a single choice,
    // "Random".
    writeConcept ("merged", "Random 01.pge", { "0|-|-|-" });
    writeConcept ("merged", "Random 02.pge", { "0|-|1|-" });
    writeConcept ("chords", "04s beat 01.pge", { "0|-|-|-" });
    // Has to come after the files, or the lists would hold "Nothing" alone.
    SubProjectTessivane t (&model);

    const auto items = [] (SubProjectParameterString& p)
    {
        juce::StringArray texts;
        // Joins text and id, so that "Random=2" checks both; the ids start at 1 because a combo
        // box uses 0 for no selection.
        for (int i = 0; i < p.comboBox->getNumItems(); ++i)
            texts.add (p.comboBox->getItemText (i) + "=" + juce::String (p.comboBox->getItemId (i)));
        return texts;
    };
    EXPECT_EQ (items (*t.top.pattern), (juce::StringArray { "Nothing=1", "Random=2" }));
    EXPECT_EQ (items (*t.extra.pattern), (juce::StringArray { "Nothing=1", "Random=2" }));
    EXPECT_EQ (items (*t.chords.pattern), (juce::StringArray { "Nothing=1", "04s beat=2" }));
    EXPECT_EQ (t.chords.pattern->getValue (-1), "04s beat");

    // at the defaults no randomize condition holds; a "Random" concept makes the first hold
    juce::TextButton button;
    t.generateButton = &button;
    t.calculateGenerateButtonActiveState();
    EXPECT_FALSE (button.isEnabled());
    t.top.pattern->setValue ("Random", -1, false);
    t.calculateGenerateButtonActiveState();
    EXPECT_TRUE (button.isEnabled());
    // Takes the first condition away again, so that the effect on the bottom row has to enable the
    // button by itself.
    t.top.pattern->setValue ("Nothing", -1, false);
    t.bottom.fx2->setValue ("Remove notes (S)", -1, false);
    t.calculateGenerateButtonActiveState();
    EXPECT_TRUE (button.isEnabled());
    // The button was declared after t and is destroyed before it, so t must not keep the pointer.
    t.generateButton = nullptr;

    // without concept folders only "Nothing" is offered
    LoadSave::dataDirectory.getChildFile ("merged").deleteRecursively();
    // A new instance is needed to see the missing folder; t keeps the choices it read earlier.
    SubProjectTessivane empty (&model);
    EXPECT_EQ (items (*empty.bottom.pattern), juce::StringArray { "Nothing=1" });
}

TEST_F (TessivaneSetUp, OnlyPatternChangesDrawANewSeed)
{
    SubProjectTessivane t (&model);
    t.rndSeeds.set (0, 42);
    // The last argument asks for a notification, unlike in the other tests; without it no seed
    // would be drawn for any member.
    t.top.octave->setValue ("+1", -1, true);
    t.fx1->setValue ("Remove notes (S)", -1, true);
    // Changes are delivered through the message queue, so the seed is read only after it has been
    // emptied.
    testsupport::pumpMessages();
    EXPECT_EQ (t.getSeed (0), 42);
    // The name need not be among the offered choices; the change alone draws the seed.
    t.top.pattern->setValue ("Other", -1, true);
    testsupport::pumpMessages();
    EXPECT_NE (t.getSeed (0), 42);
}
