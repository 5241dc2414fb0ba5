# Two changes to JUCE 7.0.5's VST3 wrapper, compiled into the VST3 build from a patched copy; the
# packaged module is left as it is.
#
# The wrapper's edit controller calls the host's restartComponent (kParamValuesChanged) at the end
# of every setComponentState, synchronously and whether or not a parameter value changed. Ardour
# 7.3 calls setComponentState while it loads a VST3 preset file and blocks for good in that
# restartComponent, which freezes the whole session. This plug-in's state holds no parameters, so
# the patched controller asks the host to re-read the parameters only when one of their values
# actually changed; hosts see the same calls as before whenever one did.
#
# The wrapper also asks the host for the editor's new size (IPlugFrame::resizeView) without looking
# at the answer: a host that refuses keeps its window, and the editor was left at the size it asked
# for inside it, its right and bottom parts cut off. The patched wrapper gives such an editor the
# window's size back (the editor then scrolls at its new scale) and remembers that size, so that
# asking for the larger one again asks the host again.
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

set(_before_ask "                        {
                            const ScopedValueSetter<bool> resizingParentSetter (resizingParent, true);
                            owner.plugFrame->resizeView (&owner, &newSize);
                        }")
set(_after_ask "                        tresult answer = kResultTrue;

                        {
                            const ScopedValueSetter<bool> resizingParentSetter (resizingParent, true);
                            answer = owner.plugFrame->resizeView (&owner, &newSize);
                        }

                        // Patched (see the project's cmake/PatchVst3Wrapper.cmake): refused, the
                        // window keeps its size, and so does the editor.
                        if (answer != kResultTrue && ! getLocalBounds().isEmpty()
                            && getLocalBounds() != editorBounds.withZeroOrigin())
                        {
                            const ScopedValueSetter<bool> resizingChildSetter (resizingChild, true);
                            pluginEditor->setBounds (pluginEditor->getLocalArea (this, getLocalBounds()).withPosition (0, 0));
                        }")
set(_before_remember "                   #if JUCE_LINUX || JUCE_BSD
                    if (getHostType().isBitwigStudio())
                        repaint();
                   #endif

                    lastBounds = newBounds;")
set(_after_remember "                   #if JUCE_LINUX || JUCE_BSD
                    if (getHostType().isBitwigStudio())
                        repaint();
                   #endif

                    // Patched: the size the editor kept after the host's answer.
                    lastBounds = getSizeToContainChild();")

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_wrapper_dir}/juce_VST3_Wrapper.cpp ${_patched}
    _before_loop _after_loop _before_set _after_set _before_ask _after_ask _before_remember _after_remember)
halvorsine_compile_patched_wrapper(Halvorsine_VST3 ${_original_entry} ${_patched} ${_wrapper_dir})
