/*
 * Tests one row of the pattern page, PatternComponent, against the shared step-editing fixture. A
 * test sets up patterns, builds rows on them, acts on a row's controls and then reads the pattern,
 * the widgets or painted pixels. Changes travel between model and rows as messages, so
 * pumpMessages has to run between an action and its check.
 */
#include "StepEditingFixture.h"

#include "ui/PatternComponent.h"

namespace
{
    using PatternRow = stepediting::Fixture;
    using Recorder = stepediting::Recorder;
}

TEST (PatternRowColour, FollowsThePatternIdModuloFour)
{
    // The fifth entry repeats the first, as id 4 wraps to 0.
    const juce::uint32 expected[] = { 0xff6cba7a, 0xffd0635f, 0xffba6cac, 0xff4db9be, 0xff6cba7a };
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ (PatternComponent::getRowColour (id), juce::Colour (expected[id])) << id;
    // In C++ -3 % 4 is -3, and the colour expected is that of index 3, not of index 1 as a
    // wrap-around from below would give.
    EXPECT_EQ (PatternComponent::getRowColour (-3), juce::Colour (0xff4db9be));
}

TEST_F (PatternRow, AnInactivePatternShowsOnlyItsSwitchAndTheLinkMakesAChild)
{
    PatternComponent first (patterns[0], true, model.get());
    PatternComponent second (patterns[1], false, model.get());
    second.setSize (1100, 187);

    EXPECT_TRUE (second.activeButton.isVisible());
    // The casts give the list one element type; the controls are of different classes, and the
    // list could not be deduced without them.
    for (juce::Component* c : { (juce::Component*) &second.modeBox, (juce::Component*) &second.linkButton,
                                (juce::Component*) &second.startHereButton, (juce::Component*) &second.weightSlider })
        EXPECT_FALSE (c->isVisible());

    patterns[0]->setActive (1, true);
    patterns[1]->setActive (1, true);
    testsupport::pumpMessages();
    EXPECT_FALSE (first.linkButton.isVisible()) << "the first row has no pattern above it";
    EXPECT_TRUE (second.linkButton.isVisible());
    EXPECT_TRUE (second.startHereButton.isVisible());
    EXPECT_TRUE (second.weightSlider.isVisible());

    // Painted before the click, so that the same pixels can be compared unlinked and linked.
    const auto before = uitest::paint (second);
    // triggerClick only posts the click, so nothing has changed until the messages are pumped.
    second.linkButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (patterns[1]->inputSource, -1);
    EXPECT_TRUE (second.linkButton.getToggleState());
    EXPECT_FALSE (second.startHereButton.isVisible());
    EXPECT_FALSE (second.weightSlider.isVisible());
    EXPECT_FALSE (second.weightLabel.isVisible());

    // a dark bar at the left of the body and the dashed line 10 pixels further right
    const auto after = uitest::paint (second);
    EXPECT_TRUE (uitest::coloursMatch (after.getPixelAt (80, 100), juce::Colour (0xff1d1d1d), 0));
    EXPECT_TRUE (uitest::coloursMatch (before.getPixelAt (80, 100), juce::Colour (0xff353535), 0));
    const auto colour = PatternComponent::getRowColour (patterns[1]->id);
    EXPECT_TRUE (uitest::coloursMatch (before.getPixelAt (75, 101), colour));
    EXPECT_TRUE (uitest::coloursMatch (after.getPixelAt (85, 101), colour));
    EXPECT_FALSE (uitest::coloursMatch (after.getPixelAt (75, 101), colour));
}

TEST_F (PatternRow, ShowingAPageWritesNothingBackIntoIt)
{
    page->setPatternTriggerType (0);
    patterns[0]->setActive (1, true);
    patterns[0]->setMode (7);
    testsupport::pumpMessages();
    model->changeReportingArmed = true;
    // Read after the setup messages have run and reporting is armed, so that the setup's own
    // changes are not blamed on the row.
    const int changesBefore = model->internalChangeNumber;
    Recorder pageMessages;
    page->addActionListener (&pageMessages);

    PatternComponent row (patterns[0], true, model.get());
    testsupport::pumpMessages();
    row.setDisplayFromModel();
    testsupport::pumpMessages();

    // the single-note list has no mode 7: it shows the nearest entry, the pattern keeps its mode
    EXPECT_EQ (row.modeBox.getText(), "Input + scale");
    EXPECT_EQ (patterns[0]->mode, 7);
    EXPECT_EQ (model->internalChangeNumber, changesBefore);
    EXPECT_FALSE (pageMessages.messages.contains ("modeChange"));

    // a choice of the user does change it, and the page tells the host
    row.modeBox.setSelectedId (3, juce::sendNotificationSync);
    testsupport::pumpMessages();
    EXPECT_EQ (patterns[0]->mode, 3);
    EXPECT_NE (model->internalChangeNumber, changesBefore);
    EXPECT_TRUE (pageMessages.messages.contains ("modeChange"));
    // The recorder is a local and the page outlives it, so it must be unregistered before the test
    // ends.
    page->removeActionListener (&pageMessages);
}

TEST_F (PatternRow, DoubleClickOnTheWeightReturnsItToTen)
{
    patterns[0]->setActive (1, true);
    patterns[0]->setWeight (33);
    PatternComponent row (patterns[0], true, model.get());
    row.setSize (1100, 187);
    EXPECT_EQ (row.weightSlider.getValue(), 33.0);

    // A hand-made event with a click count of 2, passed straight to the slider, so no real mouse
    // is needed.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, &row.weightSlider, &row.weightSlider, juce::Time::getCurrentTime(),
                                        { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 2, false);
    row.weightSlider.mouseDoubleClick (doubleClick);
    EXPECT_EQ (patterns[0]->weight, 10);

    // "Paste" waits for a copy, in every row
    PatternComponent other (patterns[1], false, model.get());
    EXPECT_FALSE (other.pasteButton.isEnabled());
    row.copyButton.triggerClick();
    testsupport::pumpMessages();
    // The copy was made in the first row, yet it enables the button in the second, once the
    // message has arrived.
    EXPECT_TRUE (other.pasteButton.isEnabled());
}
