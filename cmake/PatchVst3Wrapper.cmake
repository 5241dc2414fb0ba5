# One change to JUCE 7.0.5's VST3 wrapper, compiled into the VST3 build from a patched copy; the
# packaged module is left as it is.
#
# The wrapper's edit controller calls the host's restartComponent (kParamValuesChanged) at the end
# of every setComponentState, synchronously and whether or not a parameter value changed. Ardour
# 7.3 calls setComponentState while it loads a VST3 preset file and blocks for good in that
# restartComponent, which freezes the whole session. This plug-in's state holds no parameters, so
# the patched controller asks the host to re-read the parameters only when one of their values
# actually changed; hosts see the same calls as before whenever one did.
#
# Included from Plugin.cmake after juce_add_plugin. Configuration stops when the packaged file no
# longer holds the lines the patch expects (a new JUCE version must be looked at again).

set(_wrapper_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3)
set(_original_entry ${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
set(_patched ${CMAKE_BINARY_DIR}/patched_juce/juce_VST3_Wrapper.cpp)

set(_before_loop "        if (auto* pluginInstance = getPluginInstance())
        {
            for (auto vstParamId : audioProcessor->getParamIDs())")
set(_after_loop "        bool anyParameterChanged = false;

        if (auto* pluginInstance = getPluginInstance())
        {
            for (auto vstParamId : audioProcessor->getParamIDs())")
set(_before_set "                setParamNormalized (vstParamId, paramValue);
            }
        }

        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);")
set(_after_set "                anyParameterChanged = anyParameterChanged || getParamNormalized (vstParamId) != paramValue;
                setParamNormalized (vstParamId, paramValue);
            }
        }

        // Patched (see the project's cmake/PatchVst3Wrapper.cmake): only when a value changed.
        if (auto* handler = getComponentHandler(); handler != nullptr && anyParameterChanged)
            handler->restartComponent (Vst::kParamValuesChanged);")

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_wrapper_dir}/juce_VST3_Wrapper.cpp ${_patched}
    _before_loop _after_loop _before_set _after_set)
halvorsine_compile_patched_wrapper(Halvorsine_VST3 ${_original_entry} ${_patched} ${_wrapper_dir})
