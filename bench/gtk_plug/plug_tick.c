/* Does a GTK 3 window keep its frame clock running after it embeds a GtkPlug of its own process?
   This is how jalv.gtk3 holds an X11 editor, with no editor needed to see it. Counts the window's
   frame clock "update" signals over 5 s, from 2 s after the embedding.

   usage: plug_tick <0|1|2|3>
     0  the plug is embedded without having been shown
     1  the plug is shown first (as jalv.gtk3's X11 wrapper does), then embedded
     2  shown, hidden again, embedded, shown
     3  shown, the main loop runs for 100 ms, then embedded

   build: cc -O2 plug_tick.c -o plug_tick $(pkg-config --cflags --libs gtk+-3.0 x11) */
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <stdio.h>
#include <stdlib.h>

static int updates = 0;

static void onUpdate (GdkFrameClock* clock, gpointer data)
{
    (void) clock;
    (void) data;
    ++updates;
}

static gboolean startCounting (gpointer window)
{
    g_signal_connect (gtk_widget_get_frame_clock (GTK_WIDGET (window)), "update", G_CALLBACK (onUpdate), NULL);
    return G_SOURCE_REMOVE;
}

static gboolean stop (gpointer data)
{
    (void) data;
    printf ("frame clock updates in 5 s: %d\n", updates);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main (int argc, char** argv)
{
    gtk_init (&argc, &argv);
    const int variant = argc > 1 ? atoi (argv[1]) : 1;

    GtkWidget* plug = gtk_plug_new (0);
    const Window plugId = gtk_plug_get_id (GTK_PLUG (plug));
    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    GtkWidget* socket = gtk_socket_new();
    gtk_widget_set_size_request (socket, 300, 200);
    gtk_container_add (GTK_CONTAINER (window), socket);

    if (variant >= 1)
        gtk_widget_show (plug);
    gtk_widget_show_all (window);
    if (variant == 2)
        gtk_widget_hide (plug);
    if (variant == 3)
    {
        const gint64 end = g_get_monotonic_time() + 100000;
        while (g_get_monotonic_time() < end)
            g_main_context_iteration (NULL, FALSE);
    }

    gtk_socket_add_id (GTK_SOCKET (socket), plugId);
    if (variant == 2)
        gtk_widget_show (plug);

    g_timeout_add (2000, startCounting, window);
    g_timeout_add (7000, stop, NULL);
    gtk_main();
    return 0;
}
