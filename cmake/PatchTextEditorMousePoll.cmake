# One change to JUCE 7.0.5's TextEditor, compiled from a patched copy beside the other patched files
# of juce_gui_basics (PatchLinuxVBlank.cmake); the packaged module is left as it is.
#
# Every TextEditor registers a global mouse listener for its whole life, only to remember whether
# the last mouse-down anywhere was inside it. While any global listener exists, Desktop polls the
# pointer position ten times a second (an X round trip and a timer message each time), so one
# search field keeps an idle editor waking its host. The remembered click is read only when
# setClicksOutsideDismissVirtualKeyboard (true) was called, so, patched, the listener is registered
# only while that setting is on. Limit: after the setting is turned off and on again, the editor
# reports the last click it saw while the setting was on, not one made in between.
#
# Included from JuceLibrary.cmake after PatchLinuxVBlank.cmake. Configuration stops when the
# packaged file no longer holds the lines the patch expects.

include(${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)

set(_gui_dir ${JUCE_MODULES_DIR}/juce_gui_basics)
set(_patched_dir ${CMAKE_BINARY_DIR}/patched_juce/juce_gui_basics)

# The listener is a private base of a private member, reached with a C-style cast as JUCE's own
# header gives no other way to it.
set(_construct_before "    setWantsKeyboardFocus (true);
    recreateCaret();
}")
set(_construct_after "    setWantsKeyboardFocus (true);
    recreateCaret();

    // Patched (the project's cmake/PatchTextEditorMousePoll.cmake): no global listener while
    // nothing reads what it records.
    Desktop::getInstance().removeGlobalMouseListener ((MouseListener*) &globalMouseListener);
}")
set(_setting_before "    clicksOutsideDismissVirtualKeyboard = newValue;
}")
set(_setting_after "    clicksOutsideDismissVirtualKeyboard = newValue;

    // Patched (cmake/PatchTextEditorMousePoll.cmake): the listener exists while the setting is on.
    if (newValue)
        Desktop::getInstance().addGlobalMouseListener ((MouseListener*) &globalMouseListener);
    else
        Desktop::getInstance().removeGlobalMouseListener ((MouseListener*) &globalMouseListener);
}")
halvorsine_patch_juce_file(${_gui_dir}/widgets/juce_TextEditor.cpp ${_patched_dir}/widgets/juce_TextEditor.cpp
    _construct_before _construct_after _setting_before _setting_after)
