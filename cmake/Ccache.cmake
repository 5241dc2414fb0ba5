# JUCE stamps __DATE__/__TIME__ into its sources; without this sloppiness ccache never hits.
find_program(HALVORSINE_CCACHE ccache)
if(HALVORSINE_CCACHE)
    set(_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        ${HALVORSINE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
