# Writes a patched copy of one of JUCE's files; the packaged module is left as it is.
#
#   halvorsine_patch_juce_file(<packaged file> <copy> <from variable> <to variable> ...)
#
# Each pair names two variables: the exact text the packaged file must hold, and its replacement.
# Configuration stops when the text is not there (a new JUCE version must be looked at again). The
# copy is written only when it changes, so that a new configuration does not rebuild it, and the
# configuration reruns when the packaged file changes.
function(halvorsine_patch_juce_file packaged copy)
    file(READ ${packaged} _source)
    set(_pairs ${ARGN})
    list(LENGTH _pairs _count)
    math(EXPR _last "${_count} - 1")
    foreach(_index RANGE 0 ${_last} 2)
        math(EXPR _next "${_index} + 1")
        list(GET _pairs ${_index} _from)
        list(GET _pairs ${_next} _to)
        string(FIND "${_source}" "${${_from}}" _at)
        if(_at EQUAL -1)
            get_filename_component(_name ${packaged} NAME)
            message(FATAL_ERROR "JUCE's ${_name} no longer holds the lines ${CMAKE_CURRENT_LIST_FILE} patches (${_from})")
        endif()
        string(REPLACE "${${_from}}" "${${_to}}" _source "${_source}")
    endforeach()
    file(WRITE ${copy}.new "${_source}")
    file(COPY_FILE ${copy}.new ${copy} ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaged})
endfunction()
