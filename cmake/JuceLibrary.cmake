# The JUCE modules are compiled exactly once, into this static library. Everything else links it
# and gets the modules' include folders and definitions re-exported; linking the module targets
# anywhere else would compile JUCE again.

set(HALVORSINE_JUCE_FLAGS
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# juce_graphics's image loaders are compiled from patched copies (see the file).
include(${CMAKE_CURRENT_LIST_DIR}/PatchImageLoaders.cmake)
halvorsine_copy_juce_unity(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
    ${CMAKE_BINARY_DIR}/patched_juce/juce_graphics HALVORSINE_PATCHED_GRAPHICS)

# juce_gui_basics and juce_events are compiled from patched copies on Linux (see the files).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/PatchLinuxVBlank.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/PatchTextEditorMousePoll.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/PatchTimerThreadRest.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/PatchLinuxQueuedXEvents.cmake)
    halvorsine_copy_juce_unity(${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp
        ${CMAKE_BINARY_DIR}/patched_juce/juce_gui_basics HALVORSINE_PATCHED_GUI_BASICS)
    halvorsine_copy_juce_unity(${JUCE_MODULES_DIR}/juce_events/juce_events.cpp
        ${CMAKE_BINARY_DIR}/patched_juce/juce_events HALVORSINE_PATCHED_EVENTS)
endif()

function(halvorsine_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${target} STATIC ${HALVORSINE_PATCHED_GRAPHICS} ${HALVORSINE_PATCHED_GUI_BASICS} ${HALVORSINE_PATCHED_EVENTS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${target}
        PRIVATE ${ARG_MODULES} juce::juce_recommended_config_flags
        PUBLIC PkgConfig::JUCE_SYSTEM_LIBS)
    target_compile_definitions(${target} PUBLIC ${HALVORSINE_JUCE_FLAGS} ${ARG_DEFINITIONS})
    target_include_directories(${target} INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()

halvorsine_add_juce_library(halvorsine_juce
    MODULES
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
        juce::juce_audio_processors juce::juce_audio_utils
        juce::juce_dsp juce::juce_cryptography
    DEFINITIONS
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LV2=0)
