/*
 * Fills a two-column grid with clickable package pictures and reports which one was clicked.
 * initAndReturnHeight() deletes the old tiles, makes one per folder with its picture, tag and info
 * text bound into the click handler, and lays them out. A click copies these values into the
 * clicked fields before the message goes out, so a listener finds them ready. Tiles are held by
 * raw pointer in a hash map keyed by tag, so deleteDisplayedImages() has to free them by hand,
 * both before a rebuild and on destruction.
 */
#include "ui/PackageBrowserComponent.h"

#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "persistence/TagGenerator.h"

namespace
{
    juce::Image drawTileImage (juce::Colour top, juce::Colour bottom, const juce::String& caption, juce::Justification placement)
    {
        juce::Image image (juce::Image::ARGB, 376, 190, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 376.0f, 190.0f, false));
        g.fillAll();

        g.setColour (juce::Colours::white);
        for (auto corner : { juce::Point<float> (14, 14), juce::Point<float> (362, 14), juce::Point<float> (14, 176), juce::Point<float> (362, 176) })
        {
            // The signs turn both strokes towards the middle: from the corner (362, 14) one runs
            // left to 344 and the other down to 32.
            const float dx = corner.x < 188 ? 1.0f : -1.0f, dy = corner.y < 95 ? 1.0f : -1.0f;
            g.drawLine (corner.x, corner.y, corner.x + 18 * dx, corner.y, 3.0f);
            g.drawLine (corner.x, corner.y, corner.x, corner.y + 18 * dy, 3.0f);
        }
        g.setFont (juce::Font (30.0f, juce::Font::bold));
        g.drawFittedText (caption, juce::Rectangle<int> (30, 30, 316, 130), placement, 2);
        return image;
    }

}

juce::Image PackageBrowserComponent::loadCover (const juce::File& coverFile)
{
    return OutsideFile::loadImage (coverFile, maximumCoverBytes);
}

juce::String PackageBrowserComponent::readInfo (const juce::File& infoFile)
{
    return OutsideXml::readTextFile (infoFile, maximumInfoBytes);
}

PackageBrowserComponent::~PackageBrowserComponent()
{
    deleteDisplayedImages();
}

juce::Image PackageBrowserComponent::getViewAllImage()
{
    const juce::Colour orange (255, 106, 0);
    return drawTileImage (orange, orange, "View all packages", juce::Justification::centred);
}

juce::Image PackageBrowserComponent::getNoCoverImage()
{
    return drawTileImage (juce::Colour (0xff5b3fd0), juce::Colour (0xffd0359e), "No cover available.",
                          juce::Justification::bottomRight);
}

// The new button is a child at once, but being a child gives no ownership: the caller must store
// the pointer where it will be deleted.
juce::ImageButton* PackageBrowserComponent::makeTile (const juce::Image& image)
{
    auto* button = new juce::ImageButton();
    button->setImages (true, true, true, image, 1.0f, juce::Colours::transparentWhite, image, 1.0f,
                       juce::Colours::transparentWhite, image, 1.0f, juce::Colours::transparentWhite, 0.0f);
    addAndMakeVisible (button);
    return button;
}

void PackageBrowserComponent::deleteDisplayedImages()
{
    // The map does not own its buttons. Each is taken out of the parent and deleted here, before
    // clear() drops the pointers.
    for (juce::HashMap<juce::String, juce::ImageButton*>::Iterator it (packageButtons); it.next();)
    {
        removeChildComponent (it.getValue());
        delete it.getValue();
    }
    packageButtons.clear();
    replacedTiles.clear();

    if (viewAllButton != nullptr)
        removeChildComponent (viewAllButton.get());
    viewAllButton.reset();
}

int PackageBrowserComponent::initAndReturnHeight (juce::File presetFolder, TagGenerator* tagGenerator)
{
    const auto folders = OutsideFile::findChildFiles (presetFolder, juce::File::findDirectories, false, "*").found;
    deleteDisplayedImages();

    const auto viewAll = getViewAllImage();
    viewAllButton.reset (makeTile (viewAll));
    // The handler keeps its own handle to the picture, so it does not depend on this method's
    // locals.
    viewAllButton->onClick = [this, viewAll]
    {
        clickedPackageImage = viewAll;
        clickedPackageTag = {};
        clickedPackageInfo = {};
        sendActionMessage (clickedMessage);
    };

    for (const auto& folder : folders)
    {
        auto image = loadCover (folder.getChildFile ("cover.png"));
        // A missing or unreadable cover still gets a tile, with the drawn substitute, which a
        // click then reports as its picture.
        if (! image.isValid())
            image = getNoCoverImage();

        auto* button = makeTile (image);
        const auto tag = tagGenerator != nullptr ? tagGenerator->getPackageTagStringForFileOrDirectory (folder) : juce::String();
        const auto info = readInfo (folder.getChildFile ("info.txt"));
        button->onClick = [this, image, tag, info]
        {
            clickedPackageImage = image;
            clickedPackageTag = tag;
            clickedPackageInfo = info;
            sendActionMessage (clickedMessage);
        };

        // A tag that a second folder yields again keeps the later tile; the earlier one is
        // hidden and deleted with the next rebuild.
        if (packageButtons.contains (tag))
        {
            auto* earlier = packageButtons[tag];
            removeChildComponent (earlier);
            replacedTiles.add (earlier);
        }
        packageButtons.set (tag, button);
    }

    // Called directly because new tiles need bounds even when the component's own size stays the
    // same.
    resized();
    // The view-all tile counts as a cell and an odd count is rounded up: 4 packages make 5 cells,
    // 3 rows and a height of 3 * 86 = 258.
    const int cells = packageButtons.size() + 1;
    return (tileHeight + verticalGap) * ((cells + 1) / 2);
}

void PackageBrowserComponent::resized()
{
    // The left edge that centres both columns: a width of 400 gives (400 - 300 - 9) / 2 = 45.
    const int c = (getWidth() - 2 * tileWidth - horizontalGap) / 2;
    if (viewAllButton != nullptr)
        viewAllButton->setBounds (c, verticalGap, tileWidth, tileHeight);

    // Cell 0 belongs to the view-all tile, so k = 1 goes to its right, and k = 2 starts the next
    // row at y = 9 + 86 = 95. The order is the hash map's, not the folders'.
    int k = 1;
    for (juce::HashMap<juce::String, juce::ImageButton*>::Iterator it (packageButtons); it.next(); ++k)
    {
        const int x = (k % 2 == 1) ? c + tileWidth + horizontalGap : c;
        const int y = verticalGap + (k / 2) * (tileHeight + verticalGap);
        it.getValue()->setBounds (x, y, tileWidth, tileHeight);
    }
}
