# Test programs of the sibling products.
#
# The product is variant "2" with the project name "Halvorsine"; the code asks which product it is
# through BuildIdentity (src/foundation/BuildIdentity.h), whose answers each program links. The code
# paths of the other variants (the main screen and the page and pattern screens of variants "0",
# "1" and "3", the sub-projects of variant "1") run in programs that link another product's answers:
#
#     halvorsine_add_variant_tests(<name> VARIANT <code> PROJECT_NAME <project name>)
#
# compiles BuildIdentity.cpp with that variant and project name into test_<name>, a program of the
# test files in tests/variants/<name>/ and tests/variants/common/, linked against the same model
# library and test support as every other test program. The program's own answers are objects of
# the program, so the linker never takes this product's answers from the library's archive. The
# ctest names of its tests start with "<name>.". A name whose folder holds no test file builds
# nothing. Add tests for a variant by dropping *Test.cpp files into its folder; add a variant by one
# more call at the end of this file. Test files may include the headers of tests/ as
# "ui/UiTestSupport.h".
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

    set(_identity halvorsine_identity_${name})
    add_library(${_identity} OBJECT ${HALVORSINE_BUILD_IDENTITY_SOURCE})
    target_include_directories(${_identity} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(${_identity} PRIVATE
        HALVORSINE_PROJECT_NAME="${ARG_PROJECT_NAME}"
        HALVORSINE_PRODUCT_VARIANT_CODE="${ARG_VARIANT}")

    add_executable(test_${name} ${_sources} $<TARGET_OBJECTS:${_identity}>)
    target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${name} PRIVATE halvorsine_test_support X11)
    if(HALVORSINE_TEST_PCH_OWNER)
        target_precompile_headers(test_${name} REUSE_FROM ${HALVORSINE_TEST_PCH_OWNER})
    else()
        target_precompile_headers(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/JuceIncludes.h)
    endif()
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
