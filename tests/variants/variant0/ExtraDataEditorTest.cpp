/*
 * Drives the editor of a step's extra data through its own sliders, boxes and buttons, then reads
 * the step back, either as the whole string such as "{n(30,-2)}" or as one key's list of integers.
 * The fixture supplies a step set as a note and the editor of the model; a test binds the two with
 * bindTo before it works the controls. Edits reach the step at once, so the checks follow each
 * control change directly. Changes of the host format need the editor deleted and fetched again,
 * because a layout test compares both forms.
 */
#include "StepEditingFixture.h"

namespace
{
    class ExtraDataEditor : public stepediting::Fixture
    {
    protected:
        void SetUp() override
        {
            Fixture::SetUp();
            // The copied string is static, so without this a copy made in one test would still be
            // there in the next.
            PatternExtraDataComponent::copyString = {};
            editor = PatternExtraDataComponent::getOrCreate (model.get());
            step = pattern->steps[0];
            step->setAsNote();
        }

        // Throws instead of using FAIL, because GoogleTest's fatal macros return without a value
        // and cannot stand in a function that returns a reference.
        PatternExtraDataComponent::Option& option (const char* key)
        {
            for (auto& o : editor->options)
                if (o.key == key)
                    return o;
            throw std::runtime_error ("no option");
        }

        // Picks an item by its visible text and notifies synchronously, so the editor has handled
        // the choice on return. Choosing the item already shown is no change for a ComboBox and
        // sends nothing. FAIL leaves only this helper; the calling test runs on.
        static void selectText (juce::ComboBox& combo, const juce::String& text)
        {
            for (int i = 0; i < combo.getNumItems(); ++i)
            {
                if (combo.getItemText (i) == text)
                {
                    combo.setSelectedItemIndex (i, juce::sendNotificationSync);
                    return;
                }
            }
            FAIL() << "no item " << text;
        }

        PatternExtraDataComponent* editor = nullptr;
        StepData* step = nullptr;
    };
}

TEST_F (ExtraDataEditor, AnEmptyStepShowsTheDefaults)
{
    editor->bindTo (step);

    for (auto& o : editor->options)
        EXPECT_EQ (o.slider.getValue(), 0.0) << o.key;

    const std::pair<const char*, const char*> combos[] = {
        { "n", "+/- 1" }, { "v", "Up/down S" }, { "o", "+ 1" }, { "s", "Up/down S" },
        { "a", "Add extra note: + Octave" }, { "m", "1 semitone up" },
    };
    for (const auto& [key, text] : combos)
        EXPECT_EQ (option (key).combo.getText(), text) << key;

    // The defaults of the pitch section match the list that a first probability writes in the next
    // test: 50 for the intensity, then 2, 1, 1 for the three boxes.
    EXPECT_EQ (editor->pitchProbabilitySlider.getValue(), 0.0);
    EXPECT_EQ (editor->pitchIntensitySlider.getValue(), 50.0);
    EXPECT_EQ (editor->pitchLengthCombo.getText(), "2 steps");
    EXPECT_EQ (editor->pitchCurveCombo.getText(), "Linear");
    EXPECT_EQ (editor->pitchModeCombo.getText(), "Pitch down to note");
    EXPECT_EQ (step->getExtraDataString(), "") << "showing writes nothing";
}

TEST_F (ExtraDataEditor, ControlsWriteTheStepsExtraDataString)
{
    editor->bindTo (step);

    // a variant chosen while the probability is 0 is not stored
    selectText (option ("n").combo, "- 2");
    EXPECT_EQ (step->getExtraDataString(), "");
    // The probability comes first in the list and the variant second, so the "- 2" chosen earlier
    // is stored only now, as (30,-2).
    option ("n").slider.setValue (30.0, juce::sendNotificationSync);
    EXPECT_EQ (step->getExtraDataString(), "{n(30,-2)}");

    // A probability of 0 removes the whole key, its variant included; that is why binding again
    // finds no -2 to show.
    option ("n").slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (step->getExtraDataString(), "");
    editor->bindTo (step);
    EXPECT_EQ (option ("n").combo.getText(), "+/- 1") << "reopened, the default shows again";

    // the add-note items store their own numbers, not their positions
    option ("a").slider.setValue (60.0, juce::sendNotificationSync);
    const std::pair<const char*, int> addNote[] = {
        { "Add extra note: + 1", 2 }, { "Add extra note: - 1", 21 }, { "Add extra note: + Octave", 40 },
        { "Add extra note: - 1 (+ Oct)", 61 }, { "Add extra note: + 5 (+ Oct)", 45 },
    };
    for (const auto& [text, value] : addNote)
    {
        selectText (option ("a").combo, text);
        EXPECT_EQ (step->extraData["a"], juce::Array<int> ({ 60, value })) << text;
    }
    // Takes "a" out of the step again, so that the whole-string checks of the pitch section see
    // "p" alone.
    option ("a").slider.setValue (0.0, juce::sendNotificationSync);

    // the pitch section writes all five values at once
    editor->pitchProbabilitySlider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (step->getExtraDataString(), "{p(40,50,2,1,1)}");
    // Only the fifth number changes, from 1 to 3: the mode is last in the list.
    selectText (editor->pitchModeCombo, "Pitch up and back");
    EXPECT_EQ (step->getExtraDataString(), "{p(40,50,2,1,3)}");

    // the plain options store the probability alone
    option ("r").slider.setValue (25.0, juce::sendNotificationSync);
    // Read by key, since the step's string still holds the "p" list as well.
    EXPECT_EQ (step->extraData["r"], juce::Array<int> ({ 25 }));
}

TEST_F (ExtraDataEditor, ABoxShowingNothingWritesItsDefaultNotAnOutOfRangeValue)
{
    // lists written elsewhere without the variant values: the boxes show nothing
    step->setExtraDataValuesFromString ("{n(30)p(20)}");
    editor->bindTo (step);
    // Id 0 is what a ComboBox reports when nothing is selected. Written as it stands it would be
    // no valid variant, so the next edit stores 101 in its place.
    EXPECT_EQ (option ("n").combo.getSelectedId(), 0);
    EXPECT_EQ (editor->pitchIntensitySlider.getValue(), 0.0);
    EXPECT_EQ (editor->pitchLengthCombo.getSelectedId(), 0);

    option ("n").slider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (step->extraData["n"], juce::Array<int> ({ 40, 101 }));

    // The stored probability 20 stays, the new intensity is 70, and the three empty boxes supply
    // 2, 1, 1.
    editor->pitchIntensitySlider.setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (step->extraData["p"], juce::Array<int> ({ 20, 70, 2, 1, 1 }));
}

TEST_F (ExtraDataEditor, CancelPutsBackWhatTheStepHadAtOpening)
{
    step->setExtraDataValuesFromString ("{r(50)}");
    editor->bindTo (step);
    editor->setVisible (true);

    // One existing key is changed and one is added, so the check after cancelling shows that the
    // whole string returns: "r" goes from 90 back to 50 and "v" disappears.
    option ("r").slider.setValue (90.0, juce::sendNotificationSync);
    option ("v").slider.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (step->extraData["r"], juce::Array<int> ({ 90 })) << "each edit reaches the step at once";

    EXPECT_TRUE (editor->cancelButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The handler is called directly and so runs at once, with no message loop; the shortcut is
    // checked only as registered.
    editor->cancelButton.onClick();
    EXPECT_FALSE (editor->isVisible());
    EXPECT_EQ (step->getExtraDataString(), "{r(50)}");

    // "OK" keeps the edits and lets go of the step
    editor->bindTo (step);
    editor->setVisible (true);
    // Reset empties the step and the controls while the editor is still open; OK then leaves that
    // empty state in place.
    editor->resetButton.onClick();
    EXPECT_EQ (step->getExtraDataString(), "");
    EXPECT_EQ (option ("r").slider.getValue(), 0.0);
    editor->okButton.onClick();
    EXPECT_FALSE (editor->isVisible());
    EXPECT_EQ (editor->editedStep, nullptr);
    EXPECT_EQ (step->getExtraDataString(), "");
}

TEST_F (ExtraDataEditor, CopyInOneInstancePastesInAnother)
{
    step->setExtraDataValuesFromString ("{v(70,3)}");
    editor->bindTo (step);
    editor->copyButton.onClick();

    PluginModel otherModel;
    // A second model gets its own editor, so the static copy string is the only link between the
    // two.
    auto* otherEditor = PatternExtraDataComponent::getOrCreate (&otherModel);
    auto* otherStep = otherModel.pages[0]->getPatternModels()[0]->steps[2];
    otherStep->setExtraDataValuesFromString ("{r(10)}");
    otherEditor->bindTo (otherStep);
    otherEditor->pasteButton.onClick();
    // Pasting replaces the step's data instead of merging it: "r" is gone.
    EXPECT_EQ (otherStep->getExtraDataString(), "{v(70,3)}");
    // Indexed directly because option() searches the fixture's editor, not this one.
    EXPECT_EQ (otherEditor->options[4].slider.getValue(), 70.0);

    // an empty clipboard pastes no extra data
    PatternExtraDataComponent::copyString = {};
    otherEditor->pasteButton.onClick();
    EXPECT_EQ (otherStep->getExtraDataString(), "");

    // The other model is a local variable, so its editor is deleted while the model still exists.
    PatternExtraDataComponent::deleteInstance (&otherModel);
}

TEST_F (ExtraDataEditor, ThePitchSectionMovesUpBesideTheVst3Notice)
{
    // The size is fixed because the checks that follow compare exact pixels.
    editor->setSize (823, 276);
    EXPECT_FALSE (editor->infoLabel.isVisible());
    EXPECT_EQ (editor->pitchLabel.getY(), 76) << "level with \"If step is a note:\"";
    EXPECT_EQ (editor->noteHeading.getY(), 76);
    EXPECT_EQ (editor->pitchModeCombo.getBounds(), juce::Rectangle<int> (629, 151, 129, 18));
    EXPECT_EQ (editor->okButton.getBounds(), juce::Rectangle<int> (731, 238, 70, 28));

    // The old editor goes first and the flag is set before the new one is fetched. The old pointer
    // is dead after the deletion and has to be replaced.
    PatternExtraDataComponent::deleteInstance (model.get());
    model->hostedAsVst3 = true;
    editor = PatternExtraDataComponent::getOrCreate (model.get());
    editor->setSize (823, 276);
    EXPECT_TRUE (editor->infoLabel.isVisible());
    // The heading moves up by 62 pixels, from 76 to 14. The notice ends at 548 + 210 = 758, the
    // same right edge as the mode box had: 629 + 129.
    EXPECT_EQ (editor->pitchLabel.getY(), 14);
    EXPECT_EQ (editor->infoLabel.getBounds(), juce::Rectangle<int> (548, 121, 210, 80));

    // The recording platform keeps the address instead of opening it, and the label's text must
    // show that address without its scheme.
    editor->infoLabel.mouseDown (uitest::mouseEvent (editor->infoLabel, {}, {}, false));
    ASSERT_EQ (platform.openedUrls.size(), 1);
    EXPECT_TRUE (platform.openedUrls[0].startsWith ("https://"));
    EXPECT_TRUE (editor->infoLabel.getText().contains (platform.openedUrls[0].fromFirstOccurrenceOf ("https://", false, false)));
}

TEST_F (ExtraDataEditor, Screenshot)
{
    step->setExtraDataValuesFromString ("{#(20)n(30,-2)v(60,102)a(45,40)p(70,80,4,2,3)}");
    model->hostedAsVst3 = true;
    PatternExtraDataComponent::deleteInstance (model.get());
    editor = PatternExtraDataComponent::getOrCreate (model.get());
    editor->setSize (823, 276);
    editor->bindTo (step);

    const auto image = uitest::paint (*editor);
    // Tolerance 0 demands the exact colour. Beyond this one pixel the picture's content is not
    // compared; it is only written out.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (0, 100), juce::Colour (0xff808080), 0)) << "the grey frame";
    EXPECT_TRUE (uitest::writePngToBuildFolder (image, "step-extra-data-editor.png"));
}
