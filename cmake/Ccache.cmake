# JUCE stamps __DATE__/__TIME__ into its sources; without this sloppiness ccache never hits. The
# headers' times are checked as usual: a header edited while a build runs would otherwise be stored
# with objects compiled from the old one.
find_program(HALVORSINE_CCACHE ccache)
if(HALVORSINE_CCACHE)
    set(_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=time_macros,pch_defines
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        ${HALVORSINE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
