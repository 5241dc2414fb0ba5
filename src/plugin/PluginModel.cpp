#include "plugin/PluginModel.h"
#include "foundation/BuildIdentity.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "foundation/MidiFileRecorder.h"
#include "foundation/VersionManager.h"
#include "converter/MidiConverterModel.h"
#include "generator/GeneratorModel.h"
#include "subprojects/SubProjectTessivane.h"
#include "subprojects/SubProjectVorrel.h"
#include "plugin/PluginMessages.h"

ClipboardPageHolder::ClipboardPageHolder (PluginModel* owner, PageModel* page)
    : pluginModel (owner),
      pageModel (page)
{
}

ClipboardPageHolder::~ClipboardPageHolder() = default;

//==================================================================================================
PluginModel::PluginModel()
{
    previewTickMessages.ensureStorageAllocated (2048);
    chooseStartingPreviewSound();
    registerWithSettingsHelper();
    loadVariables();

    startTimeMs = clock->nowMs();
    lastInputEventMs = startTimeMs - 2000.0;

    loadSave = std::make_unique<LoadSave> (this, this);

    LoadSave::initialiseDirectories();
    createBaseDirectories();
    loadSave->loadSettings();
    readDeveloperMode();

    // The clipboard page registers the first patterns, so it holds ids 0 to 29.
    clipboardPage = std::make_unique<ClipboardPageHolder> (this, new PageModel (this, PageModel::clipboardPageIndex));

    installFactoryDataWhenDue();

    // The file service tags the preset files for the database.
    tagBrowserDataModel = std::make_unique<TagBrowserDataModel> (LoadSave::presetsDirectory, "*.pge", TagBrowserMessages::newPresetSelected, loadSave.get());
    midiFileRecorder = std::make_unique<MidiFileRecorder>();

    for (int i = 0; i < numPages; ++i)
        pages.add (new PageModel (this, i));

    mainScreenPage = 0;

    // A new instance starts with one active six-step pattern on page 0.
    if (auto* first = getPatternModelForId (pages.getUnchecked (0)->patternIds.getFirst()))
    {
        first->setActive (1, true);
        first->setFromPatternString ("0|-|1|-|2|-");
    }
    pages.getUnchecked (0)->setPatternTriggerType (1);

    testThatTheSettingsFolderIsWritable();

    midiConverterModel = std::make_unique<MidiConverterModel> (this);

    // Under variant "1" the sub-project whose name is the project name; none of the sibling
    // products' sub-projects is named "Halvorsine".
    if (BuildIdentity::variantIs ("1"))
    {
        if (BuildIdentity::projectIs ("Vorrel"))
            subProject = std::make_unique<SubProjectVorrel> (this);
        else if (BuildIdentity::projectIs ("Tessivane"))
            subProject = std::make_unique<SubProjectTessivane> (this);

        if (subProject != nullptr)
        {
            subProject->setPageNumber (0, true);
            bringSubProjectToCurrentPage();
        }
    }

    if (BuildIdentity::variantIs ("2"))
        generatorModel = std::make_unique<GeneratorModel> (this);

    calculateTickAdder (false);

    // Every page that was never generated is generated once now, then page 0 is current again.
    if (subProject != nullptr)
    {
        for (int page = 0; page <= numPages; ++page)
        {
            setCurrentPageNumber (page % numPages, false);
            bringSubProjectToCurrentPage();
        }
    }
}

PluginModel::~PluginModel()
{
    shuttingDown = true;
    closeOnboardingWindow();

    // The parts go in this order, not in reverse declaration order. The generator first: its
    // render thread and patches use everything below.
    generatorModel.reset();
    // Before the pages, which its generations write.
    subProject.reset();
    midiConverterModel.reset();

    // Before the pages: a sequencer reads its page until it is gone.
    runningSequencers.clear();
    // After the sequencers, which read them, and before the pages, whose steps they light.
    liveBlockProcessing = false;
    playedPages = nullptr;
    enginePageSets.freeAll();

    pages.clear();
    patchScriptPage.reset();

    patternModelsById.forEach ([] (int, PatternModel* pattern) { delete pattern; });
    patternModelsById.clear();

    // After the sequencers, which record into it.
    midiFileRecorder.reset();
    // The database goes before the file service: it holds the file service as its tag generator.
    tagBrowserDataModel.reset();
    loadSave.reset();
    versionManager.reset();

    // Last: the clipboard page holds the first pattern ids, and its patterns are gone already.
    clipboardPage.reset();

    unregisterFromSettingsHelper();
}

//==================================================================================================
PatternModel* PluginModel::createNewPatternModelAndAddItToTheMap (juce::String patternString)
{
    // The pattern is built outside the lock; only the choice of its id and its publication in the
    // map form the step that two creations must not interleave.
    auto* pattern = new PatternModel (this);
    // Every page of every instance starts with patterns of the default string, which the new
    // pattern holds already; reading it again would only go through a copy made aside.
    if (patternString != PatternModel::defaultPatternString)
        pattern->setFromPatternString (patternString);

    const juce::ScopedLock lock (patternRegistryLock);

    while (patternModelsById.contains (nextPatternId))
        ++nextPatternId;

    pattern->id = nextPatternId;
    patternModelsById.insert (nextPatternId, pattern);
    return pattern;
}

void PluginModel::deletePatternModel (int id)
{
    PatternModel* pattern = nullptr;
    {
        const juce::ScopedLock lock (patternRegistryLock);
        pattern = patternModelsById.erase (id);
    }
    delete pattern;
}

PatternModel* PluginModel::getPatternModelForId (int id) const noexcept
{
    return patternModelsById.get (id);
}

//==================================================================================================
void PluginModel::informHostAboutChanges()
{
    auto* currentPage = pages[currentPageNumber];
    if (currentPage == nullptr || ! currentPage->isMessageGateOpen())
        return;

    if (! changeReportingArmed)
    {
        if (clock->nowMs() - startTimeMs <= changeReportingDelayMs)
            return;

        changeReportingArmed = true;
    }

    internalChangeNumber = (internalChangeNumber + 1) % 998;
    sendActionMessage (PluginModelMessages::internalChangeNumberChange);
}

PageXmlExtension* PluginModel::getPageXmlExtension()
{
    return subProject.get();
}

void PluginModel::bringSubProjectToCurrentPage()
{
    if (subProject == nullptr)
        return;

    subProject->retargetPageHeaderBar (pages[currentPageNumber]);
    subProject->calculateGenerateButtonActiveState();
}

bool PluginModel::copyPatternThroughXml (PatternModel& source, PatternModel& target)
{
    if (loadSave == nullptr)
        return false;

    std::unique_ptr<juce::XmlElement> element (loadSave->getXmlForPatternModel (&source, 0));
    if (element == nullptr)
        return false;

    return loadSave->setPatternModelFromXml (&target, element.get(), false, true);
}
