# One test executable per source folder, so that a folder under construction cannot break the
# tests of the others. Files named *Concurrency*Test.cpp are also built into one executable
# under ThreadSanitizer (HALVORSINE_TSAN=ON), and under AddressSanitizer in the fuzz build
# (HALVORSINE_FUZZ=ON), which then build no other test.

find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB HALVORSINE_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(halvorsine_test_support STATIC ${HALVORSINE_TEST_SUPPORT})
target_include_directories(halvorsine_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(halvorsine_test_support PUBLIC halvorsine_core GTest::gtest GTest::gmock)
target_compile_definitions(halvorsine_test_support PUBLIC
    HALVORSINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    HALVORSINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
halvorsine_own_code_warnings(halvorsine_test_support)

# The test programs share one precompiled header: each of its own took a third of a gigabyte,
# enough to fill the disk of a small build machine.
set(HALVORSINE_TEST_PCH_OWNER "")
function(halvorsine_add_test_executable name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE halvorsine_test_support)
    if(HALVORSINE_TEST_PCH_OWNER)
        target_precompile_headers(${name} REUSE_FROM ${HALVORSINE_TEST_PCH_OWNER})
    else()
        target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/JuceIncludes.h)
        set(HALVORSINE_TEST_PCH_OWNER ${name} PARENT_SCOPE)
    endif()
    halvorsine_own_code_warnings(${name})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
endfunction()

if(HALVORSINE_TSAN OR HALVORSINE_FUZZ)
    # ThreadSanitizer sees two threads touching the same memory unguarded; AddressSanitizer sees a
    # thread reading memory that another one freed, which a lost race can leave behind unseen.
    if(HALVORSINE_TSAN)
        set(_sanitized test_concurrency_tsan)
        file(GLOB_RECURSE _concurrency_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*Concurrency*Test.cpp)
    else()
        # The hand-overs to the live engine, where a block reads what an editor replaces: page and
        # pattern edits, page loads, scale, root and transformer changes. Every concurrency test
        # under AddressSanitizer took over six minutes here, too much of a two-core CI run.
        set(_sanitized test_concurrency_asan)
        set(_concurrency_sources
            ${CMAKE_SOURCE_DIR}/tests/plugin/LiveEditConcurrencyTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/foundation/ScaleAndTransformerSwapConcurrencyTest.cpp)
    endif()
    if(_concurrency_sources)
        halvorsine_add_test_executable(${_sanitized} ${_concurrency_sources})
        # The editor's concurrency tests quiet X errors the way the UI tests do; under clang the
        # generator's atomic tempo needs libatomic, as in the fuzz targets.
        target_link_libraries(${_sanitized} PRIVATE X11 atomic)
    endif()
    return()
endif()

file(GLOB _test_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(_dir ${_test_dirs})
    get_filename_component(_folder ${_dir} NAME)
    if(NOT IS_DIRECTORY ${_dir} OR _folder STREQUAL "support" OR _folder STREQUAL "variants")
        continue()
    endif()
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_dir}/*Test.cpp ${_dir}/*Tests.cpp)
    if(_sources)
        halvorsine_add_test_executable(test_${_folder} ${_sources})
    endif()
endforeach()

# tests/variants/<name>/: the sibling products' variants, each a program with that product's identity.
include(${CMAKE_SOURCE_DIR}/cmake/VariantTests.cmake)

# No model layer includes a layer above it, and nothing outside ui/ includes ui/.
find_program(HALVORSINE_PYTHON3 python3)
if(HALVORSINE_PYTHON3)
    add_test(NAME source.include_layers
        COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_include_layers.py ${CMAKE_SOURCE_DIR}/src)
    # Every file read goes through the bounded readers of src/foundation (OutsideXml, OutsideFile).
    add_test(NAME source.outside_reads
        COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_outside_reads.py ${CMAKE_SOURCE_DIR}/src)
    # No test depends on the machine's speed: every clock call in a test is listed with its reason.
    add_test(NAME source.test_clocks
        COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_test_clocks.py ${CMAKE_SOURCE_DIR})
    # Listeners compare messages with their senders' constants, never with a spelled-out text; the
    # self-test proves the check still finds a planted literal.
    add_test(NAME source.message_literals
        COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_message_literals.py ${CMAKE_SOURCE_DIR}/src)
    add_test(NAME source.message_literals_self_test
        COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_message_literals.py --self-test)
endif()

# The validator script finds its kit beside a developer's checkout as well as in CI's layout.
find_program(HALVORSINE_GIT git)
if(HALVORSINE_GIT)
    add_test(NAME scripts.validator_kit_lookup
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/check_validator_kit_lookup.sh ${CMAKE_SOURCE_DIR})
    set_tests_properties(scripts.validator_kit_lookup PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The UI tests start a virtual screen of their own (Xvfb) when there is none.
find_program(HALVORSINE_XVFB_RUN xvfb-run)
if(TARGET test_ui)
    target_link_libraries(test_ui PRIVATE X11)
endif()

# The VST3 format's wrapper (the build's patched copy) compiled into a test program of its own with
# the plug-in, so that a stand-in for the host's window can answer what the wrapper asks of it.
set(HALVORSINE_VST3_WRAPPER_ENTRY ${CMAKE_BINARY_DIR}/patched_juce/juce_audio_plugin_client_VST3.cpp)
if(TARGET Halvorsine_VST3 AND EXISTS ${HALVORSINE_VST3_WRAPPER_ENTRY})
    set(_source ${CMAKE_SOURCE_DIR}/tests/plugin/vst3_wrapper/Vst3HostWindow.cpp)
    add_executable(test_vst3_wrapper ${_source} ${HALVORSINE_VST3_WRAPPER_ENTRY})
    target_link_libraries(test_vst3_wrapper PRIVATE Halvorsine halvorsine_test_support X11)
    # the format's own switches and generated headers, as the plug-in's VST3 target has them
    target_compile_definitions(test_vst3_wrapper PRIVATE $<TARGET_PROPERTY:Halvorsine_VST3,COMPILE_DEFINITIONS>)
    target_include_directories(test_vst3_wrapper PRIVATE $<TARGET_PROPERTY:Halvorsine_VST3,INCLUDE_DIRECTORIES>)
    set_source_files_properties(${_source} PROPERTIES COMPILE_OPTIONS "${HALVORSINE_WARNING_FLAGS}")
    gtest_discover_tests(test_vst3_wrapper DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

# The built plug-in as a host sees it.
if(HALVORSINE_BUILD_PLUGIN)
    find_program(HALVORSINE_LV2INFO lv2info)
    if(HALVORSINE_LV2INFO)
        add_test(NAME plugin.lv2info_ports
            COMMAND ${CMAKE_COMMAND}
                -DLV2INFO=${HALVORSINE_LV2INFO}
                -DLV2_DIR=${HALVORSINE_ARTEFACTS_DIR}/LV2
                -P ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/CheckLv2Ports.cmake)
    endif()
    add_test(NAME plugin.lv2_description
        COMMAND ${CMAKE_COMMAND} -DLV2_BUNDLE=${HALVORSINE_LV2_BUNDLE}
                -P ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/CheckLv2Description.cmake)
    set(_entry_points_VST3 "GetPluginFactory,ModuleEntry,ModuleExit")
    set(_entry_points_LV2 "lv2_descriptor,lv2ui_descriptor")
    foreach(_fmt VST3 LV2)
        add_test(NAME plugin.exported_symbols_${_fmt}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:Halvorsine_${_fmt}>
                    -DEXPECTED=${_entry_points_${_fmt}}
                    -P ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/CheckExportedSymbols.cmake)
    endforeach()
    if(HALVORSINE_BUILD_HOST_CHECK)
        add_test(NAME plugin.vst3_buses
            COMMAND plugin_host_check ${HALVORSINE_VST3_BUNDLE})
        if(HALVORSINE_XVFB_RUN)
            add_test(NAME plugin.vst3_editor
                COMMAND ${HALVORSINE_XVFB_RUN} -a $<TARGET_FILE:plugin_host_check> ${HALVORSINE_VST3_BUNDLE} --editor)
            set_tests_properties(plugin.vst3_editor PROPERTIES TIMEOUT 300)
        endif()
    endif()

    # The Standalone app ended by SIGTERM (a logout, a shutdown), SIGINT (Ctrl+C in its terminal)
    # or SIGHUP (its terminal closing) saves its state as a close does.
    foreach(_signal TERM INT HUP)
        string(TOLOWER ${_signal} _signal_name)
        add_test(NAME ui.standalone_sig${_signal_name}_saves
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/run_standalone_sigterm_check.sh
                    ${HALVORSINE_ARTEFACTS_DIR}/Standalone/Halvorsine ${CMAKE_SOURCE_DIR} ${_signal})
        set_tests_properties(ui.standalone_sig${_signal_name}_saves PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    endforeach()

    # At 200 % on a 1600 x 1000 screen the Standalone window lies within the screen, and a resize
    # to 200 x 120 that no window manager refuses is undone.
    add_test(NAME ui.standalone_window_fits
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/run_standalone_window_check.sh
                ${HALVORSINE_ARTEFACTS_DIR}/Standalone/Halvorsine)
    set_tests_properties(ui.standalone_window_fits PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

    # The judge of the host checks below passes a take played right and fails it with a note
    # played twice, a restart, a note left out or late, or a loop's pass on the song's grid.
    if(HALVORSINE_PYTHON3)
        add_test(NAME plugin.host_check_note_judge
            COMMAND ${HALVORSINE_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/test_note_judge.py)
    endif()
    # Both builds in Ardour, headless through its Lua session tool: the restored clip must play.
    # Skipped when Ardour is not installed (HALVORSINE_WITH_ARDOUR=1 scripts/setup-deps.sh).
    add_test(NAME plugin.ardour_clip
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/run_ardour_check.sh ${HALVORSINE_ARTEFACTS_DIR} 4)
    set_tests_properties(plugin.ardour_clip PROPERTIES TIMEOUT 1900 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
    # Both builds from their presets in sessions in 6/8 (a tempo in quarter notes, and one in
    # eighths) and through tempo glides (120 to 90, 90 to 140) at buffers of 64 and 128 samples,
    # where Ardour gives an LV2 plug-in a position once a beat; a clip whose pitch tells each note's
    # place, judged note by note, through glides at buffers of 1,024 and 2,048 samples (note_ramps;
    # run_ardour_check.sh's note_ramps_all plays every glide at both buffers, outside ctest),
    # in the LV2 build in 3/2 (three_two) and in a loop from quarter note 4.25 to 7.25
    # (offbeat_loop). Each run of Ardour has a time-out of 360 s.
    foreach(_ardour_check six_eight six_eight_eighth_tempo sparse_ramps note_ramps three_two offbeat_loop)
        add_test(NAME plugin.ardour_${_ardour_check}
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/run_ardour_check.sh ${HALVORSINE_ARTEFACTS_DIR} 4 ${_ardour_check})
        set_tests_properties(plugin.ardour_${_ardour_check} PROPERTIES TIMEOUT 3100 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
    endforeach()

    # The LV2 build in jalv on a JACK server of its own (dummy backend), with MIDI played into it.
    pkg_check_modules(HALVORSINE_JACK IMPORTED_TARGET jack)
    if(HALVORSINE_JACK_FOUND)
        add_executable(jack_midi_probe ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/JackMidiProbe.cpp)
        target_link_libraries(jack_midi_probe PRIVATE PkgConfig::HALVORSINE_JACK)
        halvorsine_own_code_warnings(jack_midi_probe)
        add_dependencies(jack_midi_probe Halvorsine_LV2)
        # The LV2 build in jalv on a JACK server, its MIDI output counted by a probe: the notes it
        # must send, and what the run does (nothing more than start, or a mode of the script).
        function(halvorsine_jalv_check name notes)
            add_test(NAME ${name}
                COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/host_check/run_jalv_check.sh
                        ${HALVORSINE_ARTEFACTS_DIR}/LV2 $<TARGET_FILE:jack_midi_probe> ${notes} ${ARGN})
            set_tests_properties(${name} PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
        endfunction()
        halvorsine_jalv_check(plugin.lv2_jalv 4)
        # A saved state with an active clip, restored by jalv; the probe runs the transport.
        halvorsine_jalv_check(plugin.lv2_jalv_clip 4 clip)
        # The same clip through a change of the transport's tempo while it rolls.
        halvorsine_jalv_check(plugin.lv2_jalv_tempo_change 16 tempo)
        # Tempo ramps, 120 to 90 and 90 to 140 beats per minute over two bars each, published in whole
        # ticks of 1/1,920 beat.
        halvorsine_jalv_check(plugin.lv2_jalv_tempo_ramp 23 ramp)
        # jalv stopped for a moment while the server and the transport run on.
        halvorsine_jalv_check(plugin.lv2_jalv_skip 18 skip)
        # A tempo master that publishes 6/8 in eighths: bar and beat in eighths, the tempo in
        # eighths a minute, beat type 8.
        halvorsine_jalv_check(plugin.lv2_jalv_six_eight 16 six_eight)
        # jalv and the tempo master stopped for two seconds, the master 20 ms longer, so that the
        # bar and beat jalv reads after the skip are older than its frame.
        halvorsine_jalv_check(plugin.lv2_jalv_held_master_skip 18 held_master_skip)
        # The same across a step of the tempo from 120 down to 90.
        halvorsine_jalv_check(plugin.lv2_jalv_step_skip 18 step_skip)
        # A tempo master that publishes 3/2 in half notes, the clip judged note by note.
        halvorsine_jalv_check(plugin.lv2_jalv_three_two 0 three_two)
        # Its editor in a GUI host on a virtual screen.
        add_test(NAME ui.lv2_editor_in_jalv
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/run_jalv_editor_check.sh ${HALVORSINE_ARTEFACTS_DIR}/LV2)
        set_tests_properties(ui.lv2_editor_in_jalv PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
        # A size chosen in its scale menu reaches jalv's window.
        add_test(NAME ui.lv2_editor_scale_in_jalv
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/run_jalv_editor_scale_check.sh ${HALVORSINE_ARTEFACTS_DIR}/LV2)
        set_tests_properties(ui.lv2_editor_scale_in_jalv PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
    else()
        message(STATUS "JACK development files not found: the jalv check of the LV2 build is left out")
    endif()
    # A size chosen in its scale menu reaches Ardour's plug-in window, in both builds, through
    # Ardour's graphical interface on a virtual screen.
    add_test(NAME ui.editor_scale_in_ardour
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/run_ardour_editor_scale_check.sh ${HALVORSINE_ARTEFACTS_DIR})
    set_tests_properties(ui.editor_scale_in_ardour PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()

# Plug-in model start-up and teardown (two instances, both orders) must free everything.
# test_plugin replaces operator new/delete to count audio-thread allocations, which valgrind
# would otherwise report as mismatched frees.
find_program(HALVORSINE_VALGRIND valgrind)
if(HALVORSINE_VALGRIND AND TARGET test_plugin)
    add_test(NAME memcheck.plugin_model_startup_and_teardown
        COMMAND ${HALVORSINE_VALGRIND} --leak-check=full --errors-for-leak-kinds=definite,indirect
                --suppressions=${CMAKE_SOURCE_DIR}/tests/support/libinstpatch.supp
                --show-mismatched-frees=no --error-exitcode=3 -q $<TARGET_FILE:test_plugin> --gtest_filter=PluginModelStartup.*)
    set_tests_properties(memcheck.plugin_model_startup_and_teardown PROPERTIES TIMEOUT 600)
endif()

# Opening and closing the editor many times, with the model's boxes and messages still pending,
# must touch no freed component and leak nothing.
if(HALVORSINE_VALGRIND AND TARGET test_ui)
    add_test(NAME memcheck.editor_open_close
        COMMAND ${HALVORSINE_VALGRIND} --leak-check=full --errors-for-leak-kinds=definite,indirect
                --suppressions=${CMAKE_SOURCE_DIR}/tests/support/libinstpatch.supp
                --error-exitcode=3 -q $<TARGET_FILE:test_ui> --gtest_filter=Editor.OpenAndClose*)
    set_tests_properties(memcheck.editor_open_close PROPERTIES TIMEOUT 900)
endif()
