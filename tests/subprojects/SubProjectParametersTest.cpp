/*
 * Checks how the three value classes of sub-project parameters print, store, announce and display
 * their values. A value is written to one slot; a change on the current slot posts a message, and
 * the editors and the owner's random seed follow when it is delivered. Where an effect arrives by
 * message, the tests pump the queue before they check it. Slot -1 stands for the current slot.
 */
#include "SubProjectTestSupport.h"
#include "PostedMessages.h"

using namespace subprojecttest;

namespace
{
    class SubProjectParameters : public ::testing::Test
    {
    protected:
        // Runs before the members are destroyed, so messages still queued are delivered while
        // model and owner exist.
        void TearDown() override { testsupport::pumpMessages(); }

        PluginModel model;
        // Takes the address of model, so it must be declared after it; it is then also destroyed
        // first.
        SmallSubProject owner { &model };
    };
}

TEST_F (SubProjectParameters, TextFormsOfEachValueClass)
{
    SubProjectParameterInt maxLength (&owner, "maxLength", "Max", 200, 25, 0, 0, false, 3, 16, 12, {}, "slider", juce::Slider::TextBoxRight);
    SubProjectParameterDouble velocity (&owner, "velocity", "Velocity", 200, 25, 0, 0, false, 0.0, 1.0, 1.0, {}, "slider", juce::Slider::NoTextBox);

    EXPECT_EQ (maxLength.getString (0), "maxLength: 12; ");
    EXPECT_EQ (velocity.getString (0), "velocity: 1; ");

    struct Case { double value; const char* text; };
    // Six significant digits at most and no trailing zeros: 2/3 ends in a rounded 7, 0.0 loses its
    // point, and 0.00001 turns to exponent form.
    const Case cases[] = { { 0.25, "0.25" }, { 0.0, "0" }, { 2.0 / 3.0, "0.666667" }, { 0.00001, "1e-05" } };
    for (const auto& c : cases)
    {
        velocity.setValue (c.value, 0, false);
        EXPECT_EQ (velocity.getString (0), juce::String ("velocity: ") + c.text + "; ");
    }

    // setValue does not clamp: -3 lies outside the 3 to 16 given to the constructor and is stored
    // as it is.
    maxLength.setValue (-3, 0, false);
    EXPECT_EQ (maxLength.getString (0), "maxLength: -3; ");

    // slots outside the stored values read as 0 or the empty text
    EXPECT_EQ (maxLength.getString (12), "maxLength: 0; ");
    EXPECT_EQ (owner.kind.getString (-7), "kind: ; ");
    EXPECT_FALSE (maxLength.isDefaultValue (40));
}

TEST_F (SubProjectParameters, ValuesOfOtherSlotsAreStoredSilently)
{
    testsupport::ActionRecorder messages (owner.count);
    // Owner and parameter hold the slot number separately, so both are set here. Slot 5 is then
    // another slot, and its change stays silent although a message is asked for.
    owner.currentSlot = 2;
    owner.count.currentSlot = 2;

    owner.count.setValue (9, 5, true);
    EXPECT_EQ (owner.count.getValue (5), 9);
    EXPECT_EQ (owner.count.getValue (2), 4);
    EXPECT_TRUE (messages.collect().isEmpty());

    // an equal value on the current slot sends nothing either
    owner.kind.setValue ("A", -1, true);
    testsupport::ActionRecorder kindMessages (owner.kind);
    owner.kind.setValue ("A", -1, true);
    EXPECT_TRUE (kindMessages.collect().isEmpty());

    owner.count.setValue (7, -1, true);
    EXPECT_EQ (messages.collect(), juce::StringArray { SubProjectParameter::valueChangeMessage });

    // negative slots are ignored, slots beyond the end append
    owner.count.setValue (3, -5, true);
    EXPECT_EQ (owner.count.values.size(), 12);
    owner.count.setValue (3, 1234, false);
    // Slot 1234 does not grow the list to 1235 entries: the value lands at the next free index,
    // 12, and slot 1234 itself still reads 0.
    EXPECT_EQ (owner.count.values.size(), 13);
    EXPECT_EQ (owner.count.getValue (12), 3);
    EXPECT_EQ (owner.count.getValue (1234), 0);
}

TEST_F (SubProjectParameters, EditorsShowTheCurrentSlotAfterEachMessage)
{
    owner.count.setValue (11, -1, true);
    owner.amount.setValue (0.25, -1, true);
    owner.kind.setValue ("not an option", -1, true);
    testsupport::pumpMessages();

    EXPECT_DOUBLE_EQ (owner.count.valueSlider->getValue(), 11.0);
    EXPECT_DOUBLE_EQ (owner.amount.valueSlider->getValue(), 0.25);
    EXPECT_EQ (owner.kind.comboBox->getText(), "not an option");
    // Id 0 means that no item is selected: the text is shown although it matches none of the
    // options.
    EXPECT_EQ (owner.kind.comboBox->getSelectedId(), 0);

    // a user's move of the int slider lands truncated on the current slot
    owner.count.valueSlider->setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (owner.count.getValue (-1), 6);
    owner.kind.comboBox->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (owner.kind.getValue (-1), "C");
}

TEST_F (SubProjectParameters, ButtonsToggleBetweenTheirTwoOptions)
{
    // The buttonInv type takes the first option as the on value, whereas button takes it as the
    // off value, as plain shows below.
    SubProjectParameterString inverted (&owner, "inv", "Inverted", 100, 25, 0, 0, false, { "On", "Off" }, "On", "buttonInv");
    testsupport::pumpMessages();
    EXPECT_EQ (inverted.offValue, "Off");
    EXPECT_EQ (inverted.onValue, "On");
    EXPECT_TRUE (inverted.toggleButton->getToggleState());
    EXPECT_EQ (inverted.toggleButton->getButtonText(), "Inverted");
    EXPECT_FALSE (inverted.showsDisplayName());

    // triggerClick posts the click instead of running it, so the value changes once the messages
    // are pumped.
    inverted.toggleButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (inverted.getValue (-1), "Off");
    EXPECT_FALSE (inverted.toggleButton->getToggleState());

    // a value outside the options goes to the off value first
    SubProjectParameterString plain (&owner, "plain", "Plain", 100, 25, 0, 0, true, { "no", "yes" }, "maybe", "button");
    plain.toggleButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (plain.getValue (-1), "no");

    // one option: both values empty, so the first click empties the value and later ones change nothing
    SubProjectParameterString single (&owner, "single", "Single", 100, 25, 0, 0, false, { "only" }, "only", "button");
    EXPECT_TRUE (single.offValue.isEmpty() && single.onValue.isEmpty());
    single.toggleButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (single.getValue (-1), "");
    single.toggleButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (single.getValue (-1), "");
}

TEST_F (SubProjectParameters, SeparatorsUseUpTheirItemNumber)
{
    SubProjectParameterString withArrows (&owner, "pattern", "Pattern", 200, 25, 0, 0, false, { "First", "----", "Third" }, "First",
                                          "comboboxWithArrows");
    SubProjectParameterString hidden (&owner, "hiddenOne", "Hidden", 0, 0, 0, 0, false, { "x" }, "x", "hidden");

    auto* box = withArrows.comboBox;
    ASSERT_NE (box, nullptr);
    ASSERT_NE (withArrows.comboBoxWithArrows, nullptr);
    // The separator is no item but uses up id 2, so an id remains the option's index plus one:
    // First has 1 and Third has 3.
    EXPECT_EQ (box->getNumItems(), 2);
    EXPECT_EQ (box->getItemId (0), 1);
    EXPECT_EQ (box->getItemId (1), 3);
    juce::PopupMenu::MenuItemIterator it (*box->getRootMenu());
    juce::StringArray entries;
    while (it.next())
        entries.add (it.getItem().isSeparator ? "---" : it.getItem().text);
    EXPECT_EQ (entries, (juce::StringArray { "First", "---", "Third" }));

    // the arrows step over the separator like a user's choice, which arrives asynchronously
    testsupport::pumpMessages();
    auto& arrows = *static_cast<ComboBoxWithArrows*> (withArrows.comboBoxWithArrows);
    arrows.goUpOrDown (1);
    EXPECT_EQ (withArrows.getValue (-1), "First");
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (withArrows.getValue (-1), "Third");
    arrows.goUpOrDown (1);
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    // Third is the last entry, so a further step down stays there instead of wrapping round to
    // First.
    EXPECT_EQ (withArrows.getValue (-1), "Third");

    // The hidden type creates no editor, so code that walks the parameters has to test the pointer
    // for null.
    EXPECT_EQ (hidden.editor, nullptr);
}

TEST_F (SubProjectParameters, ValueChangesDrawSeedsOnlyWhenAsked)
{
    owner.rndSeeds.set (0, 42);
    // The current slot's seed lives in two places, the per-slot list and rndSeed; both are set so
    // that they start out equal.
    owner.rndSeed = 42;

    // The 8 is still a change on the current slot, but with this flag off it must leave the seed
    // alone.
    owner.count.valueChangeCreatesNewRndSeed = false;
    owner.count.setValue (8, -1, true);
    testsupport::pumpMessages();
    EXPECT_EQ (owner.getSeed (0), 42);

    // init announces without a new seed
    owner.amount.init (-1);
    testsupport::pumpMessages();
    EXPECT_EQ (owner.getSeed (0), 42);

    // a seed of 42 comes back with a chance of one in four billion
    owner.amount.setValue (0.9, -1, true);
    testsupport::pumpMessages();
    EXPECT_NE (owner.getSeed (0), 42);
    EXPECT_EQ (owner.getSeed (0), owner.rndSeed);
}
