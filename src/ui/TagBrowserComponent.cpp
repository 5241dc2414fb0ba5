/*
 * Shows the preset database as a filtered file list and turns clicks into changes of the shared
 * TagBrowserDataModel or into action messages. Search text and active tags live in the model; its
 * messages come back through actionListenerCallback, and setDisplayFromModel then recomputes the
 * list from them. A selected row goes through notifyAboutSelectedItemIfPossible, which stores the
 * path in the model before it broadcasts. One timer serves both the busy bar and the wait for a
 * running scan, while held-back selections have their own. Imports and rescans run through the
 * database and check whether this view still exists before touching it.
 */
#include "ui/TagBrowserComponent.h"

#include "foundation/PlatformServices.h"
#include "persistence/PackageImport.h"
#include "ui/ProductVariant.h"
#include "persistence/TagBrowserMessages.h"

namespace
{
    // Looks in the preset's own folder first, then one level up, so a file next to the preset wins
    // over one shared by the whole package. For A/B/x the order is A/B, then A; if neither has the
    // name, the result is an empty File.
    juce::File findBesidePreset (const juce::File& preset, const char* name)
    {
        for (auto folder : { preset.getParentDirectory(), preset.getParentDirectory().getParentDirectory() })
            if (folder.getChildFile (name).existsAsFile())
                return folder.getChildFile (name);
        return {};
    }

    juce::int64 systemClockSeconds() { return juce::Time::currentTimeMillis() / 1000; }
}

//==================================================================================================
ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (const juce::String& name, juce::String text,
                                                              TagBrowserDataModel* model, TagInfo tag)
    : juce::PropertyComponent (name, 25),
      buttonText (text),
      tagBrowserDataModel (model),
      tagInfo (tag)
{
    addAndMakeVisible (button);
    button.onClick = [this]
    {
        // The model decides whether the tag is now on; refresh then reads that state back, so the
        // button cannot drift from activeSearchTags.
        tagBrowserDataModel->addOrRemoveSearchTag (tagInfo);
        refresh();
    };
    refresh();
}

ToggleButtonPropertyComponent::~ToggleButtonPropertyComponent() = default;

void ToggleButtonPropertyComponent::refresh()
{
    button.setToggleState (tagBrowserDataModel->activeSearchTags.contains (tagInfo), juce::dontSendNotification);
    button.setButtonText (buttonText);
}

//==================================================================================================
juce::Image TagBrowserComponent::getHelpImage()
{
    juce::Image image (juce::Image::ARGB, 368, 186, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202224));
    g.setColour (juce::Colour (0xffdddddd));
    for (auto corner : { juce::Point<float> (8, 8), juce::Point<float> (360, 8), juce::Point<float> (8, 178), juce::Point<float> (360, 178) })
    {
        // The signs point each corner mark inwards: the corner at (360, 8) gets dx = -1 and dy =
        // 1, so its lines end at x 348 and y 20.
        const float dx = corner.x < 184 ? 1.0f : -1.0f, dy = corner.y < 93 ? 1.0f : -1.0f;
        g.drawLine (corner.x, corner.y, corner.x + 12 * dx, corner.y, 2.0f);
        g.drawLine (corner.x, corner.y, corner.x, corner.y + 12 * dy, 2.0f);
    }
    g.setFont (14.0f);
    const char* const hints[] = {
        "Click a file name to load the preset.",
        "Double-click a file name to open the sequencer page at once.",
        "Hover over the preset cover to see its info text.",
        "Click a package cover to see only that package's files.",
    };
    int y = 36;
    for (auto* hint : hints)
    {
        g.drawFittedText (hint, 24, y, 320, 24, juce::Justification::centredLeft, 1);
        y += 30;
    }
    return image;
}

TagBrowserComponent::TagBrowserComponent (TagBrowserDataModel* model, juce::Component* parent)
    : tagBrowserDataModel (model),
      parentComponent (parent),
      clockSeconds (systemClockSeconds)
{
    addAndMakeVisible (addPackageButton);
    addAndMakeVisible (rescanButton);
    addAndMakeVisible (searchLabel);
    addAndMakeVisible (searchTextEditor);
    addAndMakeVisible (tagPanel);
    fileListBox.setModel (this);
    fileListBox.setOutlineThickness (1);
    addAndMakeVisible (fileListBox);
    addAndMakeVisible (coverImageComponent);
    busyProgressBar.setPercentageDisplay (false);
    addChildComponent (busyProgressBar);
    // Starting from the current second means that a selection made within the second of
    // construction is held back like any other early one.
    lastSelectionTime = clockSeconds();

    addPackageButton.onClick = [this] { addPackage(); };
    rescanButton.onClick = [this] { rescanEverything(); };
    searchTextEditor.onTextChange = [this]
    {
        const auto text = searchTextEditor.getText();
        // Comparing with the model first avoids sending a search message when the text is what the
        // model already holds.
        if (text != tagBrowserDataModel->searchString)
        {
            tagBrowserDataModel->searchString = text;
            tagBrowserDataModel->sendActionMessage (TagBrowserMessages::searchStringChange);
        }
    };
    searchLabel.setText ("Search:", juce::dontSendNotification);
    coverImageComponent.setImagePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
    coverImageComponent.setImage (getHelpImage());

    packageBrowser.addActionListener (this);
    // The false leaves ownership of packageBrowser with this class, where it is a plain member
    // that the viewport must not delete.
    packageViewport.setViewedComponent (&packageBrowser, false);
    addAndMakeVisible (packageViewport);
    pendingSelection.deliver = [this] { notifyAboutSelectedItemIfPossible(); };

    // The generator product never shows the browser: it reads no folder and follows no scan.
    if (ProductVariant::pageScreensAreInert())
        return;

    // The height has to be known before layout, since resized() uses it to decide whether the
    // tiles need a scroll bar.
    packageBrowserHeight = packageBrowser.initAndReturnHeight (tagBrowserDataModel->databaseFolder, tagBrowserDataModel->tagGenerator);
    tagBrowserDataModel->addActionListener (this);
    setDisplayFromModel (false);
}

TagBrowserComponent::~TagBrowserComponent()
{
    // The constructor may have returned before registering here; removing a listener that was
    // never added does nothing.
    tagBrowserDataModel->removeActionListener (this);
    packageBrowser.removeActionListener (this);
    packageViewport.setViewedComponent (nullptr, false);
    fileListBox.setModel (nullptr);
}

void TagBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
    // The frame has fixed coordinates, while resized() places the tiles at d + 270. The two left
    // edges meet at x 687 when d is 417, that is at a width of 1054 or 1055; change both places
    // together.
    g.fillRect (687, 204, 370, 386);
    g.setColour (getLookAndFeel().findColour (juce::TextButton::buttonColourId));
    g.fillRect (687, 204, 370, 32);
    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    // The text is centred on x 603 + 185 = 788, which keeps it to the left of the buttons that
    // start at 960.
    g.drawText ("Available packages:", juce::Rectangle<int> (603, 206, 370, 32), juce::Justification::centred, true);
    g.setColour (getLookAndFeel().findColour (juce::ListBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> (687.0f, 204.0f, 369.3f, 386.0f), 1.4f);
}

void TagBrowserComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The list's width is half of what remains after 220 pixels: a width of 1054 gives d = 417, so
    // the list spans 260 to 677 and the cover starts at 687.
    const int d = (int) ((W - 220) * 0.5);

    searchLabel.setBounds (0, 0, 60, 30);
    searchTextEditor.setBounds (60, 0, 190, 30);
    tagPanel.setBounds (10, 40, 240, H - 40);
    fileListBox.setBounds (260, 0, d, H);
    busyProgressBar.setBounds (261, H - 11, d - 2, 10);
    coverImageComponent.setBounds (d + 270, 1, 450, 186);

    // At a height of 590 there is room for 338 pixels of tiles; 339 would scroll. The viewport
    // then starts 10 pixels higher and the tiles give up the scroll bar's width, so the bar does
    // not cover them.
    const bool scrolls = packageBrowserHeight > H - 252;
    packageViewport.setBounds (d + 270, scrolls ? 242 : 252, 364, H - 252);
    packageBrowser.setBounds (0, 0, 364 - (scrolls ? packageViewport.getScrollBarThickness() : 0), packageBrowserHeight);

    addPackageButton.setBounds (1024, 211, 24, 20);
    rescanButton.setBounds (960, 211, 60, 20);
}

void TagBrowserComponent::actionListenerCallback (const juce::String& message)
{
    if (message == PackageBrowserComponent::clickedMessage)
    {
        auto& model = *tagBrowserDataModel;
        // A package click replaces the whole filter: search text and tags are cleared before the
        // package's own tag is added, otherwise older conditions would still hide some of its
        // files.
        if (model.searchString.isNotEmpty())
        {
            model.searchString = {};
            model.sendActionMessage (TagBrowserMessages::searchStringChange);
        }
        model.activeSearchTags.clear();
        model.sendActionMessage (TagBrowserDataModel::searchTagChangeMessage);

        const auto tag = packageBrowser.clickedPackageTag;
        // An empty tag stands for no package, so the help picture returns and no tag is added,
        // which leaves the list unfiltered.
        coverImageComponent.setImage (tag.isNotEmpty() ? packageBrowser.clickedPackageImage : getHelpImage());
        coverImageComponent.setTooltip (packageBrowser.clickedPackageInfo);
        if (tag.isNotEmpty())
            model.addOrRemoveSearchTag (TagInfo::fromString (tag));
        // The rebuild is forced because a click changes which tags are active but not the tag
        // values; the comparison alone would keep buttons and open sections in their old state.
        setDisplayFromModel (true);
    }
    else if (message == TagBrowserMessages::rescanPackageBrowser)
    {
        rebuildPackageBrowser();
    }
    else if (message.isNotEmpty())
    {
        setDisplayFromModel (false);
    }
}

void TagBrowserComponent::rebuildPackageBrowser()
{
    // Order matters: resized() needs the new height. The tiles are then laid out explicitly,
    // because setBounds calls a component's resized() just when its size changes, and new tiles
    // may need the same size as the old ones.
    packageBrowserHeight = packageBrowser.initAndReturnHeight (tagBrowserDataModel->databaseFolder, tagBrowserDataModel->tagGenerator);
    resized();
    packageBrowser.resized();
}

void TagBrowserComponent::setDisplayFromModel (bool forceRebuildOfTagPanel)
{
    auto& model = *tagBrowserDataModel;

    // The scan publishes its result at its end; until then the list waits rather than show a
    // state the scan is about to replace.
    if (model.isScanning)
    {
        refreshWaitsForScan = true;
        // A timer already running for the busy bar is left alone: its callback sees the scan and
        // switches to polling every 100 ms itself.
        if (! isTimerRunning())
            startTimer (100);
        return;
    }

    // categories refers into content, so content has to stay alive to the end of this method.
    const auto content = model.getContent();
    const auto& categories = content->tagCategories;

    bool rebuild = forceRebuildOfTagPanel || displayedCategories != categories;
    for (int i = 0; ! rebuild && i < categories.size(); ++i)
    {
        const auto found = content->tagValues.find (categories[i]);
        const auto values = found != content->tagValues.end() ? found->second : juce::StringArray();
        // The contains() test is needed because the map returns an empty list for an unknown key,
        // which would look the same as a category shown without values.
        rebuild = ! displayedTagsForCategory.contains (categories[i]) || displayedTagsForCategory[categories[i]] != values;
    }

    if (rebuild)
    {
        // Remember what is being displayed, so that the next refresh has something to compare
        // with.
        displayedCategories = categories;
        displayedTagsForCategory.clear();
        tagPanel.clear();
        for (const auto& category : categories)
        {
            // Sections without a name are left out of getSectionNames(), so skipping them keeps
            // the index used below correct.
            if (category.isEmpty())
                continue;

            const auto found = content->tagValues.find (category);
            const auto values = found != content->tagValues.end() ? found->second : juce::StringArray();
            juce::Array<juce::PropertyComponent*> buttons;
            for (const auto& value : values)
                buttons.add (new ToggleButtonPropertyComponent (" ", value, &model, TagInfo { category, value }));
            // The panel takes ownership of the buttons and deletes them on its next clear().
            tagPanel.addSection (category, buttons, true, -1, 0);
            displayedTagsForCategory.set (category, values);
            // The section just added is the last one, so with two names its index is 1. It opens
            // if one of its tags is active.
            tagPanel.setSectionOpen (tagPanel.getSectionNames().size() - 1,
                                     ! model.getActiveSearchTagsForCategory (category).isEmpty());
        }
    }

    // Without notification, so that setting the text does not run onTextChange.
    searchTextEditor.setText (model.searchString, juce::dontSendNotification);

    const auto search = model.searchString.toLowerCase();
    juce::StringArray filtered;
    for (const auto& [name, info] : content->files)
    {
        if (search.isNotEmpty() && ! name.toLowerCase().contains (search))
            continue;

        // Active tags are combined with "and", within a category as well as across categories:
        // with two tags active, a file carrying one of them is left out. With no active tag every
        // file passes.
        bool hasEveryTag = true;
        for (const auto& category : categories)
            for (const auto& tag : model.getActiveSearchTagsForCategory (category))
                hasEveryTag = hasEveryTag && info.tags.contains (tag);

        if (hasEveryTag)
            filtered.add (model.getFileForKey (name).getFullPathName());
    }
    // Sorting is case-sensitive and uses full paths, so upper-case names come before lower-case
    // ones.
    filtered.sort (false);
    filesToShow = filtered;

    // Selection is kept by row number, and the same row may now be another file. Clearing it does
    // not load anything, since the notification finds no selected row; a selection still held back
    // is dropped for the same reason.
    fileListBox.deselectAllRows();
    fileListBox.scrollToEnsureRowIsOnscreen (0);
    fileListBox.updateContent();
    fileListBox.repaint();
}

int TagBrowserComponent::getNumRows()
{
    return filesToShow.size();
}

void TagBrowserComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    if (selected)
        g.fillAll (look.findColour (juce::PopupMenu::highlightedBackgroundColourId));

    // The list box may ask for rows past the end of the list, which have no path to draw.
    if (! juce::isPositiveAndBelow (row, filesToShow.size()))
        return;

    g.setColour (look.findColour (juce::Label::textColourId));
    g.setFont ((float) height * 0.7f);
    g.drawText (tagBrowserDataModel->getStringWithoutBaseDirectory (filesToShow[row]), 5, 0, width, height,
                juce::Justification::centredLeft, true);
}

void TagBrowserComponent::selectedRowsChanged (int)
{
    notifyAboutSelectedItemIfPossible();
}

void TagBrowserComponent::listBoxItemClicked (int, const juce::MouseEvent&)
{
    const int row = fileListBox.getSelectedRow (0);
    // Clicking a row that is already selected does not change the selection, so
    // selectedRowsChanged is not called; this lets such a click load the preset again.
    if (juce::isPositiveAndBelow (row, filesToShow.size()) && filesToShow[row] == tagBrowserDataModel->lastSelectedFile)
        notifyAboutSelectedItemIfPossible();
}

void TagBrowserComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    listBoxItemClicked (row, event);
    // Sent at once, even if the selection itself is being held back to the next second.
    sendActionMessage (doubleClickMessage);
}

void TagBrowserComponent::notifyAboutSelectedItemIfPossible()
{
    const int row = fileListBox.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, filesToShow.size()))
        return;

    // One preset per clock second; a later selection in the same second waits for the next.
    if (clockSeconds() <= lastSelectionTime)
    {
        pendingSelection.startTimer (juce::jmax (10, 1000 - (int) (juce::Time::currentTimeMillis() % 1000)));
        return;
    }
    // This call delivers the current row, so a timer still waiting would deliver it a second time.
    pendingSelection.stopTimer();

    // A value outside 0 to 1 makes the progress bar show activity without a percentage.
    busyProgress = 2.0;
    busyProgressBar.setVisible (true);
    startTimer (700);

    const auto path = filesToShow[row];
    // Stored before the broadcast, because the message carries generatorText and not the path.
    tagBrowserDataModel->lastSelectedFile = path;
    const juce::File preset (path);

    const auto cover = findBesidePreset (preset, "cover.png");
    const auto image = cover.existsAsFile() ? PackageBrowserComponent::loadCover (cover) : juce::Image();
    coverImageComponent.setImage (cover.existsAsFile() ? image : PackageBrowserComponent::getNoCoverImage());
    const auto info = findBesidePreset (preset, "info.txt");
    coverImageComponent.setTooltip (info.existsAsFile() ? PackageBrowserComponent::readInfo (info) : juce::String());

    // Taken after the cover and info are loaded, so a slow load does not use up the pause before
    // the next preset.
    lastSelectionTime = clockSeconds();
    sendActionMessage (tagBrowserDataModel->generatorText);
}

void TagBrowserComponent::timerCallback()
{
    // Covers both uses of the timer: during a scan the busy bar stays as it is and the check
    // repeats every 100 ms.
    if (tagBrowserDataModel->isScanning)
    {
        startTimer (100);
        return;
    }

    stopTimer();
    busyProgress = 0.0;
    busyProgressBar.setVisible (false);
    if (refreshWaitsForScan)
    {
        // Cleared before the refresh, because setDisplayFromModel sets it again if another scan
        // has begun.
        refreshWaitsForScan = false;
        setDisplayFromModel (false);
    }
}

void TagBrowserComponent::rescanEverything()
{
    rescanThen (this, tagBrowserDataModel, {});
}

void TagBrowserComponent::rescanThen (juce::Component::SafePointer<TagBrowserComponent> self, TagBrowserDataModel* database,
                                      std::function<void()> then)
{
    // The scan belongs to the database, not to this view: the host may close the editor while it
    // runs, and the view is rebuilt only if it is still there.
    database->rescanInWindow ([self, then = std::move (then)]
    {
        // The SafePointer turns null once the view is deleted; then runs either way, after any
        // rebuild, and may be empty.
        if (self != nullptr)
            self->rebuildPackageBrowser();
        if (then)
            then();
    });
}

void TagBrowserComponent::addPackage()
{
    PlatformServices::FileRequest request;
    request.title = "Choose a package...";
    request.startingPoint = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    request.patterns = "*.zip";
    request.parent = parentComponent;

    // An empty result leaves everything as it was; of several chosen files, the last is imported.
    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (! chosen.isEmpty())
        importPackage (chosen.getLast());
}

void TagBrowserComponent::importPackage (const juce::File& archive)
{
    if (! archive.existsAsFile())
        return;

    // The import runs behind the database's progress window, so the host's message thread goes on
    // meanwhile. A first pass writes nothing when files would be replaced; the question is asked
    // without a modal loop once it has ended, and its answer imports again, replacing only the
    // files the user was asked about.
    juce::Component::SafePointer<TagBrowserComponent> self (this);
    auto* database = tagBrowserDataModel;
    // Shared, because the callbacks run after this method has returned and must see the same list.
    // database is captured as a plain pointer and has to outlive them, whereas self may become
    // null.
    auto existing = std::make_shared<juce::StringArray>();

    database->importPackageInWindow (archive, [existing] (const juce::StringArray& found)
    {
        *existing = found;
        // Refusing here makes the first pass end as declined, with the names kept for the
        // question.
        return false;
    },
    [self, database, archive, existing] (const PackageImport::Result& result)
    {
        // A question is needed just when the pass was declined and files were found; any other
        // outcome is final.
        if (result.status != PackageImport::Status::declined || existing->isEmpty())
        {
            finishImport (self, database, result);
            return;
        }

        PlatformServices::get().showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Attention",
                                                 "These presets exist already:\n" + existing->joinIntoString ("\n")
                                                     + "\n\nReplace them with the package's files?",
                                                 "Replace", "Cancel", self != nullptr ? self->parentComponent : nullptr,
                                                 juce::ModalCallbackFunction::create ([self, database, archive, existing] (int answer)
        {
            // 0 is the Cancel answer.
            if (answer == 0)
                return;

            // The second pass agrees only if the files found are exactly those the user saw. If
            // the question named A and by now A and B exist, it declines again instead of
            // replacing B unasked.
            database->importPackageInWindow (archive,
                                             [existing] (const juce::StringArray& found) { return found == *existing; },
                                             [self, database] (const PackageImport::Result& replaced)
            {
                finishImport (self, database, replaced);
            });
        }));
    });
}

void TagBrowserComponent::finishImport (juce::Component::SafePointer<TagBrowserComponent> self, TagBrowserDataModel* database,
                                        const PackageImport::Result& result)
{
    // Copied, because tell may run after the scan, when the result passed by reference may be
    // gone.
    const auto message = result.message;
    const auto tell = [self, message]
    {
        if (message.isNotEmpty())
            PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Attention", message, "OK",
                                                    self != nullptr ? self->parentComponent : nullptr);
    };

    // What landed is listed even when the import stopped half-way; the message follows the scan.
    if (result.status == PackageImport::Status::imported || ! result.written.isEmpty())
        rescanThen (self, database, tell);
    else
        tell();
}
