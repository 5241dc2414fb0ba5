/* Preloaded into jalv.gtk3 (LD_PRELOAD) to measure the host without its frame clock running: the
   GtkPlug that holds an X11 editor, which the host shows before embedding it in its own process,
   is shown only once it is embedded. Not used by any build or test.

   build: cc -shared -fPIC -O2 $(pkg-config --cflags gobject-2.0) defer_plug_show.c \
              -o defer_plug_show.so -ldl $(pkg-config --libs gobject-2.0) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-object.h>
#include <stdio.h>

static void* deferredPlug = NULL;

static int isPlugWithoutParent (void* widget)
{
    GType (*plugType) (void) = (GType (*) (void)) dlsym (RTLD_DEFAULT, "gtk_plug_get_type");
    void* (*parentOf) (void*) = (void* (*) (void*)) dlsym (RTLD_DEFAULT, "gtk_widget_get_parent");

    return widget != NULL && plugType != NULL && parentOf != NULL
           && g_type_check_instance_is_a ((GTypeInstance*) widget, plugType()) && parentOf (widget) == NULL;
}

void gtk_widget_show (void* widget)
{
    static void (*show) (void*) = NULL;
    if (show == NULL)
        show = (void (*) (void*)) dlsym (RTLD_NEXT, "gtk_widget_show");

    if (deferredPlug == NULL && isPlugWithoutParent (widget))
    {
        deferredPlug = widget;
        fprintf (stderr, "defer_plug_show: the plug is shown once it is embedded\n");
        return;
    }

    show (widget);
}

void gtk_socket_add_id (void* socket, unsigned long plugId)
{
    static void (*addId) (void*, unsigned long) = NULL;
    if (addId == NULL)
        addId = (void (*) (void*, unsigned long)) dlsym (RTLD_NEXT, "gtk_socket_add_id");

    addId (socket, plugId);

    if (deferredPlug != NULL)
    {
        void* plug = deferredPlug;
        deferredPlug = NULL;
        gtk_widget_show (plug);
    }
}
