#pragma once

#include "JuceIncludes.h"

// A GTK 3 host that holds an X11 editor in a GtkPlug of its own process (jalv.gtk3, through its
// X11-in-GTK wrapper) shows that plug as a toplevel window before it embeds it. GTK 3 then keeps
// the host window's frame clock running at 60 Hz for as long as the editor is open: the style
// validation tick the plug got as a toplevel is never taken off once the plug is embedded. That
// costs the host about half a percent of a core with nothing to draw. A plug that is hidden when
// it is embedded gets no such tick.
//
// So when the X11 window that holds the editor belongs to such a plug, not embedded yet, the plug
// is kept hidden until it is embedded and shown then, which is when the user first sees it anyway.
// Everything goes through the host's own GTK, looked up at run time: in a host without GTK 3 on
// X11, or where the editor's parent is no GtkPlug of this process, nothing happens.
//
// Message thread, which in such a host is its GTK thread.
class HostPlugShowDeferral
{
public:
    // editorWindow: the editor's own X11 window (its peer's native handle), a child of the window
    // the host gave it.
    explicit HostPlugShowDeferral (void* editorWindow);
    ~HostPlugShowDeferral();

    // Whether the editor's parent is a host's plug that is not embedded yet and is being watched.
    bool isWatching() const noexcept;

private:
    struct Gtk;

    static void plugShown (void* plug, void* self);
    static void plugEmbedded (void* plug, void* self);
    void stopWatching();

    std::unique_ptr<Gtk> gtk;
    void* plug = nullptr;
    unsigned long showHandler = 0;
    unsigned long embeddedHandler = 0;
    bool hidPlug = false;

    JUCE_DECLARE_NON_COPYABLE (HostPlugShowDeferral)
};
