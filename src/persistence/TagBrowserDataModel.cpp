#include "persistence/TagBrowserDataModel.h"

TagBrowserDataModel::TagBrowserDataModel (juce::File directory, juce::String pattern, juce::String message,
                                          TagGenerator* generator)
    : baseDirectory (directory),
      filePattern (pattern),
      selectionMessage (message),
      tagGenerator (generator)
{
    initFilesFromDatabase();
}

TagBrowserDataModel::~TagBrowserDataModel() = default;

void TagBrowserDataModel::initFilesFromDatabase() {}

void TagBrowserDataModel::scanBaseDirectoryNonThreaded (juce::ThreadWithProgressWindow*)
{
    sendActionMessage ("tagDataChange");
}

ScanTask::ScanTask (TagBrowserDataModel* databaseToScan)
    : juce::ThreadWithProgressWindow (juce::String (HALVORSINE_PROJECT_NAME) + ": Updating preset database...",
                                      true, false, 10000, {}, nullptr),
      database (databaseToScan)
{
}

void ScanTask::run()
{
    setProgress (2.0);
    database->scanBaseDirectoryNonThreaded (this);
}
