#include "RenderTestSupport.h"
#include "FileSizeLimit.h"
#include "RecordingPlatformServices.h"
#include "chords/ChordProgressionModel.h"
#include "chords/GeneratorMenu.h"
#include "foundation/VersionManager.h"
#include "persistence/DatastringImport.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"

using namespace rendertest;
using namespace generatortest;

namespace
{
    // Below every file the product writes, above none of the old files below.
    constexpr rlim_t fullDiskBytes = 12;
    const juce::String oldBytes = "old and good";

    class AnswersEverything : public DatastringImportDialogs
    {
    public:
        void showMessage (const juce::String&, const juce::String& text) override { texts.add (text); }
        void askToSaveAll (std::function<void (bool)> answer) override { answer (true); }
        void askHowToOverwrite (std::function<void (int)> answer) override { answer (1); }
        void chooseOverwriteTarget (const juce::File&, std::function<void (juce::File)> answer) override { answer ({}); }
        juce::StringArray texts;
    };

    class FailedWritesKeepOldFilesTest : public RenderFixture
    {
    protected:
        void SetUp() override
        {
            setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
            LoadSave::initialiseDirectories();
        }

        void TearDown() override { generator.stopBackgroundJob(); }

        static juce::File writeOld (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText (oldBytes);
            return file;
        }

        juce::String lastBox() const { return platform.boxes.empty() ? juce::String() : platform.boxes.back().message; }

        testsupport::RecordingPlatformServices platform;
        testsupport::TemporaryFolder folder;
    };
}

// Every file the product saves, written over a good file on a disk that is full: the good file
// keeps its bytes, and the failure is returned or shown with the file it concerns.
TEST_F (FailedWritesKeepOldFilesTest, AWriteThatFailsKeepsTheOldFileAndSaysWhatFailed)
{
    struct Writer
    {
        const char* name;
        // Writes the good file, then saves over it while the disk is full; returns the good file
        // and what the product said (or returned) about the failure.
        std::function<std::pair<juce::File, juce::String>()> saveOnAFullDisk;
    };

    const Writer writers[] = {
        { "chord-progression file", [&]
          {
              const auto file = writeOld (folder.get().getChildFile ("mine.tvs"));
              platform.fileAnswers.push_back ({ file });
              platform.okCancelAnswers.push_back (true);   // yes, replace it
              const testsupport::FileSizeLimit full (fullDiskBytes);
              auto& progressions = *generator.chordProgressionModel;
              GeneratorMenu::build (progressions, false, true).perform (progressions, GeneratorMenu::saveNumber);
              return std::make_pair (file, lastBox());
          } },
        { "page preset", [&]
          {
              const auto file = writeOld (LoadSave::presetsDirectory.getChildFile ("mine.pge"));
              std::unique_ptr<juce::XmlElement> page (plugin.loadSave->getXmlForPageModel (plugin.pages[0], 0, false));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              plugin.writePageFile (plugin.pages[0], file.getFullPathName(), page->toString());
              return std::make_pair (file, lastBox());
          } },
        { "clip export", [&]
          {
              std::vector<std::unique_ptr<PatchModel>> patches;
              patches.push_back (makePatch ("Name: Solo", { "0|1|2|1" }));
              useOnlyPatches (std::move (patches));
              generator.exportIntoSubfolders = false;
              const auto file = writeOld (folder.get().getChildFile ("export").getChildFile ("Solo.mid"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              generator.generatePatchesOutput (true, false, true, file.getParentDirectory().getFullPathName());
              return std::make_pair (file, lastBox());
          } },
        { "recent progression", [&]
          {
              auto& progressions = *generator.chordProgressionModel;
              const auto recent = ChordProgressionModel::getRecentChordProgressionsDirectory();
              recent.deleteRecursively();
              const auto file = writeOld (recent.getChildFile ("2020-01-01 00##00 C Major (1 chord).tvs"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              progressions.storeCurrentChordProgressionInLastChordProgressionsDirectory();
              const auto names = progressions.getListOfLastChordProgressions();
              // Nothing to tell the user here: the entry is a convenience, and none is better than an empty one.
              return std::make_pair (file, names.size() == 1 ? juce::String ("no entry added") : juce::String());
          } },
        { "preset database", [&]
          {
              const auto presets = folder.get().getChildFile ("presets");
              writeOld (presets.getChildFile ("a.pge"));
              TagBrowserDataModel database (presets, "*.pge", {}, nullptr);
              database.scanBaseDirectoryNonThreaded (nullptr);
              const auto file = writeOld (presets.getChildFile (TagBrowserDataModel::databaseFileName));
              writeOld (presets.getChildFile ("b.pge"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              database.scanBaseDirectoryNonThreaded (nullptr);
              const auto result = database.getLastWriteResult();
              return std::make_pair (file, result.failed() ? result.getErrorMessage() : juce::String());
          } },
        { "pasted presets", [&]
          {
              const auto file = writeOld (LoadSave::presetsDirectory.getChildFile ("pasted.pge"));
              std::unique_ptr<juce::XmlElement> page (plugin.loadSave->getXmlForPageModel (plugin.pages[0], 0, true));
              // Two files: a single one would be applied to the page instead of saved.
              const auto datastring = LoadSave::convertStringToDatastring (page->toString(), "wdp1");
              const auto bundle = "File: pasted.pge\n" + datastring + "\nFile: other.pge\n" + datastring + "\n";
              auto dialogs = std::make_shared<AnswersEverything>();
              DatastringImport::SaveSummary summary;
              const testsupport::FileSizeLimit full (fullDiskBytes);
              DatastringImport::importText (plugin.pages[2], bundle, true, dialogs,
                                            [&] (const DatastringImport::SaveSummary& s) { summary = s; });
              return std::make_pair (file, summary.failed == 2 && summary.written == 0 ? dialogs->texts.joinIntoString ("\n")
                                                                                        : juce::String());
          } },
        { "factory-data installer", [&]
          {
              const auto progressions = ChordProgressionModel::getFactoryChordProgressionFiles();
              if (progressions.isEmpty())
                  return std::make_pair (juce::File(), juce::String ("no factory progression installed"));
              const auto file = writeOld (progressions.getFirst());
              plugin.versionManager->versionMarkerFile.deleteRecursively();
              const testsupport::FileSizeLimit full (fullDiskBytes);
              PluginModel second;
              return std::make_pair (file, second.factoryDataErrorText);
          } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        platform.boxes.clear();
        const auto [file, said] = writer.saveOnAFullDisk();
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file.loadFileAsString(), oldBytes) << "the good file was replaced by what could be written";
        EXPECT_TRUE (said.isNotEmpty()) << "the failure went unnoticed";
        if (juce::String (writer.name) != "recent progression")
        {
            // The installer names the first file it could not write, which may be another one.
            const auto where = juce::String (writer.name) == "factory-data installer" ? LoadSave::baseDirectory.getFullPathName()
                                                                                    : file.getParentDirectory().getFullPathName();
            EXPECT_TRUE (said.contains (where)) << "the failure does not say where: " << said;
        }
    }
}
