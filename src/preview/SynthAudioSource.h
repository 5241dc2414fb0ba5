#pragma once

#include "JuceIncludes.h"
#include "foundation/FolderWork.h"
#include "preview/SoundListListener.h"
#include "preview/SoundfontAudioSource.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The preview synthesizer: makes the MIDI that the plug-in sends to the host audible in its own
// stereo output, through a sine sound or a SoundFont, then a high-pass filter and a gain stage.
//
// Threads. The audio thread calls getNextAudioBlock (after queueing the block's MIDI into
// midiCollector) and reads everything else only through atomics: the sound type, the mute flag,
// the high-pass setting and the gain target are replaced whole by the other threads, and the
// audio thread rebuilds its filter coefficients itself, in place, when the setting or the rate
// changed. Sound switches (message thread, the generator's rendering thread, the host's state
// thread) are serialised by a lock of their own that the audio thread never takes; a SoundFont is
// loaded without holding up the audio thread (see SoundfontAudioSource). A switch asked for with
// changeSound or one of the background switches is made on the synthesizer's loader thread, so
// that no SoundFont is ever read on the thread that asks (the message thread above all).
// prepareToPlay and releaseResources run while no block is processed.
//
// Locks, in the order they may be taken (docs/DEVELOPING.md, "Preview sounds"): the sound list's
// listener lock; then either switchLock (a whole switch, a load with it) or listenerMutex (the
// generator's listener while it is told), never both; then loaderMutex (what the loader thread is
// to do, held briefly); then the SoundFont source's and the sound list's own locks, inside their
// calls. The counters switchNumber (every switch asked for; a background one runs only while it is
// the last), pendingSwitch, backgroundSwitch and awaitingList (under loaderMutex) tell which switch
// is to be made, which one changeSound may let stand and which one waits for the sound list.
class SynthAudioSource : public juce::AudioSource,
                         public juce::ActionBroadcaster
{
public:
    // Sound types
    static constexpr int noSound = 0;
    static constexpr int sineSound = 2;
    static constexpr int soundFontSound = 3;

    static constexpr int numSineVoices = 12;
    // Cutoffs at or below this leave the signal unfiltered.
    static constexpr double highPassOffBelow = 20.0;

    // Muted with sound type 0; sends "synthChange".
    SynthAudioSource();
    ~SynthAudioSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    // Room for this many bytes of MIDI queued between two blocks: in the collector's queue and in
    // the block's copy of it. Not while blocks run.
    void reserveQueuedMidi (size_t bytes);
    void releaseResources() override;
    // Clears the block, drains the block's MIDI from the collector (also while muted) and, unless
    // muted, renders the current sound, the high-pass and the gain into it.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    // Audio thread: clears the block and renders the sound, the high-pass and the gain into it;
    // the MIDI is at sample positions of the block (getNextAudioBlock passes the collector's).
    // An idle block (no MIDI, no voice active, and the instrument no louder than silenceLevel for
    // the last idleAfterSeconds) is left silent without running the instrument or the filters, so
    // that an instance nobody plays costs nothing.
    void renderBlock (juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi);

    // Below this the instrument counts as silent: FluidSynth keeps a tiny offset against
    // denormals in its effects, so its output is never exactly zero.
    static constexpr float silenceLevel = 1.0e-6f;
    // How long the instrument must have been silent before blocks are skipped: longer than any
    // tail of its effects and of the high-pass.
    static constexpr double idleAfterSeconds = 1.0;
    // Whether idle blocks are skipped; tests and the benchmark compare with rendering every block.
    bool skipsIdleBlocks = true;
    // Audio thread: blocks in which the instrument ran, idle blocks that were skipped, and the
    // times the instrument was asked whether a voice plays.
    juce::uint64 renderedBlocks = 0;
    juce::uint64 skippedBlocks = 0;
    juce::uint64 voiceQueries = 0;

    // On the calling thread, which reads the SoundFont: for tests and benchmarks; the plug-in asks
    // with changeSound and setUsingSoundFontSoundInBackground, which the loader thread carries out.
    // Switches to the SoundFont of soundName ("Name" or "Name_instrumentN" for program N), looked
    // for directly in the shared, then the user sounds folder, then where the sound list found it
    // (SoundList), falling back to "Grand Piano" in the user sounds folder and then to the sine
    // sound; applies the sound's gain file; unmutes and sends "synthChange". A name that is not
    // directly in a sounds folder while the sound list is still being made leaves the preview as it
    // is (one that is still muted plays the fallback), says so in the sound notice, and is made
    // again on the synthesizer's own thread once the list is there.
    void setUsingSoundFontSound();
    // The same switch made on a thread of the synthesizer's own, for the constructing thread of a
    // plug-in, which a host waits for: the sound type is the SoundFont's at once, and the preview
    // stays silent until its SoundFont has been read (or plays the SoundFont it had). The reading
    // begins once the host has prepared the synthesizer for playing or the editor has opened
    // (startLoading starts the thread), so that the sound of a state the host restores first is the
    // only one read, and a host that only scans its plug-ins reads none. Any later switch replaces
    // it (one made while the file is read calls the reading off at its next piece), except a
    // changeSound to a name that plays the same file, once startLoading has run, which lets it
    // stand and returns.
    void setUsingSoundFontSoundInBackground();
    // Lets background switches run from now on: called by the first prepareToPlay, and as the
    // editor opens, where no audio device may ever prepare the synthesizer (a Standalone without
    // one) and the starting sound would otherwise be read on the first click, on the message thread.
    void startLoading();
    // Test hook: waits until no background switch is left to run (one that waits for prepareToPlay,
    // or that a later switch replaced, counts as none); false when the time ran out.
    bool waitForBackgroundSwitch (int timeoutMilliseconds);
    // Switches to the sine sound, ending every sine note at once; unmutes and sends "synthChange".
    void setUsingSineWaveSound();
    // The start of an instance that found no SoundFont without the sound list: the sine sound now,
    // and the SoundFont sound, in the background, should the list hold soundName once it is made.
    void setUsingSineWaveSoundUntilListed();
    // Whether soundName or the "Grand Piano" fallback is found without waiting for the sound list:
    // directly in a sounds folder, or in the list when it is there. No folder is read.
    bool findsSoundFontWithoutWaiting();
    // Resets the patch gain to 1.0 and has the loader thread write the sound name and reload the
    // SoundFont when one is playing: the whole change as one step, whichever thread asks, and no
    // file read on it. The same sound pending in the background (the same file and program) is
    // left to that switch; a name that would only fall back to its file is not (it is looked for
    // again, and said when it is installed nowhere). Like every background switch it runs once startLoading has run.
    void changeSound (const juce::String& newSoundName);
    // The sound the user chose last: the name changeSound asked for while the loader has yet to
    // write it, else soundName. What a saved state holds and the sound menu marks, so that a state
    // saved right after a choice keeps that choice.
    juce::String chosenSoundName();
    // What the user is told about the sound that plays (SoundNotices): empty while the sound
    // asked for plays; "synthChange" is sent when it changes. The sound is named as displayName
    // gives it (a SoundFont's display name in "names.txt"), else by its sound name.
    juce::String getSoundNotice (const std::function<juce::String (const juce::String&)>& displayName = {});
    // Whether the SoundFont that the last switch loaded could not be read, so the sound is silent.
    bool isSoundSilent();
    // The generator's listener for new sound lists (at most one; null to remove it). Removing it
    // waits for a call under way.
    void setSoundListListener (SoundListListener* listener);

    // The high-pass for the audio thread: cutoff in Hz and quality factor.
    void setHighPass (double cutoff, double q);
    // Each sets its factor and applies outputGain × patchGain at once.
    void setPatchGain (float gain);
    void setOutputGain (float gain);
    // Applies outputGain × patchGain to the gain stage.
    void applyGain();

    // Names of the SoundFonts in the user's and the shared sounds folders (sorted ignoring case, no
    // duplicates), as the process's sound list (SoundList) holds them: empty until it is first made.
    // Each new list is announced with "soundListChange".
    juce::StringArray getAvailableSoundFontNames();
    // Whether the sound list of the sounds folders has been made (it may be being made again).
    bool isSoundListMade();
    // Whether a SoundFont name is installed as far as can be told without waiting: directly in a
    // sounds folder, or in the sound list. A name the list is still to tell about counts as not
    // installed until the list arrives (SoundListListener).
    static bool isSoundFontInstalled (const juce::String& soundFontName);
    // Asks for the sound list to be made again, as a sound menu opens.
    void refreshAvailableSoundFontNames();

    // What making a name list took: folder entries read and names compared.
    struct NameListWork
    {
        juce::uint64 entriesVisited = 0;
        juce::uint64 comparisons = 0;
    };
    // The names of the SoundFonts ("*.sf2", "*.sf3", less one trailing "_") in the folders and their
    // real subfolders (SoundList::maximumDepth levels deep), sorted ignoring case (names equal but
    // for case in a fixed order), each text once; made on the calling thread.
    static juce::StringArray findSoundFontNames (const juce::Array<juce::File>& folders, NameListWork* work = nullptr);

    static juce::File getUserSoundsFolder();
    static juce::File getSharedSoundsFolder();
    // The gain file of a SoundFont: its name with the extension replaced by "gain.txt".
    static juce::File getGainFile (const juce::File& soundFont);
    // 1.0 for a missing or empty file, else the number the text starts with (0 when it starts
    // with none, or with "nan" or "inf"), limited to 0..maximumGain.
    static double readGainFile (const juce::File& gainFile);
    // Gains of the SoundFont and of the gain stage go no higher: FluidSynth's own limit.
    static constexpr float maximumGain = SoundfontAudioSource::maximumGain;
    // A gain that is no finite number is 0; others are limited to 0..maximumGain.
    static double limitGain (double gain);
    // Whether a sound's name (without "_instrument" and its program) can name a SoundFont: a file
    // name inside a sounds folder, so no path separator and not "." or "..".
    static bool isSoundName (const juce::String& name);

    juce::MidiMessageCollector midiCollector;
    // The current preview sound's name; read by setUsingSoundFontSound. Once a switch may run on
    // the loader thread it is changed through changeSound and read through chosenSoundName: the
    // loader writes it (also when a missing sound falls back) with loaderMutex held.
    juce::String soundName { "Grand Piano" };
    std::atomic<double> soundFontGain { 1.0 };
    SoundfontAudioSource soundfontSource;
    std::atomic<bool> isMuted { true };
    std::atomic<int> soundType { noSound };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<float> patchGain { 1.0f };
    std::atomic<double> highPassCutoff { 71.0 };
    std::atomic<double> highPassQ { 0.42 };

private:
    void reserveCollectorQueue (double sampleRate);
    // The switches themselves, with switchLock held.
    void switchToSoundFont (const std::function<bool()>& shouldStop);
    // With loaderMutex held: the switch the loader thread is to make next; keepsType for one that
    // reloads only while a SoundFont plays, playedName the name it is to play.
    void queueSwitchLocked (bool keepsType, const juce::String& playedName);
    // With switchLock held: soundName becomes the name changeSound asked for last, if any.
    void writeRequestedName();
    // soundName is written with switchLock and loaderMutex both held, and read under either.
    juce::String currentSoundName();
    void writeSoundName (const juce::String& name);
    // Whether a sound's name, without its program, is one the user is told about when it is installed
    // nowhere: any but the default sound's and the empty name, which asks for it.
    static bool asksForAMissingSound (const juce::String& baseName);
    enum class NoticeKind { none, notInstalled, notLoaded, lookedFor };
    // With loaderMutex held or not: the notice's text, its sound named by soundShown.
    static juce::String formatNotice (NoticeKind kind, const juce::String& soundShown, const juce::String& problem);
    // Logs the notice when it changed.
    void setSoundNotice (NoticeKind kind, const juce::String& sound, const juce::String& problem = {});
    void switchToSine();
    void runLoader();
    // The file and program a switch to name would play, found without waiting for the sound list;
    // no value when that cannot be told yet or no SoundFont would play.
    static std::optional<std::pair<juce::File, int>> soundFontWithoutWaiting (const juce::String& name);
    // Whether a changeSound to newSoundName is left to the background switch that is pending: one
    // that plays the same file and program, once startLoading has run. Resets the patch gain then.
    bool letsBackgroundSwitchStand (const juce::String& newSoundName);
    // The SoundFont of a name (SoundList::locate); no value while the list is awaited, when the
    // switch under way is noted to be made again once it arrives.
    std::optional<juce::File> locateSoundFont (const juce::String& name, const std::function<bool()>& shouldStop);
    // Work that looks at a sounds folder: on the loader thread (shouldStop given) it is made by
    // folderWork, and no value comes once shouldStop says true or the synthesizer is destroyed;
    // elsewhere (the synchronous switch of tests and benchmarks) on the calling thread.
    template <typename Result>
    std::optional<Result> aside (std::function<Result()> work, const std::function<bool()>& shouldStop);
    // Counts a switch asked for, and has a loader's wait for a folder ask whether it is still wanted.
    void countSwitch();
    // The sound list's thread: a new list has been made.
    void soundListArrived();
    // The sine instrument, whose own lock guards its voices and sounds.
    class SineSynth : public juce::Synthesiser
    {
    public:
        // Removes every sound, ends every note at once and adds the given one, as one step for the
        // audio thread.
        void replaceSoundsWith (juce::SynthesiserSound::Ptr sound);

        SineSynth();

    protected:
        // The framework's choice of a voice to steal, made in storage kept between notes: its own
        // version frees and allocates its list on every steal, on the audio thread.
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                  int midiNoteNumber) const override;

    private:
        mutable juce::Array<juce::SynthesiserVoice*> stealCandidates;
    };

    struct HighPassSetting
    {
        float cutoff;
        float q;
        bool operator== (const HighPassSetting& other) const noexcept { return cutoff == other.cutoff && q == other.q; }
        bool operator!= (const HighPassSetting& other) const noexcept { return ! operator== (other); }
    };

    void renderSoundFont (juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi);
    bool hasActiveVoice (bool soundFont);
    bool staysQuiet (bool soundFont);
    void updateHighPassCoefficients() noexcept;

    SineSynth sineSynth;
    // The one sine sound, kept here so that no thread ever frees it while a voice plays it.
    juce::SynthesiserSound::Ptr sineWaveSound;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> highPassFilter;
    juce::dsp::Gain<float> gainStage;

    // Serialises sound switches; never taken by the audio thread.
    juce::CriticalSection switchLock;
    // Counts the switches asked for; a background switch runs only while it is the last one.
    std::atomic<juce::uint64> switchNumber { 0 };
    // The loader thread, started by the first background switch.
    std::mutex loaderMutex;
    std::condition_variable loaderWakeUp;
    juce::uint64 pendingSwitch = 0;   // the number of the background switch to run, 0 for none
    bool pendingKeepsType = false;    // it is changeSound's: it reloads only while a SoundFont plays
    juce::uint64 awaitingList = 0;    // the number of a switch that waits for the sound list, 0 for none
    juce::uint64 pendingQueued = 0;   // counts the times pendingSwitch was set, also to the number it had
    // The last switch made with setUsingSoundFontSoundInBackground and the sound it reads: a
    // changeSound to that sound lets it stand while it is pending.
    juce::uint64 backgroundSwitch = 0;
    juce::String backgroundSoundName;
    // A name changeSound asked for that the loader has yet to write into soundName.
    std::optional<juce::String> nameToWrite;
    // What the user is told (getSoundNotice): which notice, about which sound name, and why it did
    // not load.
    NoticeKind noticeKind = NoticeKind::none;
    juce::String noticeSound, noticeProblem;
    bool sineUntilListed = false;     // the start chose the sine sound before the sound list was made
    int soundListListener = 0;
    std::mutex listenerMutex;
    SoundListListener* modelListener = nullptr;
    std::atomic<bool> loaderStopping { false };
    // Started by startLoading: a background switch waits for it.
    std::thread loaderThread;
    // Every look at a sounds folder that the loader thread makes: the thread never waits for a folder
    // beyond a newer switch or the destructor, which abandons what is under way.
    FolderWork folderWork;

    // Handed to the audio thread.
    std::atomic<HighPassSetting> highPassSetting { HighPassSetting { 35.0f, 1.0f } };
    std::atomic<float> gainTarget { 0.0f };
    std::atomic<double> preparedSampleRate { 44100.0 };

    // Audio thread (and prepareToPlay) only.
    HighPassSetting appliedHighPass { 35.0f, 1.0f };
    double appliedSampleRate = 44100.0;
    juce::MidiBuffer incomingMidi;
    // Samples the instrument has rendered at or below silenceLevel without a break.
    juce::int64 silentSamples = 0;
    // The instrument (a FluidSynth synthesizer or the sine synthesizer) last found without a voice
    // and not rendered since; nullptr once it renders.
    const void* quietInstrument = nullptr;

    static_assert (std::atomic<HighPassSetting>::is_always_lock_free, "the audio thread must not lock");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthAudioSource)
};
