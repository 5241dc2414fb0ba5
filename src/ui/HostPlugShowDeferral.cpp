#include "ui/HostPlugShowDeferral.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

// The host's GTK, GDK, GObject and Xlib functions, found in the process at run time: the plug-in
// links none of them, and most hosts have none loaded.
struct HostPlugShowDeferral::Gtk
{
    using GType = unsigned long;
    using XWindow = unsigned long;
    using Callback = void (*)();

    unsigned (*majorVersion)() = nullptr;
    void* (*defaultDisplay)() = nullptr;
    GType (*x11DisplayType)() = nullptr;
    void* (*xDisplayOf)(void*) = nullptr;
    int (*queryTree)(void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned*) = nullptr;
    int (*xFree)(void*) = nullptr;
    void* (*windowForId)(void*, XWindow) = nullptr;
    void (*userDataOf)(void*, void**) = nullptr;
    GType (*plugType)() = nullptr;
    int (*isInstanceOf)(void*, GType) = nullptr;
    int (*isEmbedded)(void*) = nullptr;
    void* (*parentOf)(void*) = nullptr;
    int (*isVisible)(void*) = nullptr;
    void (*show)(void*) = nullptr;
    void (*hide)(void*) = nullptr;
    unsigned long (*connect)(void*, const char*, Callback, void*, void*, int) = nullptr;
    void (*disconnect)(void*, unsigned long) = nullptr;
    void (*addWeakPointer)(void*, void**) = nullptr;
    void (*removeWeakPointer)(void*, void**) = nullptr;

    static constexpr int connectAfter = 1;

    bool load()
    {
       #if JUCE_LINUX || JUCE_BSD
        bool complete = true;
        const auto find = [&complete] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (RTLD_DEFAULT, name));
            complete = complete && function != nullptr;
        };

        find (majorVersion, "gtk_get_major_version");
        find (defaultDisplay, "gdk_display_get_default");
        find (x11DisplayType, "gdk_x11_display_get_type");
        find (xDisplayOf, "gdk_x11_display_get_xdisplay");
        find (queryTree, "XQueryTree");
        find (xFree, "XFree");
        find (windowForId, "gdk_x11_window_lookup_for_display");
        find (userDataOf, "gdk_window_get_user_data");
        find (plugType, "gtk_plug_get_type");
        find (isInstanceOf, "g_type_check_instance_is_a");
        find (isEmbedded, "gtk_plug_get_embedded");
        find (parentOf, "gtk_widget_get_parent");
        find (isVisible, "gtk_widget_get_visible");
        find (show, "gtk_widget_show");
        find (hide, "gtk_widget_hide");
        find (connect, "g_signal_connect_data");
        find (disconnect, "g_signal_handler_disconnect");
        find (addWeakPointer, "g_object_add_weak_pointer");
        find (removeWeakPointer, "g_object_remove_weak_pointer");

        // GTK 2 has the same plug but no frame clock, and nothing to avoid.
        return complete && majorVersion() == 3;
       #else
        return false;
       #endif
    }

    // The host's plug whose X11 window is the parent of editorWindow, if there is one that is not
    // embedded yet.
    void* unembeddedPlugHolding (XWindow editorWindow) const
    {
        auto* display = defaultDisplay();
        if (display == nullptr || isInstanceOf (display, x11DisplayType()) == 0)
            return nullptr;

        XWindow root = 0, parent = 0;
        XWindow* children = nullptr;
        unsigned numChildren = 0;
        if (queryTree (xDisplayOf (display), editorWindow, &root, &parent, &children, &numChildren) == 0)
            return nullptr;
        if (children != nullptr)
            xFree (children);

        auto* window = parent != 0 && parent != root ? windowForId (display, parent) : nullptr;
        if (window == nullptr)
            return nullptr;

        void* widget = nullptr;
        userDataOf (window, &widget);
        if (widget == nullptr || isInstanceOf (widget, plugType()) == 0)
            return nullptr;

        return isEmbedded (widget) == 0 && parentOf (widget) == nullptr ? widget : nullptr;
    }
};

HostPlugShowDeferral::HostPlugShowDeferral (void* editorWindow)
    : gtk (std::make_unique<Gtk>())
{
    if (editorWindow == nullptr || ! gtk->load())
        return;

    plug = gtk->unembeddedPlugHolding ((Gtk::XWindow) (juce::pointer_sized_uint) editorWindow);
    if (plug == nullptr)
        return;

    gtk->addWeakPointer (plug, &plug);
    showHandler = gtk->connect (plug, "show", reinterpret_cast<Gtk::Callback> (&HostPlugShowDeferral::plugShown),
                                this, nullptr, Gtk::connectAfter);
    embeddedHandler = gtk->connect (plug, "embedded", reinterpret_cast<Gtk::Callback> (&HostPlugShowDeferral::plugEmbedded),
                                    this, nullptr, 0);

    // A host that showed the plug before the editor was made.
    if (gtk->isVisible (plug) != 0)
        plugShown (plug, this);
}

HostPlugShowDeferral::~HostPlugShowDeferral()
{
    if (plug == nullptr)
        return;

    // Left as the host would have had it.
    const bool showAgain = hidPlug;
    auto* const watched = plug;
    stopWatching();
    if (showAgain)
        gtk->show (watched);
}

bool HostPlugShowDeferral::isWatching() const noexcept
{
    return plug != nullptr;
}

void HostPlugShowDeferral::plugShown (void* shownPlug, void* self)
{
    auto& deferral = *static_cast<HostPlugShowDeferral*> (self);
    if (deferral.gtk->isEmbedded (shownPlug) != 0 || deferral.gtk->parentOf (shownPlug) != nullptr)
        return;

    deferral.hidPlug = true;
    deferral.gtk->hide (shownPlug);
}

void HostPlugShowDeferral::plugEmbedded (void* embeddedPlug, void* self)
{
    auto& deferral = *static_cast<HostPlugShowDeferral*> (self);
    const bool showNow = deferral.hidPlug;
    deferral.stopWatching();
    if (showNow)
        deferral.gtk->show (embeddedPlug);
}

void HostPlugShowDeferral::stopWatching()
{
    if (plug == nullptr)
        return;

    gtk->disconnect (plug, showHandler);
    gtk->disconnect (plug, embeddedHandler);
    gtk->removeWeakPointer (plug, &plug);
    plug = nullptr;
    showHandler = 0;
    embeddedHandler = 0;
    hidPlug = false;
}
