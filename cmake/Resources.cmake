# The built-in resources, compiled into the model library as the byte arrays of namespace
# BinaryData (looked up at run time with BinaryData::getNamedResource):
# - every file below src/resources/ except the source folders below, under its own file name;
# - "<name>_datastring" for every page XML of src/resources/pages/ and "extraData<project>_txt",
#   the patch library (see their sections below);
# - "variables<project>.txt": the files of src/resources/variables/*.txt joined in file-name order,
#   so that each subsystem can keep its own part of the variables text;
# - the Open Sans Regular and SemiBold fonts of the system (OpenSansRegular_ttf, OpenSansSemibold_ttf);
# - "factorydata<project>.zip": the tree of src/resources/factorydata/, the empty folders of a fresh
#   data folder, the default SoundFont as data/sounds/Grand Piano.sf2 and, beside it, one small
#   SoundFont per sound that the automatic sound rules name (see "factory sounds" below).
# The two generated files are made at configure time too, because juce_add_binary_data wants its
# inputs to exist then; the build makes them again whenever one of their sources changes.

set(HALVORSINE_DEFAULT_SOUNDFONT "/usr/share/sounds/sf2/TimGM6mb.sf2" CACHE FILEPATH
    "SoundFont installed as the default preview sound (Debian package timgm6mb-soundfont)")
if(NOT EXISTS "${HALVORSINE_DEFAULT_SOUNDFONT}")
    message(FATAL_ERROR "The default SoundFont ${HALVORSINE_DEFAULT_SOUNDFONT} is missing; "
                        "run scripts/setup-deps.sh (it installs timgm6mb-soundfont).")
endif()

# The two Open Sans faces are embedded as they come from Debian (package fonts-open-sans).
set(HALVORSINE_OPEN_SANS_DIR "/usr/share/fonts/truetype/open-sans" CACHE PATH
    "Folder of the Open Sans TrueType fonts (Debian package fonts-open-sans)")
set(HALVORSINE_FONTS
    ${HALVORSINE_OPEN_SANS_DIR}/OpenSans-Regular.ttf
    ${HALVORSINE_OPEN_SANS_DIR}/OpenSans-Semibold.ttf)
foreach(_font IN LISTS HALVORSINE_FONTS)
    if(NOT EXISTS "${_font}")
        message(FATAL_ERROR "The font ${_font} is missing; run scripts/setup-deps.sh (it installs fonts-open-sans).")
    endif()
endforeach()

set(_resources_source_dir ${CMAKE_SOURCE_DIR}/src/resources)
set(_resources_build_dir ${CMAKE_BINARY_DIR}/resources)
set(_resources_script ${CMAKE_SOURCE_DIR}/cmake/BuildResourceFiles.cmake)
file(MAKE_DIRECTORY ${_resources_build_dir})

# --- variables text ---
file(GLOB _variable_parts CONFIGURE_DEPENDS ${_resources_source_dir}/variables/*.txt)
list(SORT _variable_parts)
set(_variables_file ${_resources_build_dir}/variables${PROJECT_NAME}.txt)
# "|" instead of ";" between the parts, so that the list stays one command-line argument
string(REPLACE ";" "|" _variable_parts_argument "${_variable_parts}")
set(_variables_args
    -DMODE=variables
    -DOUTPUT=${_variables_file}
    "-DINPUTS=${_variable_parts_argument}")

# --- factory sounds ---
# The automatic sound rules of the variables text name these sounds; each is cut at build time from
# presets of the default GM SoundFont (libinstpatch does the reading and writing), a few tens of
# kilobytes each instead of the whole bank. One entry: file name|SoundFont name|presets, a preset as
# bank:program=program in the new file. "qor_psylead02" carries program 1 too, which the rule of the
# "psy minimal melody" patches selects with "_instrument1".
pkg_check_modules(INSTPATCH REQUIRED IMPORTED_TARGET libinstpatch-1.0)
add_executable(soundfont_preset_tool ${CMAKE_SOURCE_DIR}/tools/soundfontpreset/SoundFontPresetTool.cpp)
target_link_libraries(soundfont_preset_tool PRIVATE PkgConfig::INSTPATCH)
# libinstpatch's headers still use GLib's deprecated G_CONST_RETURN.
target_compile_definitions(soundfont_preset_tool PRIVATE GLIB_DISABLE_DEPRECATION_WARNINGS)
halvorsine_own_code_warnings(soundfont_preset_tool)

set(_factory_sound_table
    "qor_303_5|Acid Bass|0:39=0"                       # Synth Bass 2
    "qor_bass_1|Synth Bass|0:38=0"                     # Synth Bass 1
    "qor_psylead02|Psy Lead|0:84=0|0:80=1"             # Charang, Square Wave
    "qor_supersaw_2|Supersaw|0:81=0"                   # Saw Wave
    "qor_pluck_4|Pluck|0:45=0"                         # Pizzicato
    "qor_trancepiano_3|Trance Piano|0:1=0"             # Bright piano
    "msg_synth_strings_2|Synth Strings|0:51=0"         # Synth Strings 2
    "msg_nylon_string_guitar|Nylon Guitar|0:24=0"      # Nylon Guitar
    "gu_percussive_organ|Percussive Organ|0:17=0")     # Percussive Organ
set(_factory_sounds_dir ${_resources_build_dir}/factorysounds)
file(MAKE_DIRECTORY ${_factory_sounds_dir})
set(_factory_sounds)
foreach(_entry IN LISTS _factory_sound_table)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(POP_FRONT _fields _sound_file _sound_title)
    set(_sound ${_factory_sounds_dir}/${_sound_file}.sf2)
    add_custom_command(OUTPUT ${_sound}
        COMMAND soundfont_preset_tool ${HALVORSINE_DEFAULT_SOUNDFONT} ${_sound}.tmp ${_sound_title} ${_fields}
        COMMAND ${CMAKE_COMMAND} -E rename ${_sound}.tmp ${_sound}
        DEPENDS soundfont_preset_tool ${HALVORSINE_DEFAULT_SOUNDFONT}
        COMMENT "Factory sound ${_sound_file}"
        VERBATIM)
    list(APPEND _factory_sounds ${_sound})
endforeach()

# --- factory-data archive ---
# Made at configure time without the factory sounds (the tool is not built yet); the build makes it
# again with them.
file(GLOB_RECURSE _factory_files CONFIGURE_DEPENDS ${_resources_source_dir}/factorydata/*)
set(_factory_file ${_resources_build_dir}/factorydata${PROJECT_NAME}.zip)
set(_factory_args
    -DMODE=factorydata
    -DOUTPUT=${_factory_file}
    -DSOURCE_DIR=${_resources_source_dir}/factorydata
    -DSTAGE_DIR=${_resources_build_dir}/factorydata-stage
    -DSOUNDFONT=${HALVORSINE_DEFAULT_SOUNDFONT}
    -DSOUNDS_DIR=${_factory_sounds_dir})

foreach(_kind variables factory)
    if(NOT EXISTS ${_${_kind}_file})
        execute_process(COMMAND ${CMAKE_COMMAND} ${_${_kind}_args} -P ${_resources_script}
                        RESULT_VARIABLE _result)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "Could not build ${_${_kind}_file}")
        endif()
    endif()
endforeach()

add_custom_command(OUTPUT ${_variables_file}
    COMMAND ${CMAKE_COMMAND} ${_variables_args} -P ${_resources_script}
    DEPENDS ${_variable_parts} ${_resources_script}
    COMMENT "Joining the variables text"
    VERBATIM)

add_custom_command(OUTPUT ${_factory_file}
    COMMAND ${CMAKE_COMMAND} ${_factory_args} -P ${_resources_script}
    DEPENDS ${_factory_files} ${HALVORSINE_DEFAULT_SOUNDFONT} ${_factory_sounds} ${_resources_script}
    COMMENT "Packing the factory-data archive"
    VERBATIM)

# --- page presets, kept as readable page XML ---
# Every src/resources/pages/<name>.xml becomes the resource "<name>_datastring": the page as a
# "tvp1" datastring (the tag of the program's built-in page presets). page_datastring_tool makes
# it at build time from the persistence code's own datastring writer; it is built from those few
# sources and JUCE, not from halvorsine_core, which holds the resources it makes.
add_executable(page_datastring_tool
    ${CMAKE_SOURCE_DIR}/tools/pagedatastring/PageDatastringTool.cpp
    ${CMAKE_SOURCE_DIR}/src/persistence/LoadSaveDatastrings.cpp
    ${CMAKE_SOURCE_DIR}/src/foundation/OutsideXml.cpp
    ${CMAKE_SOURCE_DIR}/src/foundation/OutsideFile.cpp)
target_include_directories(page_datastring_tool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(page_datastring_tool PRIVATE ${HALVORSINE_JUCE_TARGET} PkgConfig::EXPAT halvorsine_identity)

file(GLOB _page_sources CONFIGURE_DEPENDS ${_resources_source_dir}/pages/*.xml)
list(SORT _page_sources)
set(_page_datastrings)
foreach(_page IN LISTS _page_sources)
    get_filename_component(_page_name ${_page} NAME_WE)
    set(_datastring ${_resources_build_dir}/pages/${_page_name}.datastring)
    # a placeholder, so that the list of resources is complete at configure time
    if(NOT EXISTS ${_datastring})
        file(WRITE ${_datastring} "")
    endif()
    add_custom_command(OUTPUT ${_datastring}
        COMMAND page_datastring_tool ${_page} tvp1 ${_datastring}
        DEPENDS page_datastring_tool ${_page}
        COMMENT "Page datastring of ${_page_name}"
        VERBATIM)
    list(APPEND _page_datastrings ${_datastring})
endforeach()

# --- the patch library: its text with the page datastrings filled in ---
# src/resources/patchlibrary/extraData<project>.txt names a page as "@<name>_datastring@"; the
# resource gets the datastring there and CR LF line ends.
set(_patch_library_source ${_resources_source_dir}/patchlibrary/extraData${PROJECT_NAME}.txt)
set(_patch_library_file ${_resources_build_dir}/extraData${PROJECT_NAME}.txt)
set(_patch_library_args
    -DMODE=patchlibrary
    -DOUTPUT=${_patch_library_file}
    -DINPUT=${_patch_library_source}
    -DPAGES_DIR=${_resources_build_dir}/pages)
set(_patch_library_resources)
if(EXISTS ${_patch_library_source})
    if(NOT EXISTS ${_patch_library_file})
        file(WRITE ${_patch_library_file} "")
    endif()
    add_custom_command(OUTPUT ${_patch_library_file}
        COMMAND ${CMAKE_COMMAND} ${_patch_library_args} -P ${_resources_script}
        DEPENDS ${_patch_library_source} ${_page_datastrings} ${_resources_script}
        COMMENT "Filling the page datastrings into the patch library"
        VERBATIM)
    set(_patch_library_resources ${_patch_library_file})
endif()

# --- every other resource file, as it is ---
file(GLOB_RECURSE _plain_resources CONFIGURE_DEPENDS ${_resources_source_dir}/*)
list(FILTER _plain_resources EXCLUDE REGEX "/src/resources/(variables|factorydata|pages|patchlibrary)/")
list(FILTER _plain_resources EXCLUDE REGEX "/(README[^/]*|\\.[^/]*)$")
list(SORT _plain_resources)
list(APPEND _plain_resources ${HALVORSINE_FONTS})

set(_all_resources ${_variables_file} ${_factory_file} ${_page_datastrings} ${_patch_library_resources}
    ${_plain_resources})
juce_add_binary_data(halvorsine_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${_all_resources})
set_target_properties(halvorsine_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# juce_add_binary_data regenerates only when its list of files changes; make it follow the
# contents too.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_halvorsine_resources/JuceLibraryCode/BinaryData1.cpp
    APPEND
    DEPENDS ${_all_resources})

target_link_libraries(halvorsine_core PUBLIC halvorsine_resources)
