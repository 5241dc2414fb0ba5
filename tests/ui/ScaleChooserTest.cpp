#include "UiTestSupport.h"
#include "foundation/ScaleModel.h"
#include "subprojects/SubProjectParameters.h"
#include "ui/ScaleChooserComponent.h"

namespace
{
    // The scale box's lines as the user sees them: item texts and "---" for separators.
    juce::StringArray linesOf (juce::ComboBox& box)
    {
        juce::StringArray lines;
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
    EXPECT_EQ (chooser.rootBox.getItemText (8), "G#");

    // the list is built once: a later pentatonic scale shows as empty text, the root still follows
    major.setScaleNameFromString ("Minor Pentatonic");
    major.setRootNote (9);
    testsupport::pumpMessages (30);
    EXPECT_EQ (chooser.scaleBox.getText(), "");
    EXPECT_EQ (chooser.rootBox.getText(), "A");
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
    EXPECT_EQ (second.scaleBox.getSelectedId(), 8);

    // "User defined" is never offered; a model holding it shows an empty scale box
    ScaleModel userDefined;
    userDefined.setScaleNumber (3);
    ScaleChooserComponent third (&userDefined, 0);
    EXPECT_EQ (linesOf (third.scaleBox), withoutPentatonics);
    EXPECT_EQ (third.scaleBox.getText(), "");
    EXPECT_EQ (userDefined.scaleNumber, 3);
}

TEST (ScaleChooser, OtherProductsListEveryPentatonicWhateverTheScale)
{
    ScaleModel model;
    model.setScaleNameFromString ("Major");
    juce::StringArray names;
    for (const auto& entry : ScaleChooserComponent::buildScaleList (model, false))
        names.add (entry.isSeparator() ? "---" : entry.name + "=" + juce::String (entry.scaleNumber));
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
    testsupport::ActionRecorder messages (model);

    chooser.rootBox.setSelectedId (9, juce::sendNotificationSync);   // "G#"
    EXPECT_EQ (model.rootNote, 8);
    chooser.scaleBox.setSelectedId (9, juce::sendNotificationSync);  // "Blues"
    EXPECT_EQ (model.scaleNumber, 8);
    EXPECT_EQ (chooser.scaleBox.getText(), "Blues");

    // the model's own messages re-select without writing back: exactly the two changes arrive
    const auto received = messages.collect();
    EXPECT_TRUE (received.contains ("rootNoteChange"));
    EXPECT_TRUE (received.contains ("scaleNumberChange"));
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
    EXPECT_EQ (rootOnly.scaleBox.getBounds(), juce::Rectangle<int> (205, 0, 0, 0));

    ScaleChooserComponent both (&model, 0);
    both.setSize (200, 30);
    EXPECT_TRUE (both.scaleBox.isVisible());
    EXPECT_EQ (both.rootBox.getBounds(), juce::Rectangle<int> (0, 0, 60, 30));
    EXPECT_EQ (both.scaleBox.getBounds(), juce::Rectangle<int> (65, 0, 135, 30));
}

TEST (ScaleChooser, ArrowBoxStopsAtBothEnds)
{
    ComboBoxWithArrows arrows;
    arrows.comboBox.addItem ("one", 1);
    arrows.comboBox.addItem ("two", 2);
    int changes = 0;
    arrows.comboBox.onChange = [&changes] { ++changes; };
    arrows.comboBox.setSelectedId (1, juce::dontSendNotification);

    arrows.previous.triggerClick();
    testsupport::pumpMessages (30);
    EXPECT_EQ (arrows.comboBox.getSelectedId(), 1);
    EXPECT_EQ (changes, 0);

    arrows.next.triggerClick();
    testsupport::pumpMessages (30);
    EXPECT_EQ (arrows.comboBox.getSelectedId(), 2);
    EXPECT_EQ (changes, 1);

    arrows.next.triggerClick();
    testsupport::pumpMessages (30);
    EXPECT_EQ (arrows.comboBox.getSelectedId(), 2);
    EXPECT_EQ (changes, 1);
}
