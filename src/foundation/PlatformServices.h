#pragma once

#include "JuceIncludes.h"

// Everything the program asks of the desktop that a test cannot click through: menus, file
// choosers, message and OK/Cancel boxes, the clipboard, dragging a file out to the host, opening a
// web address, and the name of the plug-in format the process runs in. The program reaches it only
// through PlatformServices::get(); tests install a recording fake with ScopedPlatformServices.
//
// Every call is made on the message thread. The synchronous calls run a modal loop, so they return
// only once the user has answered.
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;

    // A popup menu at the given screen area (size 0 at the mouse point for the usual case), owned by
    // target. The chosen item's id, 0 when dismissed.
    virtual int showPopupMenu (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> screenArea) = 0;

    struct FileRequest
    {
        juce::String title;
        juce::File startingPoint;   // a folder, or a file in it for the name to suggest
        juce::String patterns;      // "*.pge;*.qor"
        bool save = false;
        bool multiple = false;      // open only
        bool warnAboutOverwriting = false;
        juce::Component* parent = nullptr;
        bool folders = false;       // open only: a folder is chosen instead of files
    };

    // The chosen files; empty when cancelled. A request without a starting point opens in
    // firstFolder().
    virtual juce::Array<juce::File> chooseFiles (const FileRequest& request) = 0;

    // Where a chooser opens when nothing was chosen before: the user's documents folder, or the home
    // folder when there is none. Never the process's working folder, which is wherever the host or
    // the shell happened to be.
    static juce::File firstFolder();

    // A message box with one button; returns at once, the box stays until dismissed.
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                 const juce::String& buttonText, juce::Component* associatedComponent) = 0;

    // A two-button box. Without a callback it waits and returns true for the first button; with one
    // it returns false at once and the callback later receives 1 for the first button, 0 for the
    // second. associatedComponent may be null or vanish while the box is open.
    virtual bool showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& button1Text, const juce::String& button2Text,
                                  juce::Component* associatedComponent,
                                  juce::ModalComponentManager::Callback* callback) = 0;

    // Runs a window the caller has built (a question window) modally; its result.
    virtual int runModalWindow (juce::Component& window) = 0;

    // Makes a component the caller has built and placed (the onboarding panel) modal without
    // waiting; onResult receives its result once it leaves the modal state.
    virtual void showModalWindow (juce::Component& window, std::function<void (int)> onResult) = 0;

    virtual void copyTextToClipboard (const juce::String& text) = 0;
    virtual juce::String getTextFromClipboard() = 0;

    // Drags a file from source to wherever the user drops it (the host's timeline, a folder).
    // False when no drag could start.
    virtual bool dragFileOut (const juce::File& file, juce::Component* source) = 0;

    virtual bool openUrl (const juce::URL& url) = 0;

    // "VST3", "LV2", "Standalone", or "Undefined" outside a plug-in wrapper.
    virtual juce::String getPluginFormatName() = 0;

    // The user area (the screen without panels and docks) of the display that holds most of the
    // given screen area, both in the desktop's units at a global scale factor of 1.0; empty when
    // there is no display.
    virtual juce::Rectangle<int> getDisplayUserArea (juce::Rectangle<int> screenArea) = 0;

    // The services in force: a test's fake while one is installed, else the desktop's.
    static PlatformServices& get();

protected:
    friend class ScopedPlatformServices;
    static PlatformServices* installed;
};

// The desktop's services, on JUCE.
class JucePlatformServices : public PlatformServices
{
public:
    int showPopupMenu (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> screenArea) override;
    juce::Array<juce::File> chooseFiles (const FileRequest& request) override;
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                         const juce::String& buttonText, juce::Component* associatedComponent) override;
    bool showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                          const juce::String& button1Text, const juce::String& button2Text,
                          juce::Component* associatedComponent,
                          juce::ModalComponentManager::Callback* callback) override;
    int runModalWindow (juce::Component& window) override;
    void showModalWindow (juce::Component& window, std::function<void (int)> onResult) override;
    void copyTextToClipboard (const juce::String& text) override;
    juce::String getTextFromClipboard() override;
    bool dragFileOut (const juce::File& file, juce::Component* source) override;
    bool openUrl (const juce::URL& url) override;
    juce::String getPluginFormatName() override;
    juce::Rectangle<int> getDisplayUserArea (juce::Rectangle<int> screenArea) override;
};

// Puts other services in force for its lifetime (tests). Not nestable across threads.
class ScopedPlatformServices
{
public:
    explicit ScopedPlatformServices (PlatformServices& services);
    ~ScopedPlatformServices();

private:
    PlatformServices* previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedPlatformServices)
};
