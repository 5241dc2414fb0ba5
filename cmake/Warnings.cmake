# Warnings for our own code (the model library, the plug-in's entry file, tests, benchmarks and
# tools), as errors unless HALVORSINE_WARNINGS_AS_ERRORS is switched off. Some warnings appear only
# in one configuration (optimised, sanitizers, clang), so a change is built in all of them before it
# lands. JUCE's sources are not ours and keep JUCE's own warning settings.

option(HALVORSINE_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" ON)

set(HALVORSINE_WARNING_FLAGS -Wall -Wextra -Wshadow)
if(HALVORSINE_WARNINGS_AS_ERRORS)
    list(APPEND HALVORSINE_WARNING_FLAGS -Werror)
endif()

function(halvorsine_own_code_warnings)
    foreach(_target IN LISTS ARGN)
        target_compile_options(${_target} PRIVATE ${HALVORSINE_WARNING_FLAGS})
    endforeach()
endfunction()
