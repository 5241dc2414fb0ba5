# Script mode (cmake -P) helper of Resources.cmake.
#   MODE=variables:   OUTPUT, INPUTS (text files separated by "|", joined in the given order)
#   MODE=factorydata: OUTPUT, SOURCE_DIR, STAGE_DIR, SOUNDFONT, SOUNDS_DIR (its *.sf2 go beside
#                     the default SoundFont; it may be empty)
#   MODE=patchlibrary: OUTPUT, INPUT, PAGES_DIR (holding <name>.datastring files)

cmake_minimum_required(VERSION 3.22)

if(MODE STREQUAL "variables")
    set(_text "")
    string(REPLACE "|" ";" _parts "${INPUTS}")
    foreach(_part IN LISTS _parts)
        file(READ "${_part}" _content)
        # a part whose last line has no line break must not run into the next part's first line
        if(NOT _text STREQUAL "" AND NOT _text MATCHES "\n$")
            string(APPEND _text "\n")
        endif()
        string(APPEND _text "${_content}")
    endforeach()
    file(WRITE "${OUTPUT}.tmp" "${_text}")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

elseif(MODE STREQUAL "patchlibrary")
    file(READ "${INPUT}" _text)
    file(GLOB _datastrings "${PAGES_DIR}/*.datastring")
    foreach(_datastring_file IN LISTS _datastrings)
        get_filename_component(_name "${_datastring_file}" NAME_WE)
        file(READ "${_datastring_file}" _datastring)
        string(REPLACE "@${_name}_datastring@" "${_datastring}" _text "${_text}")
    endforeach()
    if(_text MATCHES "@[A-Za-z0-9]+_datastring@")
        message(FATAL_ERROR "${INPUT} names a page that src/resources/pages/ does not hold: ${CMAKE_MATCH_0}")
    endif()
    # the program's text has CR LF line ends; the source keeps plain ones
    string(REPLACE "\r\n" "\n" _text "${_text}")
    string(REPLACE "\n" "\r\n" _text "${_text}")
    file(WRITE "${OUTPUT}.tmp" "${_text}")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

elseif(MODE STREQUAL "factorydata")
    # The folders of a fresh data folder; the archive carries them even while they are empty.
    set(_skeleton
        "patterns" "presets" "presets_new" "settings" "themes" "data"
        "data/sounds" "data/chord progressions")

    file(REMOVE_RECURSE "${STAGE_DIR}")
    file(MAKE_DIRECTORY "${STAGE_DIR}")
    file(COPY "${SOURCE_DIR}/" DESTINATION "${STAGE_DIR}")
    foreach(_folder IN LISTS _skeleton)
        file(MAKE_DIRECTORY "${STAGE_DIR}/${_folder}")
    endforeach()
    file(COPY_FILE "${SOUNDFONT}" "${STAGE_DIR}/data/sounds/Grand Piano.sf2")
    if(SOUNDS_DIR)
        file(GLOB _sounds "${SOUNDS_DIR}/*.sf2")
        if(_sounds)
            file(COPY ${_sounds} DESTINATION "${STAGE_DIR}/data/sounds")
        endif()
    endif()

    file(GLOB _entries RELATIVE "${STAGE_DIR}" "${STAGE_DIR}/*")
    list(SORT _entries)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar cf "${OUTPUT}.tmp" --format=zip --mtime=2023-12-13 -- ${_entries}
        WORKING_DIRECTORY "${STAGE_DIR}"
        RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Packing the factory data failed")
    endif()
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

else()
    message(FATAL_ERROR "BuildResourceFiles.cmake: unknown MODE '${MODE}'")
endif()
