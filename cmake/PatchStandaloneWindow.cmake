# Changes to JUCE 7.0.5's Standalone window and app, compiled into the Standalone app from patched
# copies; the packaged module is left as it is.
#
# The window sizes its content, and the content sizes the editor within the editor's limits. A
# fixed-size editor (and a resizable one at its minimum) keeps its size then, but nothing took the
# window back: on a screen without a window manager, which leaves the window's size hints
# unenforced, the window stayed at any size it was given (200 x 120, the editor cut off). Patched,
# a content that was given a size its editor did not take goes back to the editor's size, and the
# window with it.
#
# The app kept its session (~/.config/<app>.settings) in a properties file whose writes it never
# checked: a full disk dropped the session at the quit without a word. Patched, the session is the
# product's StandaloneSessionFile (the same file form, written whole and said when it fails), and a
# quit writes it while the window is still up, from the window's close button as from the app's
# quit request (a logout, a signal).
#
# The app's state was taken into the session only when the window closed: after a kill every
# change since the last close was lost. Patched, the session follows the plug-in's state and writes
# it a few seconds after a change (StandaloneSessionFile::tick).
#
# "Save current state..." and "Load a saved state..." in the Options menu wrote the state in place
# and said only "Couldn't write to the specified file!", and a file that held no whole state was
# handed to the plug-in unsaid. Patched, the state is written whole, and a failure says the file
# and why (StandaloneStateFile); the plug-in says itself when it refuses what a file holds.
#
# The window opened at the screen's top-left corner now and then (3 starts in 40 under a framing
# window manager on a busy machine), and that place was kept at the quit: the framework's first
# paint sends the window's place again, and by then a frame's early notice can have told the
# window it is at the corner. Patched, the first paint puts the window back where it asked to be
# (StandaloneWindowPlace).
#
# The window's header is included by the app's source, which the entry file includes, so all three
# are copied beside each other; their other includes resolve against the packaged folder.
#
# Included from Plugin.cmake after juce_add_plugin. Configuration stops when the packaged files no
# longer hold the lines the patch expects (a new JUCE version must be looked at again).

set(_client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
set(_original_entry ${_client_dir}/juce_audio_plugin_client_Standalone.cpp)
set(_patched_dir ${CMAKE_BINARY_DIR}/patched_juce/standalone)

set(_before_resized "                if (preventResizingEditor)
                    editor->setTopLeftPosition (newPos.roundToInt());
                else
                    editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
            }")
set(_after_resized "                if (preventResizingEditor)
                    editor->setTopLeftPosition (newPos.roundToInt());
                else
                    editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());

                // Patched (see the project's cmake/PatchStandaloneWindow.cmake): an editor that kept
                // its size takes the window back to it.
                if (! preventResizingEditor && getSizeToContainEditor() != r)
                    componentMovedOrResized (*editor, false, true);
            }")
set(_before_close "    void closeButtonPressed() override
    {
        pluginHolder->savePluginState();
")
set(_after_close "    void closeButtonPressed() override
    {
        pluginHolder->savePluginState();

        // Patched (see the project's cmake/PatchStandaloneWindow.cmake): the session is written
        // while the window can still say that it could not be.
        pluginHolder->saveAudioDeviceState();
        StandaloneSessionFile::saveBeforeQuitting (pluginHolder->settings.get());
")
set(_before_place "        setBoundsConstrained (windowScreenBounds);
")
set(_after_place "        setBoundsConstrained (windowScreenBounds);
        // Patched (cmake/PatchStandaloneWindow.cmake): kept against a stale place at the first paint.
        windowPlace.asked (getScreenPosition());
")
set(_before_destructor "    ~StandaloneFilterWindow() override
    {")
set(_after_destructor "    // Patched (cmake/PatchStandaloneWindow.cmake): see StandaloneWindowPlace.
    StandaloneWindowPlace windowPlace;

    void paint (Graphics& g) override
    {
        DocumentWindow::paint (g);
        windowPlace.painted (*this);
    }

    ~StandaloneFilterWindow() override
    {")
set(_before_save_state "            MemoryBlock data;
            processor->getStateInformation (data);

            if (! fc.getResult().replaceWithData (data.getData(), data.getSize()))
                AlertWindow::showMessageBoxAsync (AlertWindow::WarningIcon,
                                                  TRANS(\"Error whilst saving\"),
                                                  TRANS(\"Couldn't write to the specified file!\"));")
set(_after_save_state "            // Patched (cmake/PatchStandaloneWindow.cmake): written whole; a failure says where and why.
            StandaloneStateFile::write (*processor, fc.getResult());")
set(_before_load_state "            MemoryBlock data;

            if (fc.getResult().loadFileAsData (data))
                processor->setStateInformation (data.getData(), (int) data.getSize());
            else
                AlertWindow::showMessageBoxAsync (AlertWindow::WarningIcon,
                                                  TRANS(\"Error whilst loading\"),
                                                  TRANS(\"Couldn't read from the specified file!\"));")
set(_after_load_state "            // Patched (cmake/PatchStandaloneWindow.cmake): read as outside input; a failure says where
            // and why, and the plug-in says itself when it refuses what the file holds.
            StandaloneStateFile::read (*processor, fc.getResult());")
set(_before_window_include "#include \"juce_StandaloneFilterWindow.h\"")
set(_after_window_include "// Patched (cmake/PatchStandaloneWindow.cmake): the window's patched copy is beside this file.
#include \"plugin/StandaloneSessionFile.h\"
#include \"plugin/StandaloneStateFile.h\"
#include \"plugin/StandaloneWindowPlace.h\"
#include \"plugin/TerminationSignal.h\"
#include \"juce_StandaloneFilterWindow.h\"")
set(_before_storage "        appProperties.setStorageParameters (options);
    }")
set(_after_storage "        appProperties.setStorageParameters (options);
        // Patched (cmake/PatchStandaloneWindow.cmake): the same file, written by the product.
        session = std::make_unique<StandaloneSessionFile> (options.getDefaultFile());
    }")
set(_before_settings "                                           appProperties.getUserSettings(),")
set(_after_settings "                                           session.get(),")
set(_before_initialise "        mainWindow.reset (createWindow());
")
set(_after_initialise "        mainWindow.reset (createWindow());

        // Patched (cmake/PatchStandaloneWindow.cmake): the plug-in's state is written a few seconds
        // after it changes, not only at the close.
        session->followPluginState ([this]
        {
            MemoryBlock state;
            if (mainWindow != nullptr)
                if (auto* processor = mainWindow->getAudioProcessor())
                    processor->getStateInformation (state);
            return state;
        });
")
set(_before_shutdown "        mainWindow = nullptr;
        appProperties.saveIfNeeded();")
set(_after_shutdown "        session->followPluginState (nullptr);
        mainWindow = nullptr;
        // Patched (cmake/PatchStandaloneWindow.cmake): what the window's end changed; no window is
        // left to say a failure in.
        session->saveIfNeeded (StandaloneSessionFile::Audience::standardError);")
set(_before_quit "        if (mainWindow.get() != nullptr)
            mainWindow->pluginHolder->savePluginState();
")
set(_after_quit "        if (mainWindow.get() != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Patched (cmake/PatchStandaloneWindow.cmake): written while the window is still up.
        if (mainWindow.get() != nullptr)
        {
            mainWindow->pluginHolder->saveAudioDeviceState();
            StandaloneSessionFile::saveBeforeQuitting (session.get());
        }
")
set(_before_members "    ApplicationProperties appProperties;")
set(_after_members "    ApplicationProperties appProperties;
    // Patched (cmake/PatchStandaloneWindow.cmake): outlives the window, which reads and writes it.
    std::unique_ptr<StandaloneSessionFile> session;")
set(_before_app_include "#include \"Standalone/juce_StandaloneFilterApp.cpp\"")
set(_after_app_include "// Patched (cmake/PatchStandaloneWindow.cmake): the app's copy beside this file.
#include \"juce_StandaloneFilterApp.cpp\"")

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_client_dir}/Standalone/juce_StandaloneFilterWindow.h
    ${_patched_dir}/juce_StandaloneFilterWindow.h _before_resized _after_resized _before_close _after_close
    _before_save_state _after_save_state _before_load_state _after_load_state
    _before_place _after_place _before_destructor _after_destructor)
halvorsine_patch_juce_file(${_client_dir}/Standalone/juce_StandaloneFilterApp.cpp
    ${_patched_dir}/juce_StandaloneFilterApp.cpp _before_window_include _after_window_include
    _before_storage _after_storage _before_settings _after_settings _before_initialise _after_initialise
    _before_shutdown _after_shutdown
    _before_quit _after_quit _before_members _after_members)
halvorsine_patch_juce_file(${_original_entry}
    ${_patched_dir}/juce_audio_plugin_client_Standalone.cpp _before_app_include _after_app_include)

set_source_files_properties(${_original_entry} PROPERTIES HEADER_FILE_ONLY ON)
target_sources(Halvorsine_Standalone PRIVATE ${_patched_dir}/juce_audio_plugin_client_Standalone.cpp)
# the app's "../utility/..." includes
set_source_files_properties(${_patched_dir}/juce_audio_plugin_client_Standalone.cpp PROPERTIES
    INCLUDE_DIRECTORIES ${_client_dir}/Standalone)
