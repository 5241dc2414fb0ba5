#include "TestSupport.h"
#include "foundation/VersionManager.h"

#include <cstdlib>
#include <unistd.h>

// Every test process runs with HOME in a fresh temporary folder, so nothing a test does can touch
// the real user's documents, settings or presets.
int main (int argc, char** argv)
{
    // ctest runs many test processes at once: the process id keeps their HOME folders apart.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("halvorsine-test-home-" + juce::String ((int) getpid()), "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    testing::InitGoogleTest (&argc, argv);

    // A first start installs the factory data on a thread of its own. Tests of other things begin
    // from installed data, as they would a while after the start; the tests of the start itself
    // let it run on its thread (instancetest::InstallationsInBackground).
    VersionManager::setInstallInBackgroundForTests (false);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    home.deleteRecursively();
    return result;
}
