# Test-only builds of the model library for the sibling products.
#
# The product is variant "2" with the project name "Halvorsine"; both are compile definitions of
# halvorsine_core (HALVORSINE_PRODUCT_VARIANT_CODE, HALVORSINE_PROJECT_NAME). The code paths of the
# other variants (the main screen and the page and pattern screens of variants "0", "1" and "3",
# the sub-projects of variant "1") only run when the library is compiled with their definitions, so
# each sibling product that has tests gets a build of its own:
#
#     halvorsine_add_variant_tests(<name> VARIANT <code> PROJECT_NAME <project name>)
#
# compiles every source of halvorsine_core once more with that variant and project name into
# halvorsine_core_<name>, the test support files against it, and one test program test_<name> from
# tests/variants/<name>/*Test.cpp. The ctest names of its tests start with "<name>.".
# A name whose folder holds no test file builds nothing at all, so a variant costs CI time only
# once it has tests: one more library build (as long as halvorsine_core's) and one small program.
# Add tests for a variant by dropping *Test.cpp files into its folder; add a variant by one more
# call at the end of this file. Test files may include the headers of tests/ as "ui/UiTestSupport.h".
#
# The built-in resources are this product's (halvorsine_resources is linked as it is): lookups made
# under another project name ("variablesVorrel_txt", "factorydataTessivane_zip") find nothing, and
# the code takes its built-in defaults, as it does for any missing resource.
#
# HALVORSINE_VARIANT_TESTS=OFF leaves all of them out.

option(HALVORSINE_VARIANT_TESTS "Build the test programs of the sibling products' variants" ON)

function(halvorsine_add_variant_tests name)
    cmake_parse_arguments(ARG "" "VARIANT;PROJECT_NAME" "" ${ARGN})
    if(NOT HALVORSINE_VARIANT_TESTS)
        return()
    endif()
    if(NOT DEFINED ARG_VARIANT OR NOT DEFINED ARG_PROJECT_NAME)
        message(FATAL_ERROR "halvorsine_add_variant_tests(${name}): VARIANT and PROJECT_NAME are required")
    endif()

    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tests/variants/${name}/*Test.cpp
        ${CMAKE_SOURCE_DIR}/tests/variants/${name}/*Tests.cpp)
    if(NOT _sources)
        return()
    endif()
    # Tests every sibling product must pass, compiled into each variant's own program.
    file(GLOB _common_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/variants/common/*Test.cpp)
    list(APPEND _sources ${_common_sources})

    set(_core halvorsine_core_${name})
    add_library(${_core} STATIC ${HALVORSINE_CORE_SOURCES})
    target_include_directories(${_core} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${_core} PUBLIC ${HALVORSINE_JUCE_TARGET} PkgConfig::FLUIDSYNTH PkgConfig::EXPAT)
    if(TARGET halvorsine_resources)
        target_link_libraries(${_core} PUBLIC halvorsine_resources)
    endif()
    target_compile_definitions(${_core} PUBLIC
        HALVORSINE_PROJECT_NAME="${ARG_PROJECT_NAME}"
        HALVORSINE_MAKER_NAME="Lanternfold"
        HALVORSINE_VERSION_STRING="${PROJECT_VERSION}"
        HALVORSINE_PRODUCT_VARIANT_CODE="${ARG_VARIANT}")
    set_target_properties(${_core} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    halvorsine_own_code_warnings(${_core})
    target_precompile_headers(${_core} PRIVATE ${CMAKE_SOURCE_DIR}/src/JuceIncludes.h)

    set(_support halvorsine_test_support_${name})
    add_library(${_support} STATIC ${HALVORSINE_TEST_SUPPORT})
    target_include_directories(${_support} PUBLIC ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${_support} PUBLIC ${_core} GTest::gtest GTest::gmock)
    target_compile_definitions(${_support} PUBLIC
        HALVORSINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        HALVORSINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    halvorsine_own_code_warnings(${_support})

    add_executable(test_${name} ${_sources})
    target_link_libraries(test_${name} PRIVATE ${_support} X11)
    target_precompile_headers(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/JuceIncludes.h)
    halvorsine_own_code_warnings(test_${name})
    gtest_discover_tests(test_${name}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()

# The sibling products: the page-based product, the sub-project products of variant "1" under
# their sub-projects' project names, and variant "3".
halvorsine_add_variant_tests(variant0 VARIANT "0" PROJECT_NAME "Halvorsine")
halvorsine_add_variant_tests(variant1_vorrel VARIANT "1" PROJECT_NAME "Vorrel")
halvorsine_add_variant_tests(variant1_tessivane VARIANT "1" PROJECT_NAME "Tessivane")
halvorsine_add_variant_tests(variant3 VARIANT "3" PROJECT_NAME "Halvorsine")
