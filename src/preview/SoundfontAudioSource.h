#pragma once

#include "JuceIncludes.h"
#include "foundation/FolderWork.h"
#include "foundation/OutsideFile.h"
#include "preview/SoundFontCheck.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

// The SoundFont instrument of the preview synthesizer: one FluidSynth synthesizer per SoundFont
// file that was ever loaded (kept until destruction, so switching back is instant), of which one is
// current. All MIDI plays on FluidSynth channel 1, whatever its MIDI channel; MIDI channel 16 is
// ignored.
//
// Threads: loadSoundfont, setGain, setProgram, prepareToPlay and releaseResources run on other
// threads than the audio thread and are serialised among themselves by a lock that the audio thread
// never takes. A SoundFont is read into a new synthesizer before anyone else can see it; the ready
// synthesizer then becomes current with one atomic store. The audio thread picks the current one up
// at the start of a block (beginBlock) and uses only that one for the block; no synthesizer is freed
// before the source is destroyed.
class SoundfontAudioSource : public juce::AudioSource
{
public:
    // One synthesizer with its settings; immutable once it can be current.
    struct Instrument;

    SoundfontAudioSource();
    ~SoundfontAudioSource() override;

    // Sets the rate of every synthesizer and of those made later. The block size is not used.
    void prepareToPlay (int expectedBlockSize, double rate) override;
    // Ends all notes of every cached synthesizer and returns controllers and programs to their
    // defaults.
    void releaseResources() override;
    // Renders the whole buffer from the current synthesizer (the preview synthesizer does not use
    // this: it renders split at the MIDI events through beginBlock and render).
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    // Makes the synthesizer of the file current, reading the file when it was never loaded. Asking
    // again for the file asked for last does nothing (also when it failed); a missing file or a
    // folder changes nothing but is remembered as asked for. A file that is refused (not a regular
    // file, beyond the limits) or that FluidSynth cannot read leaves a silent synthesizer current,
    // writes why to the log and keeps it as the load problem. While the file is read, shouldStop is
    // asked before every read: once it says true the load ends with nothing changed, and the file
    // counts as never asked for. With folderWork, the file is looked at and read by it (the lock that
    // prepareToPlay takes is not held meanwhile), so a file on a mount that stopped answering holds
    // only that work, never the caller once folderWork is abandoned or shouldStop says true.
    void loadSoundfont (juce::File file, const std::function<bool()>& shouldStop = {}, FolderWork* folderWork = nullptr);
    // Why the file asked for last was not loaded, naming it; empty when it loaded (or was missing).
    juce::String getLoadProblem() const;
    // What a SoundFont file may hold; set only while no load runs.
    SoundFontCheck::Limits limits;
    // Test hook: called on the loading thread once a SoundFont new to this source has been read,
    // before the audio thread gets it; a test holds a load there to see blocks go on meanwhile.
    // Set only while no load runs.
    std::function<void()> loadedCheckpoint;
    // Test hook: how the state of an open SoundFont file is told (OutsideFile::versionOf unless
    // set), so that a test can stand in for a file system whose times are coarser than its writes.
    // Set only while no load runs in the process.
    inline static std::function<std::optional<OutsideFile::Version> (juce::InputStream&)> versionProbe;
    // FluidSynth's gain of the current synthesizer, limited to 0..maximumGain; a gain that is no
    // finite number is 0.
    void setGain (float gain);
    // FluidSynth's own limit.
    static constexpr float maximumGain = 10.0f;
    // Program change on channel 1 of the current synthesizer.
    void setProgram (int program);

    // Audio thread: the synthesizer for this block, or null while there is none. When the current
    // one changed since the last block, the one played before is reset first, so no note of the
    // previous sound keeps sounding, nor sounds again when it comes back.
    Instrument* beginBlock() noexcept;
    // Audio thread: hands one MIDI message to the instrument (null: nothing happens).
    void processMidi (Instrument* instrument, const juce::uint8* data, int numBytes) noexcept;
    // Audio thread: writes count samples at offset into channels 0 (left) and 1 (right) of the
    // buffer; a mono buffer gets the right channel, a buffer without channels nothing.
    static void render (Instrument* instrument, juce::AudioBuffer<float>& buffer, int offset, int count) noexcept;
    // Hands one message to the current synthesizer.
    void processMidi (const juce::MidiMessage& message) noexcept;

    // What tests and the sound switch inspect.
    fluid_synth_t* getCurrentSynth() const noexcept;
    int getNumSynthesizers() const;
    juce::String getSoundFontPath() const;

    static constexpr int polyphony = 256;
    // The FluidSynth channel that plays all preview MIDI.
    static constexpr int channel = 1;

private:
    struct LoadOutcome
    {
        bool loaded = false;
        bool stopped = false;
        juce::String problem;
    };
    // A new synthesizer with the file read into it (none when the file is missing or a folder),
    // made without the source: what it needs is given.
    struct Created
    {
        bool missing = false;
        std::unique_ptr<Instrument> instrument;
        LoadOutcome outcome;
    };
    static Created createInstrument (const juce::File& file, const SoundFontCheck::Limits& limits, double rate,
                                     bool cached, const std::function<bool()>& shouldStop);

    // Held by every operation but the audio thread's.
    mutable juce::CriticalSection lock;
    std::atomic<Instrument*> currentSynth { nullptr };
    std::atomic<double> sampleRate { -1.0 };
    juce::String soundFontPath;
    juce::String loadProblem;
    // Whether the file asked for last wants a random modulation-wheel position for every note.
    std::atomic<bool> modulationPerNote { false };
    // Full path, compared exactly, to the synthesizer of each file that loaded.
    std::map<juce::String, Instrument*> synthCache;
    // Counts the loads begun: one that a later load overtook while its file was read leaves the
    // current synthesizer to that one.
    juce::uint64 loadsBegun = 0;
    // Every synthesizer made, cached or not, owned until destruction.
    std::vector<std::unique_ptr<Instrument>> instruments;
    // The one synthesizer without a SoundFont that a failed load leaves current; kept and reused.
    Instrument* silentInstrument = nullptr;
    // Audio thread only: the synthesizer of the previous block.
    Instrument* lastRendered = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundfontAudioSource)
};
