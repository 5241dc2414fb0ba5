#pragma once

#include "ui/FocusCaretTextEditor.h"
#include "ui/ModificatorPanel.h"

// One clickable tag of the tag search panel. Selected: filled in the tag's colour; available (its
// tag occurs in the filtered patches): grey with a stripe of the tag's colour; neither: faded.
class TagLabel : public juce::TextButton
{
public:
    TagLabel (PluginModel* model, juce::String tagName, juce::Colour tagColour, juce::Colour tagTextColour);
    ~TagLabel() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void resized() override {}

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    juce::Colour tagColour;
    juce::Colour tagTextColour;
    juce::String tagName;
    bool isSelected = false;
    bool isAvailable = false;

    static constexpr float fontHeight = 14.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagLabel)
};

// The "Search" panel of the generator's left column: a search field applied with Return or
// "Search", "Reset", the "Go to.." menu of patch names, the counter of the patches found and the
// library's tags as chips under one title per tag cluster. The generator model does all the
// filtering; the panel forwards the user's input and mirrors the model's filter state on every
// generator-model message.
//
// Text the user has typed but not applied is kept: a model message leaves the field alone while it
// has the keyboard focus, and afterwards as long as the model's search text stays what the field
// last showed. Reset, "Go to.." and a new search text of the model replace it.
class TagSearchPanel : public ModificatorPanelContent
{
public:
    explicit TagSearchPanel (PluginModel* model);
    ~TagSearchPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void setWidthForCalculation (int width) override;
    void setDisplayFromModel (juce::String message) override;
    int getHeightCalculated() override { return heightCalculated; }

    // "Found: N of M" while the filter hides patches, else empty.
    void setFoundPatchesText();
    // Places the cluster titles and chips for the width (unless onlyCalculate) and sets
    // heightCalculated. A chip that would pass width - 14 starts a new row.
    void positionTagElementsAndSetCalculatedHeight (bool onlyCalculate, int width);

    juce::Label searchLabel;
    juce::Label foundLabel;
    FocusCaretTextEditor searchEditor;
    juce::TextButton searchButton { "Search" };
    juce::TextButton resetButton { "Reset" };
    juce::TextButton goToButton { "Go to.." };
    // The "Go to.." list, read from the model on first use and kept.
    juce::StringArray basicPatchNames;

    juce::HashMap<juce::String, juce::Label*> clusterTitleLabels;
    // The chips of each cluster, in creation order.
    juce::HashMap<juce::String, juce::Array<TagLabel*>> clusterTagLabels;
    // Every chip of each tag name: a tag that two clusters list has a chip in both.
    juce::HashMap<juce::String, juce::Array<TagLabel*>> tagLabels;

    int heightCalculated = 100;

    // Chips of all clusters; a tag in two clusters counts twice.
    int ownedChipCount() const { return ownedChips.size(); }

    static constexpr juce::uint32 activeResetColour = 0xff586c8c;
    static constexpr const char* noOptionsText = "No options available.";

private:
    void applySearch();
    void reset();
    void showGoToMenu();
    void toggleTag (TagLabel& chip);
    void showSearchText (const juce::String& text);
    // Takes the keyboard focus away only when it is inside the editor this panel belongs to.
    void unfocusWithinOwnEditor();
    juce::StringArray getSortedClusterNames() const;

    juce::OwnedArray<juce::Label> ownedTitles;
    juce::OwnedArray<TagLabel> ownedChips;
    // What the field showed of the model's search text, and whether the user changed it since.
    juce::String lastShownSearchString;
    bool searchTextEdited = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagSearchPanel)
};
