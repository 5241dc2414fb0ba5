# Script mode (cmake -P) helper of Resources.cmake.
#   MODE=variables:   OUTPUT, INPUTS (text files separated by "|", joined in the given order)
#   MODE=factorydata: OUTPUT, SOURCE_DIR, STAGE_DIR, SOUNDFONT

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
