#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"
#include "patterns/PageXmlFormat.h"
#include "persistence/TagGenerator.h"

#include <map>
#include <mutex>
#include <thread>

class LoadSaveHost;
class PluginModel;
class PageHost;
class PageModel;
class PatternModel;

// One datastring found in a bundle text, with the file it would be saved as. The tag and the
// validity are worked out on first request and kept.
struct FilenameAndDatastring
{
    juce::String filename;      // full path of the target file
    juce::String datastring;    // without group blanks and line breaks
    juce::String typeId;        // empty until asked for (and for invalid records)
    int valid = 0;              // 0 not known yet, 1 valid, -1 not valid

    bool isValid();
    juce::String getTypeId();
};

// The plug-in model's file service: page and pattern XML, datastrings, bundles and their import,
// the preset lists and the page tags. The datastring, bundle and list operations are static and
// stateless, so any thread may use them.
class LoadSave final : public TagGenerator
{
public:
    // pages: the host of the pages this object reads and writes (their patterns, the sub-project
    // part of their XML); owner: what settings and imports reach above. Either may be null.
    LoadSave (PageHost* pages, LoadSaveHost* owner);
    ~LoadSave();

    //==============================================================================================
    // Page and pattern XML through this object's page host. Returned elements belong to the caller.
    juce::XmlElement* getXmlForPageModel (PageModel* page, int index, bool withPresetName);
    juce::XmlElement* getXmlForPatternModel (PatternModel* pattern, int index);

    bool setPageModelFromXml (PageModel* page, juce::XmlElement* element, bool withPageSettings, bool withChannels);
    bool setPageModelFromFile (PageModel* page, juce::File file, bool withPageSettings, bool withChannels);
    bool setPatternModelFromXml (PatternModel* pattern, juce::XmlElement* element, bool stepsOnly, bool withChannel);

    // PageXmlFormat::takePresetOfReading through this object's page host, after setPageModelFromXml
    // (page, element, false, false) read the element; null without a page.
    std::unique_ptr<PageXmlFormat::PagePreset> takePresetOfReading (PageModel* page, const juce::XmlElement& element);
    // What setPageModelFromXml (page, element, false, false) does, for the element that gave the
    // preset: the preset applied where the reading goes quietly and the page host adds no part of
    // its own to pages. False, and nothing done, elsewhere.
    bool applyPresetOfReading (PageModel* page, const PageXmlFormat::PagePreset& preset);

    // The reason of the last failed read or settings write made on the calling thread; empty after
    // a successful page or pattern read. Kept per thread because the rendering and scan threads read
    // pages while the message thread loads files, and each caller must see its own reason.
    juce::String getLastError() const;
    void setLastError (const juce::String& text);

    //==============================================================================================
    // Page tags. The file tags of a page preset file ("Trigger:Single notes", ...), with the
    // package tag last; the page is parsed into a scratch page of this object, one request at a
    // time. text is not used.
    juce::StringArray generateTags (juce::File file, juce::String text) override;
    juce::String getPackageTagStringForFileOrDirectory (juce::File fileOrFolder) override;

    // The word tags of a live page ("chords", "syncopated", ...) in their fixed order; the patch
    // library uses them as patch tags. Reads the page's patterns only; "scaleUse" is given only
    // when asked for. Leaves the page's message switch off.
    juce::StringArray generateTags (PageModel* page, bool withScaleUse);

    //==============================================================================================
    // Preset and package lists of the presets folders. They only read folder listings; missing
    // folders give empty lists.
    static juce::StringArray getPresetsNew();
    static juce::StringArray getPresetsList (PluginModel* unused, juce::String package);
    static juce::String getPresetName (juce::File file, juce::File* folder);
    static juce::String getPresetNameOfFirstPresetInPackage (juce::String package);
    static juce::StringArray getPackagesList (PluginModel* unused);

    //==============================================================================================
    // Datastrings
    static juce::String create2charCheckstringFromString (juce::String text);
    static juce::String convertStringToDatastring (juce::String text, juce::String tag);
    static juce::String convertDatastringToString (juce::String datastring);
    static juce::String getTypeIdFromDatastring (juce::String datastring);
    static bool isValidDatastring (juce::String datastring);

    // Decompressed texts larger than this are treated as corrupt.
    static constexpr size_t maximumDecodedDatastringSize = 16 * 1024 * 1024;

    //==============================================================================================
    // Bundles
    static juce::Array<FilenameAndDatastring> getAllDatastringsAndFilenamesFromString (juce::String text, juce::File baseFolder);
    static juce::Array<FilenameAndDatastring> getOnlyACertainTypeOfDatastring (juce::Array<FilenameAndDatastring> records,
                                                                               juce::StringArray typeIds);
    // The datastring of the first record that getOnlyACertainTypeOfDatastring would keep of
    // getAllDatastringsAndFilenamesFromString (text, baseFolder); empty when it keeps none.
    static juce::String getFirstDatastringOfAType (juce::String text, juce::File baseFolder, const juce::StringArray& typeIds);

    //==============================================================================================
    // Import of pasted or stored page datastrings into a page, or as preset files.
    static juce::String handleQorString (PageModel* page, juce::String text, bool allowMessages);

    //==============================================================================================
    // settings.xml of the settings folder. loadSettings reads it into the owner's input transformer
    // and variables; saveSettings writes them and, when the file was written, makes every instance
    // of the process reload it. A failed write keeps the values in memory, leaves the reason in the
    // last-error text and returns false.
    bool loadSettings();
    bool saveSettings();

    //==============================================================================================
    // The data folders, shared by every instance of the process. They are fixed by the first call of
    // initialiseDirectories (every instance makes it before it reads them); only lastPresetsDirectory
    // and explicitPresetList change afterwards.
    static void initialiseDirectories();

    static juce::File baseDirectory;
    static juce::File patternsDirectory;
    static juce::File presetsNewDirectory;
    static juce::File presetsDirectory;
    static juce::File dataDirectory;
    static juce::File lastPresetsDirectory;
    static juce::File settingsDirectory;
    static juce::File baseDirectoryShared;
    static juce::File lastChordProgressionsDirectoryShared;
    static juce::File ownChordProgressionsDirectoryShared;
    static juce::StringArray explicitPresetList;

    //==============================================================================================
    PageHost* pageHost = nullptr;
    LoadSaveHost* host = nullptr;
    // The root element's name and version of the whole-plugin state.
    juce::String rootName { "CinderMoor" };
    juce::String version { "1.0" };
    // The page reader accepts pages of every version only in this variant; tests switch it.
    juce::String productVariantCode { BuildIdentity::productVariantCode() };

private:
    PageXmlFormat::Context pageXmlContext() const;

    mutable std::mutex lastErrorLock;
    std::map<std::thread::id, juce::String> lastErrors;   // threads whose last read failed

    // Scratch page of the file tags, created on the first request; the lock keeps two scans (or a
    // scan and a package browser) from loading into it at once.
    std::mutex tagPageLock;
    std::unique_ptr<PageModel> tagPage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoadSave)
    JUCE_DECLARE_NON_COPYABLE (LoadSave)
};
