/*
 * Drives the edit and input transform buttons of the rows with a fake in place of the real
 * editors, then checks which controls a row shows and what a preset load does to the channels. A
 * click is posted; once delivered, it announces the edit, loads the row's concept into the current
 * page and opens the editor with the row's settings. The editor answers through the receiver it
 * was given, which stores the edited pattern and changes the button's text.
 */
#include "TessivaneTestSupport.h"

using namespace subprojecttest;

namespace
{
    class FakeEditors : public TessivaneEditors
    {
    public:
        // The editors are reached through one static pointer, so one FakeEditors may exist at a
        // time. The destructor clears the pointer, so it does not outlive the object.
        FakeEditors() { SubProjectTessivane::editors = this; }
        ~FakeEditors() override { SubProjectTessivane::editors = nullptr; }

        void beginRowEdit (SubProjectTessivane& owner, CallBackReceiver& receiver) override
        {
            // the editor must save the page before the concept is loaded into it
            auto* page = owner.pluginModel->pages[owner.pluginModel->currentPageNumber];
            pageAtBegin.add (page->getPatternModels()[0]->getPatternStringForArea (0, 64));
            begun.add (&receiver);
        }

        void editRowPattern (SubProjectTessivane&, CallBackReceiver& receiver, const RowEdit& edit) override
        {
            receivers.add (&receiver);
            edits.push_back (edit);
        }

        // Stands for the dialog and returns answer: cancel leaves the row's data as it was, the
        // empty text clears it and other text replaces it.
        juce::String editInputTransformerData (SubProjectTessivane&, const juce::String& data, bool offerChordChange) override
        {
            shownData.add (data);
            chordChangeOffered.add (offerChordChange);
            return answer;
        }

        juce::Array<CallBackReceiver*> receivers, begun;
        juce::StringArray pageAtBegin;
        std::vector<RowEdit> edits;
        juce::StringArray shownData;
        juce::Array<bool> chordChangeOffered;
        juce::String answer { "cancel" };
    };

    class TessivaneButtons : public TessivaneFixture
    {
    protected:
        juce::Colour colourOf (InputTransformButton& b) { return b.stateButton->findColour (juce::TextButton::buttonColourId); }
    };
}

TEST_F (TessivaneButtons, EditIsOfferedOnlyForASingleFileWithOneActivePattern)
{
    writeConcept ("merged", "Solo.pge", { "0|-|1|-" });
    writeConcept ("merged", "Twice 01.pge", { "0|-" });
    writeConcept ("merged", "Twice 02.pge", { "0|-" });
    writeConcept ("merged", "Double.pge", { "0|-", "1|-" });
    writeConcept ("chords", "Chordy.pge", { "0|-" });
    SubProjectTessivane t (&model);

    struct Case { SubProjectTessivane::Row* row; const char* concept; bool editable; };
    // Twice fails because two numbered files share the name, Double because its one file holds two
    // patterns. The folder counts as well: Chordy is editable in the chords row and not in top,
    // and Solo the other way round.
    const Case cases[] = {
        { &t.top, "Nothing", false }, { &t.top, "Solo", true }, { &t.top, "Twice", false }, { &t.top, "Double", false },
        { &t.chords, "Chordy", true }, { &t.top, "Chordy", false }, { &t.chords, "Solo", false },
    };
    for (const auto& c : cases)
    {
        c.row->pattern->setValue (c.concept, -1, false);
        // setValue was told to send no message, so the button is brought up to date by hand.
        c.row->edit->calculateDataString (-1);
        // The value joins the concept name and the verdict, for example Solo|editable.
        EXPECT_EQ (c.row->edit->getValue (-1), juce::String (c.concept) + (c.editable ? "|editable" : "|noneditable"));
        EXPECT_EQ (c.row->edit->stateButton->isEnabled(), c.editable) << c.concept;
        EXPECT_EQ (c.row->edit->stateButton->getButtonText(), "Edit");
    }
}

TEST_F (TessivaneButtons, EditingKeepsTheOwnPatternUntilTheConceptChanges)
{
    writeConcept ("merged", "Solo.pge", { "0|-|1|-" });
    writeConcept ("merged", "Other.pge", { "2|-" });
    SubProjectTessivane t (&model);
    FakeEditors editors;

    t.top.pattern->setValue ("Solo", -1, false);
    t.top.channel->setValue ("5", -1, false);
    t.top.octave->setValue ("-1", -1, false);
    t.top.speed->setValue ("2x", -1, false);
    t.top.velocity->setValue (0.5, -1, false);
    t.operationMode->setValue ("Keep on running", -1, false);
    t.top.edit->calculateDataString (-1);

    // 7|7 marks the page: whether beginRowEdit sees this marker or the concept tells which step
    // came first.
    model.pages[model.currentPageNumber]->getPatternModels()[0]->setFromPatternString ("7|7");
    t.top.edit->stateButton->triggerClick();

    // The click is only posted, so the editor opens while the queue is pumped.
    testsupport::pumpMessages();
    ASSERT_EQ (editors.edits.size(), 1u);
    const auto& edit = editors.edits[0];
    EXPECT_TRUE (edit.loaded);
    EXPECT_EQ (edit.channel, 5);
    EXPECT_EQ (edit.octave, -1);
    EXPECT_EQ (edit.speedText, "2x");
    EXPECT_EQ (edit.repeat, 1);
    EXPECT_DOUBLE_EQ (edit.velocityFactor, 0.5);
    // Keep on running reaches the editor as trigger type 2, whereas the speed goes over as its
    // text, 2x.
    EXPECT_EQ (edit.triggerType, 2);
    // The row's own edit button is the receiver, so what the editor reports below arrives at the
    // right row.
    EXPECT_EQ (editors.receivers[0], t.top.edit.get());
    EXPECT_EQ (editors.begun, editors.receivers);
    EXPECT_EQ (editors.pageAtBegin[0], "7|7") << "the editor is opened before the concept is loaded";
    EXPECT_EQ (model.pages[model.currentPageNumber]->getPatternModels()[0]->getPatternStringForArea (0, 4), "0|-|1|-");

    // the editor reports the edited pattern: the button says so and the sub-project regenerates
    testsupport::ActionRecorder messages (*t.top.edit);
    editors.receivers[0]->callback ("5|5|-|-");
    editors.receivers[0]->finalize ("OK");
    EXPECT_EQ (t.top.ownPattern->getValue (-1), "5|5|-|-");
    EXPECT_EQ (t.top.edit->stateButton->getButtonText(), "* Edit *");
    // The variant without a new seed, so an edit does not also change what is drawn from the seed.
    EXPECT_TRUE (messages.collect().contains (SubProjectParameter::valueChangeWithoutNewSeedMessage));

    // an unchanged concept keeps it; another concept forgets it
    t.top.edit->calculateDataString (-1);
    EXPECT_EQ (t.top.ownPattern->getValue (-1), "5|5|-|-");
    t.top.pattern->setValue ("Other", -1, false);
    // The row has moved from Solo to Other, so the notes edited for Solo no longer belong to it
    // and are dropped.
    t.top.edit->calculateDataString (-1);
    EXPECT_EQ (t.top.ownPattern->getValue (-1), "");
    EXPECT_EQ (t.top.edit->stateButton->getButtonText(), "Edit");

    // leaving the editor without a change hands back the empty text: plain "Edit" again
    t.top.edit->callback ("");
    EXPECT_EQ (t.top.edit->stateButton->getButtonText(), "Edit");
}

TEST_F (TessivaneButtons, RestoredElementWithoutEditStateKeepsItsOwnPattern)
{
    writeConcept ("merged", "Solo.pge", { "0|-|1|-" });
    SubProjectTessivane t (&model);

    std::unique_ptr<juce::XmlElement> element (t.getXml (0));
    element->setAttribute ("topPattern", "Solo");
    element->setAttribute ("topOwnPattern", "7|7|7");
    // With topEdit gone there is no earlier concept to compare with. That must not pass for a
    // change of concept, which would clear the restored 7|7|7.
    element->removeAttribute ("topEdit");

    ASSERT_TRUE (t.setFromXml (element.get(), 0));
    EXPECT_EQ (t.top.ownPattern->getValue (0), "7|7|7");
    EXPECT_EQ (t.top.edit->getValue (0), "Solo|editable");
    EXPECT_EQ (t.top.edit->stateButton->getButtonText(), "* Edit *");
}

TEST_F (TessivaneButtons, CfxColourFollowsTheTransformationAndCancelChangesNothing)
{
    SubProjectTessivane t (&model);
    FakeEditors editors;
    auto& button = *t.top.inputTransform;

    t.checkTheEditAndInputTransformButtons();
    EXPECT_EQ (button.getValue (-1), "clickable");
    EXPECT_TRUE (colourOf (button) == juce::Colour (InputTransformButton::withoutDataColour));

    model.pages[0]->setPatternTriggerType (1);
    button.stateButton->triggerClick();
    testsupport::pumpMessages();
    // Had the answer been stored, this would read cancel; the data is still empty as before.
    EXPECT_EQ (t.top.inputTransformData->getValue (-1), "");
    EXPECT_EQ (editors.chordChangeOffered.getLast(), false);

    editors.answer = "2,0,0,0,0,0,0_1";
    model.pages[0]->setPatternTriggerType (2);
    button.stateButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (editors.chordChangeOffered.getLast(), true);
    EXPECT_EQ (t.top.inputTransformData->getValue (-1), "2,0,0,0,0,0,0_1");
    EXPECT_TRUE (colourOf (button) == juce::Colour (InputTransformButton::withDataColour));

    // The empty text is a real answer, unlike cancel: it clears the data, so the colour goes back.
    editors.answer = "";
    button.stateButton->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (editors.shownData[editors.shownData.size() - 1], "2,0,0,0,0,0,0_1");
    EXPECT_TRUE (colourOf (button) == juce::Colour (InputTransformButton::withoutDataColour));
}

TEST_F (TessivaneButtons, RowsShowTheirControlsOnlyWhileInUse)
{
    SubProjectTessivane t (&model);
    // Adding the editors here sets their visible flag, so one found hidden later was hidden by the
    // checks that the test calls. Parameters without an editor are skipped.
    juce::Component panel;
    for (auto* p : t.parameters)
        if (p->editor != nullptr)
            panel.addAndMakeVisible (p->editor);

    t.top.pattern->setValue ("Nothing", -1, false);
    t.checkTheEditAndInputTransformButtons();
    EXPECT_TRUE (t.top.pattern->editor->isVisible());
    EXPECT_TRUE (t.top.edit->editor->isVisible());
    // The edit button stays in place but disabled, while the controls listed next give way to the
    // cover labels.
    EXPECT_FALSE (t.top.edit->editor->isEnabled());
    for (auto* hidden : std::initializer_list<SubProjectParameter*> { t.top.velocity.get(), t.top.octave.get(), t.top.solo.get(),
                                                                      t.top.channel.get(), t.top.fx1.get(), t.top.inputTransform.get() })
        EXPECT_FALSE (hidden->editor->isVisible()) << hidden->name;
    for (auto& label : t.top.coverLabels)
    {
        EXPECT_TRUE (label.isVisible());
    }

    // Solo alone puts the row to use: the pattern is still Nothing, yet the controls come back.
    t.top.solo->setValue ("On", -1, false);
    t.checkTheEditAndInputTransformButtons();
    EXPECT_TRUE (t.top.velocity->editor->isVisible());
    EXPECT_TRUE (t.top.inputTransform->editor->isVisible());
    for (auto& label : t.top.coverLabels)
    {
        EXPECT_FALSE (label.isVisible());
    }

    // the chords repeat switch: hidden under a ZorodEzuz effect, else with "Nothing" only while soloed
    t.chords.pattern->setValue ("04s beat", -1, false);
    t.checkTheEditAndInputTransformButtons();
    EXPECT_TRUE (t.chords.repeat->editor->isVisible());
    t.chords.fx2->setValue ("Make it ZorodEzuz (no repeat)", -1, false);
    t.checkVisibilitiesEtc();
    EXPECT_FALSE (t.chords.repeat->editor->isVisible());
    // The effect goes back to Nothing so that pattern and solo alone decide from here on.
    t.chords.fx2->setValue ("Nothing", -1, false);
    t.chords.pattern->setValue ("Nothing", -1, false);
    t.checkVisibilitiesEtc();
    EXPECT_FALSE (t.chords.repeat->editor->isVisible());
    t.chords.solo->setValue ("On", -1, false);
    t.checkVisibilitiesEtc();
    EXPECT_TRUE (t.chords.repeat->editor->isVisible());

    for (auto* p : t.parameters)
        if (p->editor != nullptr)
            panel.removeChildComponent (p->editor);
}

TEST_F (TessivaneButtons, PresetLoadsKeepTheRowChannelsUnlessThePresetSetsItsOwn)
{
    SubProjectTessivane t (&model);
    const auto channels = [&t]
    {
        juce::StringArray result;
        for (auto* row : t.getRows())
            result.add (row->channel->getValue (-1));
        return result;
    };
    const auto setChannels = [&t] (const juce::StringArray& values)
    {
        int i = 0;
        for (auto* row : t.getRows())
            row->channel->setValue (values[i++], -1, false);
    };
    // Both elements are taken while the row channels still stand at 1, before setChannels changes
    // them.
    std::unique_ptr<juce::XmlElement> allOnes (t.getXml (0));
    std::unique_ptr<juce::XmlElement> extraTwo (t.getXml (0));
    extraTwo->setAttribute ("extraChannel", "2");

    setChannels ({ "3", "1", "5", "1" });
    EXPECT_TRUE (t.loadPreset ([&] { return t.setFromXml (allOnes.get(), -1); }));
    // A preset with 1 in all four rows counts as setting no channel of its own, so the rows keep
    // 3, 1, 5 and 1.
    EXPECT_EQ (channels(), (juce::StringArray { "3", "1", "5", "1" }));

    setChannels ({ "3", "1", "5", "1" });
    t.loadPreset ([&] { return t.setFromXml (extraTwo.get(), -1); });
    // One channel other than 1 makes the preset's whole set count: the 3 and the 5 give way to 1
    // as well.
    EXPECT_EQ (channels(), (juce::StringArray { "1", "1", "1", "2" }));

    // a restore without a preset load never takes remembered channels
    setChannels ({ "3", "1", "5", "1" });
    ASSERT_TRUE (t.setFromXml (allOnes.get(), -1));
    EXPECT_EQ (channels(), (juce::StringArray { "1", "1", "1", "1" }));

    // a preset load that fails, or brings no element of ours, leaves nothing behind for the next restore
    setChannels ({ "4", "4", "4", "4" });
    EXPECT_FALSE (t.loadPreset ([] { return false; }));
    // The flag must drop after a failed load too; otherwise the restore below could still be taken
    // for a preset load and keep the 4s.
    EXPECT_FALSE (t.isLoadingPreset);
    ASSERT_TRUE (t.setFromXml (allOnes.get(), -1));
    EXPECT_EQ (channels(), (juce::StringArray { "1", "1", "1", "1" }));
}
