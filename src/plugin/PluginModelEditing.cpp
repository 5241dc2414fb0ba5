#include "plugin/PluginModel.h"
#include "plugin/HostWindowScale.h"
#include "subprojects/SubProject.h"
#include "foundation/OutsideXml.h"

#include "foundation/PlatformServices.h"
#include "foundation/SaveChooser.h"
#include "foundation/WholeFileWriter.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "patterns/PageMessages.h"
#include "plugin/PluginMessages.h"

namespace
{
    // Takes ownership of the element, which is freed on return. Null gives an empty string, which
    // the paste methods read as nothing to paste.
    juce::String toDocumentText (std::unique_ptr<juce::XmlElement> element)
    {
        if (element == nullptr)
            return {};

        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        return element->toString (format);
    }

    // Both texts promise that a failed save leaves the old file intact, so they hold only as long
    // as writeDocument replaces a file as a whole or not at all.
    const char* const pageNotSavedText = "The page couldn't be saved; the file keeps what it held before.";
    const char* const patternNotSavedText = "The pattern couldn't be saved; the file keeps what it held before.";

    // Page and pattern files are 8-bit text with "\r\n" line ends.
    juce::Result writeDocument (const juce::File& file, const juce::String& text)
    {
        return WholeFileWriter::replaceWithText (file, text, "\r\n");
    }

    // The name is the path below the presets directory, with forward slashes on every platform and
    // without the extension: "Bass\Slow.pge" there becomes "Bass/Slow". A file outside that
    // directory is not refused; its name then holds steps such as "../".
    juce::String presetNameFor (const juce::File& file)
    {
        auto name = file.getRelativePathFrom (LoadSave::presetsDirectory).replaceCharacter ('\\', '/');
        return name.endsWithIgnoreCase (".pge") ? name.dropLastCharacters (4) : name;
    }

    // The path the user chose in the platform's file chooser; empty when cancelled.
    juce::String choosePath (const char* title, const juce::File& start, const char* patterns, juce::Component* parent)
    {
        PlatformServices::FileRequest request;
        request.title = title;
        request.startingPoint = start;
        request.patterns = patterns;
        request.parent = parent;

        const auto files = PlatformServices::get().chooseFiles (request);
        return files.isEmpty() ? juce::String() : files.getFirst().getFullPathName();
    }

    // The file to save to, proposed under a free name; an existing one only once the user agreed
    // to replace it. Empty when cancelled.
    juce::String chooseSavePath (const juce::File& proposed, const char* patterns, juce::Component* parent,
                                 const std::function<juce::File (const juce::File&)>& toTarget)
    {
        PlatformServices::FileRequest request;
        request.title = "Save as...";
        request.startingPoint = proposed;
        request.patterns = patterns;
        request.parent = parent;
        return SaveChooser::chooseFileToSave (request, toTarget).getFullPathName();
    }

    // Where a page save writes the chosen path.
    juce::File pageFileFor (juce::String path)
    {
        // Mapping a path twice gives the same file as mapping it once: "a" becomes "a.pge", which
        // then passes this test. savePage relies on that, as its path is mapped for the chooser
        // and again in writePageFile.
        if (! path.toLowerCase().endsWith (".pge"))
            path += ".pge";
        // JUCE drops characters that it holds illegal in a path, '?' and '*' among them, so the
        // file can be named differently from what was typed.
        return juce::File (juce::File::createLegalPathName (path));
    }
}

//==================================================================================================
int PluginModel::getUnscaledPluginWidth()
{
    // A sub-project's -1 stands for no width of its own. Any other value is taken as it is,
    // without the range test below.
    if (subProject != nullptr)
        return subProject->unscaledWidth == -1 ? 1100 : subProject->unscaledWidth;

    const int width = getIntVariable ("uiWidth", 0);
    const int height = getIntVariable ("uiHeight", 0);
    // The stored sizes count only as a pair: a width of 800 with a height of 0 gives 1100 here and
    // 660 for the height, not 800 by 660.
    return width > 10 && height > 10 ? width : 1100;
}

int PluginModel::getUnscaledPluginHeight()
{
    if (subProject != nullptr)
        return subProject->unscaledHeight == -1 ? 660 : subProject->unscaledHeight;

    const int width = getIntVariable ("uiWidth", 0);
    const int height = getIntVariable ("uiHeight", 0);
    // Keep this test the same as in getUnscaledPluginWidth, or a stored size could be combined
    // with a default one.
    return width > 10 && height > 10 ? height : 660;
}

namespace
{
    // The window the editor is shown in when it is a window of the program's own (the Standalone
    // app's, with its title bar and border), not a host's.
    juce::ResizableWindow* ownWindowOf (juce::Component& editor)
    {
        auto* window = dynamic_cast<juce::ResizableWindow*> (editor.getTopLevelComponent());
        // A component without a parent is its own top level, so the editor itself can come back
        // here; that is no window around it.
        return window != nullptr && window != &editor ? window : nullptr;
    }

    // JUCE gives screen bounds divided by the desktop's global scale. Multiplying takes that out:
    // a window 800 wide at scale 1.5 is looked up as 1200. The area that comes back is in these
    // unscaled units too, so a caller that places windows has to divide it by the scale.
    juce::Rectangle<int> userAreaAround (juce::Component& window)
    {
        const auto scale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
        return PlatformServices::get().getDisplayUserArea ((window.getScreenBounds().toDouble() * scale).toNearestInt());
    }
}

// Lowers the chosen scale until the editor and its frame fit the display's user area; a smaller
// choice is not raised. For 1100 by 660 without a frame in an area of 1920 by 1040, the height
// decides: 1040 / 660 is rounded down to 1.575, so 2.0 becomes 1.575 and 1.0 stays. Without an
// editor or a known area the choice comes back unchanged.
double PluginModel::getUiScaleThatFits (double chosen)
{
    if (editor == nullptr)
        return chosen;

    juce::BorderSize<int> frame;
    auto* window = ownWindowOf (*editor);
    if (window != nullptr)
        frame = window->getContentComponentBorder();

    const auto area = userAreaAround (window != nullptr ? static_cast<juce::Component&> (*window) : *editor);
    if (area.isEmpty())
        return chosen;

    // The frame is drawn by the program and scales with the editor. Rounded down, so that the
    // window's rounded size stays inside.
    const double widthAtOne = getUnscaledPluginWidth() + frame.getLeftAndRight();
    const double heightAtOne = getUnscaledPluginHeight() + frame.getTopAndBottom();
    const double fits = std::floor (std::min (area.getWidth() / widthAtOne, area.getHeight() / heightAtOne) * 1000.0) / 1000.0;
    // Fitting stops at smallestFittedUiScale, even if the window then overhangs a tiny display. A
    // choice below that limit is kept as it is, because both minima include it.
    return std::max (std::min (chosen, fits), std::min (chosen, smallestFittedUiScale));
}

// Shows the editor at scaleFactor or the largest scale that fits. With onlyResize the desktop
// scale and the stored setting stay as they are. Without an editor nothing happens, so the choice
// is not stored either.
void PluginModel::setUiScaling (double scaleFactor, bool onlyResize)
{
    if (editor == nullptr)
        return;

    const int w = getUnscaledPluginWidth();
    const int h = getUnscaledPluginHeight();
    const double shown = getUiScaleThatFits (scaleFactor);
    auto& desktop = juce::Desktop::getInstance();

    const auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor);
    const auto wrapperType = pluginEditor != nullptr ? pluginEditor->processor.wrapperType
                                                     : juce::AudioProcessor::wrapperType_Undefined;
    if (scalesInsideHostWindow (hostedAsVst3, wrapperType))
    {
        // The desktop scale still acts on the editor here, so its inverse cancels it. At a desktop
        // scale of 2 and a shown scale of 1.5, a width of 1100 is set as 825 and appears as 1650.
        const double inverse = 1.0 / (double) desktop.getGlobalScaleFactor();

        // Setting the editor's size can run its layout at once, which should not meet the
        // transform of the previous scale.
        if (rootView != nullptr)
            rootView->setTransform ({});

        editor->setSize ((int) (w * shown * inverse), (int) (h * shown * inverse));

        if (rootView != nullptr)
        {
            // The root view keeps its unscaled size and lays out in those units; the transform
            // alone enlarges or shrinks it.
            rootView->setSize (w, h);
            rootView->setTransform (juce::AffineTransform::scale ((float) (inverse * shown)));
            // JUCE calls resized() by itself only when the size changes, and w by h is often the
            // size it already has.
            rootView->resized();
        }
    }
    else
    {
        // The desktop scale alone scales the editor. The wrappers' windows follow the desktop scale
        // around an editor that keeps its size, so an editor of the scaled size would be scaled twice.
        editor->setSize (w, h);

        if (! onlyResize)
            desktop.setGlobalScaleFactor ((float) shown);

        if (auto* window = ownWindowOf (*editor); window != nullptr && window->isOnDesktop())
        {
            // the whole units inside the area, so that no rounding puts an edge outside
            const auto scale = (double) desktop.getGlobalScaleFactor();
            // Reads the desktop scale after the change above, so that the area is in the units the
            // window's bounds now use: 1920 at scale 1.5 is 1280.
            const auto area = userAreaAround (*window).toDouble() / scale;
            const auto inside = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                                          (int) std::floor (area.getRight()),
                                                                          (int) std::floor (area.getBottom()));
            // constrainedWithin also shrinks a rectangle that is larger than the area. Only the
            // position is taken from it, since the window's size follows from the editor and the
            // scale.
            if (! inside.isEmpty())
                window->setTopLeftPosition (window->getBounds().constrainedWithin (inside).getPosition());
        }

        if (rootView != nullptr)
            rootView->repaint();
    }

    if (onlyResize)
        return;

    // the user's choice, even while the display shows less of it
    doubleVariables.set ("uiScaleFactor", scaleFactor);
    if (loadSave != nullptr)
        loadSave->saveSettings();
}

//==================================================================================================
void PluginModel::copyPage (PageModel* page, int index, bool internal)
{
    if (page == nullptr)
        return;

    // An index of -1 stands for the current page. The buffers hold text rather than the page, so
    // later edits do not change what gets pasted.
    const auto text = toDocumentText (std::unique_ptr<juce::XmlElement> (
        loadSave->getXmlForPageModel (page, index == -1 ? currentPageNumber.load() : index, true)));

    if (internal)
    {
        // An internal copy has its own buffer: it neither replaces the page the user copied nor
        // announces that pasting is possible.
        internalPageCopyBuffer = text;
        return;
    }

    pageCopyBuffer = text;
    sendActionMessage (PluginModelMessages::pastePageIsPossibleNow);
}

// Parses the buffer afresh each time, so one copy can be pasted repeatedly. Text that does not
// parse leaves the page untouched, and the host is not informed.
void PluginModel::pasteToPage (PageModel* page, bool internal)
{
    const auto& text = internal ? internalPageCopyBuffer : pageCopyBuffer;
    if (page == nullptr || text.isEmpty())
        return;

    const auto element = OutsideXml::parse (text).element;
    if (element == nullptr)
        return;

    loadSave->setPageModelFromXml (page, element.get(), true, true);
    informHostAboutChanges();
}

void PluginModel::copyPattern (PatternModel* pattern)
{
    if (pattern == nullptr)
        return;

    patternCopyBuffer = toDocumentText (std::unique_ptr<juce::XmlElement> (loadSave->getXmlForPatternModel (pattern, 0)));
    sendActionMessage (PluginModelMessages::pastePatternIsPossibleNow);
}

void PluginModel::pasteToPattern (PatternModel* pattern)
{
    if (pattern == nullptr || patternCopyBuffer.isEmpty())
        return;

    if (const auto element = OutsideXml::parse (patternCopyBuffer).element)
        loadSave->setPatternModelFromXml (pattern, element.get(), true, true);
}

void PluginModel::loadPage (PageModel* page, int)
{
    const auto path = choosePath ("Choose a file to open...", LoadSave::presetsDirectory, "*.pge; *.qor", rootView);
    if (page == nullptr || path.isEmpty())
        return;

    // Only the last three letters are compared, in either case. Any other path goes to
    // loadPageFromFilename, whatever its extension.
    if (path.toLowerCase().endsWith ("qor"))
    {
        const juce::File file (path);
        if (file.existsAsFile())
            if (const auto text = OutsideXml::readTextFile (file, OutsideXml::Limits().maximumBytes); text.isNotEmpty())
                LoadSave::handleQorString (page, text, true);
        return;
    }

    loadPageFromFilename (page, path);
}

void PluginModel::savePage (PageModel* page, int index)
{
    if (page == nullptr)
        return;

    // the text is made before the dialog opens: what is saved is the page as it was when asked
    const auto text = toDocumentText (std::unique_ptr<juce::XmlElement> (
        loadSave->getXmlForPageModel (page, index == -1 ? currentPageNumber.load() : index, false)));

    // The chooser gets the same name mapping that writePageFile applies, so both deal with the
    // same file. A cancelled dialog gives an empty path, on which writePageFile returns.
    writePageFile (page,
                   chooseSavePath (SaveChooser::freeFileName (LoadSave::lastPresetsDirectory, "preset", ".pge"), "*.pge",
                                   rootView, [] (const juce::File& chosen) { return pageFileFor (chosen.getFullPathName()); }),
                   text);
}

// The file is written first: on failure the remembered folder, the tag browser's data and the
// page's name all stay as they were.
void PluginModel::writePageFile (PageModel* page, const juce::String& chosen, const juce::String& text)
{
    if (chosen.isEmpty())
        return;

    const auto file = pageFileFor (chosen);
    if (const auto written = writeDocument (file, text); written.failed())
    {
        showAttentionMessage (juce::String (pageNotSavedText) + "\n\n" + written.getErrorMessage());
        return;
    }

    auto folder = file.getParentDirectory();
    if (folder.exists() && ! folder.isDirectory())
        folder = folder.getParentDirectory();

    // The presets directory is not a child of itself, so a page saved directly in it takes the
    // fallback, with the same result. Folders outside it are not remembered.
    LoadSave::lastPresetsDirectory = folder.isDirectory() && folder.isAChildOf (LoadSave::presetsDirectory)
                                         ? folder
                                         : LoadSave::presetsDirectory;

    if (loadSave != nullptr && loadSave->productVariantCode == "0" && tagBrowserDataModel != nullptr)
    {
        // The rescan comes before the message below, so that listeners hear of the change after
        // it.
        tagBrowserDataModel->scanBaseDirectoryNonThreaded (nullptr);
        tagBrowserDataModel->rescannedSinceCreation = true;
    }

    // This is the page shown now, which need not be the one that was saved; it has to be open for
    // messages.
    if (auto* current = pages[currentPageNumber]; current != nullptr && current->isMessageGateOpen())
    {
        informHostAboutChanges();
        current->sendActionMessage (PageMessages::thePresetListHasChanged);
    }

    // gives the preset list time to follow before the page takes its new name
    for (int i = 0; i < 40; ++i)
        juce::Thread::sleep (10);

    // Comes after 40 waits of 10 ms, about 400 ms in all, on the calling thread.
    page->setPresetName (presetNameFor (file));
}

void PluginModel::loadPattern (PatternModel* pattern)
{
    const auto path = choosePath ("Choose a file to open...", LoadSave::patternsDirectory, "*.ptn", rootView);
    if (pattern == nullptr || path.isEmpty())
        return;

    const auto element = OutsideXml::parseFile (juce::File (path)).element;
    if (element == nullptr)
        return;

    // A refused pattern is reported only when loadSave gives a reason.
    if (! loadSave->setPatternModelFromXml (pattern, element.get(), true, true) && loadSave->getLastError().isNotEmpty())
        showAttentionMessage ("Couldn't load file. Reason:\n" + loadSave->getLastError());
}

void PluginModel::savePattern (PatternModel* pattern)
{
    if (pattern == nullptr)
        return;

    // Made before the dialog opens, as in savePage, so edits during the dialog are not saved.
    const auto text = toDocumentText (std::unique_ptr<juce::XmlElement> (loadSave->getXmlForPatternModel (pattern, 0)));

    // exactly the chosen name: no extension is added
    const auto path = chooseSavePath (SaveChooser::freeFileName (LoadSave::patternsDirectory, "pattern", ".ptn"), "*.ptn",
                                      rootView, {});
    if (path.isEmpty())
        return;
    if (const auto written = writeDocument (juce::File (path), text); written.failed())
        showAttentionMessage (juce::String (patternNotSavedText) + "\n\n" + written.getErrorMessage());
}
