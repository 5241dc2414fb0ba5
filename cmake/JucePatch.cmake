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
    set_property(GLOBAL APPEND PROPERTY HALVORSINE_JUCE_PATCHED_FILES ${copy})
endfunction()

# Compiles a module from a copy of its unity file in <patched folder>, which finds the patched files
# beside it first and everything else in the packaged module; sets <result variable> to the copy.
#
#   halvorsine_copy_juce_unity(<packaged unity file> <patched folder> <result variable>)
#
# The copy opens with a comment naming the patched files, so that a newly patched file changes the
# unity file itself: the compiler's dependency list and ccache know only the packaged file the
# unity file used to find, and would reuse the old object.
function(halvorsine_copy_juce_unity packaged patched_dir result)
    get_property(_patched GLOBAL PROPERTY HALVORSINE_JUCE_PATCHED_FILES)
    set(_header "// Patched copies beside this file (the project's cmake/JucePatch.cmake):\n")
    foreach(_file IN LISTS _patched)
        file(RELATIVE_PATH _name ${patched_dir} ${_file})
        if(NOT _name MATCHES "^\\.\\.")
            string(APPEND _header "//   ${_name}\n")
        endif()
    endforeach()
    get_filename_component(_unity_name ${packaged} NAME)
    get_filename_component(_module_dir ${packaged} DIRECTORY)
    set(_copy ${patched_dir}/${_unity_name})
    # a copy left from a patch that is gone would still be found first
    file(GLOB_RECURSE _present ${patched_dir}/*.cpp ${patched_dir}/*.h)
    foreach(_file IN LISTS _present)
        if(NOT _file STREQUAL _copy AND NOT _file IN_LIST _patched)
            file(REMOVE ${_file})
        endif()
    endforeach()
    file(READ ${packaged} _source)
    file(WRITE ${_copy}.new "${_header}${_source}")
    file(COPY_FILE ${_copy}.new ${_copy} ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaged})
    set_source_files_properties(${packaged} PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties(${_copy} PROPERTIES INCLUDE_DIRECTORIES ${_module_dir})
    set(${result} ${_copy} PARENT_SCOPE)
endfunction()

# Compiles a plug-in format's wrapper into <target> from a patched copy (written before with
# halvorsine_patch_juce_file). The packaged entry file reaches the target through JUCE's interface
# library; it is kept out of the build and an entry beside the copy, which includes the copy,
# compiled in its place. The copy's own relative includes resolve against <wrapper folder>.
#
#   halvorsine_compile_patched_wrapper(<target> <packaged entry file> <patched copy> <wrapper folder>)
function(halvorsine_compile_patched_wrapper target packaged_entry patched wrapper_dir)
    get_filename_component(_entry_name ${packaged_entry} NAME)
    get_filename_component(_patched_name ${patched} NAME)
    get_filename_component(_patched_dir ${patched} DIRECTORY)
    set(_entry ${_patched_dir}/${_entry_name})
    # Written only when different, so that a new configuration does not rebuild the wrapper.
    file(WRITE ${_entry}.new "#include \"${_patched_name}\"\n")
    file(COPY_FILE ${_entry}.new ${_entry} ONLY_IF_DIFFERENT)
    set_source_files_properties(${packaged_entry} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${_entry})
    set_source_files_properties(${_entry} PROPERTIES INCLUDE_DIRECTORIES ${wrapper_dir})
endfunction()
