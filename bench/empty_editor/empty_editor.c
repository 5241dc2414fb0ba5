/* An instrument that does nothing, with an editor that is one plain X11 window: what a host costs
   for embedding any X11 editor, measured beside the plug-in's own editor by bench/idle_cpu.sh.
   Its idle callback only drains the window's events, as a toolkit's idle does. Like the plug-in's
   editor, it keeps a GTK 3 host's plug hidden until the plug is embedded (see
   src/ui/HostPlugShowDeferral.h), so that it costs what any such editor costs there. */
#define _GNU_SOURCE
#include <dlfcn.h>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EMPTY_EDITOR_URI "urn:halvorsine:bench:empty-editor"

/* Port 0's buffer as the host last connected it; null until then, since the instance comes zeroed
   from calloc. */
typedef struct { float* out; } Plugin;

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path,
                               const LV2_Feature* const* features)
{
    (void) d; (void) rate; (void) path; (void) features;
    return calloc (1, sizeof (Plugin));
}

static void connect_port (LV2_Handle h, uint32_t port, void* data)
{
    if (port == 0)
        ((Plugin*) h)->out = (float*) data;
}

/* Writes silence over the whole block: 256 frames clear 1024 bytes. The output is skipped while no
   buffer is connected. */
static void run (LV2_Handle h, uint32_t frames)
{
    Plugin* p = (Plugin*) h;
    if (p->out != NULL)
        memset (p->out, 0, frames * sizeof (float));
}

static void cleanup (LV2_Handle h) { free (h); }

static const LV2_Descriptor descriptor = { EMPTY_EDITOR_URI, instantiate, connect_port, NULL, run,
                                           NULL, cleanup, NULL };

/* A host asks for index 0, 1 and so on until it gets null, so the library offers one plug-in. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}

typedef unsigned long GType;

/* The host's GTK, looked up in the process; null where the host has no GTK 3 on X11. */
typedef struct
{
    void* (*defaultDisplay) (void);
    void* (*windowForId) (void*, unsigned long);
    void (*userDataOf) (void*, void**);
    GType (*plugType) (void);
    GType (*x11DisplayType) (void);
    int (*isInstanceOf) (void*, GType);
    int (*isEmbedded) (void*);
    void* (*parentOf) (void*);
    void (*show) (void*);
    void (*hide) (void*);
    unsigned long (*connect) (void*, const char*, void (*) (void), void*, void*, int);
    void (*disconnect) (void*, unsigned long);
    void (*addWeakPointer) (void*, void**);
    void (*removeWeakPointer) (void*, void**);
} Gtk;

/* The watch on the host's plug. A non-null plug means that both handlers are connected and the
   weak pointer is registered; stop_watching and GTK's own destruction of the widget both bring it
   back to null. */
typedef struct
{
    Gtk gtk;
    void* plug;
    unsigned long showHandler, embeddedHandler;
    /* Set once plug_shown has hidden the plug, so that plug_embedded shows only a plug that was
       hidden here. */
    int hidPlug;
} PlugDeferral;

/* Runs on each show of the plug while it is watched, so a host that shows it again before
   embedding has it hidden again. A plug with a parent counts as placed, even if it doesn't report
   itself embedded. */
static void plug_shown (void* plug, void* data)
{
    PlugDeferral* d = (PlugDeferral*) data;
    if (! d->gtk.isEmbedded (plug) && d->gtk.parentOf (plug) == NULL)
    {
        d->hidPlug = 1;
        d->gtk.hide (plug);
    }
}

/* May be called twice, or when no watch was ever set: plug_embedded and ui_cleanup both use it,
   and a null plug ends it at once. */
static void stop_watching (PlugDeferral* d)
{
    if (d->plug == NULL)
        return;
    d->gtk.disconnect (d->plug, d->showHandler);
    d->gtk.disconnect (d->plug, d->embeddedHandler);
    /* Unregistered before the editor is freed; otherwise GObject would later write null into
       released memory. */
    d->gtk.removeWeakPointer (d->plug, &d->plug);
    d->plug = NULL;
}

static void plug_embedded (void* plug, void* data)
{
    PlugDeferral* d = (PlugDeferral*) data;
    /* Read first, and the watch ended before the show below, so that plug_shown is no longer
       connected when the plug appears. */
    const int showNow = d->hidPlug;
    stop_watching (d);
    d->hidPlug = 0;
    if (showNow)
        d->gtk.show (plug);
}

/* Sets the watch only if every check passes. Each early return leaves the plug null, which the
   rest of the code takes as nothing to watch. */
static void watch_host_plug (PlugDeferral* d, unsigned long parent)
{
    Gtk* g = &d->gtk;
    /* Searches what the process has already loaded, so the editor needs no link to GTK and still
       opens in a host without it. */
    unsigned (*majorVersion) (void) = (unsigned (*) (void)) dlsym (RTLD_DEFAULT, "gtk_get_major_version");
/* Returns from watch_host_plug itself at the first missing symbol, so the calls below never meet a
   null pointer. */
#define FIND(field, name) g->field = (__typeof__ (g->field)) dlsym (RTLD_DEFAULT, name); if (g->field == NULL) return;
    FIND (defaultDisplay, "gdk_display_get_default")
    FIND (windowForId, "gdk_x11_window_lookup_for_display")
    FIND (userDataOf, "gdk_window_get_user_data")
    FIND (plugType, "gtk_plug_get_type")
    FIND (x11DisplayType, "gdk_x11_display_get_type")
    FIND (isInstanceOf, "g_type_check_instance_is_a")
    FIND (isEmbedded, "gtk_plug_get_embedded")
    FIND (parentOf, "gtk_widget_get_parent")
    FIND (show, "gtk_widget_show")
    FIND (hide, "gtk_widget_hide")
    FIND (connect, "g_signal_connect_data")
    FIND (disconnect, "g_signal_handler_disconnect")
    FIND (addWeakPointer, "g_object_add_weak_pointer")
    FIND (removeWeakPointer, "g_object_remove_weak_pointer")
#undef FIND
    if (majorVersion == NULL || majorVersion() != 3)
        return;

    /* GDK may run on another backend such as Wayland, where the X11 window lookup below would not
       apply. */
    void* display = g->defaultDisplay();
    if (display == NULL || ! g->isInstanceOf (display, g->x11DisplayType()))
        return;
    /* Goes from the X window id to GDK's window and on to the widget that owns it. A parent window
       unknown to GDK in this process gives null. */
    void* window = g->windowForId (display, parent);
    void* widget = NULL;
    if (window != NULL)
        g->userDataOf (window, &widget);
    if (widget == NULL || ! g->isInstanceOf (widget, g->plugType()) || g->isEmbedded (widget) || g->parentOf (widget) != NULL)
        return;

    d->plug = widget;
    /* GObject clears this field if the host destroys the plug first. It keeps the field's address,
       so the struct must not move while watched. */
    g->addWeakPointer (widget, &d->plug);
    d->showHandler = g->connect (widget, "show", (void (*) (void)) plug_shown, d, NULL, 1 /* after */);
    d->embeddedHandler = g->connect (widget, "embedded", (void (*) (void)) plug_embedded, d, NULL, 0);
}

typedef struct { Display* display; Window window; PlugDeferral plug; } Editor;

static LV2UI_Handle ui_instantiate (const LV2UI_Descriptor* d, const char* uri, const char* path,
                                    LV2UI_Write_Function write, LV2UI_Controller controller,
                                    LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    (void) d; (void) uri; (void) path; (void) write; (void) controller;
    void* parent = NULL;
    const LV2UI_Resize* resize = NULL;
    /* The feature list ends with a null entry. The parent window is required, while resizing is
       optional. */
    for (int i = 0; features[i] != NULL; ++i)
    {
        if (strcmp (features[i]->URI, LV2_UI__parent) == 0)
            parent = features[i]->data;
        else if (strcmp (features[i]->URI, LV2_UI__resize) == 0)
            resize = (const LV2UI_Resize*) features[i]->data;
    }
    if (parent == NULL)
        return NULL;

    /* Zeroed memory matters here: a null plug must mean unwatched even if watch_host_plug returns
       early. */
    Editor* e = (Editor*) calloc (1, sizeof (Editor));
    /* A connection of its own, so that ui_idle takes only this editor's events and none of the
       host's. */
    e->display = XOpenDisplay (NULL);
    if (e->display == NULL)
    {
        free (e);
        return NULL;
    }
    /* the size of the plug-in's main page */
    e->window = XCreateSimpleWindow (e->display, (Window) (uintptr_t) parent, 0, 0, 900, 510, 0, 0, 0x202428);
    XSelectInput (e->display, e->window, ExposureMask | StructureNotifyMask);
    XMapWindow (e->display, e->window);
    /* Xlib only queues the requests above. Sending them now makes the window exist on the server
       before the host uses its id over another connection. */
    XFlush (e->display);
    if (resize != NULL)
        resize->ui_resize (resize->handle, 900, 510);
    watch_host_plug (&e->plug, (unsigned long) (uintptr_t) parent);
    *widget = (LV2UI_Widget) (uintptr_t) e->window;
    return e;
}

/* The watch goes first, as its handlers hold a pointer into the editor, and the window goes before
   the connection it was made on. */
static void ui_cleanup (LV2UI_Handle h)
{
    Editor* e = (Editor*) h;
    stop_watching (&e->plug);
    XDestroyWindow (e->display, e->window);
    XCloseDisplay (e->display);
    free (e);
}

static int ui_idle (LV2UI_Handle h)
{
    Editor* e = (Editor*) h;
    /* XNextEvent blocks on an empty queue, so it is called only when XPending reports an event. */
    while (XPending (e->display) > 0)
    {
        XEvent event;
        XNextEvent (e->display, &event);
    }
    /* Zero tells the host to keep calling; any other value would mean the editor was closed. */
    return 0;
}

static const LV2UI_Idle_Interface idle_interface = { ui_idle };

static const void* ui_extension_data (const char* uri)
{
    return strcmp (uri, LV2_UI__idleInterface) == 0 ? &idle_interface : NULL;
}

static const LV2UI_Descriptor ui_descriptor = { EMPTY_EDITOR_URI "#ui", ui_instantiate, ui_cleanup,
                                                NULL, ui_extension_data };

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &ui_descriptor : NULL;
}
