/*
 * Puts page and pattern XML through PageXmlFormat and keeps the reason of a failed read for the
 * thread that made it. The page functions build a fresh context from this object's page host and
 * variant code for each call. The reading functions pass a local error text down and store it
 * afterwards, so getLastError must be called on the thread that did the read, before its next one.
 */
#include "persistence/LoadSave.h"
#include "persistence/LoadSaveHost.h"

#include "patterns/PageHost.h"
#include "patterns/PageModel.h"

LoadSave::LoadSave (PageHost* pages, LoadSaveHost* owner)
    : pageHost (pages),
      host (owner)
{
    // Makes the shared block of the weak references now, while only the constructing thread
    // knows this object; imports started on other threads then only take references to it.
    juce::WeakReference<LoadSave> first (this);
}

// Defined here because the header only forward-declares PageModel, and destroying the scratch page
// needs the complete type.
LoadSave::~LoadSave() = default;

juce::String LoadSave::getLastError() const
{
    const std::lock_guard<std::mutex> lock (lastErrorLock);
    const auto found = lastErrors.find (std::this_thread::get_id());
    // The text is copied while the lock is still held; a thread without an entry gets an empty
    // string.
    return found != lastErrors.end() ? found->second : juce::String();
}

void LoadSave::setLastError (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (lastErrorLock);

    // Only threads with a pending reason keep an entry, so the map stays as small as the number of
    // threads whose last read failed.
    if (text.isEmpty())
        lastErrors.erase (std::this_thread::get_id());
    else
        lastErrors[std::this_thread::get_id()] = text;
}

PageXmlFormat::Context LoadSave::pageXmlContext() const
{
    // Read anew on each call, so a changed productVariantCode counts from the next read: "2" gives
    // true, anything else false.
    return { pageHost, productVariantCode == "2" };
}

//==================================================================================================
juce::XmlElement* LoadSave::getXmlForPageModel (PageModel* page, int index, bool withPresetName)
{
    return PageXmlFormat::getXmlForPageModel (page, index, withPresetName, pageXmlContext());
}

juce::XmlElement* LoadSave::getXmlForPatternModel (PatternModel* pattern, int index)
{
    return PageXmlFormat::getXmlForPatternModel (pattern, index);
}

bool LoadSave::setPageModelFromXml (PageModel* page, juce::XmlElement* element, bool withPageSettings, bool withChannels)
{
    juce::String error;
    const bool read = PageXmlFormat::setPageModelFromXml (page, element, withPageSettings, withChannels, pageXmlContext(), error);
    // Stored on success too: an empty error erases this thread's older reason.
    setLastError (error);
    return read;
}

std::unique_ptr<PageXmlFormat::PagePreset> LoadSave::takePresetOfReading (PageModel* page, const juce::XmlElement& element)
{
    return page != nullptr ? PageXmlFormat::takePresetOfReading (*page, element, pageXmlContext()) : nullptr;
}

bool LoadSave::applyPresetOfReading (PageModel* page, const PageXmlFormat::PagePreset& preset)
{
    const auto context = pageXmlContext();
    // Checked before the page is touched, so after false importText can still do the full XML
    // read. A null page host counts as having no extension.
    if (page == nullptr || ! PageXmlFormat::readsQuietly (*page) || (context.host != nullptr && context.host->getPageXmlExtension() != nullptr))
        return false;

    PageXmlFormat::applyPagePreset (*page, preset, context);
    // As after a successful read.
    setLastError ({});
    return true;
}

bool LoadSave::setPageModelFromFile (PageModel* page, juce::File file, bool withPageSettings, bool withChannels)
{
    juce::String error;
    const bool read = PageXmlFormat::setPageModelFromFile (page, file, withPageSettings, withChannels, pageXmlContext(), error);
    setLastError (error);
    return read;
}

bool LoadSave::setPatternModelFromXml (PatternModel* pattern, juce::XmlElement* element, bool stepsOnly, bool withChannel)
{
    juce::String error;
    const bool read = PageXmlFormat::setPatternModelFromXml (pattern, element, stepsOnly, withChannel, error);
    setLastError (error);
    return read;
}
