/*
 * Supplies the desktop side of menus, file choosers, boxes, the clipboard and display queries,
 * with one static pointer deciding which implementation answers. Tools::showOkCancelBox may be
 * called from another thread: it moves to the message thread, goes through PlatformServices::get()
 * and, on the desktop, ends in either a native box or an AlertWindow. Boxes and menus that belong
 * to a component first ask MenuScale::scaledContentOf which inner component carries the scale, so
 * that they attach there. A box shown without waiting is released to JUCE's modal manager, which
 * deletes it, while a box that is waited for is destroyed by the code that ran it.
 */
#include "foundation/PlatformServices.h"
#include "foundation/JuceTools.h"
#include "foundation/MenuScale.h"

// Null means that the desktop's services answer. It is a plain pointer without a lock, so
// installing and reading it belong on one thread.
PlatformServices* PlatformServices::installed = nullptr;

PlatformServices& PlatformServices::get()
{
    if (installed != nullptr)
        return *installed;

    // Built on the first call that finds nothing installed, so a run that always has a fake in
    // place never creates it.
    static JucePlatformServices desktop;
    return desktop;
}

// The previous pointer is saved before the new one replaces it, so scopes nest: with A installed
// and then B, the end of B puts A back. They must end in reverse order, and the services must
// outlive the scope, as only their address is kept.
ScopedPlatformServices::ScopedPlatformServices (PlatformServices& services)
    : previous (PlatformServices::installed)
{
    PlatformServices::installed = &services;
}

ScopedPlatformServices::~ScopedPlatformServices()
{
    PlatformServices::installed = previous;
}

//==================================================================================================
namespace
{
    // A box holds the editor it belongs to, not the window around it: the Standalone app's close
    // button stays usable whatever box is up, as the user may always quit. A box that belongs to no
    // editor leaves the frames of the windows (title bars and their buttons) usable.
    class EditorModalBox : public juce::AlertWindow
    {
    public:
        EditorModalBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                        juce::Component* editor)
            : juce::AlertWindow (title, message, icon, MenuScale::scaledContentOf (editor)), held (editor)
        {
        }

        // JUCE asks this for a component outside the modal box; true lets the event through. While
        // the editor lives, only the editor and what it contains are blocked. Once it is deleted
        // the SafePointer reads null and the rule for boxes without an editor applies.
        bool canModalEventBeSentToComponent (const juce::Component* target) override
        {
            if (target == nullptr)
                return false;
            if (auto* editor = held.getComponent())
                return target != editor && ! editor->isParentOf (target);

            const auto* window = dynamic_cast<const juce::ResizableWindow*> (target->getTopLevelComponent());
            const auto* content = window != nullptr ? window->getContentComponent() : nullptr;
            // Outside the content component means the title bar and its buttons. A window without
            // content, or a top-level component that is no ResizableWindow, stays blocked.
            return content != nullptr && target != content && ! content->isParentOf (target);
        }

    private:
        juce::Component::SafePointer<juce::Component> held;
    };

    // The buttons and keys that the framework's own boxes give one and two buttons.
    std::unique_ptr<juce::AlertWindow> makeBox (const juce::String& title, const juce::String& message,
                                                juce::MessageBoxIconType icon, juce::Component* editor,
                                                const juce::String& button1, const juce::String& button2 = {})
    {
        auto box = std::make_unique<EditorModalBox> (title, message, icon, editor);
        // With one button, Return and Escape both close the box with result 0, the same number
        // that the second button of a two-button box gives.
        if (button2.isEmpty())
        {
            box->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
            return box;
        }

        const juce::KeyPress shortcut1 ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
        juce::KeyPress shortcut2 ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
        // Labels such as "Open" and "OK" would both claim the letter o. The first keeps it and the
        // second gets an empty key press, leaving it Escape and the mouse.
        if (shortcut1 == shortcut2)
            shortcut2 = juce::KeyPress();
        box->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), shortcut1);
        box->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), shortcut2);
        return box;
    }

    // One two-button box, shown on top of the component it belongs to, or as a window of its own
    // once the component is gone.
    struct AlertWindowInfo
    {
        juce::String title, message, button1, button2;
        juce::MessageBoxIconType iconType = juce::MessageBoxIconType::NoIcon;
        int returnValue = 0;
        juce::WeakReference<juce::Component> associatedComponent;
        juce::ModalComponentManager::Callback* callback = nullptr;
        bool modal = false;

        void show()
        {
            auto* component = associatedComponent.get();
            auto window = makeBox (title, message, iconType, component, button1, button2);
            window->setAlwaysOnTop (true);

            // inside what the editor shows, at its scale
            if (auto* content = MenuScale::scaledContentOf (component))
            {
                content->addAndMakeVisible (*window);
                window->setCentrePosition (content->getLocalBounds().getCentre());
            }

            // In the waiting case the unique_ptr still owns the window, which goes when show()
            // returns.
            if (modal)
            {
                returnValue = window->runModalLoop();
                return;
            }

            // From here the modal manager owns the window and the callback and deletes both after
            // dismissal. returnValue stays 0, so the caller sees false at once.
            window.release()->enterModalState (true, callback, true);
        }
    };
}

juce::Component* MenuScale::scaledContentOf (juce::Component* target)
{
    if (target == nullptr)
        return nullptr;

    // Down the wrappers that fill most of what holds them (the editor's viewport, beside its scroll
    // bars, and its content) to the first that a transform scales; the components inside the
    // editor's screens (a scaled picture on a tile) are never what the editor is shown at.
    for (auto* component = target; component != nullptr;)
    {
        juce::Component* filling = nullptr;
        const auto area = [component] (juce::Component& child)
        {
            const auto shown = child.getBoundsInParent().getIntersection (component->getLocalBounds());
            // Widened before multiplying, so that large bounds can't overflow an int.
            return (juce::int64) shown.getWidth() * shown.getHeight();
        };
        const auto whole = (juce::int64) component->getWidth() * component->getHeight();
        // A child must cover more than half of its holder to count: 800 x 600 in 1000 x 700 gives
        // 960000 against 700000 and passes. Among several such children the largest wins, and on a
        // tie the earlier one. A holder of zero size has no filling child, which ends the search.
        for (auto* child : component->getChildren())
            if (child->isVisible() && whole > 0 && area (*child) * 2 > whole && (filling == nullptr || area (*child) > area (*filling)))
                filling = child;
        if (filling == nullptr)
            break;
        // The determinant is the factor by which the transform changes area: a scale of 1.5 gives
        // 2.25, while a mere shift gives 1. The tolerance absorbs float rounding.
        if (std::abs (filling->getTransform().getDeterminant() - 1.0f) > 1.0e-4f)
            return filling;
        component = filling;
    }
    return target;
}

juce::PopupMenu::Options MenuScale::menuOptions (juce::Component* target, juce::Rectangle<int> screenArea)
{
    auto options = juce::PopupMenu::Options();
    if (auto* attachedTo = scaledContentOf (target))
        options = options.withTargetComponent (attachedTo);
    // Set after the target component, because withTargetComponent also sets the target area to
    // that component's own screen bounds, which would replace the area asked for.
    return options.withTargetScreenArea (screenArea);
}

int JucePlatformServices::showPopupMenu (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> screenArea)
{
    auto shown = menu;  // showing needs a menu of its own
    return shown.showMenu (MenuScale::menuOptions (target, screenArea));
}

juce::File PlatformServices::firstFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::Array<juce::File> JucePlatformServices::chooseFiles (const FileRequest& request)
{
    const auto start = request.startingPoint.getFullPathName().isEmpty() ? firstFolder() : request.startingPoint;
    juce::FileChooser chooser (request.title, start, request.patterns, true, false, request.parent);

    // Saving wins over the open-only options: a request with both folders and save set still
    // selects files, and multiple is ignored below.
    int flags = request.folders && ! request.save ? juce::FileBrowserComponent::canSelectDirectories
                                                  : juce::FileBrowserComponent::canSelectFiles;
    if (request.save)
        flags |= juce::FileBrowserComponent::saveMode;
    else
        flags |= juce::FileBrowserComponent::openMode;
    if (request.multiple && ! request.save)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    if (request.warnAboutOverwriting)
        flags |= juce::FileBrowserComponent::warnAboutOverwriting;

    if (! chooser.showDialog (flags, nullptr))
        return {};

    return chooser.getResults();
}

void JucePlatformServices::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                           const juce::String& message, const juce::String& buttonText,
                                           juce::Component* associatedComponent)
{
    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, buttonText, associatedComponent);
        return;
    }

    auto box = makeBox (title, message, icon, associatedComponent, buttonText);
    box->setAlwaysOnTop (true);
    // Not added to the editor's content, so it stays a window of its own. The last argument has it
    // deleted on dismissal; no callback is passed, as one button leaves nothing to report.
    box.release()->enterModalState (true, nullptr, true);
}

bool JucePlatformServices::showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                                            const juce::String& message, const juce::String& button1Text,
                                            const juce::String& button2Text, juce::Component* associatedComponent,
                                            juce::ModalComponentManager::Callback* callback)
{
    // The native call takes no button texts, so the two labels given here only reach the
    // AlertWindow built below.
    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
        return juce::NativeMessageBox::showOkCancelBox (icon, title, message, associatedComponent, callback);

    AlertWindowInfo info;
    info.title = title;
    info.message = message;
    info.associatedComponent = associatedComponent;
    info.iconType = icon;
    info.callback = callback;
    // Without a callback nobody could receive a later answer, so the box is waited for.
    info.modal = callback == nullptr;
    info.button1 = button1Text;
    info.button2 = button2Text;

    info.show();
    return info.returnValue != 0;
}

int JucePlatformServices::runModalWindow (juce::Component& window)
{
    return window.runModalLoop();
}

void JucePlatformServices::showModalWindow (juce::Component& window, std::function<void (int)> onResult)
{
    // The final false leaves the component undeleted when it is dismissed: the caller keeps
    // ownership and must keep it alive while it is modal.
    window.enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), false);
}

void JucePlatformServices::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String JucePlatformServices::getTextFromClipboard()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

bool JucePlatformServices::dragFileOut (const juce::File& file, juce::Component* source)
{
    // The false forbids the receiver to move the file, so the original stays where it is.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, source);
}

bool JucePlatformServices::openUrl (const juce::URL& url)
{
    return url.launchInDefaultBrowser();
}

juce::String JucePlatformServices::getPluginFormatName()
{
    return juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs());
}

juce::Rectangle<int> JucePlatformServices::getDisplayUserArea (juce::Rectangle<int> screenArea)
{
    // The framework's displays are measured in units of the current global scale.
    auto& desktop = juce::Desktop::getInstance();
    const auto scale = (double) desktop.getGlobalScaleFactor();
    const auto& displays = desktop.getDisplays();

    // Divided by the scale for the lookup and multiplied again on return: at 1.5, an x of 1500 is
    // looked up as 1000, and a user area 1280 wide comes back as 1920. An area on no display falls
    // back to the primary one.
    const auto* display = displays.getDisplayForRect ((screenArea.toDouble() / scale).toNearestInt());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};

    return (display->userArea.toDouble() * scale).toNearestInt();
}

//==================================================================================================
bool Tools::showOkCancelBox (juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message,
                             const juce::String& button1Text, const juce::String& button2Text,
                             juce::Component* associatedComponent,
                             juce::ModalComponentManager::Callback* callback)
{
    const auto first = button1Text.isNotEmpty() ? button1Text : TRANS ("OK");
    const auto second = button2Text.isNotEmpty() ? button2Text : TRANS ("Cancel");
    // The component may be deleted while a call from another thread waits its turn, so it is held
    // weakly and read only inside ask, on the message thread.
    juce::Component::SafePointer<juce::Component> component (associatedComponent);

    bool result = false;
    auto ask = [&]
    {
        result = PlatformServices::get().showOkCancelBox (iconType, title, message, first, second,
                                                          component.getComponent(), callback);
    };

    // Calling from another thread blocks until the function has run, which is what keeps the
    // locals captured by reference, and ask itself, alive. Such a caller must hold no lock that
    // the message thread needs, or both wait forever.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        ask();
    else
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* function) -> void* { (*static_cast<decltype (ask)*> (function))(); return nullptr; }, &ask);

    return result;
}
