/* An instrument that does nothing, with an editor that is one plain X11 window: what a host costs
   for embedding any X11 editor, measured beside the plug-in's own editor by bench/idle_cpu.sh.
   Its idle callback only drains the window's events, as a toolkit's idle does. */
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EMPTY_EDITOR_URI "urn:halvorsine:bench:empty-editor"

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

static void run (LV2_Handle h, uint32_t frames)
{
    Plugin* p = (Plugin*) h;
    if (p->out != NULL)
        memset (p->out, 0, frames * sizeof (float));
}

static void cleanup (LV2_Handle h) { free (h); }

static const LV2_Descriptor descriptor = { EMPTY_EDITOR_URI, instantiate, connect_port, NULL, run,
                                           NULL, cleanup, NULL };

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}

typedef struct { Display* display; Window window; } Editor;

static LV2UI_Handle ui_instantiate (const LV2UI_Descriptor* d, const char* uri, const char* path,
                                    LV2UI_Write_Function write, LV2UI_Controller controller,
                                    LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    (void) d; (void) uri; (void) path; (void) write; (void) controller;
    void* parent = NULL;
    const LV2UI_Resize* resize = NULL;
    for (int i = 0; features[i] != NULL; ++i)
    {
        if (strcmp (features[i]->URI, LV2_UI__parent) == 0)
            parent = features[i]->data;
        else if (strcmp (features[i]->URI, LV2_UI__resize) == 0)
            resize = (const LV2UI_Resize*) features[i]->data;
    }
    if (parent == NULL)
        return NULL;

    Editor* e = (Editor*) calloc (1, sizeof (Editor));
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
    XFlush (e->display);
    if (resize != NULL)
        resize->ui_resize (resize->handle, 900, 510);
    *widget = (LV2UI_Widget) (uintptr_t) e->window;
    return e;
}

static void ui_cleanup (LV2UI_Handle h)
{
    Editor* e = (Editor*) h;
    XDestroyWindow (e->display, e->window);
    XCloseDisplay (e->display);
    free (e);
}

static int ui_idle (LV2UI_Handle h)
{
    Editor* e = (Editor*) h;
    while (XPending (e->display) > 0)
    {
        XEvent event;
        XNextEvent (e->display, &event);
    }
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
