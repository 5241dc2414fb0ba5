// The host's state block for both product variants, with blocks processed after the restore; a
// state the processor saves again must restore to the same saved state.
#include "FuzzSupport.h"
#include "patterns/PageModel.h"
#include "plugin/PluginProcessor.h"

namespace
{
    struct Instance
    {
        // Mutes the pages before anything is restored, then prepares the processor once; later
        // inputs reuse it without preparing again.
        explicit Instance (const char* variant) : processor (variant)
        {
            // A restore sets thousands of values, each announcing itself on the message loop,
            // whose queue drains in quadratic time; the views that would listen do not exist here.
            for (auto* page : processor.pluginModel.pages)
                page->muteMessages = true;

            // prepareToPlay does not store the rate and block size in the JUCE base class, so they
            // are set here first, as a host wrapper does.
            processor.setRateAndBufferSizeDetails (48000.0, blockSize);
            processor.prepareToPlay (48000.0, blockSize);
        }

        // Plays a chord over 1024 samples: notes start in the first block and end in the fourth,
        // so the restored state runs with notes held.
        void processBlocks()
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            for (int block = 0; block < 4; ++block)
            {
                juce::MidiBuffer midi;
                // The note number doubles as the sample position, which spreads the chord over
                // samples 48 to 67, inside the 256 of a block.
                if (block == 0)
                    for (auto note : { 48, 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note);
                if (block == 3)
                    for (auto note : { 48, 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 10);

                // The processor writes its output into the same buffer, so each block starts from
                // silence again.
                audio.clear();
                processor.processBlock (audio, midi);
            }
        }

        static constexpr int blockSize = 256;
        PentaloomAudioProcessor processor;
    };

    // Created in the initialiser because JUCE must be running first, and never deleted, so they
    // last until the process ends.
    Instance* generator = nullptr;
    Instance* pages = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    generator = new Instance ("2");
    pages = new Instance ("0");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An odd selector picks pages; an even one, or empty input, picks generator. What one input
    // leaves in an instance is there for the next.
    auto& instance = (fuzzsupport::takeSelector (data, size) & 1) != 0 ? *pages : *generator;
    auto& processor = instance.processor;

    // No result tells whether the bytes were accepted, so the rest runs either way and tests
    // whatever state the processor then holds.
    processor.setStateInformation (data, (int) size);
    instance.processBlocks();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() == 0)
        return 0;

    // Compares states as single-line XML text rather than as binary blocks, and lets a failure
    // print them readably.
    const auto textOf = [] (const juce::MemoryBlock& block)
    {
        const auto parsed = OutsideXml::parseStateBlock (block.getData(), (int) block.getSize());
        fuzzsupport::check (parsed.element != nullptr, "the saved state reads back", parsed.error);
        return parsed.element->toString (juce::XmlElement::TextFormat().singleLine());
    };

    // Runs twice per input. Blocks are processed before each save, as before the first one, so
    // playing must not change what is saved.
    const auto restoreAndSave = [&] (const juce::String& state)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*OutsideXml::parse (state).element, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        instance.processBlocks();

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        return textOf (again);
    };
    fuzzsupport::checkStableWriting (textOf (saved), restoreAndSave, "a restored state saves as it was saved");

    // Every 8 inputs instead of the default 32, since one input restores the state up to three
    // times and can queue many messages.
    fuzzsupport::pumpMessagesNowAndThen (8);

    return 0;
}
