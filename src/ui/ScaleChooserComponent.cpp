/*
 * Turns two combo boxes into a two-way view of one key. A choice in a box goes through write,
 * either to changeModel or directly to the model, while each message from the model, whatever its
 * text, makes both boxes select the model's current values. The constructor fills the boxes before
 * it starts listening, then uses the same callback for the first display. The model pointer is
 * shared by all these paths and may be null, in which case nothing is written and the boxes keep
 * what they show.
 */
#include "ui/ScaleChooserComponent.h"
#include "foundation/BuildIdentity.h"

#include "foundation/ScaleModel.h"
#include "ui/ProductVariant.h"

ScaleChooserComponent::ScaleChooserComponent (ScaleModel* model, int chooserMode)
    : scaleModel (model), mode (chooserMode)
{
    addAndMakeVisible (rootBox);
    rootBox.setJustificationType (juce::Justification::centred);
    for (int note = 0; note < 12; ++note)
        rootBox.addItem (ScaleModel::getNoteName (note), note + rootIdOffset);
    rootBox.onChange = [this]
    {
        // The raw id is tested below, not the note: with nothing selected the id is 0 and the note
        // would come out as -1.
        const int note = rootBox.getSelectedId() - rootIdOffset;
        if (rootBox.getSelectedId() != 0)
            write ([note] (ScaleModel& key) { key.setRootNote (note); });
    };

    if (mode != 1)
        scaleBox.setVisible (true);
    // Unlike addAndMakeVisible, this leaves the visible flag alone, so in mode 1 the box is a
    // child that stays hidden.
    addChildComponent (scaleBox);
    scaleBox.setJustificationType (juce::Justification::centred);

    if (scaleModel != nullptr)
    {
        for (const auto& entry : buildScaleList (*scaleModel, productHidesPentatonics()))
        {
            if (entry.isSeparator())
                scaleBox.addSeparator();
            else
                scaleBox.addItem (entry.name, entry.scaleNumber + scaleIdOffset);
        }
    }

    scaleBox.onChange = [this]
    {
        const int number = scaleBox.getSelectedId() - scaleIdOffset;
        if (scaleBox.getSelectedId() != 0)
            write ([number] (ScaleModel& key) { key.setScaleNumber (number); });
    };

    if (scaleModel != nullptr)
        scaleModel->addActionListener (this);
    actionListenerCallback ({});
}

ScaleChooserComponent::~ScaleChooserComponent()
{
    if (scaleModel != nullptr)
        scaleModel->removeActionListener (this);
}

void ScaleChooserComponent::setScaleModel (ScaleModel* model)
{
    // The listener has to leave the old model while the pointer still names it; after the
    // assignment there would be no way to reach it.
    if (scaleModel != nullptr)
        scaleModel->removeActionListener (this);
    scaleModel = model;
    if (scaleModel != nullptr)
        scaleModel->addActionListener (this);
    actionListenerCallback ({});
}

void ScaleChooserComponent::write (const std::function<void (ScaleModel&)>& change)
{
    if (scaleModel == nullptr)
        return;
    if (changeModel)
        changeModel (change);
    else
        change (*scaleModel);
}

bool ScaleChooserComponent::productHidesPentatonics()
{
    return BuildIdentity::variantIs ("2");
}

juce::Array<ScaleChooserComponent::ListEntry> ScaleChooserComponent::buildScaleList (const ScaleModel& model,
                                                                                    bool hidePentatonics)
{
    const auto& names = *model.scaleNames;
    // A scale number outside the table counts as no name, so every pentatonic stays hidden.
    const bool currentIsPentatonic = names[model.scaleNumber].contains ("Pentatonic");

    juce::Array<ListEntry> list;
    bool separatorRequested = false;
    for (int number = 0; number < names.size(); ++number)
    {
        const auto& name = names[number];
        if (name == "User defined" || name == "Harmonic Minor" || name == "Ionian")
            separatorRequested = true;

        if (name == "User defined" || name == "Melodic Minor")
            continue;
        if (hidePentatonics && name.contains ("Pentatonic") && ! currentIsPentatonic)
            continue;

        // The request outlives skipped names: "User defined" asks for a line but is left out
        // itself, so the separator lands before the next name that is listed. An empty list or a
        // separator at its end suppresses it.
        if (separatorRequested && ! list.isEmpty() && ! list.getLast().isSeparator())
            list.add ({ -1, {} });
        separatorRequested = false;
        list.add ({ number, name });
    }
    return list;
}

void ScaleChooserComponent::resized()
{
    const int rootWidth = mode == 1 ? getWidth() : 60;
    rootBox.setBounds (0, 0, rootWidth, getHeight());
    if (mode == 1)
        scaleBox.setBounds (rootWidth + 5, 0, 0, 0);
    else
        scaleBox.setBounds (rootWidth + 5, 0, getWidth() - rootWidth - 5, getHeight());
}

void ScaleChooserComponent::actionListenerCallback (const juce::String&)
{
    if (scaleModel == nullptr)
        return;
    rootBox.setSelectedId (scaleModel->rootNote + rootIdOffset, juce::dontSendNotification);
    // A scale that buildScaleList left out has no item with this id, so the box then shows no
    // name.
    scaleBox.setSelectedId (scaleModel->scaleNumber + scaleIdOffset, juce::dontSendNotification);
}
