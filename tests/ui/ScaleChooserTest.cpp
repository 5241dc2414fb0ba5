/*
 * Checks a pair of combo boxes for root note and scale that edit a shared ScaleModel, and a combo
 * box that arrow buttons step through. Changes made on the model reach the boxes through the
 * message loop, so a test pumps messages before it reads them; a choice in a box is sent
 * synchronously and can be read from the model at once. In both root and scale box an item's id is
 * the model's number plus one. The arrow tests set up a box silently, step it, and then deliver
 * the posted messages before they count the changes.
 */
#include "UiTestSupport.h"
#include "PostedMessages.h"
#include "foundation/ScaleModel.h"
#include "subprojects/ComboBoxWithArrows.h"
#include "ui/ScaleChooserComponent.h"

namespace
{
    // The scale box's lines as the user sees them: item texts and "---" for separators.
    juce::StringArray linesOf (juce::ComboBox& box)
    {
        juce::StringArray lines;
        // Walks the popup menu itself because the box's own item count and item texts leave
        // separators out, and their places are part of what is compared.
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            lines.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        return lines;
    }

    const juce::StringArray withoutPentatonics { "Major", "Minor", "Chromatic", "---", "Harmonic Minor", "Blues", "---",
                                                 "Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian",
                                                 "Locrian" };
}

TEST (ScaleChooser, ListsAndSeparatorsFollowTheProductAndTheScaleAtConstruction)
{
    ScaleModel major;
    major.setRootNote (0);
    major.setScaleNameFromString ("Major");
    ScaleChooserComponent chooser (&major, 0);
    EXPECT_EQ (linesOf (chooser.scaleBox), withoutPentatonics);
    EXPECT_EQ (chooser.scaleBox.getText(), "Major");
    EXPECT_EQ (chooser.rootBox.getNumItems(), 12);
    // The index counts from zero, so index 8 is root note 8, while the same item has id 9.
    EXPECT_EQ (chooser.rootBox.getItemText (8), "G#");

    // the list is built once: a later pentatonic scale shows as empty text, the root still follows
    major.setScaleNameFromString ("Minor Pentatonic");
    major.setRootNote (9);
    testsupport::pumpMessages();
    EXPECT_EQ (chooser.scaleBox.getText(), "");
    EXPECT_EQ (chooser.rootBox.getText(), "A");
    // Showing empty text must not write back: the model still holds 7, although the box has no
    // item for it.
    EXPECT_EQ (major.scaleNumber, 7);

    ScaleModel pentatonic;
    pentatonic.setRootNote (9);
    pentatonic.setScaleNameFromString ("Minor Pentatonic");
    ScaleChooserComponent second (&pentatonic, 0);
    EXPECT_EQ (linesOf (second.scaleBox),
               (juce::StringArray { "Major", "Minor", "Chromatic", "---", "Harmonic Minor", "Major Pentatonic",
                                    "Minor Pentatonic", "Blues", "---", "Ionian", "Dorian", "Phrygian", "Lydian",
                                    "Mixolydian", "Aeolian", "Locrian", "Dorian Pentatonic", "Mixolydian Pentatonic" }));
    EXPECT_EQ (second.scaleBox.getText(), "Minor Pentatonic");
    // The id comes from the scale number, 7 + 1 = 8, and not from the position: "Minor Pentatonic"
    // is only the sixth item here. Id 0 cannot serve for "Major" because JUCE keeps it for
    // "nothing selected".
    EXPECT_EQ (second.scaleBox.getSelectedId(), 8);

    // "User defined" is never offered; a model holding it shows an empty scale box
    ScaleModel userDefined;
    userDefined.setScaleNumber (3);
    ScaleChooserComponent third (&userDefined, 0);
    EXPECT_EQ (linesOf (third.scaleBox), withoutPentatonics);
    EXPECT_EQ (third.scaleBox.getText(), "");
    // Building a chooser for a scale it cannot show leaves the model as it was.
    EXPECT_EQ (userDefined.scaleNumber, 3);
}

TEST (ScaleChooser, OtherProductsListEveryPentatonicWhateverTheScale)
{
    ScaleModel model;
    model.setScaleNameFromString ("Major");
    juce::StringArray names;
    // The second argument hides the pentatonics unless the model's own scale is one; with false
    // they are listed even though the model holds "Major".
    for (const auto& entry : ScaleChooserComponent::buildScaleList (model, false))
        names.add (entry.isSeparator() ? "---" : entry.name + "=" + juce::String (entry.scaleNumber));
    // The numbers skip 3 and 5, so a scale number can't be worked out from a line's place in the
    // list.
    EXPECT_EQ (names, (juce::StringArray { "Major=0", "Minor=1", "Chromatic=2", "---", "Harmonic Minor=4",
                                          "Major Pentatonic=6", "Minor Pentatonic=7", "Blues=8", "---", "Ionian=9",
                                          "Dorian=10", "Phrygian=11", "Lydian=12", "Mixolydian=13", "Aeolian=14",
                                          "Locrian=15", "Dorian Pentatonic=16", "Mixolydian Pentatonic=17" }));

    // a scale number outside the table counts as no name: no pentatonic where they are hidden
    model.scaleNumber = 99;
    int pentatonics = 0;
    for (const auto& entry : ScaleChooserComponent::buildScaleList (model, true))
        pentatonics += entry.name.contains ("Pentatonic") ? 1 : 0;
    EXPECT_EQ (pentatonics, 0);
}

TEST (ScaleChooser, UserChoicesSetTheRootAndScaleNumbers)
{
    ScaleModel model;
    model.setScaleNameFromString ("Major");
    ScaleChooserComponent chooser (&model, 0);
    // Created after the scale is set and the chooser is built, as only the two choices below are
    // meant to be recorded.
    testsupport::ActionRecorder messages (model);

    // The synchronous notification runs the chooser's handler before this call returns, so the
    // model can be checked without pumping: id 9 gives root note 8.
    chooser.rootBox.setSelectedId (9, juce::sendNotificationSync);   // "G#"
    EXPECT_EQ (model.rootNote, 8);
    chooser.scaleBox.setSelectedId (9, juce::sendNotificationSync);  // "Blues"
    EXPECT_EQ (model.scaleNumber, 8);
    EXPECT_EQ (chooser.scaleBox.getText(), "Blues");

    // the model's own messages re-select without writing back: exactly the two changes arrive
    const auto received = messages.collect();
    EXPECT_TRUE (received.contains ("rootNoteChange"));
    EXPECT_TRUE (received.contains ("scaleNumberChange"));
    // indexOf finds the first "scaleNumberChange", so this holds only if nothing follows it: with
    // the root message at 0 and the scale message at 1, the size must be 2. An echo after them
    // would make it 3.
    EXPECT_EQ (received.size(), received.indexOf ("scaleNumberChange") + 1);
    EXPECT_EQ (chooser.rootBox.getText(), "G#");
}

TEST (ScaleChooser, ModeOneShowsTheRootBoxAloneAcrossTheWholeWidth)
{
    ScaleModel model;
    ScaleChooserComponent rootOnly (&model, 1);
    rootOnly.setSize (200, 30);
    EXPECT_FALSE (rootOnly.scaleBox.isVisible());
    EXPECT_EQ (rootOnly.rootBox.getBounds(), juce::Rectangle<int> (0, 0, 200, 30));
    // The hidden box is still laid out, 5 pixels beyond the root box: 200 + 5 = 205, which leaves
    // it no width.
    EXPECT_EQ (rootOnly.scaleBox.getBounds(), juce::Rectangle<int> (205, 0, 0, 0));

    ScaleChooserComponent both (&model, 0);
    both.setSize (200, 30);
    EXPECT_TRUE (both.scaleBox.isVisible());
    EXPECT_EQ (both.rootBox.getBounds(), juce::Rectangle<int> (0, 0, 60, 30));
    // The same 5 pixel gap applies here: 60 + 5 = 65, and the remaining 200 - 65 = 135 go to the
    // scale box.
    EXPECT_EQ (both.scaleBox.getBounds(), juce::Rectangle<int> (65, 0, 135, 30));
}

namespace
{
    // Fills an arrow box from texts, "---" standing for a separator; items get ids 1, 2, ... in order.
    void fill (juce::ComboBox& box, std::initializer_list<const char*> texts)
    {
        int id = 1;
        for (const auto* text : texts)
        {
            // Compared as a juce::String, since == on two char pointers would compare addresses. A
            // separator uses up no id, so "three" after "one", "two", "---" gets id 3.
            if (juce::String (text) == "---")
                box.addSeparator();
            else
                box.addItem (text, id++);
        }
    }

    // The label that shows a combo box's text: a user's typing reaches it without selecting anything.
    juce::Label* shownTextLabel (juce::ComboBox& box)
    {
        // The label is an internal child that ComboBox gives no access to, so it is found by its
        // type.
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
}

TEST (ArrowComboBox, ArrowsStepAsAUsersChoiceWithinTheListAndFromTheShownText)
{
    // The box's own setText selects an item whose text matches exactly and otherwise clears the
    // selection. The trailing blank in "two " thus leaves text with nothing selected, while
    // typedOverSelection writes to the label and bypasses that clearing.
    enum class Shown { selection, setText, typedOverSelection };
    const struct
    {
        std::initializer_list<const char*> items;
        int selectedId;
        Shown shown;
        const char* text;
        int delta;
        // For "b " typed over "a", the step starts at the later "b", id 3, and leads to 2 or 4;
        // starting from the first "b" would give 1 or 3.
        int expectedId;
        int expectedChanges;
    } cases[] = {
        { { "one", "two", "---", "three" }, 1, Shown::selection, "", -1, 1, 0 },                 // first item, left
        { { "one", "two", "---", "three" }, 1, Shown::selection, "", +1, 2, 1 },
        { { "one", "two", "---", "three" }, 2, Shown::selection, "", +1, 3, 1 },                 // over the separator
        { { "one", "two", "---", "three" }, 3, Shown::selection, "", -1, 2, 1 },
        { { "one", "two", "---", "three" }, 3, Shown::selection, "", +1, 3, 0 },                 // last item, right
        { { "one", "two", "---", "three" }, 0, Shown::selection, "", +1, 0, 0 },                 // nothing selected
        { { "one", "two", "---", "three" }, 0, Shown::selection, "", -1, 0, 0 },
        { { "one", "two", "---", "three" }, 0, Shown::setText, "two ", +1, 3, 1 },             // trailing blank
        { { "one", "two", "---", "three" }, 0, Shown::setText, "two ", -1, 1, 1 },
        { { "one", "two", "---", "three" }, 0, Shown::setText, "four", +1, 0, 0 },             // no such item
        { { "one", "two", "---", "three" }, 1, Shown::typedOverSelection, "two ", +1, 3, 1 }, // text wins
        { { "a", "b", "b", "c" }, 1, Shown::typedOverSelection, "b ", -1, 2, 1 },              // the last "b" counts
        { { "a", "b", "b", "c" }, 1, Shown::typedOverSelection, "b ", +1, 4, 1 },
        { {}, 0, Shown::selection, "", +1, 0, 0 },                                               // empty list
    };

    int caseNumber = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (caseNumber++);
        ComboBoxWithArrows arrows;
        auto& box = *arrows.comboBox;
        fill (box, c.items);
        // Id 0 clears the selection. The setup sends no notification, so that expectedChanges
        // counts the arrow's step alone.
        box.setSelectedId (c.selectedId, juce::dontSendNotification);
        if (c.shown == Shown::setText)
            box.setText (c.text, juce::dontSendNotification);
        else if (c.shown == Shown::typedOverSelection)
            shownTextLabel (box)->setText (c.text, juce::dontSendNotification);

        int changes = 0;
        box.onChange = [&changes] { ++changes; };

        // the click arrives through the message loop, and so does the change it makes
        (c.delta < 0 ? arrows.arrowLeft : arrows.arrowRight).triggerClick();
        // Two passes are needed: the first delivers the click, and the change is posted only while
        // that click is handled, so the second delivers it.
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        EXPECT_EQ (box.getSelectedId(), c.expectedId);
        EXPECT_EQ (changes, c.expectedChanges);
    }
}

TEST (ArrowComboBox, TheChoiceIsMadeAtOnceAndAnnouncedLater)
{
    ComboBoxWithArrows arrows;
    auto& box = *arrows.comboBox;
    fill (box, { "one", "two" });
    box.setSelectedId (1, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };

    // Called directly, without a click to deliver, so a single pass is enough for the
    // notification.
    arrows.goUpOrDown (1);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (changes, 0);
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (changes, 1);
}

TEST (ArrowComboBox, ChildrenNamesBoundsAndChevrons)
{
    ComboBoxWithArrows arrows;
    arrows.setSize (200, 24);

    juce::StringArray children;
    for (auto* child : arrows.getChildren())
        children.add ("'" + child->getName() + "' " + child->getBounds().toString());
    // Children come in back-to-front order, the unnamed combo box first. The widths fill the 200
    // pixels with 2 pixel gaps: 13 + 2 + 170 + 2 + 13.
    EXPECT_EQ (children, juce::StringArray ({ "'' 15 0 170 24", "'arrowLeft' 0 0 13 24", "'arrowRight' 187 0 13 24" }));
    EXPECT_EQ (arrows.arrowLeft.getStyle(), juce::DrawableButton::ImageFitted);

    // light grey chevrons: the left one's point on the left, the right one's on the right
    const juce::Colour grey (0xffdddddd);
    // Row 12 is the middle of the 24 pixel height, where a chevron has its point. Columns 4 and 8
    // mirror each other in the 13 pixel width, so swapped arrows would fail all four checks.
    const auto left = uitest::paint (arrows.arrowLeft);
    const auto right = uitest::paint (arrows.arrowRight);
    EXPECT_TRUE (uitest::coloursMatch (left.getPixelAt (4, 12), grey, 40));
    EXPECT_FALSE (uitest::coloursMatch (left.getPixelAt (8, 12), grey, 40));
    EXPECT_TRUE (uitest::coloursMatch (right.getPixelAt (8, 12), grey, 40));
    EXPECT_FALSE (uitest::coloursMatch (right.getPixelAt (4, 12), grey, 40));

    EXPECT_NE (ComboBoxWithArrows::createDrawableFromSVG (R"(<svg viewBox="0 0 10 10"><g><rect width="4" height="4"/></g></svg>)"), nullptr);
    // Text that is not XML yields null, which callers have to expect.
    EXPECT_EQ (ComboBoxWithArrows::createDrawableFromSVG ("no markup"), nullptr);
}
