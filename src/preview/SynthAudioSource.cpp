#include "preview/SynthAudioSource.h"
#include "foundation/JuceTools.h"

SynthAudioSource::SynthAudioSource()
{
    availableSoundFontNames = getAvailableSoundFontNames();
}

SynthAudioSource::~SynthAudioSource() = default;

juce::File SynthAudioSource::getUserSoundsFolder()
{
    return Tools::getBaseDirectory (HALVORSINE_PROJECT_NAME, false).getChildFile ("data").getChildFile ("sounds");
}

juce::File SynthAudioSource::getSharedSoundsFolder()
{
    return Tools::getBaseDirectory (HALVORSINE_PROJECT_NAME, true).getChildFile ("data").getChildFile ("sounds");
}

void SynthAudioSource::prepareToPlay (int, double sampleRate)
{
    midiCollector.reset (sampleRate);
    // Reserved here so that draining the collector on the audio thread does not allocate.
    incomingMidi.ensureSize (32 * 1024);
}

void SynthAudioSource::releaseResources() {}

void SynthAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();

    incomingMidi.clear();
    midiCollector.removeNextBlockOfMessages (incomingMidi, juce::jmax (1, info.numSamples));
}

namespace
{
    juce::File findSoundFont (const juce::File& folder, const juce::String& name)
    {
        for (auto* ending : { ".sf2", "_.sf2", ".sf3", "_.sf3" })
        {
            const auto file = folder.getChildFile (name + ending);
            if (file.existsAsFile())
                return file;
        }

        return {};
    }
}

void SynthAudioSource::setUsingSoundFontSound()
{
    soundType = soundFontSound;

    const auto name = soundName.contains ("_instrument") ? soundName.upToLastOccurrenceOf ("_instrument", false, false)
                                                         : soundName;

    auto file = findSoundFont (getSharedSoundsFolder(), name);
    if (file == juce::File())
        file = findSoundFont (getUserSoundsFolder(), name);

    if (file == juce::File())
    {
        file = findSoundFont (getUserSoundsFolder(), "Grand Piano");
        if (file == juce::File())
        {
            setUsingSineWaveSound();
            return;
        }

        soundName = "Grand Piano";
    }

    soundFontFile = file;
    isMuted = false;
    sendActionMessage ("synthChange");
}

void SynthAudioSource::setUsingSineWaveSound()
{
    soundType = sineSound;
    isMuted = false;
    sendActionMessage ("synthChange");
}

juce::StringArray SynthAudioSource::getAvailableSoundFontNames()
{
    if (! availableSoundFontNames.isEmpty())
        return availableSoundFontNames;

    juce::StringArray names;
    for (const auto& folder : { getUserSoundsFolder(), getSharedSoundsFolder() })
    {
        if (! folder.isDirectory())
            continue;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.sf2;*.sf3"))
        {
            // An empty file is a SoundFont that failed to install.
            if (file.getSize() == 0)
                continue;

            auto name = file.getFileNameWithoutExtension();
            if (name.endsWithChar ('_'))
                name = name.dropLastCharacters (1);

            names.addIfNotAlreadyThere (name);
        }
    }

    names.sort (true);
    return names;
}
