# One change to JUCE 7.0.5's Linux windows, compiled into every JUCE library of the build from a
# patched copy of juce_gui_basics; the packaged module is left as it is.
#
# Each Linux window runs a timer at the display's refresh rate (100 a second when the display gives
# none) for as long as it exists, only to paint what was marked for repaint and to tell its vblank
# listeners. In a plug-in host every tick is a message the host's thread must dispatch: an editor
# where nothing moves costs the host dozens of wake-ups a second. Patched, the timer runs while
# there is work: a repaint (a view's own or an X expose) or a vblank listener starts it, and it stops
# once no listener is left, nothing waits to be painted, no paint is in flight and the window has
# released its back buffer (3 s after its last paint, as before). Painting is unchanged.
# `juce::juce_isLinuxVBlankTimerRunning (peer)` lets the project's tests see the timer.
#
# Included from JuceLibrary.cmake, which compiles the module from a copy of its unity file beside
# the patched files. Configuration stops when the packaged files no longer hold the lines the patch
# expects (a new JUCE version must be looked at again).

include(${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)

set(_gui_dir ${JUCE_MODULES_DIR}/juce_gui_basics)
set(_patched_dir ${CMAKE_BINARY_DIR}/patched_juce/juce_gui_basics)

set(_repaint_before "        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }")
set(_repaint_after "        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        // Patched (the project's cmake/PatchLinuxVBlank.cmake): the vblank timer rests while idle.
        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }")
set(_vblank_before "        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }")
set(_vblank_after "        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        // Patched (cmake/PatchLinuxVBlank.cmake): a repaint or a listener starts it again.
        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle()))
            vBlankManager.stopTimer();
    }")
set(_idle_before "        void repaint (Rectangle<int> area)
        {")
set(_idle_after "        // Patched (cmake/PatchLinuxVBlank.cmake).
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                   && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {")
set(_query_before "bool LinuxComponentPeer::isActiveApplication = false;")
set(_query_after "bool LinuxComponentPeer::isActiveApplication = false;

// Patched (cmake/PatchLinuxVBlank.cmake): for the project's tests.
bool juce_isLinuxVBlankTimerRunning (ComponentPeer& peer)
{
    auto* linuxPeer = dynamic_cast<LinuxComponentPeer*> (&peer);
    return linuxPeer != nullptr && linuxPeer->vBlankManager.isTimerRunning();
}")
set(_friend_before "    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxComponentPeer)")
set(_friend_after "    friend bool juce_isLinuxVBlankTimerRunning (ComponentPeer&);
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxComponentPeer)")
halvorsine_patch_juce_file(${_gui_dir}/native/juce_linux_Windowing.cpp ${_patched_dir}/native/juce_linux_Windowing.cpp
    _repaint_before _repaint_after _vblank_before _vblank_after _idle_before _idle_after
    _query_before _query_after _friend_before _friend_after)

# A vblank listener added to a resting window must wake its timer; ComponentPeer's listener list
# is not virtual, so the attachment asks for an empty repaint, which starts the timer and paints
# nothing.
set(_attach_before "            peer->addVBlankListener (this);")
set(_attach_after "            peer->addVBlankListener (this);
            peer->repaint ({}); // Patched (cmake/PatchLinuxVBlank.cmake): wakes a resting timer.")
halvorsine_patch_juce_file(${_gui_dir}/windows/juce_VBlankAttachement.cpp ${_patched_dir}/windows/juce_VBlankAttachement.cpp
    _attach_before _attach_after)
