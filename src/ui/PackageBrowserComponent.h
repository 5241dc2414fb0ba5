#pragma once

#include "JuceIncludes.h"

class TagGenerator;

// The package tiles of the preset browser: a view-all tile and one image tile per sub-folder of
// the preset folder, two to a row. A click stores the tile's tag, info text and image and sends
// "packageClicked"; the view-all tile gives an empty tag.
class PackageBrowserComponent : public juce::Component,
                                public juce::ActionBroadcaster
{
public:
    PackageBrowserComponent() = default;
    ~PackageBrowserComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Rebuilds every tile from the sub-folders of presetFolder; the height the grid needs.
    int initAndReturnHeight (juce::File presetFolder, TagGenerator* tagGenerator);
    void deleteDisplayedImages();

    // Built-in pictures (376 × 190), drawn rather than stored.
    static juce::Image getViewAllImage();
    static juce::Image getNoCoverImage();

    // A package's "cover.png" and "info.txt", read only when they are regular files of a sane size
    // (a pipe would block the message thread, a huge text would be read on every rebuild and every
    // preset selection); an invalid image and an empty text otherwise.
    static juce::Image loadCover (const juce::File& coverFile);
    static juce::String readInfo (const juce::File& infoFile);
    static constexpr size_t maximumCoverBytes = 16 * 1024 * 1024;
    static constexpr size_t maximumInfoBytes = 64 * 1024;

    juce::HashMap<juce::String, juce::ImageButton*> packageButtons { 101 };
    juce::String clickedPackageTag;
    juce::String clickedPackageInfo;
    juce::Image clickedPackageImage;
    std::unique_ptr<juce::ImageButton> viewAllButton;
    int tileHeight = 77;
    int tileWidth = 150;
    int verticalGap = 9;
    int horizontalGap = 9;

    static constexpr const char* clickedMessage = "packageClicked";

private:
    juce::ImageButton* makeTile (const juce::Image& image);
    // Tiles of tags that a later folder took over; kept until the next rebuild.
    juce::OwnedArray<juce::ImageButton> replacedTiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackageBrowserComponent)
};
