# Runs lv2info on the built LV2 bundle and checks its ports: MIDI in, MIDI out, two audio outputs
# and no audio input.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${LV2_DIR} ${LV2INFO} https://lanternfold.invalid/plugins/halvorsine
    OUTPUT_VARIABLE info
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${result}): ${errors}")
endif()

# One port block per "Port N:" heading.
string(REGEX MATCHALL "Port [0-9]+:[^\n]*\n([ \t]+[^\n]*\n)*" ports "${info}")
set(audio_in 0)
set(audio_out 0)
set(midi_in 0)
set(midi_out 0)
foreach(port IN LISTS ports)
    set(is_input FALSE)
    if(port MATCHES "lv2core#InputPort")
        set(is_input TRUE)
    endif()
    if(port MATCHES "lv2core#AudioPort")
        if(is_input)
            math(EXPR audio_in "${audio_in} + 1")
        else()
            math(EXPR audio_out "${audio_out} + 1")
        endif()
    elseif(port MATCHES "atom#AtomPort")
        if(is_input)
            math(EXPR midi_in "${midi_in} + 1")
        else()
            math(EXPR midi_out "${midi_out} + 1")
        endif()
    endif()
endforeach()

# lv2info does not list what an atom port carries; the bundle's description says it.
file(READ ${LV2_DIR}/Halvorsine.lv2/dsp.ttl ttl)
string(REPLACE ";" "," ttl "${ttl}")  # a CMake list would split at the semicolons
string(REGEX MATCHALL "a lv2:(Input|Output)Port , atom:AtomPort[^[]*" atom_ports "${ttl}")
foreach(atom_port IN LISTS atom_ports)
    if(NOT atom_port MATCHES "midi:MidiEvent")
        message(FATAL_ERROR "an atom port does not carry MIDI:\n${atom_port}")
    endif()
endforeach()

message(STATUS "audio in ${audio_in}, audio out ${audio_out}, MIDI in ${midi_in}, MIDI out ${midi_out}")
if(NOT audio_in EQUAL 0 OR NOT audio_out EQUAL 2 OR NOT midi_in EQUAL 1 OR NOT midi_out EQUAL 1)
    message(FATAL_ERROR "unexpected LV2 ports:\n${info}")
endif()
