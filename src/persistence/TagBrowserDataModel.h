#pragma once

#include "JuceIncludes.h"

// What the preset database asks of the object that tags its files.
class TagGenerator
{
public:
    virtual ~TagGenerator() = default;
    virtual juce::String generateTags (juce::File file, juce::String text) = 0;
    virtual juce::String getPackageTagStringForFileOrDirectory (juce::File file) = 0;
};

// Stand-in for the preset database until the preset library is built: it keeps the values it is
// built with and the selection and scan state that the plug-in model reads and writes, and keeps
// no file list.
class TagBrowserDataModel : public juce::ActionBroadcaster
{
public:
    TagBrowserDataModel (juce::File directory, juce::String filePattern, juce::String selectionMessage,
                         TagGenerator* tagGenerator);
    ~TagBrowserDataModel() override;

    void initFilesFromDatabase();
    // Sends "tagDataChange" when done.
    void scanBaseDirectoryNonThreaded (juce::ThreadWithProgressWindow* window);

    juce::File baseDirectory;
    juce::String filePattern;
    juce::String selectionMessage;
    TagGenerator* tagGenerator = nullptr;

    // Full path of the preset file last selected in the preset browser.
    juce::String lastSelectedFile;
    // The folder has been scanned since this database was created.
    bool rescannedSinceCreation = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagBrowserDataModel)
};

// Rescans the preset database behind a modal progress window.
class ScanTask : public juce::ThreadWithProgressWindow
{
public:
    explicit ScanTask (TagBrowserDataModel* database);
    void run() override;

    TagBrowserDataModel* database = nullptr;
};
