#include "preview/SynthAudioSource.h"
#include "foundation/BuildIdentity.h"
#include "preview/SineWaveVoice.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "preview/SoundList.h"
#include "preview/SynthMessages.h"

#include <algorithm>
#include <cmath>
#include <fluidsynth.h>
#include <vector>

namespace
{
    // Reserved up front, so that draining the collector on the audio thread does not allocate.
    constexpr int reservedMidiBytes = 32 * 1024;
    // Events the collector's queue holds without growing: the reserved buffer's worth.
    constexpr int reservedCollectorEvents = 2048;
    constexpr int filterChannels = 2;
    constexpr double defaultSampleRate = 44100.0;
    const char* const fallbackSoundName = "Grand Piano";

    // A sound's name and program: "Name" plays program 0, "Name_instrumentN" program N.
    std::pair<juce::String, int> splitSoundName (const juce::String& soundName)
    {
        if (! soundName.contains ("_instrument"))
            return { soundName, 0 };
        return { soundName.upToLastOccurrenceOf ("_instrument", false, false),
                 StringTools::readSaturatedInt (soundName.fromLastOccurrenceOf ("_instrument", false, false)) };
    }
}

void SynthAudioSource::SineSynth::replaceSoundsWith (juce::SynthesiserSound::Ptr sound)
{
    const juce::ScopedLock sl (lock);
    clearSounds();
    allNotesOff (0, false);
    addSound (sound);
}

SynthAudioSource::SineSynth::SineSynth()
{
    stealCandidates.ensureStorageAllocated (numSineVoices);
}

juce::SynthesiserVoice* SynthAudioSource::SineSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                                       int midiNoteNumber) const
{
    // The oldest notes go first; the lowest and the highest note still held are kept while any
    // other can go.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    stealCandidates.clearQuick();
    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        stealCandidates.add (voice);

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (stealCandidates.begin(), stealCandidates.end(),
                      [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // A single held note is the low one.
    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    for (auto* voice : stealCandidates)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;
    for (auto* voice : stealCandidates)
        if (unprotected (voice) && voice->isPlayingButReleased())
            return voice;
    for (auto* voice : stealCandidates)
        if (unprotected (voice) && ! voice->isKeyDown())
            return voice;
    for (auto* voice : stealCandidates)
        if (unprotected (voice))
            return voice;

    return top != nullptr ? top : low;
}

SynthAudioSource::SynthAudioSource()
    : sineWaveSound (new SineWaveSound())
{
    for (int i = 0; i < numSineVoices; ++i)
        sineSynth.addVoice (new SineWaveVoice());

    // The collector's rate until the host tells its own, so that blocks rendered before the first
    // prepareToPlay work too: a voice never divides by a rate of 0 and both filters exist.
    sineSynth.setCurrentPlaybackSampleRate (defaultSampleRate);
    highPassFilter.prepare ({ defaultSampleRate, 512, filterChannels });
    *highPassFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (defaultSampleRate, 35.0f, 1.0f);
    incomingMidi.ensureSize (reservedMidiBytes);

    // The list is made on its own thread; asked for now, it is there when a menu opens. A host
    // waits for this constructor: no sounds folder is looked at here.
    soundListListener = SoundList::shared().addListener ([this] { soundListArrived(); });
    SoundList::shared().ask();
    sendActionMessage (SynthMessages::synthChange);
}

SynthAudioSource::~SynthAudioSource()
{
    SoundList::shared().removeListener (soundListListener);
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        loaderStopping = true;
    }
    // A look at a sounds folder that does not answer holds only the work that makes it: the loader
    // stops waiting for it, and the join below waits for nothing else.
    folderWork.abandon();
    loaderWakeUp.notify_all();
    if (loaderThread.joinable())
        loaderThread.join();
}

bool SynthAudioSource::isSoundName (const juce::String& name)
{
    // A name inside the sounds folders and nothing else: no folder, no way up or out.
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && name != "..";
}

juce::File SynthAudioSource::getUserSoundsFolder()
{
    return Tools::getBaseDirectory (BuildIdentity::projectName(), false).getChildFile ("data").getChildFile ("sounds");
}

juce::File SynthAudioSource::getSharedSoundsFolder()
{
    return Tools::getBaseDirectory (BuildIdentity::projectName(), true).getChildFile ("data").getChildFile ("sounds");
}

//==================================================================================================
void SynthAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    incomingMidi.ensureSize (reservedMidiBytes);
    reserveCollectorQueue (sampleRate);

    highPassFilter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlockExpected), filterChannels });
    highPassFilter.reset();

    const HighPassSetting setting { (float) highPassCutoff.load(), (float) highPassQ.load() };
    highPassSetting = setting;
    preparedSampleRate = sampleRate;
    updateHighPassCoefficients();

    gainStage.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlockExpected), filterChannels });
    applyGain();

    sineSynth.setCurrentPlaybackSampleRate (sampleRate);
    soundfontSource.prepareToPlay (samplesPerBlockExpected, sampleRate);

    // Background switches made before wait for this: the host restores its state first.
    startLoading();
}

void SynthAudioSource::startLoading()
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    if (! loaderThread.joinable() && ! loaderStopping)
        loaderThread = std::thread ([this] { runLoader(); });
}

void SynthAudioSource::reserveCollectorQueue (double sampleRate)
{
    // The collector offers no way to reserve its queue, and its queue keeps its storage when it
    // empties: filling it once here spares the audio thread from growing it while notes arrive.
    midiCollector.reset (sampleRate);
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    for (int i = 0; i < reservedCollectorEvents; ++i)
        midiCollector.addMessageToQueue (juce::MidiMessage::noteOff (1, 60).withTimeStamp (now));
    midiCollector.reset (sampleRate);
}

void SynthAudioSource::reserveQueuedMidi (size_t bytes)
{
    midiCollector.ensureStorageAllocated (bytes);
    incomingMidi.ensureSize (bytes);
}

void SynthAudioSource::releaseResources()
{
    soundfontSource.releaseResources();
}

void SynthAudioSource::updateHighPassCoefficients() noexcept
{
    const auto setting = highPassSetting.load();
    const double rate = preparedSampleRate.load();

    if (setting == appliedHighPass && rate == appliedSampleRate)
        return;

    // Assigned in place: the coefficient storage is reused, nothing is allocated or freed.
    *highPassFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, setting.cutoff, setting.q);
    appliedHighPass = setting;
    appliedSampleRate = rate;
}

void SynthAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();

    const int numSamples = info.numSamples;
    incomingMidi.clear();
    midiCollector.removeNextBlockOfMessages (incomingMidi, juce::jmax (1, numSamples));

    if (info.buffer == nullptr || numSamples <= 0)
        return;

    // The block's region as a buffer of its own (channel pointers only, nothing is copied).
    juce::AudioBuffer<float> block (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                    info.startSample, numSamples);
    renderBlock (block, incomingMidi);
}

void SynthAudioSource::renderBlock (juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi)
{
    block.clear();
    if (isMuted.load())
        return;

    const bool soundFont = soundType.load() == soundFontSound;
    const auto idleAfterSamples = (juce::int64) (idleAfterSeconds * preparedSampleRate.load());
    if (skipsIdleBlocks && midi.isEmpty() && silentSamples >= idleAfterSamples && staysQuiet (soundFont))
    {
        ++skippedBlocks;
        return;
    }

    ++renderedBlocks;
    quietInstrument = nullptr;
    if (soundFont)
        renderSoundFont (block, midi);
    else
        sineSynth.renderNextBlock (block, midi, 0, block.getNumSamples());

    // Measured before the filter, whose state has settled once its input stayed this quiet for
    // as long as the idle wait.
    bool silent = true;
    for (int channel = 0; channel < block.getNumChannels() && silent; ++channel)
        silent = block.getMagnitude (channel, 0, block.getNumSamples()) <= silenceLevel;
    silentSamples = silent ? silentSamples + block.getNumSamples() : 0;

    updateHighPassCoefficients();

    juce::dsp::AudioBlock<float> audio (block);
    if (appliedHighPass.cutoff > highPassOffBelow && block.getNumChannels() > 0)
    {
        auto filtered = audio.getSubsetChannelBlock (0, (size_t) juce::jmin (filterChannels, block.getNumChannels()));
        highPassFilter.process (juce::dsp::ProcessContextReplacing<float> (filtered));
    }

    gainStage.setGainLinear (gainTarget.load());
    gainStage.process (juce::dsp::ProcessContextReplacing<float> (audio));
}

bool SynthAudioSource::staysQuiet (bool soundFont)
{
    // A voice starts only from MIDI that this block renders, so an instrument found without one
    // keeps having none until it renders again. Asking FluidSynth takes its lock and checks its
    // finished voices: once per idle stretch, not in every block of it.
    const void* instrument = soundFont ? static_cast<const void*> (soundfontSource.getCurrentSynth())
                                       : static_cast<const void*> (&sineSynth);
    if (instrument != nullptr && instrument == quietInstrument)
        return true;

    if (hasActiveVoice (soundFont))
        return false;

    quietInstrument = instrument;
    return true;
}

bool SynthAudioSource::hasActiveVoice (bool soundFont)
{
    ++voiceQueries;
    if (soundFont)
    {
        auto* synth = soundfontSource.getCurrentSynth();
        return synth != nullptr && fluid_synth_get_active_voice_count (synth) > 0;
    }

    for (int i = 0; i < sineSynth.getNumVoices(); ++i)
        if (auto* voice = sineSynth.getVoice (i); voice != nullptr && voice->isVoiceActive())
            return true;

    return false;
}

void SynthAudioSource::renderSoundFont (juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi)
{
    // Rendering is split at the events, in sub-blocks of at least 32 samples (1 before the first
    // split), so that a dense stream does not cause many tiny render calls; an event inside a
    // shorter gap is applied early, at the start of the gap.
    constexpr int minimumSubBlock = 32;

    auto* instrument = soundfontSource.beginBlock();
    const auto handle = [&] (const juce::MidiMessageMetadata& event)
    {
        soundfontSource.processMidi (instrument, event.data, event.numBytes);
    };

    int start = 0;
    int remaining = block.getNumSamples();
    bool first = true;
    auto event = midi.cbegin();
    const auto end = midi.cend();

    while (remaining > 0)
    {
        if (event == end)
        {
            SoundfontAudioSource::render (instrument, block, start, remaining);
            break;
        }

        const auto metadata = *event;
        const int gap = metadata.samplePosition - start;

        if (gap >= remaining)
        {
            SoundfontAudioSource::render (instrument, block, start, remaining);
            handle (metadata);
            ++event;
            break;
        }

        if (gap < (first ? 1 : minimumSubBlock))
        {
            handle (metadata);
            ++event;
            continue;
        }

        first = false;
        SoundfontAudioSource::render (instrument, block, start, gap);
        handle (metadata);
        ++event;
        start = metadata.samplePosition;
        remaining -= gap;
    }

    for (; event != end; ++event)
        handle (*event);
}

//==================================================================================================
void SynthAudioSource::setHighPass (double cutoff, double q)
{
    highPassCutoff = cutoff;
    highPassQ = q;
    highPassSetting = HighPassSetting { (float) cutoff, (float) q };
}

void SynthAudioSource::setPatchGain (float gain)
{
    patchGain = gain;
    applyGain();
}

void SynthAudioSource::setOutputGain (float gain)
{
    outputGain = gain;
    applyGain();
}

void SynthAudioSource::applyGain()
{
    gainTarget = (float) limitGain ((double) outputGain.load() * (double) patchGain.load());
}

//==================================================================================================
juce::File SynthAudioSource::getGainFile (const juce::File& soundFont)
{
    return soundFont.getSiblingFile (soundFont.getFileNameWithoutExtension() + "gain.txt");
}

double SynthAudioSource::readGainFile (const juce::File& gainFile)
{
    if (! OutsideFile::isRegularFile (gainFile))
        return 1.0;

    // A gain file holds one number; anything else found under its name (a pipe, a huge file) is
    // not read.
    const auto text = OutsideXml::readTextFile (gainFile, 4096);
    if (text.isEmpty())
        return 1.0;

    // The framework's reader also takes "nan" and "inf", which are no gains.
    return limitGain (text.getDoubleValue());
}

double SynthAudioSource::limitGain (double gain)
{
    return std::isfinite (gain) ? juce::jlimit (0.0, (double) maximumGain, gain) : 0.0;
}

void SynthAudioSource::changeSound (const juce::String& newSoundName)
{
    // The first clip handed to the player asks for the starting sound while it is still being
    // read: replacing that read would read the file again.
    if (letsBackgroundSwitchStand (newSoundName))
        return;

    patchGain = 1.0f;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        queueSwitchLocked (true, newSoundName);
        nameToWrite = newSoundName;
    }
    loaderWakeUp.notify_all();
}

void SynthAudioSource::queueSwitchLocked (bool keepsType, const juce::String& playedName)
{
    const auto number = ++switchNumber;
    folderWork.wakeUp();
    pendingSwitch = number;
    pendingKeepsType = keepsType;
    ++pendingQueued;
    backgroundSwitch = number;
    backgroundSoundName = playedName;
}

juce::String SynthAudioSource::chosenSoundName()
{
    // Read without the switch lock, which a load holds for long: every write of the name holds the
    // loader's lock too.
    const std::lock_guard<std::mutex> guard (loaderMutex);
    return nameToWrite.value_or (soundName);
}

juce::String SynthAudioSource::currentSoundName()
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    return soundName;
}

void SynthAudioSource::writeSoundName (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    soundName = name;
}

void SynthAudioSource::writeRequestedName()
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    if (nameToWrite.has_value())
    {
        soundName = *nameToWrite;
        nameToWrite.reset();
    }
}

juce::String SynthAudioSource::formatNotice (NoticeKind kind, const juce::String& soundShown, const juce::String& problem)
{
    // The names and the problem (which holds a path) go in last, so that no text of theirs is
    // taken for a placeholder.
    switch (kind)
    {
        case NoticeKind::notInstalled:
            return juce::String (SoundNotices::notInstalled).replace ("<fallback>", fallbackSoundName).replace ("<sound>", soundShown);
        case NoticeKind::lookedFor:
            return juce::String (SoundNotices::lookedFor).replace ("<fallback>", fallbackSoundName).replace ("<sound>", soundShown);
        case NoticeKind::notLoaded:
        {
            const juce::String text (SoundNotices::notLoaded);
            return text.upToFirstOccurrenceOf ("<problem>", false, false).replace ("<sound>", soundShown) + problem
                   + text.fromFirstOccurrenceOf ("<problem>", false, false);
        }
        case NoticeKind::none:
            break;
    }
    return {};
}

void SynthAudioSource::setSoundNotice (NoticeKind kind, const juce::String& sound, const juce::String& problem)
{
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        if (kind == noticeKind && sound == noticeSound && problem == noticeProblem)
            return;
        noticeKind = kind;
        noticeSound = sound;
        noticeProblem = problem;
    }
    // A refused SoundFont is logged with its reason as it is refused.
    if (kind == NoticeKind::notInstalled || kind == NoticeKind::lookedFor)
        juce::Logger::writeToLog (formatNotice (kind, sound, problem));
}

juce::String SynthAudioSource::getSoundNotice (const std::function<juce::String (const juce::String&)>& displayName)
{
    NoticeKind kind;
    juce::String sound, problem;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        kind = noticeKind;
        sound = noticeSound;
        problem = noticeProblem;
    }
    // Asked without the loader's lock: the generator's names take a lock of their own.
    if (kind != NoticeKind::none && displayName != nullptr)
        sound = displayName (sound);
    return formatNotice (kind, sound, problem);
}

bool SynthAudioSource::isSoundSilent()
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    return noticeKind == NoticeKind::notLoaded;
}

void SynthAudioSource::setSoundListListener (SoundListListener* listener)
{
    const std::lock_guard<std::mutex> guard (listenerMutex);
    modelListener = listener;
}

bool SynthAudioSource::asksForAMissingSound (const juce::String& baseName)
{
    // An empty name asks for the default sound; any other is said not to be there.
    return baseName.isNotEmpty() && baseName != fallbackSoundName;
}

std::optional<std::pair<juce::File, int>> SynthAudioSource::soundFontWithoutWaiting (const juce::String& name)
{
    // Asked on the thread that asks for the switch, which a host may wait for: the latest list is
    // read, no folder.
    const auto listing = SoundList::shared().latest();
    if (listing == nullptr)
        return std::nullopt;

    auto [baseName, program] = splitSoundName (name);
    if (const auto file = listing->fileOf (baseName); file != juce::File())
        return std::make_pair (file, program);

    // switchToSoundFont's fallback, where the list tells it, for a name that asks for the default
    // sound. Any other name that is not there must be looked for again and, found nowhere, said: a
    // switch of its own.
    if (asksForAMissingSound (baseName))
        return std::nullopt;
    const auto fallback = listing->fileOf (fallbackSoundName);
    if (fallback == juce::File() || fallback.getParentDirectory() != getUserSoundsFolder())
        return std::nullopt;
    return std::make_pair (fallback, 0);
}

bool SynthAudioSource::letsBackgroundSwitchStand (const juce::String& newSoundName)
{
    juce::uint64 number = 0;
    juce::String pendingName;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        // Before startLoading the switch waits for the host, which may never prepare anything.
        if (! loaderThread.joinable() || pendingSwitch == 0 || pendingSwitch != backgroundSwitch
            || pendingSwitch != switchNumber.load())
            return false;
        number = pendingSwitch;
        pendingName = backgroundSoundName;
    }

    // The names differ where one is left to a fallback ("" and an uninstalled sound play
    // "Grand Piano"): the same file and program is the same switch. Looked up without the loader's
    // lock, which the sound list's thread takes while it announces a list.
    if (newSoundName != pendingName)
    {
        const auto wanted = soundFontWithoutWaiting (newSoundName);
        if (! wanted.has_value() || wanted != soundFontWithoutWaiting (pendingName))
            return false;
    }

    const std::lock_guard<std::mutex> guard (loaderMutex);
    if (pendingSwitch != number || switchNumber.load() != number)
        return false;
    // The switch sets the gain stage once its file is read; until then the preview is muted.
    patchGain = 1.0f;
    applyGain();
    return true;
}

void SynthAudioSource::setUsingSoundFontSound()
{
    // Counted before the lock is waited for too, so that a switch made in the background gives up
    // reading its file rather than keeping this one waiting.
    countSwitch();
    const juce::ScopedLock sl (switchLock);
    ++switchNumber;
    switchToSoundFont ({});
}

void SynthAudioSource::setUsingSoundFontSoundInBackground()
{
    juce::String name;
    // Counted before the lock is waited for too, so that a load under way gives up.
    countSwitch();
    {
        const juce::ScopedLock sl (switchLock);
        name = soundName;
    }

    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        soundType = soundFontSound;
        queueSwitchLocked (false, nameToWrite.value_or (name));
    }
    loaderWakeUp.notify_all();
}

void SynthAudioSource::runLoader()
{
    juce::Thread::setCurrentThreadName ("Preview sound loader");

    for (;;)
    {
        juce::uint64 number = 0, queued = 0;
        bool keepsType = false;
        {
            std::unique_lock<std::mutex> guard (loaderMutex);
            loaderWakeUp.wait (guard, [this] { return loaderStopping || pendingSwitch != 0; });
            if (loaderStopping)
                return;
            number = pendingSwitch;
            queued = pendingQueued;
            keepsType = pendingKeepsType;
        }

        {
            const juce::ScopedLock sl (switchLock);
            // A switch made since then has replaced this one.
            if (switchNumber.load() == number)
            {
                writeRequestedName();
                if (! keepsType || soundType.load() == soundFontSound)
                    switchToSoundFont ([this, number] { return loaderStopping.load() || switchNumber.load() != number; });
            }
        }

        {
            // The list this switch waited for may have arrived while it ended: the switch was
            // queued again under the same number, and runs again.
            const std::lock_guard<std::mutex> guard (loaderMutex);
            if (pendingSwitch == number && pendingQueued == queued)
                pendingSwitch = 0;
        }
        loaderWakeUp.notify_all();
    }
}

bool SynthAudioSource::waitForBackgroundSwitch (int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard (loaderMutex);
    return loaderWakeUp.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [this]
    {
        // Before startLoading no switch runs; one replaced by a later switch never does.
        if (loaderStopping || ! loaderThread.joinable())
            return true;
        const auto current = switchNumber.load();
        return (pendingSwitch == 0 || current != pendingSwitch) && (awaitingList == 0 || current != awaitingList)
               && ! (sineUntilListed && soundType.load() == sineSound);
    });
}

void SynthAudioSource::switchToSoundFont (const std::function<bool()>& shouldStop)
{
    writeRequestedName();
    soundType = soundFontSound;

    auto [name, program] = splitSoundName (currentSoundName());
    const auto stopped = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };
    const auto findFallback = [this, &shouldStop]
    {
        return aside<juce::File> ([] { return SoundList::findDirectly ({ getUserSoundsFolder() }, fallbackSoundName); }, shouldStop);
    };

    const auto located = locateSoundFont (name, shouldStop);
    if (stopped())
        return;

    juce::File file;
    juce::String missing;
    if (! located.has_value())
    {
        // A name that the sound list has yet to tell about: this switch is made again, in the
        // background, once the list is there. A walk held up by a folder that does not answer may
        // never bring it, so that is said; the preview goes on as it is, and one that plays nothing
        // yet (a start) plays the fallback meanwhile.
        if (asksForAMissingSound (name))
            setSoundNotice (NoticeKind::lookedFor, currentSoundName());
        if (! isMuted.load())
            return;

        const auto fallback = findFallback();
        if (! fallback.has_value())
            return;
        if (*fallback == juce::File())
        {
            switchToSine();
            return;
        }
        file = *fallback;
        program = 0;
    }
    else if (*located == juce::File())
    {
        const auto fallback = findFallback();
        if (! fallback.has_value())
            return;
        file = *fallback;
        if (file == juce::File())
        {
            switchToSine();
            return;
        }

        if (asksForAMissingSound (name))
            missing = currentSoundName();
        writeSoundName (fallbackSoundName);
        program = 0;
    }
    else
    {
        file = *located;
    }

    soundfontSource.loadSoundfont (file, shouldStop, shouldStop != nullptr ? &folderWork : nullptr);
    // A load given up for a newer switch leaves everything to that one.
    if (stopped())
        return;

    // A SoundFont that is there but was not read leaves the preview silent, which is said rather
    // than a missing sound it stands in for; a sound still looked for stays said as such.
    if (const auto problem = soundfontSource.getLoadProblem(); problem.isNotEmpty())
        setSoundNotice (NoticeKind::notLoaded, currentSoundName(), problem);
    else if (missing.isNotEmpty())
        setSoundNotice (NoticeKind::notInstalled, missing);
    else if (located.has_value())
        setSoundNotice (NoticeKind::none, {});

    const auto gain = aside<double> ([file] { return readGainFile (getGainFile (file)); }, shouldStop);
    if (! gain.has_value())
        return;
    soundFontGain = *gain;
    soundfontSource.setGain ((float) soundFontGain.load());
    soundfontSource.setProgram (program);
    applyGain();

    isMuted = false;
    sendActionMessage (SynthMessages::synthChange);
}

template <typename Result>
std::optional<Result> SynthAudioSource::aside (std::function<Result()> work, const std::function<bool()>& shouldStop)
{
    if (shouldStop == nullptr)
        return work();
    return folderWork.run<Result> (std::move (work), shouldStop);
}

void SynthAudioSource::countSwitch()
{
    ++switchNumber;
    folderWork.wakeUp();
}

void SynthAudioSource::setUsingSineWaveSound()
{
    countSwitch();
    const juce::ScopedLock sl (switchLock);
    ++switchNumber;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        sineUntilListed = false;
    }
    switchToSine();
}

void SynthAudioSource::switchToSine()
{
    soundType = sineSound;
    sineSynth.replaceSoundsWith (sineWaveSound);

    isMuted = false;
    sendActionMessage (SynthMessages::synthChange);
}

//==================================================================================================
std::optional<juce::File> SynthAudioSource::locateSoundFont (const juce::String& name, const std::function<bool()>& shouldStop)
{
    for (;;)
    {
        // A name the list lacks is looked for again (a SoundFont put into a subfolder since the list
        // was made) before the fallback plays.
        const auto found = aside<std::optional<juce::File>> ([name] { return SoundList::shared().locateLookingAgain (name); }, shouldStop);
        if (! found.has_value())
            return std::nullopt;
        if (found->has_value())
            return *found;

        juce::uint64 number = 0;
        {
            const std::lock_guard<std::mutex> guard (loaderMutex);
            number = switchNumber.load();
            awaitingList = number;
        }

        const auto upToDate = aside<bool> ([] { return SoundList::shared().current().upToDate; }, shouldStop);
        if (! upToDate.has_value() || ! *upToDate)
            return std::nullopt;

        // A list made in between may have been announced after this switch began to wait for it:
        // then the loader thread makes the switch again, and this one is left to it, so that one
        // switch is made (and said) once.
        const std::lock_guard<std::mutex> guard (loaderMutex);
        if (awaitingList != number)
            return std::nullopt;
        awaitingList = 0;
    }
}

void SynthAudioSource::soundListArrived()
{
    bool switchAgain = false;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        const auto number = awaitingList;
        awaitingList = 0;
        if (number != 0 && number == switchNumber.load())
        {
            pendingSwitch = number;
            pendingKeepsType = false;
            ++pendingQueued;
            switchAgain = true;
        }
        else if (sineUntilListed && soundType.load() == sineSound)
        {
            // Counted without the switch lock, which a load may hold for long: a switch under way
            // counts again once it holds the lock, and this one then gives way to it.
            pendingSwitch = ++switchNumber;
            pendingKeepsType = false;
            ++pendingQueued;
            switchAgain = true;
        }
        sineUntilListed = false;
    }

    if (switchAgain)
    {
        folderWork.wakeUp();
        loaderWakeUp.notify_all();
    }
    sendActionMessage (SynthMessages::soundListChange);

    const std::lock_guard<std::mutex> guard (listenerMutex);
    if (modelListener != nullptr)
        modelListener->soundListArrived();
}

bool SynthAudioSource::findsSoundFontWithoutWaiting()
{
    const auto located = SoundList::shared().locate (splitSoundName (currentSoundName()).first);
    if (located.has_value() && *located != juce::File())
        return true;
    return SoundList::findDirectly ({ getUserSoundsFolder() }, fallbackSoundName) != juce::File();
}

void SynthAudioSource::setUsingSineWaveSoundUntilListed()
{
    countSwitch();
    const juce::ScopedLock sl (switchLock);
    ++switchNumber;
    switchToSine();

    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        sineUntilListed = true;
    }
    // A list made in between was announced before this waited for it.
    if (SoundList::shared().current().upToDate)
        soundListArrived();
}

juce::StringArray SynthAudioSource::getAvailableSoundFontNames()
{
    const auto listing = SoundList::shared().latest();
    return listing != nullptr ? listing->names : juce::StringArray();
}

bool SynthAudioSource::isSoundFontInstalled (const juce::String& soundFontName)
{
    const auto located = SoundList::shared().locate (soundFontName);
    return located.has_value() && *located != juce::File();
}

bool SynthAudioSource::isSoundListMade()
{
    return SoundList::shared().latest() != nullptr;
}

void SynthAudioSource::refreshAvailableSoundFontNames()
{
    SoundList::shared().refresh();
}

juce::StringArray SynthAudioSource::findSoundFontNames (const juce::Array<juce::File>& folders, NameListWork* work)
{
    const auto listing = SoundList::makeListing (folders);
    if (work != nullptr)
    {
        work->entriesVisited += listing->entriesVisited;
        work->comparisons += listing->comparisons;
    }
    return listing->names;
}
