# One change to JUCE 7.0.5's Standalone window, compiled into the Standalone app from patched
# copies; the packaged module is left as it is.
#
# The window sizes its content, and the content sizes the editor within the editor's limits. A
# fixed-size editor (and a resizable one at its minimum) keeps its size then, but nothing took the
# window back: on a screen without a window manager, which leaves the window's size hints
# unenforced, the window stayed at any size it was given (200 x 120, the editor cut off). Patched,
# a content that was given a size its editor did not take goes back to the editor's size, and the
# window with it.
#
# The window's header is included by the app's source, which the entry file includes, so all three
# are copied beside each other; their other includes resolve against the packaged folder.
#
# Included from Plugin.cmake after juce_add_plugin. Configuration stops when the packaged files no
# longer hold the lines the patch expects (a new JUCE version must be looked at again).

set(_client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
set(_original_entry ${_client_dir}/juce_audio_plugin_client_Standalone.cpp)
set(_patched_dir ${CMAKE_BINARY_DIR}/patched_juce/standalone)

set(_before_resized "                if (preventResizingEditor)
                    editor->setTopLeftPosition (newPos.roundToInt());
                else
                    editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
            }")
set(_after_resized "                if (preventResizingEditor)
                    editor->setTopLeftPosition (newPos.roundToInt());
                else
                    editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());

                // Patched (see the project's cmake/PatchStandaloneWindow.cmake): an editor that kept
                // its size takes the window back to it.
                if (! preventResizingEditor && getSizeToContainEditor() != r)
                    componentMovedOrResized (*editor, false, true);
            }")
set(_before_window_include "#include \"juce_StandaloneFilterWindow.h\"")
set(_after_window_include "// Patched (cmake/PatchStandaloneWindow.cmake): the window's patched copy is beside this file.
#include \"juce_StandaloneFilterWindow.h\"")
set(_before_app_include "#include \"Standalone/juce_StandaloneFilterApp.cpp\"")
set(_after_app_include "// Patched (cmake/PatchStandaloneWindow.cmake): the app's copy beside this file.
#include \"juce_StandaloneFilterApp.cpp\"")

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_client_dir}/Standalone/juce_StandaloneFilterWindow.h
    ${_patched_dir}/juce_StandaloneFilterWindow.h _before_resized _after_resized)
halvorsine_patch_juce_file(${_client_dir}/Standalone/juce_StandaloneFilterApp.cpp
    ${_patched_dir}/juce_StandaloneFilterApp.cpp _before_window_include _after_window_include)
halvorsine_patch_juce_file(${_original_entry}
    ${_patched_dir}/juce_audio_plugin_client_Standalone.cpp _before_app_include _after_app_include)

set_source_files_properties(${_original_entry} PROPERTIES HEADER_FILE_ONLY ON)
target_sources(Halvorsine_Standalone PRIVATE ${_patched_dir}/juce_audio_plugin_client_Standalone.cpp)
# the app's "../utility/..." includes
set_source_files_properties(${_patched_dir}/juce_audio_plugin_client_Standalone.cpp PROPERTIES
    INCLUDE_DIRECTORIES ${_client_dir}/Standalone)
