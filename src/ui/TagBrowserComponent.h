#pragma once

#include "JuceIncludes.h"
#include "persistence/PackageImport.h"
#include "persistence/TagBrowserDataModel.h"
#include "ui/FocusCaretTextEditor.h"
#include "ui/PackageBrowserComponent.h"

// One tag value of the tag panel: a toggle button that switches the search tag on and off.
class ToggleButtonPropertyComponent : public juce::PropertyComponent
{
public:
    ToggleButtonPropertyComponent (const juce::String& name, juce::String text, TagBrowserDataModel* model, TagInfo tag);
    ~ToggleButtonPropertyComponent() override;

    void refresh() override;

    juce::String buttonText;
    TagBrowserDataModel* tagBrowserDataModel = nullptr;
    TagInfo tagInfo;
    juce::TextButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonPropertyComponent)
};

// The preset browser of the main screen's Presets page: search text, a tag panel grouped by
// category, the list of the preset files that pass both, the cover and info of the selected
// preset, and the package tiles with "+" (import a ZIP package) and "Rescan". A selection sends
// the database's selection message, at most one per clock second: a second selection within the
// same second is delivered when that second ends. The list is never rebuilt while a scan runs; it
// follows once the scan is over. The generator product builds it without reading the database.
class TagBrowserComponent : public juce::Component,
                            public juce::ActionBroadcaster,
                            public juce::ActionListener,
                            public juce::ListBoxModel,
                            public juce::Timer
{
public:
    TagBrowserComponent (TagBrowserDataModel* model, juce::Component* parentComponent);
    ~TagBrowserComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void setDisplayFromModel (bool forceRebuildOfTagPanel);
    void notifyAboutSelectedItemIfPossible();
    void rescanEverything();
    // "+": asks for a ZIP archive through the platform's chooser and imports it.
    void addPackage();
    // The import of one archive, without the chooser, behind a progress window once the database's
    // earlier tasks have ended. The question about presets that exist already is answered later; the
    // import and its rescan go on if the editor is closed meanwhile.
    void importPackage (const juce::File& archive);

    // The help picture shown as cover at start and for the view-all tile (368 × 186).
    static juce::Image getHelpImage();

    TagBrowserDataModel* tagBrowserDataModel = nullptr;
    juce::StringArray filesToShow;
    juce::TextButton addPackageButton { "+" };
    juce::TextButton rescanButton { "Rescan" };
    juce::Label searchLabel;
    FocusCaretTextEditor searchTextEditor;
    juce::PropertyPanel tagPanel;
    juce::ListBox fileListBox;
    juce::ImageComponent coverImageComponent;
    double busyProgress = 0.0;
    juce::ProgressBar busyProgressBar { busyProgress };
    int packageBrowserHeight = 10;
    PackageBrowserComponent packageBrowser;
    juce::Viewport packageViewport;
    juce::StringArray displayedCategories;
    juce::HashMap<juce::String, juce::StringArray> displayedTagsForCategory;
    juce::int64 lastSelectionTime = 0;
    juce::Component* parentComponent = nullptr;

    static constexpr const char* doubleClickMessage = TagBrowserMessages::doubleClick;

    // Whole seconds of the system clock; tests replace it.
    std::function<juce::int64()> clockSeconds;

private:
    void rebuildPackageBrowser();
    // Static: they go on after the view is gone, holding only the database.
    static void rescanThen (juce::Component::SafePointer<TagBrowserComponent> self, TagBrowserDataModel* database,
                            std::function<void()> then);
    static void finishImport (juce::Component::SafePointer<TagBrowserComponent> self, TagBrowserDataModel* database,
                              const PackageImport::Result& result);
    void deliverPendingSelection();

    // A selection held back to the end of the current second, and the list rebuild held back while
    // a scan runs.
    struct PendingSelection : public juce::Timer
    {
        std::function<void()> deliver;
        void timerCallback() override { stopTimer(); deliver(); }
    } pendingSelection;
    bool refreshWaitsForScan = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagBrowserComponent)
};
