#include "UiTestSupport.h"

#include "ui/HostPlugShowDeferral.h"

#include <dlfcn.h>

// The Xlib calls the test makes (the test program links Xlib; its header would clash with the UI
// tests' own declaration of the error handler).
extern "C"
{
    void* XOpenDisplay (const char*);
    int XCloseDisplay (void*);
    unsigned long XDefaultRootWindow (void*);
    unsigned long XCreateSimpleWindow (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
    int XMapWindow (void*, unsigned long);
    int XDestroyWindow (void*, unsigned long);
    int XSync (void*, int);
}

// A GTK 3 host as jalv.gtk3's X11 wrapper builds it, in this process: a GtkPlug that holds the
// editor's X11 window, shown, then embedded in a GtkSocket of the host's window. GTK 3 is loaded
// at run time, as the plug-in finds it in a host.
namespace
{
    using Callback = void (*)();

    struct Gtk
    {
        int (*initCheck)(int*, char***) = nullptr;
        void* (*plugNew)(unsigned long) = nullptr;
        unsigned long (*plugId)(void*) = nullptr;
        int (*plugEmbedded)(void*) = nullptr;
        void* (*windowNew)(int) = nullptr;
        void* (*socketNew)() = nullptr;
        void (*socketAddId)(void*, unsigned long) = nullptr;
        void (*containerAdd)(void*, void*) = nullptr;
        void (*setSizeRequest)(void*, int, int) = nullptr;
        void (*show)(void*) = nullptr;
        void (*showAll)(void*) = nullptr;
        int (*isVisible)(void*) = nullptr;
        void (*destroy)(void*) = nullptr;
        void* (*frameClockOf)(void*) = nullptr;
        void (*requestPhase)(void*, int) = nullptr;
        unsigned long (*connect)(void*, const char*, Callback, void*, void*, int) = nullptr;
        void (*disconnect)(void*, unsigned long) = nullptr;
        int (*iterate)(void*, int) = nullptr;
        unsigned (*addTimeoutSeconds)(unsigned, int (*)(void*), void*) = nullptr;
        int (*removeSource)(unsigned) = nullptr;

        static constexpr int layoutPhase = 1 << 3;

        bool load()
        {
            if (dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL) == nullptr)
                return false;

            bool complete = true;
            const auto find = [&complete] (auto& function, const char* name)
            {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (RTLD_DEFAULT, name));
                complete = complete && function != nullptr;
            };
            find (initCheck, "gtk_init_check");
            find (plugNew, "gtk_plug_new");
            find (plugId, "gtk_plug_get_id");
            find (plugEmbedded, "gtk_plug_get_embedded");
            find (windowNew, "gtk_window_new");
            find (socketNew, "gtk_socket_new");
            find (socketAddId, "gtk_socket_add_id");
            find (containerAdd, "gtk_container_add");
            find (setSizeRequest, "gtk_widget_set_size_request");
            find (show, "gtk_widget_show");
            find (showAll, "gtk_widget_show_all");
            find (isVisible, "gtk_widget_get_visible");
            find (destroy, "gtk_widget_destroy");
            find (frameClockOf, "gtk_widget_get_frame_clock");
            find (requestPhase, "gdk_frame_clock_request_phase");
            find (connect, "g_signal_connect_data");
            find (disconnect, "g_signal_handler_disconnect");
            find (iterate, "g_main_context_iteration");
            find (addTimeoutSeconds, "g_timeout_add_seconds");
            find (removeSource, "g_source_remove");
            return complete && initCheck (nullptr, nullptr) != 0;
        }
    };

    Gtk* loadedGtk()
    {
        static Gtk gtk;
        static const bool loaded = gtk.load();
        return loaded ? &gtk : nullptr;
    }

    struct Counts
    {
        int updates = 0;
        int frames = 0;
        bool gaveUp = false;
    };

    void countUpdate (void*, void* counts) { ++static_cast<Counts*> (counts)->updates; }
    void countFrame (void*, void* counts) { ++static_cast<Counts*> (counts)->frames; }
    int giveUp (void* counts)
    {
        static_cast<Counts*> (counts)->gaveUp = true;
        return 0;
    }

    // Lets the host window draw frames until its first ones are behind it, then asks for one more
    // that needs no update: whether that frame still runs the update phase, that is whether
    // something keeps the frame clock running. Frames are counted, not timed; the 30 s source
    // only guards against a frame that never comes.
    bool frameClockKeepsRunning (Gtk& gtk, void* hostWindow)
    {
        auto* clock = gtk.frameClockOf (hostWindow);
        if (clock == nullptr)
            return false;

        Counts counts;
        const auto updateHandler = gtk.connect (clock, "update", reinterpret_cast<Callback> (&countUpdate), &counts, nullptr, 0);
        const auto frameHandler = gtk.connect (clock, "after-paint", reinterpret_cast<Callback> (&countFrame), &counts, nullptr, 0);
        const auto guard = gtk.addTimeoutSeconds (30, &giveUp, &counts);

        int updatesBeforeLastFrame = 0;
        for (int frame = 0; frame < 8 && ! counts.gaveUp; ++frame)
        {
            updatesBeforeLastFrame = counts.updates;
            const int wanted = counts.frames + 1;
            gtk.requestPhase (clock, Gtk::layoutPhase);
            while (counts.frames < wanted && ! counts.gaveUp)
                gtk.iterate (nullptr, 1);
        }

        if (! counts.gaveUp)
            gtk.removeSource (guard);
        gtk.disconnect (clock, updateHandler);
        gtk.disconnect (clock, frameHandler);
        EXPECT_FALSE (counts.gaveUp) << "the host window drew no frames";
        return counts.updates > updatesBeforeLastFrame;
    }

    // The editor's own X11 window, made on a connection of its own as the framework does, inside
    // the window the host gave it.
    struct EditorWindow
    {
        explicit EditorWindow (unsigned long parent)
            : display (XOpenDisplay (nullptr))
        {
            window = XCreateSimpleWindow (display, parent, 0, 0, 400, 300, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, 0);
        }

        ~EditorWindow()
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        void* handle() const { return reinterpret_cast<void*> (window); }

        void* display;
        unsigned long window = 0;
    };

    enum class Parent { hostPlug, plainWindow };
    enum class Order { showThenEmbed, showBeforeTheEditor, editorGoesBeforeTheEmbedding };

    struct Case
    {
        const char* name;
        Parent parent;
        Order order;
        bool withDeferral;
        bool watching;          // after the editor was made
        bool clockKeepsRunning; // once the plug is embedded
    };
}

// Without the deferral the host's frame clock runs on after the embedding (the fault it exists
// for, seen here with no plug-in at all); with it the clock rests and the plug is on screen once
// embedded, also when the host showed the plug before the editor was made. An editor whose parent
// is no plug leaves the host's plug alone, and one that goes before the embedding leaves the plug
// as the host had it.
TEST (HostPlugShowDeferral, AHostsPlugIsShownOnlyOnceEmbeddedAndTheHostsFrameClockRests)
{
    ASSERT_TRUE (uitest::screenAvailable);
    auto* gtk = loadedGtk();
    if (gtk == nullptr)
        GTEST_SKIP() << "no GTK 3 to host the editor";

    const Case cases[] = {
        { "plain host", Parent::hostPlug, Order::showThenEmbed, false, false, true },
        { "deferred", Parent::hostPlug, Order::showThenEmbed, true, true, false },
        { "host showed the plug first", Parent::hostPlug, Order::showBeforeTheEditor, true, true, false },
        { "editor gone before the embedding", Parent::hostPlug, Order::editorGoesBeforeTheEmbedding, true, true, true },
        { "parent is no plug", Parent::plainWindow, Order::showThenEmbed, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto* plug = gtk->plugNew (0);
        auto* hostWindow = gtk->windowNew (0);
        auto* socket = gtk->socketNew();
        gtk->setSizeRequest (socket, 400, 300);
        gtk->containerAdd (hostWindow, socket);

        auto* screen = XOpenDisplay (nullptr);
        const auto plainParent = XCreateSimpleWindow (screen, XDefaultRootWindow (screen), 0, 0, 400, 300, 0, 0, 0);
        XSync (screen, 0);
        const auto parent = c.parent == Parent::hostPlug ? gtk->plugId (plug) : plainParent;

        if (c.order == Order::showBeforeTheEditor)
            gtk->show (plug);

        auto editorWindow = std::make_unique<EditorWindow> (parent);
        std::unique_ptr<HostPlugShowDeferral> deferral;
        if (c.withDeferral)
            deferral = std::make_unique<HostPlugShowDeferral> (editorWindow->handle());
        EXPECT_EQ (deferral != nullptr && deferral->isWatching(), c.watching);

        // What the host does next: show everything, then embed the plug when its window is made.
        gtk->show (plug);
        gtk->showAll (hostWindow);
        if (c.order == Order::editorGoesBeforeTheEmbedding)
        {
            deferral.reset();
            EXPECT_NE (gtk->isVisible (plug), 0) << "the plug is not left hidden";
        }
        gtk->socketAddId (socket, gtk->plugId (plug));

        EXPECT_NE (gtk->plugEmbedded (plug), 0);
        EXPECT_NE (gtk->isVisible (plug), 0) << "the embedded plug is shown";
        if (deferral != nullptr)
        {
            EXPECT_FALSE (deferral->isWatching());
        }
        EXPECT_EQ (frameClockKeepsRunning (*gtk, hostWindow), c.clockKeepsRunning);

        deferral.reset();
        editorWindow.reset();
        // the embedded plug goes with the host's window
        gtk->destroy (hostWindow);
        XDestroyWindow (screen, plainParent);
        XCloseDisplay (screen);
        while (gtk->iterate (nullptr, 0) != 0) {}
    }
}
