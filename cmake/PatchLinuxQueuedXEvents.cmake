# One change to JUCE 7.0.5's X11 connection, compiled into every JUCE library of the build from a
# patched copy of juce_gui_basics; the packaged module is left as it is.
#
# The message loop (or a host's, in a plug-in) hands the X connection's events to JUCE only when the
# connection's socket has something to read. Every call that waits for the server's reply (XSync, a
# query) reads the events that came before that reply into Xlib's own queue, and the socket is empty
# again: an event read that way outside the connection's callback waits, unseen, until some other
# event arrives. Destroying a window syncs, so the expose of the window that the destroyed one
# covered was left that way, and the closed window's pixels stayed on screen until the pointer moved.
# Patched, whoever leaves JUCE's X lock with events in Xlib's queue posts one message (at most one
# waits at a time) that runs the connection's callback, which reads the queue empty. Nothing is
# posted while nothing is queued, so an idle app stays idle.
#
# Included from JuceLibrary.cmake, which compiles the module from a copy of its unity file beside
# the patched files. Configuration stops when the packaged file no longer holds the lines the patch
# expects (a new JUCE version must be looked at again).

include(${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)

set(_gui_dir ${JUCE_MODULES_DIR}/juce_gui_basics)
set(_patched_dir ${CMAKE_BINARY_DIR}/patched_juce/juce_gui_basics)

# The header opens namespace juce itself, so it comes before the file's own.
set(_include_before "*/

namespace juce
{")
set(_include_after "*/

// Patched (the project's cmake/PatchLinuxQueuedXEvents.cmake): runs the connection's callback.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{")
set(_unlock_before "XWindowSystemUtilities::ScopedXLock::~ScopedXLock()
{
    if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
        if (auto* d = xWindow->getDisplay())
            X11Symbols::getInstance()->xUnlockDisplay (d);
}")
set(_unlock_after "// Patched (cmake/PatchLinuxQueuedXEvents.cmake): events that a reply read into Xlib's queue leave
// the socket empty, and the event loop waits on the socket; one posted message at a time runs the
// connection's callback for them. The callback's own reading loop posts nothing: it reads on until
// the queue is empty.
static thread_local bool readingXEventsInLoop = false;
static std::atomic<bool> queuedXEventsDispatchPosted { false };

static void dispatchQueuedXEventsSoon()
{
    if (queuedXEventsDispatchPosted.exchange (true))
        return;

    const auto posted = MessageManager::callAsync ([]
    {
        // cleared before the callback runs: a handler that runs a modal loop returns to the
        // callback's reading loop only when that loop ends, and what is queued meanwhile needs a
        // message of its own
        queuedXEventsDispatchPosted = false;

        if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
            if (auto* d = xWindow->getDisplay())
                LinuxEventLoopInternal::invokeEventLoopCallbackForFd (X11Symbols::getInstance()->xConnectionNumber (d));
    });

    if (! posted)
        queuedXEventsDispatchPosted = false;
}

XWindowSystemUtilities::ScopedXLock::~ScopedXLock()
{
    if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
    {
        if (auto* d = xWindow->getDisplay())
        {
            const auto eventsQueued = ! readingXEventsInLoop
                                      && X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready) > 0;
            X11Symbols::getInstance()->xUnlockDisplay (d);

            if (eventsQueued)
                dispatchQueuedXEventsSoon();
        }
    }
}")
set(_loop_before "                                                    XWindowSystemUtilities::ScopedXLock xLock;

                                                    if (! X11Symbols::getInstance()->xPending (display))")
set(_loop_after "                                                    // Patched (cmake/PatchLinuxQueuedXEvents.cmake).
                                                    const ScopedValueSetter<bool> readingInLoop (readingXEventsInLoop, true);
                                                    XWindowSystemUtilities::ScopedXLock xLock;

                                                    if (! X11Symbols::getInstance()->xPending (display))")
halvorsine_patch_juce_file(${_gui_dir}/native/x11/juce_linux_XWindowSystem.cpp
    ${_patched_dir}/native/x11/juce_linux_XWindowSystem.cpp
    _include_before _include_after _unlock_before _unlock_after _loop_before _loop_after)
