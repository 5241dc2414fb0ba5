#pragma once

#include "TestSupport.h"
#include "foundation/PlatformServices.h"

#include <deque>
#include <utility>

namespace testsupport
{
    // Platform services that record every request and answer from queues the test fills. While it
    // exists it is the program's platform services. Unanswered requests get the "dismissed" answer:
    // no menu item, no file, the second button.
    class RecordingPlatformServices : public PlatformServices
    {
    public:
        RecordingPlatformServices() : scope (*this) {}

        struct Box
        {
            juce::String kind;   // "message", "okCancel" or "window"
            juce::String title, message, button1, button2;
            juce::Component* associatedComponent = nullptr;
            bool withCallback = false;
            bool onDesktop = false;   // windows: shown as a window of their own
            juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;   // message and OK/Cancel boxes
        };

        int showPopupMenu (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> area) override
        {
            juce::StringArray items, ticked, disabled;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                items.add (item.isSeparator ? "---" : item.text);
                if (item.isTicked)
                    ticked.add (item.text);
                if (! item.isEnabled && ! item.isSeparator && ! item.isSectionHeader)
                    disabled.add (item.text);
            }
            menus.add (items);
            shownMenus.push_back (menu);

            tickedMenuItems.add (ticked);
            disabledMenuItems.add (disabled);
            menuTargets.add (target);
            menuAreas.add (area);
            playWhileOpen();
            return pop (menuAnswers, 0);
        }

        juce::Array<juce::File> chooseFiles (const FileRequest& request) override
        {
            fileRequests.push_back (request);
            playWhileOpen();
            return pop (fileAnswers, juce::Array<juce::File>());
        }

        void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             const juce::String& button, juce::Component* associated) override
        {
            boxes.push_back ({ "message", title, message, button, {}, associated, false, false, icon });
        }

        bool showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& button1, const juce::String& button2, juce::Component* associated,
                              juce::ModalComponentManager::Callback* callback) override
        {
            boxes.push_back ({ "okCancel", title, message, button1, button2, associated, callback != nullptr, false, icon });
            if (whenAskedOkCancel)
                whenAskedOkCancel();
            const bool first = pop (okCancelAnswers, false);
            if (callback == nullptr)
                return first;

            // the framework owns a callback once a box runs; it answers after the call returned
            std::shared_ptr<juce::ModalComponentManager::Callback> owned (callback);
            juce::MessageManager::callAsync ([owned, first] { owned->modalStateFinished (first ? 1 : 0); });
            return false;
        }

        int runModalWindow (juce::Component& window) override
        {
            boxes.push_back ({ "window", window.getName(), {}, {}, {}, window.getParentComponent(), false });
            if (onModalWindow)
                return onModalWindow (window);
            return pop (windowAnswers, 0);
        }

        // The window really is modal; the scripted answer closes it once the caller has returned.
        void showModalWindow (juce::Component& window, std::function<void (int)> onResult) override
        {
            boxes.push_back ({ "window", window.getName(), {}, {}, {}, window.getParentComponent(), true, window.isOnDesktop() });
            window.enterModalState (false, juce::ModalCallbackFunction::create (std::move (onResult)), false);
            const int answer = pop (windowAnswers, 0);
            juce::Component::SafePointer<juce::Component> shown (&window);
            juce::MessageManager::callAsync ([shown, answer] { if (shown != nullptr) shown->exitModalState (answer); });
        }

        void copyTextToClipboard (const juce::String& text) override { clipboard = text; ++clipboardWrites; }
        juce::String getTextFromClipboard() override { return clipboard; }

        bool dragFileOut (const juce::File& file, juce::Component*) override
        {
            draggedFiles.add (file);
            return true;
        }

        bool openUrl (const juce::URL& url) override
        {
            openedUrls.add (url.toString (true));
            return true;
        }

        juce::String getPluginFormatName() override { return formatName; }

        juce::Rectangle<int> getDisplayUserArea (juce::Rectangle<int>) override { return displayUserArea; }

        int countBoxes (const juce::String& kind) const
        {
            return (int) std::count_if (boxes.begin(), boxes.end(), [&] (const Box& b) { return b.kind == kind; });
        }

        // answers, taken from the front
        std::deque<int> menuAnswers;
        std::deque<juce::Array<juce::File>> fileAnswers;
        std::deque<bool> okCancelAnswers;
        std::deque<int> windowAnswers;
        juce::String formatName { "Standalone" };
        // The screen every editor is on; large enough by default that no scale is reduced to fit.
        juce::Rectangle<int> displayUserArea { 0, 0, 100000, 100000 };
        // Plays the user of a modal window while it is open (set lists, press buttons); its result
        // is the window's. Without it the window gets the next of windowAnswers.
        std::function<int (juce::Component&)> onModalWindow;
        // Runs as an ok/cancel box is shown, before its answer is posted: what a test sees there is
        // what the user saw while asked.
        std::function<void()> whenAskedOkCancel;
        // Plays the host while a menu or a chooser waits for its answer (closes the editor, say);
        // runs once, for the next such request.
        std::function<void()> whileNextMenuOrChooserIsOpen;

        // what was asked
        juce::Array<juce::StringArray> menus;
        std::vector<juce::PopupMenu> shownMenus;   // with their ids, ticks and enabled states

        // per menu, the texts of its ticked and of its disabled items
        juce::Array<juce::StringArray> tickedMenuItems;
        juce::Array<juce::StringArray> disabledMenuItems;
        juce::Array<juce::Component*> menuTargets;
        juce::Array<juce::Rectangle<int>> menuAreas;
        std::vector<FileRequest> fileRequests;
        std::vector<Box> boxes;
        juce::String clipboard;
        int clipboardWrites = 0;
        juce::Array<juce::File> draggedFiles;
        juce::StringArray openedUrls;

    private:
        void playWhileOpen()
        {
            if (auto play = std::exchange (whileNextMenuOrChooserIsOpen, nullptr))
                play();
        }

        template <typename T>
        static T pop (std::deque<T>& queue, T fallback)
        {
            if (queue.empty())
                return fallback;
            auto value = queue.front();
            queue.pop_front();
            return value;
        }

        ScopedPlatformServices scope;
    };
}
