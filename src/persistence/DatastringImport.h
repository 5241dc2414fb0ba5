#pragma once

#include "persistence/LoadSave.h"

#include <functional>
#include <memory>

// What the user is asked and told while datastrings are imported. Every callback comes on the
// message thread; the questions may be answered at any later time.
class DatastringImportDialogs
{
public:
    virtual ~DatastringImportDialogs() = default;

    virtual void showMessage (const juce::String& title, const juce::String& text) = 0;
    // "Saving files": true for "Yes".
    virtual void askToSaveAll (std::function<void (bool)> answer) = 0;
    // "Overwriting files": 1 always overwrite, 2 never overwrite, 0 ask for each file.
    virtual void askHowToOverwrite (std::function<void (int)> answer) = 0;
    // "Overwrite file": the chosen file, or a default File when cancelled.
    virtual void chooseOverwriteTarget (const juce::File& target, std::function<void (juce::File)> answer) = 0;
};

// Brings the page datastrings of a pasted or stored text into the system: a single one is applied
// to a page, several are offered as preset files. Questions and messages are raised on the message
// thread only, whatever thread the import starts on; a multi-file save then carries on there.
class DatastringImport
{
public:
    enum class Outcome
    {
        noCompatibleData,   // nothing accepted or nothing valid
        pageApplied,
        pageRejected,       // the page reader refused the element; its reason is in LoadSave
        unreadablePage,     // decoded to nothing, or to text that is not XML
        filesOffered        // several datastrings: the save runs on through the dialogs
    };

    // What a multi-file save did, reported when it ends.
    struct SaveSummary
    {
        bool confirmed = false;
        int written = 0;
        int keptExisting = 0;   // existing files the user chose not to overwrite
        int failed = 0;         // could not be decoded or written
        juce::StringArray failures;   // what failed in each write that failed, with its file
    };

    // Content tags of page presets that this build accepts.
    static juce::StringArray getAcceptedTypeIds();

    static Outcome importText (PageModel* page, const juce::String& text, bool allowMessages,
                               std::shared_ptr<DatastringImportDialogs> dialogs,
                               std::function<void (const SaveSummary&)> onSaveFinished = {});

    // The platform's boxes and file chooser in front of the page's plug-in model's editor while it
    // exists; the questions wait for their answers.
    static std::shared_ptr<DatastringImportDialogs> createDefaultDialogs (PageModel* page);

    static juce::String describeSave (const SaveSummary& summary, juce::String& title);
};
