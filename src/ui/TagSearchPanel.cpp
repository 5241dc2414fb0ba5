/*
 * Builds the search field, buttons and tag chips once from the generator model, then keeps them in
 * step with it. Input goes one way: the field, the Go to.. menu and the chips change the model's
 * search string and selected tags, and the chips' look comes back through setDisplayFromModel,
 * which rereads the model instead of recording clicks. Titles and chips belong to the owned
 * arrays, while the maps hold plain pointers to them. One routine both measures and places the
 * chips, so the calculated height follows the same row breaks as the layout.
 */
#include "ui/TagSearchPanel.h"

#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"
#include "ui/WidgetTools.h"

namespace
{
    constexpr int rowHeight = 24;
    constexpr int chipHeight = 16;
    constexpr int chipGap = 5;
    constexpr int chipPadding = 14;
    constexpr int rowPitch = 21;
    constexpr int rightMargin = 14;

    juce::Colour tagBackgroundColour (PluginModel* model)
    {
        return model != nullptr ? model->getColourVariable ("cModificatorPanelTag") : juce::Colours::black;
    }

    // The sum is cut to whole pixels: a text 40.6 wide gives 54. It has to measure with the font
    // height that paintButton draws with, or names would no longer fit their chips.
    int chipWidth (const juce::String& tagName)
    {
        return (int) (juce::Font (TagLabel::fontHeight).getStringWidthFloat (tagName) + (float) chipPadding);
    }
}

//==================================================================================================
TagLabel::TagLabel (PluginModel* model, juce::String name, juce::Colour colour, juce::Colour textColour)
    : pluginModel (model),
      generatorModel (model != nullptr ? model->generatorModel.get() : nullptr),
      chordProgressionModel (generatorModel != nullptr ? generatorModel->chordProgressionModel.get() : nullptr),
      tagColour (colour),
      tagTextColour (textColour),
      tagName (name)
{
}

TagLabel::~TagLabel() = default;

// Selected is tested before available, so a selected tag that is no longer available is still
// drawn filled. Both flags are copies that setDisplayFromModel refreshes; nothing is asked of the
// generator model while painting.
void TagLabel::paintButton (juce::Graphics& g, bool, bool)
{
    const auto area = getLocalBounds();
    const auto background = tagBackgroundColour (pluginModel);

    if (isSelected)
    {
        g.setColour (tagColour);
        g.fillRect (area);
        g.setColour (tagTextColour);
    }
    else if (isAvailable)
    {
        g.setColour (background.withAlpha ((juce::uint8) 0xff));
        g.fillRect (area);
        g.setColour (tagColour);
        g.fillRect (0, 0, 2, getHeight());
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (background.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 38));
    }

    g.setFont (fontHeight);
    g.drawText (tagName, area, juce::Justification::centred, true);
}

//==================================================================================================
TagSearchPanel::TagSearchPanel (PluginModel* model)
    : ModificatorPanelContent (model)
{
    searchLabel.setText ("Search:", juce::dontSendNotification);
    addAndMakeVisible (searchLabel);

    foundLabel.setColour (juce::Label::textColourId, juce::Colour (0xaaffffff));
    addAndMakeVisible (foundLabel);
    foundLabel.setFont (12.0f);
    foundLabel.setJustificationType (juce::Justification::centred);
    setFoundPatchesText();

    searchEditor.onReturnKey = [this] { applySearch(); };
    searchEditor.onTextChange = [this] { searchTextEdited = true; };
    addAndMakeVisible (searchEditor);

    resetButton.onClick = [this] { reset(); };
    goToButton.onClick = [this] { showGoToMenu(); };
    searchButton.onClick = [this] { applySearch(); };
    addAndMakeVisible (resetButton);
    addAndMakeVisible (goToButton);
    addAndMakeVisible (searchButton);

    auto tags = generatorModel->allTags;
    tags.sort (true);

    for (const auto& cluster : getSortedClusterNames())
    {
        auto* title = ownedTitles.add (new juce::Label ("title" + cluster, cluster.trim() + ":"));
        addAndMakeVisible (title);
        clusterTitleLabels.set (cluster, title);

        juce::Array<TagLabel*> chips;
        for (const auto& tag : tags)
        {
            // A tag in no cluster gets no chip.
            if (! generatorModel->isTagPartOfCluster (tag, cluster))
                continue;

            auto* chip = ownedChips.add (new TagLabel (model, tag, generatorModel->getTagColour (tag),
                                                       generatorModel->getTagTextColour (tag)));
            chip->isSelected = generatorModel->selectedTags.contains (tag);
            chip->isAvailable = generatorModel->availableTags.contains (tag);
            chip->onClick = [this, chip] { toggleTag (*chip); };
            addAndMakeVisible (chip);
            chips.add (chip);

            // The map's index operator returns a copy, so the extended array has to be stored back
            // or the new chip would be lost.
            auto sameTag = tagLabels[tag];
            sameTag.add (chip);
            tagLabels.set (tag, sameTag);
        }
        clusterTagLabels.set (cluster, chips);
    }

    setWantsKeyboardFocus (true);
    // Runs last because it goes through ownedChips; it also sets the mouse cursors and the Reset
    // colour, which the loop above leaves out.
    setDisplayFromModel ({});
}

TagSearchPanel::~TagSearchPanel()
{
    // The maps point at titles and chips that the owned arrays delete after this body, so they are
    // emptied first.
    clusterTitleLabels.clear();
    clusterTagLabels.clear();
    tagLabels.clear();
}

juce::StringArray TagSearchPanel::getSortedClusterNames() const
{
    auto names = generatorModel->tagClusters.getAllKeys();
    names.sort (true);
    return names;
}

//==================================================================================================
void TagSearchPanel::applySearch()
{
    const auto text = searchEditor.getText();
    generatorModel->setSearchString (text);
    // the field now shows what the model holds
    lastShownSearchString = text;
    searchTextEdited = false;
    unfocusWithinOwnEditor();
}

void TagSearchPanel::reset()
{
    // This also drops the edited mark. Without it, text typed while the model's search string was
    // already empty would count as unapplied and survive the reset.
    showSearchText ({});
    generatorModel->setSearchString ({});
    generatorModel->clearSelectedTags();
}

void TagSearchPanel::showGoToMenu()
{
    if (basicPatchNames.isEmpty())
        basicPatchNames = generatorModel->getBasicPatchNames();

    juce::PopupMenu menu;
    if (basicPatchNames.isEmpty())
        menu.addItem (1, noOptionsText, false);
    else
        ComponentTools::popupMenuAddItemList (menu, basicPatchNames);

    const int result = ComponentTools::showPopupMenuAtMouse (menu, pluginModel != nullptr ? pluginModel->editor : nullptr);
    // Ids are index + 1 and 0 means dismissed, so id 3 picks entry 2. The upper bound also rejects
    // id 1 of the placeholder item, since the list is empty then.
    if (result <= 0 || result > basicPatchNames.size())
        return;

    const auto name = basicPatchNames[result - 1];
    showSearchText (name);
    generatorModel->clearSelectedTags();
    generatorModel->setSearchString (name);
    unfocusWithinOwnEditor();
}

void TagSearchPanel::toggleTag (TagLabel& chip)
{
    // A faded chip ignores clicks, but a selected one can still be switched off after its tag has
    // become unavailable.
    if (! chip.isAvailable && ! chip.isSelected)
        return;

    // Toggles against the model's selection, not the chip's flag, which is a copy from the last
    // refresh.
    generatorModel->selectTag (chip.tagName, ! generatorModel->selectedTags.contains (chip.tagName));
}

void TagSearchPanel::unfocusWithinOwnEditor()
{
    // The framework's unfocusAllComponents is process-wide: with two instances open, a message of
    // this one would take the focus from the field the user types into in the other.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* ownEditor = getTopLevelComponent();
    if (focused != nullptr && (focused == ownEditor || ownEditor->isParentOf (focused)))
        focused->giveAwayKeyboardFocus();
}

void TagSearchPanel::showSearchText (const juce::String& text)
{
    // False suppresses the change callback, so text set by the panel does not count as typed.
    searchEditor.setText (text, false);
    lastShownSearchString = text;
    searchTextEdited = false;
}

//==================================================================================================
void TagSearchPanel::setDisplayFromModel (juce::String)
{
    const auto& modelText = generatorModel->searchString;
    const bool typing = searchEditor.hasKeyboardFocus (true);

    // Example: the field showed bass, the user typed bassline and clicked elsewhere. While the
    // model still says bass, the typed text stays; once it says lead, lead replaces it. During
    // typing the model's text is just noted, so the first message after the focus has gone does
    // not take it for new and overwrite the typing.
    if (typing || (searchTextEdited && modelText == lastShownSearchString))
        lastShownSearchString = modelText;
    else
        showSearchText (modelText);

    setFoundPatchesText();

    if (modelText.isNotEmpty() || ! generatorModel->selectedTags.isEmpty())
        resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (activeResetColour));
    else
        resetButton.removeColour (juce::TextButton::buttonColourId);

    for (auto* chip : ownedChips)
    {
        const bool selected = generatorModel->selectedTags.contains (chip->tagName);
        const bool available = generatorModel->availableTags.contains (chip->tagName);
        if (selected != chip->isSelected || available != chip->isAvailable)
        {
            chip->isSelected = selected;
            chip->isAvailable = available;
            chip->repaint();
        }
        chip->setMouseCursor (available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }

    if (! typing)
        unfocusWithinOwnEditor();
}

void TagSearchPanel::setFoundPatchesText()
{
    const int found = generatorModel->getAvailablePatchModels().size();
    const int all = generatorModel->patchModels.size();
    foundLabel.setText (found == all ? juce::String() : "Found: " + juce::String (found) + " of " + juce::String (all),
                        juce::dontSendNotification);
}

//==================================================================================================
void TagSearchPanel::resized()
{
    const int w = getWidth();
    searchLabel.setBounds (0, 0, 50, rowHeight);
    // The field ends at w - 163; the buttons follow with gaps of 4 and end at w. The found label
    // below spans the same 159 pixels as the three buttons.
    searchEditor.setBounds (52, 0, w - 215, rowHeight);
    searchButton.setBounds (w - 159, 0, 52, rowHeight);
    resetButton.setBounds (w - 103, 0, 47, rowHeight);
    goToButton.setBounds (w - 52, 0, 52, rowHeight);
    foundLabel.setBounds (w - 159, 26, 159, 15);

    // laid out for the width the panel is shown at, so that no chip ends beyond its right edge
    positionTagElementsAndSetCalculatedHeight (false, w);
}

void TagSearchPanel::setWidthForCalculation (int width)
{
    if (width == widthForCalculation)
        return;

    positionTagElementsAndSetCalculatedHeight (true, width);
    widthForCalculation = width;
}

void TagSearchPanel::positionTagElementsAndSetCalculatedHeight (bool onlyCalculate, int width)
{
    const auto clusters = getSortedClusterNames();
    // A lone cluster gets 7 pixels more: its title is at 33 and its chips at 58, against 30 and 51
    // for the first of several.
    const bool single = clusters.size() == 1;
    int y = 6;

    for (const auto& cluster : clusters)
    {
        // A cluster that the model gained after construction has no title here, so the map yields
        // null and the cluster is skipped.
        auto* title = clusterTitleLabels[cluster];
        if (title == nullptr)
            continue;

        const int top = y + rowHeight + (single ? 3 : 0);
        if (! onlyCalculate)
            title->setBounds (0, top, width, 16);
        y = top + rowPitch + (single ? 4 : 0);

        int x = chipGap;
        for (auto* chip : clusterTagLabels[cluster])
        {
            const int w = chipWidth (chip->tagName);
            // At width 300 the limit is 286: chips 60 wide sit at 5, 70, 135 and 200, and a fifth
            // at 265 would need 330, so it starts the next row.
            if (x + w + chipGap > width - rightMargin)
            {
                y += rowPitch;
                x = chipGap;
            }

            if (! onlyCalculate)
                chip->setBounds (x, y, w, chipHeight);
            x += w + chipGap;
        }
    }

    // y is the top of the last chip row, so one cluster with one row gives 58 + 24 = 82, and no
    // clusters give 30.
    heightCalculated = y + rowHeight;
}
