# Link-time optimisation of the model code where its speed is what users get: the plug-in's
# binaries and the benchmarks that measure them. The model library's objects carry both the
# optimiser's intermediate code and ordinary machine code (fat objects), so the tests and tools
# link them as they are, at the usual speed, and test the same code paths.
option(HALVORSINE_LTO "Link-time optimisation of the plug-in and the benchmarks (Release only)" ON)

set(HALVORSINE_LTO_ACTIVE OFF)
if(HALVORSINE_LTO AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT HALVORSINE_TSAN AND NOT HALVORSINE_FUZZ
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    include(CheckIPOSupported)
    check_ipo_supported(RESULT _ipo_supported OUTPUT _ipo_output LANGUAGES CXX)
    if(_ipo_supported)
        set(HALVORSINE_LTO_ACTIVE ON)
    else()
        message(STATUS "Halvorsine: no link-time optimisation here: ${_ipo_output}")
    endif()
endif()

if(HALVORSINE_LTO_ACTIVE)
    set_property(TARGET halvorsine_core PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    # After CMake's own -fno-fat-lto-objects, so that this one counts.
    target_compile_options(halvorsine_core PRIVATE -ffat-lto-objects)
    # GCC's linker plugin optimises any object that carries intermediate code, asked or not: without
    # this every test program and tool linked the whole library through the optimiser again, about
    # a minute a link, and tested other machine code than its objects hold.
    target_link_options(halvorsine_core INTERFACE
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>>:-fno-lto>)
endif()

# Links target with link-time optimisation of the model code when the build has it.
function(halvorsine_link_time_optimised target)
    if(HALVORSINE_LTO_ACTIVE)
        set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
endfunction()
