#include "persistence/DatastringImport.h"
#include "foundation/BuildIdentity.h"
#include "foundation/OutsideXml.h"

#include "foundation/JuceTools.h"
#include "foundation/PlatformServices.h"
#include "foundation/SaveChooser.h"
#include "foundation/WholeFileWriter.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSaveHost.h"

#include <map>
#include <mutex>

namespace
{
    //==============================================================================================
    // Hands every request to the message thread: directly when the caller is on it, otherwise
    // posted, so that a page imported on a rendering thread never opens a window there.
    class MessageThreadDialogs : public DatastringImportDialogs
    {
    public:
        explicit MessageThreadDialogs (std::shared_ptr<DatastringImportDialogs> target) : dialogs (std::move (target)) {}

        void showMessage (const juce::String& title, const juce::String& text) override
        {
            run ([d = dialogs, title, text] { d->showMessage (title, text); });
        }

        void askToSaveAll (std::function<void (bool)> answer) override
        {
            run ([d = dialogs, answer] { d->askToSaveAll (answer); });
        }

        void askHowToOverwrite (std::function<void (int)> answer) override
        {
            run ([d = dialogs, answer] { d->askHowToOverwrite (answer); });
        }

        void chooseOverwriteTarget (const juce::File& target, std::function<void (juce::File)> answer) override
        {
            run ([d = dialogs, target, answer] { d->chooseOverwriteTarget (target, answer); });
        }

    private:
        static void run (std::function<void()> request)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                request();
            else
                juce::MessageManager::callAsync (std::move (request));
        }

        std::shared_ptr<DatastringImportDialogs> dialogs;
    };

    //==============================================================================================
    // The questions and messages through the platform services. The questions wait for their
    // answers, so a save run has written every agreed file when the import returns. Message thread
    // only; the parent components are looked up at the moment a box opens.
    class JuceImportDialogs : public DatastringImportDialogs
    {
    public:
        explicit JuceImportDialogs (LoadSave* owner) : loadSave (owner) {}

        void showMessage (const juce::String& title, const juce::String& text) override
        {
            PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, title, text, "OK", getParent());
        }

        void askToSaveAll (std::function<void (bool)> answer) override
        {
            answer (Tools::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Saving files",
                                            "Several files were found inside the container. Save all these files to disc?",
                                            "Yes", "No", getParent(), nullptr));
        }

        void askHowToOverwrite (std::function<void (int)> answer) override
        {
            juce::AlertWindow window ("Overwriting files", "At least one file was found that already exists. What should we do?",
                                      juce::MessageBoxIconType::NoIcon, getParent());
            window.setName ("Overwriting files");
            window.addButton ("Always overwrite", 1);
            window.addButton ("Never overwrite", 2);
            window.addButton ("Ask me for each file", 0);
            answer (PlatformServices::get().runModalWindow (window));
        }

        void chooseOverwriteTarget (const juce::File& target, std::function<void (juce::File)> answer) override
        {
            PlatformServices::FileRequest request;
            request.title = "Overwrite file";
            request.startingPoint = target;
            request.patterns = "*" + target.getFileExtension();
            request.parent = getParent();

            // asked about the file the record is then written to: with the record's extension
            const auto extension = target.getFileExtension();
            answer (SaveChooser::chooseFileToSave (request, [extension] (const juce::File& chosen)
            {
                return chosen.getFileExtension() != extension ? chosen.withFileExtension (extension) : chosen;
            }));
        }

    private:
        // The boxes belong in front of the open editor.
        juce::Component* getParent() const
        {
            return loadSave != nullptr && loadSave->host != nullptr ? loadSave->host->getEditorComponent() : nullptr;
        }

        juce::WeakReference<LoadSave> loadSave;
    };

    //==============================================================================================
    // One multi-file save. It owns itself from the first question to the final message and runs
    // entirely on the message thread, one record after the other, as the answers arrive.
    class FileSaveRun
    {
    public:
        FileSaveRun (juce::Array<FilenameAndDatastring> recordsToSave,
                     LoadSave* owner,
                     std::shared_ptr<DatastringImportDialogs> dialogsToUse,
                     std::function<void (const DatastringImport::SaveSummary&)> onFinished)
            : records (std::move (recordsToSave)), loadSave (owner),
              dialogs (std::move (dialogsToUse)), finished (std::move (onFinished))
        {
        }

        void start()
        {
            juce::WeakReference<FileSaveRun> self (this);
            dialogs->askToSaveAll ([self] (bool yes)
            {
                if (auto* run = self.get())
                {
                    if (! yes)
                        return run->end (false);

                    run->summary.confirmed = true;
                    run->processRecords();
                }
            });
        }

    private:
        enum OverwriteChoice { notAsked = 0, alwaysOverwrite = 1, neverOverwrite = 2, askForEach = 3 };

        void processRecords()
        {
            while (next < records.size())
            {
                auto& record = records.getReference (next);

                if (! record.isValid())
                {
                    ++next;
                    continue;
                }

                const juce::File target (record.filename);

                if (! target.existsAsFile())
                {
                    write (record, target);
                    ++next;
                    continue;
                }

                switch (choice)
                {
                    case alwaysOverwrite:
                        write (record, target);
                        ++next;
                        continue;

                    case neverOverwrite:
                        ++summary.keptExisting;
                        ++next;
                        continue;

                    case askForEach:
                        return chooseTarget (record);

                    case notAsked:
                    default:
                        return askOverwrite();
                }
            }

            end (true);
        }

        void askOverwrite()
        {
            juce::WeakReference<FileSaveRun> self (this);
            dialogs->askHowToOverwrite ([self] (int answer)
            {
                if (auto* run = self.get())
                {
                    run->choice = answer == 1 ? alwaysOverwrite : (answer == 2 ? neverOverwrite : askForEach);
                    run->processRecords();
                }
            });
        }

        void chooseTarget (const FilenameAndDatastring& record)
        {
            juce::WeakReference<FileSaveRun> self (this);
            const juce::File original (record.filename);

            dialogs->chooseOverwriteTarget (original, [self, original] (juce::File chosen)
            {
                if (auto* run = self.get())
                {
                    auto& current = run->records.getReference (run->next);

                    if (chosen == juce::File())
                    {
                        ++run->summary.keptExisting;
                    }
                    else
                    {
                        if (chosen.getFileExtension() != original.getFileExtension())
                            chosen = chosen.withFileExtension (original.getFileExtension());

                        run->write (current, chosen);
                    }

                    ++run->next;
                    run->processRecords();
                }
            });
        }

        void write (const FilenameAndDatastring& record, const juce::File& target)
        {
            const auto text = LoadSave::convertDatastringToString (record.datastring);

            if (text.isEmpty())
            {
                ++summary.failed;
                return;
            }

            target.getParentDirectory().createDirectory();

            if (const auto written = WholeFileWriter::replaceWithText (target, text, "\r\n"); written.wasOk())
            {
                ++summary.written;
            }
            else
            {
                ++summary.failed;
                summary.failures.add (written.getErrorMessage());
            }
        }

        void end (bool showResult)
        {
            if (showResult)
            {
                if (summary.written > 0)
                    announceNewPresets();

                juce::String title;
                const auto text = DatastringImport::describeSave (summary, title);
                dialogs->showMessage (title, text);
            }

            if (finished)
                finished (summary);

            delete this;
        }

        void announceNewPresets()
        {
            if (auto* owner = loadSave.get(); owner != nullptr && owner->host != nullptr)
                owner->host->presetFilesWereAdded();
        }

        juce::Array<FilenameAndDatastring> records;
        juce::WeakReference<LoadSave> loadSave;
        std::shared_ptr<DatastringImportDialogs> dialogs;
        std::function<void (const DatastringImport::SaveSummary&)> finished;
        DatastringImport::SaveSummary summary;
        OverwriteChoice choice = notAsked;
        int next = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (FileSaveRun)
    };

    // The file service of the plug-in model that owns the page; a page only knows its host as the
    // owner of its patterns, and that owner serves files too.
    LoadSave* getLoadSaveOf (PageModel* page)
    {
        auto* owner = page != nullptr ? dynamic_cast<LoadSaveHost*> (page->host) : nullptr;
        return owner != nullptr ? owner->getLoadSave() : nullptr;
    }

    // The page of a datastring, decoded and parsed once. Patch scripts of a library start from a
    // few presets: unpacking and parsing the same one for every page built from a script cost more
    // than the script itself. Pages are only read from the tree, so one tree serves every thread.
    std::shared_ptr<juce::XmlElement> parsePageDatastring (const juce::String& datastring)
    {
        static std::mutex lock;
        static std::map<juce::String, std::shared_ptr<juce::XmlElement>, StringTools::ByteOrder> parsed;
        constexpr size_t capacity = 32;

        {
            const std::lock_guard<std::mutex> guard (lock);
            if (const auto found = parsed.find (datastring); found != parsed.end())
                return found->second;
        }

        const auto xmlText = LoadSave::convertDatastringToString (datastring);
        if (xmlText.isEmpty())
            return {};

        std::shared_ptr<juce::XmlElement> element (OutsideXml::parse (xmlText).element.release());
        if (element == nullptr)
            return {};

        const std::lock_guard<std::mutex> guard (lock);
        if (parsed.size() >= capacity)
            parsed.clear();
        parsed.emplace (datastring, element);
        return element;
    }

    // What quietly reading the page of a datastring leaves, as a preset (null where none stands for
    // the reading). A render builds every page of a patch library from a few presets, and applying
    // one costs far less than reading the page's XML again.
    class QuietReadings
    {
    public:
        // found is false when the datastring was never read quietly.
        std::shared_ptr<const PageXmlFormat::PagePreset> find (const juce::String& datastring, bool& found)
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto entry = presets.find (datastring);
            found = entry != presets.end();
            return found ? entry->second : nullptr;
        }

        void keep (const juce::String& datastring, std::shared_ptr<const PageXmlFormat::PagePreset> preset)
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (presets.size() >= capacity)
                presets.clear();
            presets.emplace (datastring, std::move (preset));
        }

    private:
        static constexpr size_t capacity = 32;
        std::mutex lock;
        std::map<juce::String, std::shared_ptr<const PageXmlFormat::PagePreset>, StringTools::ByteOrder> presets;
    };

    QuietReadings& quietReadings()
    {
        static QuietReadings readings;
        return readings;
    }
}

//==================================================================================================
juce::StringArray DatastringImport::getAcceptedTypeIds()
{
    // Asked for every page a patch script builds.
    static const juce::StringArray accepted = []() -> juce::StringArray
    {
        const juce::String projectName (BuildIdentity::projectName());
        const juce::String variant (BuildIdentity::productVariantCode());

        if (projectName == "Tessivane")
            return { "tvp1" };

        if (projectName == "CinderMoor" || variant == "2")
            return { "wdp1", "tvp1" };

        return { "theType" };
    }();

    return accepted;
}

juce::String DatastringImport::describeSave (const SaveSummary& summary, juce::String& title)
{
    if (summary.written > 0 && summary.keptExisting == 0 && summary.failed == 0)
    {
        title = "Success!";
        return "You can find the new files in the preset list now.";
    }

    juce::StringArray details;

    if (summary.written > 0)
        details.add ("Files saved: " + juce::String (summary.written) + ".");

    if (summary.keptExisting > 0)
        details.add ("Existing files kept: " + juce::String (summary.keptExisting) + ".");

    if (summary.failed > 0)
    {
        details.add ("Files that could not be written: " + juce::String (summary.failed) + ".");
        details.addArray (summary.failures);
    }

    if (summary.written > 0)
    {
        title = "Success!";
        return "You can find the new files in the preset list now.\n" + details.joinIntoString ("\n");
    }

    title = "No files saved";
    return "No file was written.\n" + details.joinIntoString ("\n");
}

DatastringImport::Outcome DatastringImport::importText (PageModel* page, const juce::String& text, bool allowMessages,
                                                        std::shared_ptr<DatastringImportDialogs> dialogs,
                                                        std::function<void (const SaveSummary&)> onSaveFinished)
{
    dialogs = std::make_shared<MessageThreadDialogs> (std::move (dialogs));

    // Bundles resolve below the presets folder; it must be known before any file name is made.
    LoadSave::initialiseDirectories();

    // Several files are offered only with messages allowed (the questions are then asked on the
    // message thread). A patch page is imported with messages off, often on the rendering thread:
    // it takes the first record, so a render never starts a file dialog, and needs no file names.
    juce::String datastring;

    if (allowMessages)
    {
        const auto records = LoadSave::getOnlyACertainTypeOfDatastring (
            LoadSave::getAllDatastringsAndFilenamesFromString (text, LoadSave::presetsDirectory),
            getAcceptedTypeIds());

        if (records.size() > 1)
        {
            (new FileSaveRun (records, getLoadSaveOf (page), std::move (dialogs), std::move (onSaveFinished)))->start();
            return Outcome::filesOffered;
        }

        if (! records.isEmpty())
            datastring = records.getReference (0).datastring;
    }
    else
    {
        datastring = LoadSave::getFirstDatastringOfAType (text, LoadSave::presetsDirectory, getAcceptedTypeIds());
    }

    if (datastring.isEmpty())
    {
        if (allowMessages)
            dialogs->showMessage ("No Data", "Sorry, no compatible data was found.");

        return Outcome::noCompatibleData;
    }

    const auto element = parsePageDatastring (datastring);

    if (element == nullptr)
        return Outcome::unreadablePage;

    // A page always has its plug-in model's LoadSave; a stand-in keeps a half-built model usable.
    auto* loadSave = getLoadSaveOf (page);
    std::unique_ptr<LoadSave> standIn;

    if (loadSave == nullptr)
    {
        standIn = std::make_unique<LoadSave> (page != nullptr ? page->host : nullptr, nullptr);
        loadSave = standIn.get();
    }

    // Without messages the page is mostly a render's, read again and again from the same few
    // datastrings: the preset of the first quiet reading stands for the later ones.
    const bool quiet = ! allowMessages && page != nullptr && PageXmlFormat::readsQuietly (*page);
    bool readBefore = false;

    if (quiet)
        if (const auto preset = quietReadings().find (datastring, readBefore); preset != nullptr && loadSave->applyPresetOfReading (page, *preset))
            return Outcome::pageApplied;

    if (loadSave->setPageModelFromXml (page, element.get(), false, false))
    {
        if (quiet && ! readBefore)
            quietReadings().keep (datastring, loadSave->takePresetOfReading (page, *element));

        return Outcome::pageApplied;
    }

    if (allowMessages)
        dialogs->showMessage ("Error", "Couldn't load the data. Reason:\n" + loadSave->getLastError());

    return Outcome::pageRejected;
}

std::shared_ptr<DatastringImportDialogs> DatastringImport::createDefaultDialogs (PageModel* page)
{
    return std::make_shared<JuceImportDialogs> (getLoadSaveOf (page));
}

//==================================================================================================
juce::String LoadSave::handleQorString (PageModel* page, juce::String text, bool allowMessages)
{
    DatastringImport::importText (page, text, allowMessages, DatastringImport::createDefaultDialogs (page));
    return {};
}
