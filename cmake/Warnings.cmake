# Warnings for our own code (the model library, the plug-in's entry file, tests, benchmarks and
# tools), as errors when HALVORSINE_WARNINGS_AS_ERRORS is switched on. It stays off until a build
# with it passes in every configuration (optimised, sanitizers, clang): some warnings appear only
# there. JUCE's sources are not ours and keep JUCE's own warning settings.

option(HALVORSINE_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" OFF)

set(HALVORSINE_WARNING_FLAGS -Wall -Wextra -Wshadow)
if(HALVORSINE_WARNINGS_AS_ERRORS)
    list(APPEND HALVORSINE_WARNING_FLAGS -Werror)
endif()

function(halvorsine_own_code_warnings)
    foreach(_target IN LISTS ARGN)
        target_compile_options(${_target} PRIVATE ${HALVORSINE_WARNING_FLAGS})
    endforeach()
endfunction()
