#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiTools.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
    const juce::StringArray& headerDefaults()
    {
        // "Name" takes the patch's current name instead.
        static const juce::StringArray defaults { "", "", "", "", "1", "0", "0", "simple" };
        return defaults;
    }
}

//==================================================================================================
PatchPageModel::PatchPageModel (PatchModel* owner, int indexInPatch, juce::String pageScript)
    : pageIndex (indexInPatch),
      script (std::move (pageScript)),
      patchModel (owner),
      pluginModel (owner != nullptr ? owner->pluginModel : nullptr),
      services (owner != nullptr ? owner->services : nullptr)
{
}

PatchPageModel::~PatchPageModel() = default;

//==================================================================================================
PatchModel::PatchModel (PluginModel* owner, PatchScriptServices* generatorServices)
    : pluginModel (owner), services (generatorServices)
{
}

PatchModel::~PatchModel()
{
    for (auto& file : tempMidiFiles)
        if (file.getFullPathName().isNotEmpty() && file.exists())
            file.deleteFile();

    pages.clear();
}

const juce::StringArray& PatchModel::getHeaderKeys()
{
    static const juce::StringArray keys { "Name", "Tags", "Additional tags", "Remove tags", "NumberOfBeats",
                                          "PostprocessingVelocityRnd", "PostprocessingPositionRnd", "Type" };
    return keys;
}

void PatchModel::sendPatchMessage (const juce::String& message)
{
    if (services != nullptr && services->arePatchMessagesEnabled())
        sendActionMessage (message);
}

//==================================================================================================
void PatchModel::setModelFromScript (juce::String newScript)
{
    if (newScript == script)
        return;

    header.clear();
    const auto& keys = getHeaderKeys();
    for (int i = 0; i < keys.size(); ++i)
        header.set (keys[i], i == 0 ? name : headerDefaults()[i]);

    velocityBoost = 1.0f;
    pages.clear();
    script = newScript;

    juce::StringArray lines;
    lines.addLines (script);

    readHeader (lines);
    takeUniqueName();
    addTags (header["Tags"]);
    addTags (header["Additional tags"]);
    cutPages (lines);

    sendPatchMessage (PatchMessages::newScript);
}

std::shared_ptr<const PatchModel::ScriptReading> PatchModel::takeScriptReading() const
{
    auto reading = std::make_shared<ScriptReading>();
    reading->script = script;
    reading->header.reserve ((size_t) header.size());
    for (const auto& key : getHeaderKeys())
        if (header.contains (key))
            reading->header.emplace_back (key, header[key]);
    reading->tags = tags;
    for (auto* page : pages)
        reading->pageScripts.add (page->script);
    reading->autoBeatsAllowed = autoBeatsAllowed;
    return reading;
}

void PatchModel::setModelFromReading (const ScriptReading& reading)
{
    if (reading.script == script)
        return;

    header.clear();
    for (const auto& [key, value] : reading.header)
        header.set (key, value);

    velocityBoost = 1.0f;
    pages.clear();
    script = reading.script;
    autoBeatsAllowed = autoBeatsAllowed && reading.autoBeatsAllowed;

    takeUniqueName();
    // The reading's tags are the header's words in order of first mention, so adding them to the
    // tags held gives what adding the header's words does.
    if (acceptsTags)
        for (const auto& tag : reading.tags)
            tags.addIfNotAlreadyThere (tag);

    pages.ensureStorageAllocated (reading.pageScripts.size());
    for (int i = 0; i < reading.pageScripts.size(); ++i)
        pages.add (new PatchPageModel (this, i, reading.pageScripts[i]));

    sendPatchMessage (PatchMessages::newScript);
}

void PatchModel::readHeader (const juce::StringArray& lines)
{
    // A plain substring test over every line, page lines included: the library is written for it,
    // so a page line "setArpType: ARP_OCTAVE_CYCLE" also sets "Type". A key occurs in a line where
    // one of its colons follows the key's text, so each colon is compared with the keys' ends: one
    // pass over the line, no text built for lines that set nothing (nearly all of a patch's lines
    // are page lines).
    struct Key
    {
        juce::String name;
        std::string text;
    };
    static const std::vector<Key> keys = []
    {
        std::vector<Key> result;
        for (const auto& key : getHeaderKeys())
            result.push_back ({ key, key.toStdString() });
        return result;
    }();

    std::vector<bool> found (keys.size());

    for (const auto& line : lines)
    {
        const char* const text = line.toRawUTF8();
        bool any = false;

        for (const char* colon = std::strchr (text, ':'); colon != nullptr; colon = std::strchr (colon + 1, ':'))
        {
            const auto before = (size_t) (colon - text);
            for (size_t k = 0; k < keys.size(); ++k)
            {
                const auto& key = keys[k].text;
                if (before >= key.size() && std::memcmp (colon - key.size(), key.data(), key.size()) == 0)
                    found[k] = any = true;
            }
        }

        if (any)
        {
            const auto value = KeyValueStringPair::fromString (line.trim(), ":").value;
            for (size_t k = 0; k < keys.size(); ++k)
                if (found[k])
                {
                    header.set (keys[k].name, value);
                    found[k] = false;
                }
        }

        // The C library's search: the text's own search compares character by character, and
        // every line is searched.
        if (autoBeatsAllowed && std::strstr (text, "IfEvent") != nullptr)
            autoBeatsAllowed = false;
    }
}

void PatchModel::takeUniqueName()
{
    const auto baseName = header["Name"];
    displayName = baseName;

    const int n = services != nullptr ? services->countPatchWithBaseName (baseName) : 1;
    name = n <= 1 ? baseName : baseName + " " + juce::String (n).paddedLeft ('0', 3);
}

void PatchModel::cutPages (const juce::StringArray& lines)
{
    juce::String accumulated;
    int pageCounter = 0;
    bool pageStarted = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        accumulated << line << "\n";

        if (line.startsWith ("Page ") || i == lines.size() - 1)
        {
            if (pageStarted && accumulated.containsIgnoreCase ("page "))
                pages.add (new PatchPageModel (this, pageCounter++, accumulated));

            accumulated = line + "\n";
            pageStarted = true;
        }
    }
}

void PatchModel::addTags (juce::String text)
{
    if (! acceptsTags)
        return;

    for (auto word : StringTools::getStringArrayFromString (text, ",", false))
    {
        word = word.trim();
        if (word.isNotEmpty() && ! tags.contains (word))
            tags.add (word);
    }
}

void PatchModel::setName (juce::String newName)
{
    if (newName == name)
        return;

    name = newName;
    displayName = newName.trimCharactersAtEnd ("0123456789").trim();
    sendPatchMessage (PatchMessages::newName);
}

int PatchModel::getNumberOfBeats() const
{
    if (! header.contains ("NumberOfBeats"))
        return 1;

    return StringTools::readSaturatedInt (header["NumberOfBeats"]);
}

void PatchModel::setIsShowing (bool showing)
{
    if (showing == isShowing)
        return;

    isShowing = showing;
    sendPatchMessage (PatchMessages::showingChanged);
}

//==================================================================================================
void PatchModel::preparePages()
{
    if (pluginModel == nullptr)
        return;

    if (! pages.isEmpty())
    {
        // The plug-in pages outlive a render, and the page import leaves their octave shift alone:
        // the shift of an earlier render, of this patch or another, would add up with this one's.
        // The first preparation of a render starts every page it fills from the render's own shift;
        // a second one keeps the pitch the first applied.
        const bool firstPreparation = ! pitchShiftApplied;
        for (int j = 0; j < pages.size(); ++j)
            preparePage (*pages[j], j, firstPreparation);

        pluginModel->setCurrentPageNumber (0, false);
        return;
    }

    if (script.containsIgnoreCase ("simple:"))
    {
        pluginModel->setCurrentPageNumber (0, false);
        if (auto* target = pluginModel->pages[0])
            LoadSave::handleQorString (target, script, false);
        return;
    }

    if (script.contains ("FromFile:"))
        prepareFromFileScript();
}

void PatchModel::preparePage (PatchPageModel& patchPage, int pageNumber, bool startFromRenderShift)
{
    // A patch with more pages than the plug-in model has leaves the extra pages out.
    auto* target = pluginModel->pages[pageNumber];
    if (target == nullptr)
        return;

    pluginModel->setCurrentPageNumber (pageNumber, false);

    if (! patchPage.generated)
        patchPage.prepareForRender();

    patchPage.applyTo (*target);

    if (startFromRenderShift)
        target->setOctaveShift (renderOctaveShift);

    if (! pitchShiftApplied && patchPage.pitch != 0)
    {
        target->setOctaveShift (target->octaveShift + patchPage.pitch);
        pitchShiftApplied = true;
    }
}

void PatchModel::prepareFromFileScript()
{
    pluginModel->setCurrentPageNumber (0, false);

    juce::StringArray lines;
    lines.addLines (script);
    lines.trim();
    lines.removeEmptyStrings (true);

    juce::String path;
    for (auto& line : lines)
        if (line.contains ("FromFile:"))
            path = line.replace ("FromFile:", "").trim();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    if (auto* target = pluginModel->pages[0]; target != nullptr && pluginModel->loadSave != nullptr)
        pluginModel->loadSave->setPageModelFromFile (target, juce::File (path), false, true);
}

//==================================================================================================
std::shared_ptr<const RenderedClip> PatchModel::getClip() const
{
    const juce::SpinLock::ScopedLockType lock (clipLock);
    return clip;
}

void PatchModel::publishClip (std::shared_ptr<const RenderedClip> next)
{
    if (next == nullptr)
        next = std::make_shared<const RenderedClip>();

    std::shared_ptr<const RenderedClip> previous;
    {
        const juce::SpinLock::ScopedLockType lock (clipLock);
        previous = std::exchange (clip, std::move (next));
    }
    // previous is released here, outside the spin lock
}

void PatchModel::publishClip (juce::MidiFile midiFile, float gain)
{
    auto next = std::make_shared<RenderedClip>();
    next->midiFile = std::move (midiFile);
    next->velocityBoost = gain;
    publishClip (std::shared_ptr<const RenderedClip> (std::move (next)));
}

juce::Result PatchModel::writeMidiFileToFile (juce::File file)
{
    const auto taken = getClip();
    return MidiTools::writeMidiFile (taken->midiFile, file);
}

bool PatchModel::writeMidiToTempFile()
{
    if (pluginModel == nullptr)
        return false;

    const auto file = pluginModel->clipFolder.createClipFile();
    if (file == juce::File())
        return false;

    if (! writeMidiFileToFile (file))
    {
        // a partly written clip is ours to remove; nothing else ever stood under this new name
        file.deleteFile();
        return false;
    }

    tempMidiFiles.add (file);
    lastTempMidiFile = file.getFullPathName();
    return true;
}

//==================================================================================================
int PatchModel::getSeedFromText (const juce::String& text)
{
    // In 64 bits, so that the hash INT_MIN has the absolute value 2^31 (std::abs would overflow).
    const auto hash = (juce::int64) text.hashCode();
    juce::Random random (hash < 0 ? -hash : hash);
    const auto drawn = (juce::int64) random.nextInt();
    const auto magnitude = drawn < 0 ? -drawn : drawn;
    return (int) (magnitude % 99991);
}
