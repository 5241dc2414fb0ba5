#include "plugin/PluginProcessor.h"
#include "foundation/BuildIdentity.h"
#include "plugin/TerminationSignal.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiFileRecorder.h"
#include "foundation/OutsideXml.h"
#include "generator/GeneratorModel.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginMessages.h"
#include "preview/SynthMessages.h"

namespace
{
    // The framework's own texts that read differently in this product.
    const char* const englishTranslations = "language: English\n"
                                            "\n"
                                            "\"file:\" = \"File:\"\n";

    juce::AudioPlayHead::CurrentPositionInfo defaultPosition()
    {
        juce::AudioPlayHead::CurrentPositionInfo position;
        position.resetToDefault();
        return position;
    }
}

PentaloomAudioProcessor::PentaloomAudioProcessor()
    : PentaloomAudioProcessor (BuildIdentity::productVariantCode())
{
}

PentaloomAudioProcessor::PentaloomAudioProcessor (const juce::String& productVariantCodeToUse)
    : juce::AudioProcessor (makeBusesProperties()),
      productVariantCode (productVariantCodeToUse)
{
    if (productVariantCode == "2")
        usePluginModelProcessing = false;

    if (PluginMessageLoopIdler::isUsefulFor (wrapperType))
        messageLoopIdler = std::make_unique<juce::SharedResourcePointer<PluginMessageLoopIdler>>();

    // A host manages its own ending; the app on its own must save when the desktop session ends.
    if (wrapperType == wrapperType_Standalone)
        TerminationSignal::install (TerminationSignal::quitTheApplication);

    if (productVariantCode != "2")
    {
        internalChangeParameter = new juce::AudioParameterInt ("mInternalChangeParameter", "InternalChange", 0, 1000, 0);
        addParameter (internalChangeParameter);
        internalChangeParameter->addListener (this);
    }

    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (englishTranslations, true));

    if (! usePluginModelProcessing)
    {
        clockTickManager = std::make_unique<ClockTickManager> (&pluginModel.synthAudioSource,
                                                               &pluginModel.synthAudioSource.midiCollector);

        if (productVariantCode == "2" && pluginModel.generatorModel != nullptr)
        {
            clockTickManager->addClockTickSubscriber (pluginModel.generatorModel.get());
            clockTickManager->addClockTickSubscriber (&pluginModel.generatorModel->dawSyncedMidiFilePlayer);
        }
    }

    if (wrapperType == wrapperType_AudioUnit)
        pluginModel.hostedAsAudioUnit = true;
    else if (wrapperType == wrapperType_VST3)
        pluginModel.hostedAsVst3 = true;

    pluginModel.addActionListener (this);
}

PentaloomAudioProcessor::~PentaloomAudioProcessor()
{
    if (internalChangeParameter != nullptr)
        internalChangeParameter->removeListener (this);

    clockTickManager.reset();
    pluginModel.removeActionListener (this);
}

juce::AudioProcessor::BusesProperties PentaloomAudioProcessor::makeBusesProperties()
{
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

//==================================================================================================
const juce::String PentaloomAudioProcessor::getName() const { return BuildIdentity::projectName(); }
double PentaloomAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PentaloomAudioProcessor::acceptsMidi() const { return true; }
bool PentaloomAudioProcessor::producesMidi() const { return true; }
bool PentaloomAudioProcessor::isMidiEffect() const { return false; }

bool PentaloomAudioProcessor::hasEditor() const { return true; }

int PentaloomAudioProcessor::getNumPrograms() { return 1; }
int PentaloomAudioProcessor::getCurrentProgram() { return 0; }
void PentaloomAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program by this name, and the VST3 format refuses an empty one: it carries
// the product name (the LV2 preset takes its label from here too).
const juce::String PentaloomAudioProcessor::getProgramName (int) { return BuildIdentity::projectName(); }
void PentaloomAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PentaloomAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==================================================================================================
void PentaloomAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedSampleRate = sampleRate;

    // The host's buffer may hold storage of ours from an earlier preparation, of an older size:
    // what this buffer holds now (ours, or the host's in exchange) is freed here, off the audio
    // thread, and fresh storage of the new size waits to be lent.
    roomForHost = juce::jmax (PluginModel::liveOutputRoomFor (samplesPerBlock), ClockTickManager::reservedOutputBytes);
    storageForHost = juce::MidiBuffer();
    storageForHost.ensureSize ((size_t) roomForHost);
    storageLentToHost = nullptr;

    if (clockTickManager != nullptr)
    {
        clockTickManager->sampleRate = sampleRate;
        if (clockTickManager->synthesizer != nullptr)
            clockTickManager->synthesizer->prepareToPlay (samplesPerBlock, sampleRate);
        clockTickManager->reset();
    }
    else
    {
        pluginModel.sampleRate = sampleRate;
        pluginModel.synthAudioSource.prepareToPlay (samplesPerBlock, sampleRate);
        pluginModel.prepareLiveEngine (samplesPerBlock);
        pluginModel.applyTimingRestart();
        // From here on the engine's changes wait for the audio thread's next block.
        pluginModel.setLiveBlockProcessing (true);
    }

    lastBlockNumSamples = 0;
}

void PentaloomAudioProcessor::releaseResources()
{
    pluginModel.setLiveBlockProcessing (false);
    pluginModel.synthAudioSource.soundfontSource.releaseResources();
    pluginModel.synthAudioSource.releaseResources();
}

void PentaloomAudioProcessor::updateCurrentTimeInfoFromHost()
{
    auto* hostPlayHead = getPlayHead();

    if (clockTickManager != nullptr)
    {
        clockTickManager->updatePosition (hostPlayHead != nullptr ? hostPlayHead->getPosition()
                                                                  : juce::Optional<juce::AudioPlayHead::PositionInfo>());
        return;
    }

    juce::AudioPlayHead::CurrentPositionInfo position;
    bool hasPosition = false;

    if (hostPlayHead != nullptr)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        hasPosition = hostPlayHead->getCurrentPosition (position);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    if (hasPosition)
    {
        pluginModel.hostPosition = position;
        engineHadHostPosition = true;
        pluginModel.calculateTickAdder (true);
        return;
    }

    if (engineHadHostPosition)
    {
        // Some wrappers forward a position only when the host sends one (on transport changes):
        // the transport is taken to run on from the last position.
        auto& last = pluginModel.hostPosition;
        if (last.isPlaying && lastBlockNumSamples > 0 && pluginModel.sampleRate > 0.0)
        {
            const double tempo = last.bpm > 0.0 ? last.bpm : 120.0;
            last.ppqPosition += lastBlockNumSamples * tempo / 60.0 / pluginModel.sampleRate;
            last.timeInSamples += lastBlockNumSamples;
            last.timeInSeconds += lastBlockNumSamples / pluginModel.sampleRate;
        }

        pluginModel.calculateTickAdder (true);
        return;
    }

    pluginModel.hostPosition = defaultPosition();
    pluginModel.bpmInUse = pluginModel.generatorModel != nullptr ? pluginModel.generatorModel->bpm.load() : 120.0;
    pluginModel.samplesPerTick = pluginModel.sampleRate * 60.0 / pluginModel.bpmInUse / pluginModel.ticksPerQuarter;
    pluginModel.generatorSamplesPerTick = pluginModel.generatorModel != nullptr
                                              ? pluginModel.sampleRate * 60.0 / pluginModel.generatorModel->bpm / pluginModel.ticksPerQuarter
                                              : 0.0;
    pluginModel.quartersPerSample = 1.0 / (pluginModel.sampleRate * 60.0 / pluginModel.bpmInUse);
}

void PentaloomAudioProcessor::runBlockPath (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool keepOutgoingMidi)
{
    const int numSamples = buffer.getNumSamples();
    const bool hadMidiIn = ! midi.isEmpty();

    const auto& outgoing = usePluginModelProcessing ? pluginModel.processBlock (numSamples, midi, &buffer, nullptr, nullptr)
                           : clockTickManager != nullptr ? clockTickManager->processBlock (numSamples, midi, buffer)
                                                         : pluginModel.processBlockOutput (numSamples, midi, buffer);
    midi.clear();
    if (keepOutgoingMidi)
        handOutgoingMidiToHost (outgoing, midi);

    lastBlockNumSamples = numSamples;

    if (playbackBell->hasListener())
        playbackRinger.blockEnded (*playbackBell, viewsHaveSomethingToFollow (hadMidiIn, ! midi.isEmpty()), numSamples, preparedSampleRate);
}

void PentaloomAudioProcessor::handOutgoingMidiToHost (const juce::MidiBuffer& outgoing, juce::MidiBuffer& midi)
{
    const int bytes = outgoing.data.size();
    if (bytes == 0)
        return;

    // A buffer's data is its events in time order: copied whole, they are the same events.
    const bool lentStorageBack = storageLentToHost != nullptr && midi.data.getRawDataPointer() == storageLentToHost;
    if (lentStorageBack && bytes <= roomForHost)
    {
        midi.data.addArray (outgoing.data.getRawDataPointer(), bytes);
        return;
    }

    if (storageLentToHost == nullptr && bytes <= roomForHost)
    {
        storageForHost.clear();
        storageForHost.data.addArray (outgoing.data.getRawDataPointer(), bytes);
        midi.swapWith (storageForHost);
        storageLentToHost = midi.data.getRawDataPointer();
        return;
    }

    // A host that changes its buffer again, or output beyond the room (none of our paths sends
    // more): the host's buffer has the room its wrapper gave it.
    midi.addEvents (outgoing, 0, -1, 0);
}

bool PentaloomAudioProcessor::viewsHaveSomethingToFollow (bool hadMidiIn, bool hasMidiOut) const
{
    if (hadMidiIn || hasMidiOut)
        return true;

    // A take's news waits for the message thread.
    if (const auto* recorder = pluginModel.midiFileRecorder.get())
        if (recorder->hasPendingMessages())
            return true;

    // The clip's player follows the transport.
    if (clockTickManager != nullptr)
        return clockTickManager->hostPosition.isPlaying;

    // Steps light while sequencers run, with the host's transport or under held notes.
    return pluginModel.hostPosition.isPlaying || pluginModel.playbackStarted || pluginModel.heldInputNotes.size() > 0
           || ! pluginModel.runningSequencers.isEmpty();
}

void PentaloomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    updateCurrentTimeInfoFromHost();

    juce::ScopedNoDenormals noDenormals;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    runBlockPath (buffer, midi, true);
}

void PentaloomAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    updateCurrentTimeInfoFromHost();
    runBlockPath (buffer, midi, false);
}

//==================================================================================================
void PentaloomAudioProcessor::parameterValueChanged (int, float)
{
    if (internalChangeParameter != nullptr)
        pluginModel.setInternalChangeNumber (internalChangeParameter->get());
}

void PentaloomAudioProcessor::parameterGestureChanged (int, bool) {}

void PentaloomAudioProcessor::editorOpened()
{
    // A host restores its state before it opens the editor, and one that only scans opens none:
    // the starting sound is read now, on the synthesizer's own thread, rather than on the first
    // click of a user whom no audio device has been prepared for yet.
    pluginModel.synthAudioSource.startLoading();
    if (messageLoopIdler != nullptr)
        (*messageLoopIdler)->editorOpened();

    // a notice that waited for an editor is shown once this one is up
    bool noticeWaits = false;
    {
        const juce::ScopedLock held (refusedStateLock);
        noticeWaits = refusedStateNotice.isNotEmpty();
    }
    if (noticeWaits)
        pluginModel.sendActionMessage (PluginModelMessages::stateRefused);
}

void PentaloomAudioProcessor::reportRefusedState (const juce::String& reason)
{
    // The one place a host's user may look when no editor is open (a session loaded headless).
    juce::Logger::writeToLog (juce::String (refusedStateText) + " Reason: " + reason);

    {
        const juce::ScopedLock held (refusedStateLock);
        refusedStateNotice = juce::String (refusedStateText) + "\n\nReason: " + reason;
    }
    pluginModel.sendActionMessage (PluginModelMessages::stateRefused);
}

void PentaloomAudioProcessor::showRefusedStateNotice()
{
    if (pluginModel.editor == nullptr)
        return;

    juce::String text;
    {
        const juce::ScopedLock held (refusedStateLock);
        std::swap (text, refusedStateNotice);
    }
    if (text.isNotEmpty())
        pluginModel.showAttentionMessage (text);
}

void PentaloomAudioProcessor::editorClosed()
{
    if (messageLoopIdler != nullptr)
        (*messageLoopIdler)->editorClosed();
}

void PentaloomAudioProcessor::actionListenerCallback (const juce::String& message)
{
    if (message == PluginModelMessages::stateRefused)
    {
        showRefusedStateNotice();
        return;
    }

    auto* currentPage = pluginModel.pages[pluginModel.currentPageNumber];
    if (currentPage == nullptr || ! currentPage->isMessageGateOpen())
        return;

    if (! pluginModel.changeReportingArmed)
    {
        if (pluginModel.clock->nowMs() - pluginModel.startTimeMs <= PluginModel::changeReportingDelayMs)
            return;

        pluginModel.changeReportingArmed = true;
    }

    if (productVariantCode == "2" || internalChangeParameter == nullptr)
        return;

    if (pluginModel.internalChangeNumber == internalChangeParameter->get())
        return;

    const float normalised = internalChangeParameter->convertTo0to1 ((float) pluginModel.internalChangeNumber);
    static_cast<juce::AudioProcessorParameter*> (internalChangeParameter)->setValue (normalised);
    internalChangeParameter->sendValueChangedMessageToListeners (normalised);
}

//==================================================================================================
void PentaloomAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (productVariantCode == "2")
    {
        if (pluginModel.generatorModel != nullptr)
            if (auto xml = pluginModel.generatorModel->getXmlFromModel())
                copyXmlToBinary (*xml, destData);

        return;
    }

    if (pluginModel.loadSave != nullptr)
        copyXmlToBinary (pluginModel.getXml(), destData);
}

void PentaloomAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A state that does not parse whole, or that another product wrote, is refused whole: the
    // instance keeps what it has, and the user is told why.
    const auto parsed = OutsideXml::parseStateBlock (data, sizeInBytes);
    if (parsed.element == nullptr)
    {
        reportRefusedState (parsed.error);
        return;
    }

    const auto& xml = parsed.element;
    const juce::String expectedRoot = productVariantCode == "2" ? juce::String ("Generator")
                                      : pluginModel.loadSave != nullptr ? pluginModel.loadSave->rootName
                                                                        : juce::String();
    if (! xml->getTagName().equalsIgnoreCase (expectedRoot))
    {
        reportRefusedState ("it holds the state of another product (<" + xml->getTagName() + ">)");
        return;
    }

    if (productVariantCode == "2")
    {
        if (pluginModel.generatorModel != nullptr)
            pluginModel.generatorModel->setModelFromXml (xml.get());

        return;
    }

    restorePluginState (*xml);
}

namespace
{
    int readStateInt (const juce::XmlElement& element, const char* name)
    {
        return StringTools::readSaturatedInt (element.getStringAttribute (name));
    }
}

void PentaloomAudioProcessor::restorePluginState (const juce::XmlElement& xml)
{
    auto* loadSave = pluginModel.loadSave.get();
    if (loadSave == nullptr)
        return;

    auto& synth = pluginModel.synthAudioSource;

    for (auto* child : xml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("general"))
        {
            // A page number that names no page keeps the current page rather than pointing past them.
            const auto pageNumber = readStateInt (*child, "currentPageNumber");
            if (pageNumber >= 0 && pageNumber < pluginModel.pages.size())
                pluginModel.setCurrentPageNumber (pageNumber, false);

            pluginModel.setInternalChangeNumber (readStateInt (*child, "internalChangeNumber"));

            const int soundNumber = readStateInt (*child, "soundNumber");
            if (soundNumber == 0)
            {
                synth.soundType = SynthAudioSource::noSound;
                synth.isMuted = true;
                synth.sendActionMessage (SynthMessages::synthChange);
            }
            else if (soundNumber == 1 || soundNumber == 3)
            {
                // Without any SoundFont the switch ends on the sine sound itself; asking the sound
                // list first would wait for a walk through the sounds folders.
                synth.setUsingSoundFontSoundInBackground();
            }
            else if (soundNumber == 2)
            {
                synth.setUsingSineWaveSound();
            }

            // Under the synthesizer's switch lock: the starting sound may still be read on its own
            // thread, which reads the name.
            synth.changeSound (child->getStringAttribute ("soundName"));

            pluginModel.bringSubProjectToCurrentPage();
        }
        else if (child->getTagName().equalsIgnoreCase ("page"))
        {
            if (! child->hasAttribute ("index"))
                continue;

            if (auto* page = pluginModel.pages[readStateInt (*child, "index")])
                loadSave->setPageModelFromXml (page, child, true, true);
        }
    }

    pluginModel.sendActionMessage (PluginModelMessages::repaintEverything);
}
