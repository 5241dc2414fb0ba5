// Loads a built VST3 bundle through JUCE's own hosting code and checks what a host sees:
// one stereo output bus, no input bus, MIDI in and MIDI out, no parameters; blocks of 64 to 1024
// samples at 44.1, 48 and 96 kHz with a running transport and MIDI going in; bypassed blocks; and
// the plug-in state carried from one instance into another; a restored active clip playing in time
// with the host's transport; with --editor, the plug-in's editor.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

// Xlib's error handler, declared without Xlib's header, whose macros clash with JUCE's names.
extern "C" int (*XSetErrorHandler (int (*handler) (void*, void*))) (void*, void*);

namespace juce
{
    // The step of JUCE's own message loop: delivers what is ready and, when asked, returns false
    // instead of waiting if nothing is.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Delivers what the plug-in and the hosting code have posted, and what that posts in turn,
    // until nothing is ready: a loop run for a fixed time could end before a loaded machine got to
    // them. The plug-in restores and renders its state inside the host's call, so nothing needs to
    // be waited for. The plug-in has a message queue of its own, so a marker of ours would not
    // tell; the count only ends a queue that timers keep filling.
    void deliverPostedMessages()
    {
        for (int delivered = 0; delivered < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++delivered)
        {
        }
    }

    int fail (const juce::String& why)
    {
        std::cerr << "FAIL: " << why << std::endl;
        return 1;
    }

    // VST3 carries controllers only as parameters, which the plug-in does not declare; polyphonic
    // aftertouch travels as an event both ways, so it stands for the messages that pass through.
    constexpr int probeNote = 61;
    constexpr int probePressureNote = 62;

    // A host transport that plays from bar 1 and moves on by every block.
    class RunningTransport : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq);
            info.setTimeInSamples (samples);
            info.setIsPlaying (true);
            return info;
        }

        void advance (int numSamples, double rate)
        {
            ppq += numSamples * bpm / 60.0 / rate;
            samples += numSamples;
        }

        double bpm = 126.0;
        double ppq = 0.0;
        juce::int64 samples = 0;
    };

    struct BlockResult
    {
        int pressuresSent = 0, pressuresBack = 0, pressuresAtTheirSample = 0, ourNotesBack = 0, blocks = 0;
        bool audioFinite = true;
    };

    // Plays blocks of the given size for about a second, with an aftertouch and a note-on in each.
    void runBlocks (juce::AudioPluginInstance& instance, RunningTransport& transport, double rate, int blockSize,
                    BlockResult& result)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        const int count = juce::jmax (4, (int) (rate / blockSize));

        for (int i = 0; i < count; ++i)
        {
            juce::MidiBuffer midi;
            const int pressureSample = blockSize / 3;
            midi.addEvent (juce::MidiMessage::aftertouchChange (1, probePressureNote, i & 0x7f), pressureSample);
            midi.addEvent (juce::MidiMessage::noteOn (1, probeNote, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, probeNote), blockSize - 1);
            ++result.pressuresSent;

            audio.clear();
            instance.processBlock (audio, midi);
            transport.advance (blockSize, rate);
            ++result.blocks;

            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (message.isAftertouch() && message.getNoteNumber() == probePressureNote)
                {
                    ++result.pressuresBack;
                    if (metadata.samplePosition == pressureSample)
                        ++result.pressuresAtTheirSample;
                }
                else if (message.isNoteOn() && message.getNoteNumber() == probeNote)
                    ++result.ourNotesBack;
            }

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                for (int s = 0; s < audio.getNumSamples(); ++s)
                    if (! std::isfinite (audio.getSample (channel, s)))
                        result.audioFinite = false;
        }
    }

    // The plug-in's own state block inside the VST3 host's state: JUCE's binary XML block at the
    // start of the component state.
    juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* child = head->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());
        return component;
    }

    std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState)
    {
        const auto component = componentState (hostState);
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    // The host state with another component state in it.
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr)
            return {};

        if (auto* child = head->getChildByName ("IComponent"))
        {
            child->deleteAllTextElements();
            child->addTextElement (component.toBase64Encoding());
        }

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    // The host state with the plug-in's XML replaced, whatever the wrapper keeps after it.
    juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostState, const juce::XmlElement& xml)
    {
        const auto component = componentState (hostState);
        const auto oldLength = component.getSize() >= 8 ? juce::ByteOrder::littleEndianInt (component.begin() + 4) : 0u;
        const size_t rest = juce::jmin (component.getSize(), (size_t) oldLength + 9);

        juce::MemoryBlock newComponent;
        juce::AudioProcessor::copyXmlToBinary (xml, newComponent);
        newComponent.append (component.begin() + rest, component.getSize() - rest);
        return withComponentState (hostState, newComponent);
    }

    // A two-bar progression (C, then F, at 96 ticks per quarter) and the offbeat bass patch active
    // on the main page: the state a user leaves after picking a clip.
    constexpr const char* clipPatchName = "basic bass offbeat";
    constexpr const char* clipProgression = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:"
                                            "N48,100:0|N52,100:0|N55,100:0|n48:384|n52:384|n55:384|"
                                            "N53,100:384|N57,100:384|N60,100:384|n53:768|n57:768|n60:768|;";

    std::unique_ptr<juce::XmlElement> withActiveClip (const juce::XmlElement& generatorXml)
    {
        auto xml = std::make_unique<juce::XmlElement> (generatorXml);
        if (auto* general = xml->getChildByName ("general"))
        {
            general->setAttribute ("currentPageIndex", 2);
            general->setAttribute ("bpm", 120.0);
            general->setAttribute ("activePatchModelName", clipPatchName);
        }
        if (auto* chords = xml->getChildByName ("chordProgression"))
        {
            chords->setAttribute ("midiFile", clipProgression);
            chords->setAttribute ("originalMidiFile", clipProgression);
        }
        return xml;
    }

    struct ClipResult
    {
        juce::Array<double> noteOnBeats;
        int noteOffs = 0, otherChannels = 0;
    };

    // Plays the host's transport from startBeat for the given seconds and notes where, in the host's
    // beats, every note the plug-in sends begins.
    ClipResult playClip (juce::AudioPluginInstance& instance, double rate, int blockSize, double startBeat, double seconds)
    {
        RunningTransport transport;
        transport.bpm = 120.0;
        transport.ppq = startBeat;
        instance.setPlayHead (&transport);
        instance.prepareToPlay (rate, blockSize);

        ClipResult result;
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int block = 0; block < (int) (seconds * rate / blockSize); ++block)
        {
            juce::MidiBuffer midi;
            audio.clear();
            const double blockBeat = transport.ppq;
            instance.processBlock (audio, midi);
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (message.getChannel() != 1)
                    ++result.otherChannels;
                if (message.isNoteOn())
                    result.noteOnBeats.add (blockBeat + metadata.samplePosition * transport.bpm / 60.0 / rate);
                else if (message.isNoteOff())
                    ++result.noteOffs;
            }
            transport.advance (blockSize, rate);
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
        return result;
    }

    juce::String oneLine (const juce::XmlElement* xml)
    {
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: plugin_host_check <path to .vst3 bundle> [--editor]");

    juce::ScopedJuceInitialiser_GUI juceInit;

    // The plug-in keeps its data in the user's documents folder: use one of this run only.
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String::fromUTF8 (argv[1]));
    if (found.isEmpty())
        return fail ("no VST3 plug-in found in " + juce::String (argv[1]));

    const auto& description = *found.getFirst();
    std::cout << "found: " << description.name << " by " << description.manufacturerName
              << (description.isInstrument ? " (instrument)" : "") << std::endl;

    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
    if (instance == nullptr)
        return fail ("could not instantiate: " + error);

    int failures = 0;
    auto expect = [&failures] (bool condition, const juce::String& what)
    {
        std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
        if (! condition)
            ++failures;
    };

    expect (description.name == "Halvorsine", "name is Halvorsine");
    expect (description.manufacturerName == "Lanternfold", "maker is Lanternfold");
    expect (description.isInstrument, "reported as an instrument");
    expect (instance->getBusCount (true) == 0, "no input bus");
    expect (instance->getBusCount (false) == 1, "one output bus");
    if (auto* bus = instance->getBus (false, 0))
    {
        expect (bus->getName() == "Output", "output bus is named Output");
        expect (bus->getCurrentLayout() == juce::AudioChannelSet::stereo(), "output bus is stereo");
    }
    expect (instance->acceptsMidi(), "accepts MIDI");
    expect (instance->producesMidi(), "produces MIDI");
    // The VST3 wrapper always adds its own bypass parameter; the plug-in itself declares none.
    int ownParameters = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            ++ownParameters;
    expect (ownParameters == 0, "has no host parameters besides the wrapper's bypass");

    // Blocks of every size at every rate, the transport running.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        RunningTransport transport;
        instance->setPlayHead (&transport);
        instance->prepareToPlay (rate, 1024);

        BlockResult result;
        for (int blockSize : { 64, 128, 256, 480, 512, 1000, 1024 })
            runBlocks (*instance, transport, rate, blockSize, result);

        const auto at = " at " + juce::String (rate / 1000.0, 1) + " kHz (" + juce::String (result.blocks) + " blocks)";
        expect (result.pressuresAtTheirSample == result.pressuresSent && result.pressuresBack == result.pressuresSent,
                "every incoming aftertouch passes through at its sample" + at + " (" + juce::String (result.pressuresAtTheirSample)
                    + " of " + juce::String (result.pressuresSent) + ")");
        expect (result.ourNotesBack == 0, "no incoming note reaches the output" + at);
        expect (result.audioFinite, "the audio output stays finite" + at);

        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }

    // Bypassed: the wrapper's bypass parameter makes the plug-in drop its MIDI output.
    if (auto* bypass = instance->getBypassParameter())
    {
        RunningTransport transport;
        instance->setPlayHead (&transport);
        instance->prepareToPlay (48000.0, 512);
        bypass->setValueNotifyingHost (1.0f);

        BlockResult result;
        runBlocks (*instance, transport, 48000.0, 512, result);
        expect (result.pressuresBack == 0, "a bypassed instance sends no MIDI ("
                                               + juce::String (result.pressuresBack) + " messages came back)");

        bypass->setValueNotifyingHost (0.0f);
        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }
    else
    {
        expect (false, "the wrapper offers a bypass parameter");
    }

    // State: the plug-in's XML goes from one instance into a fresh one.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto savedXml = pluginXml (saved);
    expect (savedXml != nullptr && savedXml->hasTagName ("Generator")
                && savedXml->getChildByName ("general") != nullptr && savedXml->getChildByName ("chordProgression") != nullptr,
            "the state holds the generator's XML");

    if (savedXml != nullptr)
    {
        auto changed = std::make_unique<juce::XmlElement> (*savedXml);
        if (auto* general = changed->getChildByName ("general"))
        {
            general->setAttribute ("bpm", 97.5);
            general->setAttribute ("searchString", "walking bass");
        }
        if (auto* chords = changed->getChildByName ("chordProgression"))
        {
            // The progression carries the generator's scale and tempo in both of its records: the
            // model keeps them in step on a restore.
            chords->setAttribute ("midiFile", "bpm:97.5;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:N57,90:0|n57:384|;");
            chords->setAttribute ("originalMidiFile", "bpm:97.5;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:;");
        }

        auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (second == nullptr)
            return fail ("could not instantiate a second instance: " + error);

        second->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        second->getStateInformation (again);
        expect (oneLine (pluginXml (again).get()) == oneLine (savedXml.get()), "a saved state restores into a fresh instance unchanged");

        const auto changedState = withPluginXml (saved, *changed);
        second->setStateInformation (changedState.getData(), (int) changedState.getSize());
        second->getStateInformation (again);
        const auto restored = pluginXml (again);
        expect (oneLine (restored.get()) == oneLine (changed.get()), "a changed state is taken over as it was saved");
        std::cout << "     " << oneLine (restored.get()) << std::endl;

        // Damaged plug-in state blocks change nothing and crash nothing.
        const auto component = componentState (changedState);
        juce::MemoryBlock garbage (200);
        juce::Random random (7);
        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = (char) random.nextInt (256);

        const juce::MemoryBlock damagedComponents[] = {
            juce::MemoryBlock(),
            juce::MemoryBlock (component.getData(), 8),
            juce::MemoryBlock (component.getData(), component.getSize() / 2),
            garbage,
        };
        for (const auto& damaged : damagedComponents)
        {
            const auto block = withComponentState (changedState, damaged);
            second->setStateInformation (block.getData(), (int) block.getSize());
        }
        second->getStateInformation (again);
        expect (oneLine (pluginXml (again).get()) == oneLine (changed.get()), "damaged state blocks restore nothing");

        second.reset();
    }

    // The active clip plays with the host's transport: started off the beat in the second bar, the
    // offbeat bass still sounds on the host's offbeats, on channel 1, every note ended.
    if (savedXml != nullptr)
    {
        auto player = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (player == nullptr)
            return fail ("could not instantiate the clip player: " + error);

        // The player's own state as the base: the wrapper keeps the bypass switch beside the plug-in's
        // XML, and the first instance's state may still carry the bypass tried above.
        juce::MemoryBlock fresh;
        player->getStateInformation (fresh);
        const auto clipState = withPluginXml (fresh, *withActiveClip (*savedXml));
        player->setStateInformation (clipState.getData(), (int) clipState.getSize());
        deliverPostedMessages();

        // Started in the middle of a beat, the clock begins one tick (1/96 beat) after the next whole
        // beat and the player sounds from the second tick it gets: every note sits two ticks behind
        // the host's offbeat, within a sample.
        const auto clip = playClip (*player, 48000.0, 512, 5.3, 4.0);
        int offbeats = 0;
        for (auto beat : clip.noteOnBeats)
            offbeats += std::abs ((beat - std::floor (beat)) - (0.5 + 2.0 / 96.0)) < 0.001 ? 1 : 0;
        juce::StringArray beats;
        for (auto beat : clip.noteOnBeats)
            beats.add (juce::String (beat, 3));
        std::cout << "     note-ons at host beats " << beats.joinIntoString (" ") << std::endl;
        expect (clip.noteOnBeats.size() >= 6, "the active clip's notes come out while the transport rolls ("
                                                   + juce::String (clip.noteOnBeats.size()) + " in 4 s)");
        expect (offbeats == clip.noteOnBeats.size(), "every note of the offbeat bass starts on a host offbeat, two ticks late ("
                                                         + juce::String (offbeats) + " of " + juce::String (clip.noteOnBeats.size()) + ")");
        expect (clip.otherChannels == 0, "the clip plays on channel 1 only");
        expect (std::abs (clip.noteOffs - clip.noteOnBeats.size()) <= 1, "every note but the one sounding at the end is ended ("
                                                                              + juce::String (clip.noteOffs) + " note-offs)");

        // The clip survives the host's save and restore into another instance.
        juce::MemoryBlock playerState;
        player->getStateInformation (playerState);
        auto restored = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (restored == nullptr)
            return fail ("could not instantiate the restored clip player: " + error);
        restored->setStateInformation (playerState.getData(), (int) playerState.getSize());
        deliverPostedMessages();
        const auto again = playClip (*restored, 48000.0, 512, 5.3, 4.0);
        expect (again.noteOnBeats == clip.noteOnBeats, "a restored instance plays the same notes at the same beats");
    }

    // With a display (the ctest entry runs this under xvfb-run with "--editor"): the editor is
    // created, put on the screen, resized by the host and destroyed, five times over.
    if (argc > 2 && juce::String (argv[2]) == "--editor")
    {
        // As a host does: protocol errors (window-manager properties on a screen without one) are
        // ignored instead of ending the process.
        XSetErrorHandler ([] (void*, void*) { return 0; });

        // A new user: the first round's editor shows the onboarding panel, which must neither wait
        // for a click nor outlive its editor.

        for (int round = 0; round < 5; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            expect (editor != nullptr, "editor created (round " + juce::String (round) + ")");
            if (editor == nullptr)
                break;

            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            deliverPostedMessages();
            if (round == 0)
                expect (editor->getWidth() == 900 && editor->getHeight() == 510,
                        "editor is 900 x 510, got " + editor->getBounds().toString());

            editor->setSize (1000, 600);
            deliverPostedMessages();
            editor.reset();
            deliverPostedMessages();
            expect (instance->getActiveEditor() == nullptr, "editor gone");
        }
    }

    instance.reset();
    home.deleteRecursively();

    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
