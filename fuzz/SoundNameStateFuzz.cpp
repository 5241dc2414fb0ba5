// A host state's sound name for the products that store one: whatever the name, the restore
// returns, and the SoundFont the preview then asks for lies in one of the sounds folders. A
// SoundFont and a named pipe wait outside them, beside the folders and far above them.
#include "FuzzSupport.h"
#include "plugin/PluginProcessor.h"
#include "preview/SynthAudioSource.h"

#include <sys/stat.h>

namespace
{
    PentaloomAudioProcessor* processor = nullptr;

    bool inside (const juce::String& path, const juce::File& folder)
    {
        return juce::File (path).isAChildOf (folder);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    const auto piano = juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    const auto user = SynthAudioSource::getUserSoundsFolder();
    const auto shared = SynthAudioSource::getSharedSoundsFolder();
    user.createDirectory();
    shared.createDirectory();
    piano.createSymbolicLink (user.getChildFile ("Grand Piano.sf2"), true);
    piano.createSymbolicLink (shared.getChildFile ("Strings.sf2"), true);

    for (const auto& outside : { user.getParentDirectory(), shared.getParentDirectory().getParentDirectory(), juce::File ("~") })
    {
        piano.createSymbolicLink (outside.getChildFile ("Evil.sf2"), true);
        ::mkfifo (outside.getChildFile ("Pipe.sf2").getFullPathName().toRawUTF8(), 0600);
    }

    processor = new PentaloomAudioProcessor ("0");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    uint8_t selector = 0;
    juce::String name;
    if (! fuzzsupport::takeSelectorAndText (data, size, selector, name))
        return 0;

    juce::XmlElement state (processor->pluginModel.loadSave->rootName);
    auto* general = state.createNewChildElement ("general");
    general->setAttribute ("soundNumber", 1 + (selector % 3));
    general->setAttribute ("soundName", name);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    const auto& synth = processor->pluginModel.synthAudioSource;
    const auto path = synth.soundfontSource.getSoundFontPath();
    fuzzsupport::check (path.isEmpty() || inside (path, SynthAudioSource::getUserSoundsFolder())
                            || inside (path, SynthAudioSource::getSharedSoundsFolder()),
                        "the SoundFont lies in a sounds folder", path);
    return 0;
}
