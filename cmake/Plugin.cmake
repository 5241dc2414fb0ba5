# The plug-in adds only JUCE's format wrappers and the factory function to the model library.

juce_add_plugin(Halvorsine
    PRODUCT_NAME "Halvorsine"
    COMPANY_NAME "Lanternfold"
    COMPANY_WEBSITE "https://lanternfold.invalid"
    COMPANY_EMAIL "mailto:support@lanternfold.invalid"
    # the README's one-line summary; hosts show it as the plug-in's description (LV2)
    DESCRIPTION "Halvorsine is a MIDI pattern generator that runs as an instrument plug-in in a music host (VST3, LV2) or on its own (Standalone)."
    BUNDLE_ID "com.lanternfold.halvorsine"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Lnfd
    PLUGIN_CODE Hlvs
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Generator
    LV2URI "https://lanternfold.invalid/plugins/halvorsine"
    FORMATS VST3 LV2 Standalone
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Halvorsine PRIVATE ${CMAKE_SOURCE_DIR}/src/plugin/PluginEntry.cpp)
# the target compiles JUCE's format wrappers too; only the entry file is ours
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/plugin/PluginEntry.cpp PROPERTIES
    COMPILE_OPTIONS "${HALVORSINE_WARNING_FLAGS}")
# PUBLIC so that the format wrappers, which link the shared code, see the same module definitions.
target_link_libraries(Halvorsine PUBLIC halvorsine_core)
target_compile_definitions(Halvorsine PUBLIC
    # the packaged JUCE ignores the LV2URI argument
    JucePlugin_LV2URI="https://lanternfold.invalid/plugins/halvorsine")

if(TARGET Halvorsine_VST3)
    include(${CMAKE_SOURCE_DIR}/cmake/PatchVst3Wrapper.cmake)
endif()
if(TARGET Halvorsine_LV2)
    include(${CMAKE_SOURCE_DIR}/cmake/PatchLv2Wrapper.cmake)
endif()
if(TARGET Halvorsine_Standalone)
    include(${CMAKE_SOURCE_DIR}/cmake/PatchStandaloneWindow.cmake)
endif()

# JUCE's description of the LV2 bundle names no licence: the project's licence is added to dsp.ttl
# right after JUCE writes it.
if(TARGET Halvorsine_LV2)
    add_custom_command(TARGET Halvorsine_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DDSP_TTL=$<TARGET_FILE_DIR:Halvorsine_LV2>/dsp.ttl
                -DLICENSE=http://spdx.org/licenses/GPL-3.0-only
                -P ${CMAKE_SOURCE_DIR}/cmake/AddLv2License.cmake
        VERBATIM)
endif()

# Only the formats' entry points leave the plug-in binaries: juce_add_plugin hides the code it
# compiles itself, and the libraries linked into the plug-in are compiled hidden here.
set_target_properties(halvorsine_juce halvorsine_core halvorsine_resources PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The C++ library's template instances keep default visibility whatever the preset says; a
# version script leaves exactly the format's entry points global.
set(HALVORSINE_ENTRY_POINTS_VST3 GetPluginFactory ModuleEntry ModuleExit)
set(HALVORSINE_ENTRY_POINTS_LV2 lv2_descriptor lv2ui_descriptor)
foreach(_fmt VST3 LV2)
    if(TARGET Halvorsine_${_fmt})
        list(JOIN HALVORSINE_ENTRY_POINTS_${_fmt} "; " _globals)
        set(_exports ${CMAKE_BINARY_DIR}/Halvorsine_${_fmt}.exports)
        file(WRITE ${_exports} "{\n    global: ${_globals};\n    local: *;\n};\n")
        target_link_options(Halvorsine_${_fmt} PRIVATE "LINKER:--version-script=${_exports}")
        set_property(TARGET Halvorsine_${_fmt} APPEND PROPERTY LINK_DEPENDS ${_exports})
    endif()
endforeach()

foreach(_fmt VST3 LV2 Standalone)
    if(TARGET Halvorsine_${_fmt})
        target_link_libraries(Halvorsine_${_fmt} PRIVATE PkgConfig::JUCE_SYSTEM_LIBS)
        halvorsine_link_time_optimised(Halvorsine_${_fmt})
    endif()
endforeach()

get_target_property(HALVORSINE_ARTEFACTS Halvorsine JUCE_ARTEFACTS_DIRECTORY)
if(NOT HALVORSINE_ARTEFACTS)
    set(HALVORSINE_ARTEFACTS ${CMAKE_CURRENT_BINARY_DIR}/Halvorsine_artefacts)
endif()
set(HALVORSINE_ARTEFACTS_DIR ${CMAKE_BINARY_DIR}/Halvorsine_artefacts/${CMAKE_BUILD_TYPE})
set(HALVORSINE_VST3_BUNDLE ${HALVORSINE_ARTEFACTS_DIR}/VST3/Halvorsine.vst3)
set(HALVORSINE_LV2_BUNDLE ${HALVORSINE_ARTEFACTS_DIR}/LV2/Halvorsine.lv2)

if(HALVORSINE_BUILD_HOST_CHECK)
    # Loads the built plug-ins through JUCE's hosting code. It needs its own JUCE copy compiled
    # with hosting switched on, which must never end up inside the plug-in.
    halvorsine_add_juce_library(halvorsine_juce_hosting
        MODULES
            juce::juce_core juce::juce_events juce::juce_data_structures
            juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
            juce::juce_audio_basics juce::juce_audio_processors
        DEFINITIONS
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=0)
    add_executable(plugin_host_check ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/PluginHostCheck.cpp)
    target_link_libraries(plugin_host_check PRIVATE halvorsine_juce_hosting X11)
    halvorsine_own_code_warnings(plugin_host_check)
    add_dependencies(plugin_host_check Halvorsine_VST3)
endif()

# The developer converter of chord-progression MIDI files as a command-line tool.
add_executable(convert_progressions ${CMAKE_SOURCE_DIR}/tools/ConvertProgressions.cpp)
target_link_libraries(convert_progressions PRIVATE halvorsine_core)
halvorsine_own_code_warnings(convert_progressions)
