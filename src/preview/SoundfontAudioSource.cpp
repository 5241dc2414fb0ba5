#include "preview/SoundfontAudioSource.h"
#include "foundation/KeepLoaded.h"
#include "preview/PreviewMidiDispatch.h"
#include "preview/SoundFontCheck.h"
#include "preview/SynthMessages.h"
#include "foundation/OutsideFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <fluidsynth.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
    // FluidSynth keeps one sample cache for the whole process: a load looks in it and adds to it,
    // the deletion of a synthesizer takes its samples out. FluidSynth guards it with a GLib mutex
    // that locks through futexes of its own, which ThreadSanitizer cannot see; with this lock
    // around both, the order between two instances' loads is one the sanitizer checks. Loads are
    // rare and read only regular files within the size limits, so a wait here is short.
    std::mutex& sampleCacheLock()
    {
        static std::mutex lock;
        return lock;
    }
}

struct SoundfontAudioSource::Instrument
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Instrument() = default;
    ~Instrument()
    {
        if (synth != nullptr)
        {
            const std::lock_guard<std::mutex> cache (sampleCacheLock());
            delete_fluid_synth (synth);
        }
        if (settings != nullptr)
            delete_fluid_settings (settings);
    }

    JUCE_DECLARE_NON_COPYABLE (Instrument)
};

namespace
{
    // FluidSynth brings libinstpatch, which registers its GLib types once per process and crashes
    // when it registers them again. A host that unloads the plug-in and loads it again (a rescan, a
    // validator's warm open) would unload both with it while GLib keeps the types, so FluidSynth
    // stays loaded for the life of the process once the plug-in has used it.
    void keepFluidSynthLoaded()
    {
        static const bool pinned = keeploaded::keepLibraryOf (reinterpret_cast<void*> (&new_fluid_synth));
        juce::ignoreUnused (pinned);
    }

    // FluidSynth reads a SoundFont's samples inside an OpenMP parallel region, whose helper threads
    // wait for work by spinning: for an SF2 file, read in one block before the region, they have
    // nothing to do and take tens of milliseconds of CPU per load from every other thread, the audio
    // thread's included, then stay parked. For the load the loading thread asks OpenMP for a team of
    // one and afterwards restores its own setting, which belongs to the calling thread alone, so
    // nothing changes for the host process or its other threads. (An SF3 file's samples are then
    // decoded on the loading thread alone.) Only when FluidSynth brought GCC's OpenMP runtime along.
    class LoadOnThisThreadOnly
    {
    public:
        LoadOnThisThreadOnly()
        {
            if (const auto& omp = runtime(); omp.setNumThreads != nullptr)
            {
                previous = omp.getMaxThreads();
                omp.setNumThreads (1);
            }
        }

        ~LoadOnThisThreadOnly()
        {
            if (const auto& omp = runtime(); omp.setNumThreads != nullptr)
                omp.setNumThreads (previous);
        }

    private:
        struct Runtime
        {
            int (*getMaxThreads)() = nullptr;
            void (*setNumThreads) (int) = nullptr;
        };

        static const Runtime& runtime()
        {
            static const Runtime found = []
            {
                Runtime r;
               #if JUCE_LINUX || JUCE_BSD
                // Already loaded with FluidSynth, or not at all: never loaded here.
                if (auto* library = dlopen ("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD))
                {
                    r.getMaxThreads = reinterpret_cast<int (*)()> (dlsym (library, "omp_get_max_threads"));
                    r.setNumThreads = reinterpret_cast<void (*) (int)> (dlsym (library, "omp_set_num_threads"));
                    if (r.getMaxThreads == nullptr)
                        r.setNumThreads = nullptr;
                }
               #endif
                return r;
            }();
            return found;
        }

        int previous = 1;

        JUCE_DECLARE_NON_COPYABLE (LoadOnThisThreadOnly)
    };

    // FluidSynth deprecates changing the rate of a running synthesizer, but a host may change it
    // between two prepareToPlay calls and the cached synthesizers must follow.
    void setSynthSampleRate (fluid_synth_t* synth, double rate)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        fluid_synth_set_sample_rate (synth, (float) rate);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    // FluidSynth's own block length.
    constexpr int drainSamples = 64;

    // FluidSynth applies calls such as a reset or a new rate to its voices when it next renders,
    // through a queue of limited size. A synthesizer that is not being played renders one short
    // block into nothing, so that the changes take effect and its queue never fills (FluidSynth
    // drops what does not fit).
    void applyQueuedChanges (fluid_synth_t* synth) noexcept
    {
        float left[drainSamples], right[drainSamples];
        fluid_synth_write_float (synth, drainSamples, left, 0, 1, right, 0, 1);
    }

    bool samePath (const juce::String& a, const juce::String& b)
    {
        // On a case-sensitive file system two names that differ by case are two files.
        return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
    }

    // A sound whose notes each get a random modulation-wheel position.
    bool wantsModulationPerNote (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("/", false, false).contains ("psylead01");
    }
}

namespace
{
    // What a SoundFont file holds, told apart from another content by its size and a checksum of
    // every byte.
    struct ContentKey
    {
        juce::int64 size = -1;
        juce::uint64 checksum = 0;
        bool operator== (const ContentKey& other) const noexcept { return size == other.size && checksum == other.checksum; }
        bool operator!= (const ContentKey& other) const noexcept { return ! operator== (other); }
    };

    // Read in pieces, so that a load no longer wanted is noticed within a big SoundFont's samples.
    constexpr int readPiece = 4 << 20;

    // Reads the whole stream from its start; nothing when a read fails or shouldStop says so (asked
    // before every piece). Eight bytes at a time through a multiply and a shift: a file read from
    // the page cache is summed faster than it is read from a disk.
    std::optional<ContentKey> contentKeyOf (juce::InputStream& stream, const std::function<bool()>* shouldStop, bool& stopped)
    {
        if (! stream.setPosition (0))
            return std::nullopt;

        ContentKey key;
        key.size = stream.getTotalLength();
        juce::uint64 sum = 0x9e3779b97f4a7c15ULL ^ (juce::uint64) key.size;
        // A small piece: a freed block of megabytes may stay with the heap, and every load would
        // leave the process that much larger.
        constexpr int sumPiece = 64 << 10;
        juce::HeapBlock<char> piece ((size_t) sumPiece);
        juce::int64 left = key.size;
        while (left > 0)
        {
            if (shouldStop != nullptr && *shouldStop && (*shouldStop)())
            {
                stopped = true;
                return std::nullopt;
            }
            const auto count = (int) std::min<juce::int64> (left, sumPiece);
            if (stream.read (piece.get(), count) != count)
                return std::nullopt;
            int i = 0;
            for (; i + 8 <= count; i += 8)
            {
                juce::uint64 word;
                std::memcpy (&word, piece.get() + i, 8);
                sum = (sum ^ word) * 0xff51afd7ed558ccdULL;
                sum ^= sum >> 29;
            }
            for (; i < count; ++i)
            {
                sum = (sum ^ (juce::uint8) piece[i]) * 0x100000001b3ULL;
                sum ^= sum >> 29;
            }
            left -= count;
        }
        key.checksum = sum;
        return stream.setPosition (0) ? std::optional<ContentKey> (key) : std::nullopt;
    }
}

namespace
{
    // FluidSynth opens a SoundFont by its path, with a plain open that waits forever for a named
    // pipe's writer, and tries every loader it has in turn. So FluidSynth is never given the real
    // path: each synthesizer gets one loader of ours first in its list, whose callbacks open the file
    // the load stands for (only a regular file, without blocking), check it against the limits and
    // read it. The path given to FluidSynth names nothing and is made of the file's content (its
    // size and a checksum of all its bytes): FluidSynth's process-wide sample cache hands a load
    // under the same path (and the same sample layout) the samples an earlier load read, as long as
    // any synthesizer holds them. So every instance of the process that plays a file shares one
    // copy of its samples, whichever path led to it, while a file written since is read afresh
    // however little its size and times tell (a file system may keep times in whole seconds, and
    // an editor may set them back). Times alone do not count: a file only touched is the same.
    juce::String loaderPathFor (const ContentKey& key)
    {
        return "/dev/null/soundfont-" + juce::String (key.size) + "-" + juce::String::toHexString ((juce::int64) key.checksum);
    }

    // General MIDI's drum channel (the tenth) and the bank FluidSynth reads drum kits from.
    constexpr int drumChannel = 9;
    constexpr int drumBank = 128;

    struct LoadRequest
    {
        juce::File file;
        juce::String fluidPath;   // the made-up path FluidSynth loads it by
        const SoundFontCheck::Limits* limits = nullptr;
        const std::function<bool()>* shouldStop = nullptr;
        juce::String refusal;   // the reason, when the file was refused
        // The file's content when it was first opened for this load, which FluidSynth's samples are
        // kept under: what is read must be that content, from its opening until it is closed. The
        // file's version then tells cheaply that nothing was written; only when it changed is the
        // content summed again.
        std::optional<ContentKey> content;
        std::optional<OutsideFile::Version> version;
        SoundFontCheck::SampleData sampleData;
        bool stopped = false;
        bool failed = false;    // no loader of ours took the file
    };

    // The load running on this thread: FluidSynth opens and reads on the thread that calls it (its
    // sample reading runs in a team of one, see LoadOnThisThreadOnly).
    thread_local LoadRequest* currentRequest = nullptr;

    std::optional<OutsideFile::Version> versionOfOpenFile (juce::InputStream& stream)
    {
        return SoundfontAudioSource::versionProbe != nullptr ? SoundfontAudioSource::versionProbe (stream)
                                                             : OutsideFile::versionOf (stream);
    }

    struct OpenSoundFont
    {
        std::unique_ptr<juce::InputStream> stream;
        LoadRequest* request;
    };

    // Whether the open file still holds what the request read first: its version unchanged, or else
    // its content (a file only touched is the same file). Leaves the stream at its start.
    bool stillTheContentRead (LoadRequest& request, juce::InputStream& stream)
    {
        const auto version = versionOfOpenFile (stream);
        if (version.has_value() && version == request.version)
            return true;
        bool stopped = false;
        const auto content = contentKeyOf (stream, nullptr, stopped);
        if (content != request.content)
            return false;
        request.version = version;
        return true;
    }

    // The file the request stands for, opened and checked against the limits; null with the
    // reason in the request when it is refused.
    std::unique_ptr<juce::InputStream> openChecked (LoadRequest& request)
    {
        auto stream = OutsideFile::openRegularFile (request.file);
        if (stream == nullptr)
        {
            request.refusal = SoundFontRefusals::notRegular;
            return {};
        }

        const auto readAt = [&] (juce::int64 offset, void* destination, int count)
        {
            return stream->setPosition (offset) && stream->read (destination, count) == count;
        };
        request.refusal = SoundFontCheck::check (stream->getTotalLength(), readAt, *request.limits);
        if (request.refusal.isNotEmpty())
            return {};
        request.sampleData = SoundFontCheck::locateSampleData (stream->getTotalLength(), readAt);
        if (! stream->setPosition (0))
            return {};

        if (! request.content.has_value())
        {
            request.version = versionOfOpenFile (*stream);
            request.content = contentKeyOf (*stream, request.shouldStop, request.stopped);
            if (! request.content.has_value())
                return {};
        }
        else if (! stillTheContentRead (request, *stream))
        {
            request.refusal = SoundFontRefusals::changedWhileRead;
            return {};
        }
        return stream;
    }

    void* openSoundFont (const char* name)
    {
        auto* request = currentRequest;
        if (request == nullptr || request->fluidPath != name)
            return nullptr;

        auto stream = openChecked (*request);
        return stream != nullptr ? new OpenSoundFont { std::move (stream), request } : nullptr;
    }

    int readSoundFont (void* buffer, fluid_long_long_t count, void* handle)
    {
        auto& file = *static_cast<OpenSoundFont*> (handle);
        auto& request = *file.request;

        // A load that is no longer wanted runs to its end without the samples: every failed read
        // makes FluidSynth print an error that reads as a broken SoundFont. The lists that
        // describe the presets are small and still read; the uncompressed samples after the call
        // are zeros that nobody hears, as the load is thrown away. Compressed samples are read on,
        // as zeros are no sound FluidSynth can decode without a complaint.
        auto* destination = static_cast<char*> (buffer);
        while (count > 0)
        {
            if (! request.stopped && request.shouldStop != nullptr && *request.shouldStop && (*request.shouldStop)())
                request.stopped = true;

            const auto piece = (int) std::min<fluid_long_long_t> (count, readPiece);
            const auto position = file.stream->getPosition();
            const bool skipped = request.stopped && ! request.sampleData.compressed
                                 && position >= request.sampleData.start && position + piece <= request.sampleData.end;
            if (skipped)
            {
                std::memset (destination, 0, (size_t) piece);
                file.stream->setPosition (position + piece);
            }
            else if (file.stream->read (destination, piece) != piece)
            {
                return FLUID_FAILED;
            }
            destination += piece;
            count -= piece;
        }
        return FLUID_OK;
    }

    int seekSoundFont (void* handle, fluid_long_long_t offset, int origin)
    {
        auto& stream = *static_cast<OpenSoundFont*> (handle)->stream;
        juce::int64 target = offset;
        if (origin == SEEK_CUR)
            target += stream.getPosition();
        else if (origin == SEEK_END)
            target += stream.getTotalLength();
        return target >= 0 && stream.setPosition (target) ? FLUID_OK : FLUID_FAILED;
    }

    fluid_long_long_t tellSoundFont (void* handle)
    {
        return static_cast<OpenSoundFont*> (handle)->stream->getPosition();
    }

    int closeSoundFont (void* handle)
    {
        std::unique_ptr<OpenSoundFont> file (static_cast<OpenSoundFont*> (handle));
        // Samples read from a file that was written meanwhile would be kept, and shared, under the
        // version it had before.
        auto& request = *file->request;
        if (request.content.has_value() && request.refusal.isEmpty() && ! stillTheContentRead (request, *file->stream))
            request.refusal = SoundFontRefusals::changedWhileRead;
        return FLUID_OK;
    }

    // When our loader refuses or fails, FluidSynth would go on to its own loaders with the made-up
    // path: each prints errors for it, and the DLS loader leaks its error record on every failed
    // open. The search ends here instead, with a SoundFont that holds nothing and that the caller
    // unloads again.
    const char* nameOfNothing (fluid_sfont_t*) { return "no SoundFont"; }
    fluid_preset_t* noPreset (fluid_sfont_t*, int, int) { return nullptr; }
    int freeNothing (fluid_sfont_t* sfont) { delete_fluid_sfont (sfont); return 0; }

    fluid_sfont_t* endTheSearch (fluid_sfloader_t*, const char* name)
    {
        auto* request = currentRequest;
        if (request == nullptr || request->fluidPath != name)
            return nullptr;
        request->failed = true;
        return new_fluid_sfont (nameOfNothing, noPreset, nullptr, nullptr, freeNothing);
    }

    void freeLoader (fluid_sfloader_t* loader) { delete_fluid_sfloader (loader); }

    bool addOwnLoaders (fluid_synth_t* synth, fluid_settings_t* settings)
    {
        // The synthesizer owns both from here and asks its loaders newest first: ours, then the one
        // that ends the search, then FluidSynth's own, which never see the made-up path.
        auto* last = new_fluid_sfloader (endTheSearch, freeLoader);
        if (last == nullptr)
            return false;
        fluid_synth_add_sfloader (synth, last);

        auto* loader = new_fluid_defsfloader (settings);
        if (loader == nullptr)
            return false;
        fluid_sfloader_set_callbacks (loader, openSoundFont, readSoundFont, seekSoundFont, tellSoundFont, closeSoundFont);
        fluid_synth_add_sfloader (synth, loader);
        return true;
    }

    // FluidSynth's own reset after a load warns on stderr for every channel whose preset the
    // SoundFont lacks, and the factory SoundFonts have no drum bank. The drum channel of a
    // SoundFont without one stays silent as before, without the warning.
    void selectFirstPrograms (fluid_synth_t* synth, int sfontId)
    {
        auto* sfont = fluid_synth_get_sfont_by_id (synth, sfontId);
        const bool hasDrums = sfont != nullptr && fluid_sfont_get_preset (sfont, drumBank, 0) != nullptr;
        for (int midiChannel = 0; midiChannel < fluid_synth_count_midi_channels (synth); ++midiChannel)
        {
            if (midiChannel == drumChannel && ! hasDrums)
                fluid_synth_unset_program (synth, midiChannel);
            else
                fluid_synth_program_change (synth, midiChannel, 0);
        }
    }

    float limitGain (float gain)
    {
        return std::isfinite (gain) ? juce::jlimit (0.0f, SoundfontAudioSource::maximumGain, gain) : 0.0f;
    }
}

namespace
{
    // FluidSynth mixes its reverb and chorus inside an OpenMP parallel region, with one rendering
    // core too: the runtime sets up the rendering thread's own state at its first block and takes
    // and frees a team at every block after, which on the audio thread is an allocation and a free
    // per block. Without both effects FluidSynth renders without entering OpenMP; the preview
    // plays the SoundFont dry.
    void applyPreviewSettings (fluid_settings_t* settings)
    {
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
    }
}

SoundfontAudioSource::SoundfontAudioSource() = default;

SoundfontAudioSource::~SoundfontAudioSource()
{
    currentSynth = nullptr;
    instruments.clear();
}

SoundfontAudioSource::Created SoundfontAudioSource::createInstrument (const juce::File& file, const SoundFontCheck::Limits& limits,
                                                                      double rate, bool cached, const std::function<bool()>& shouldStop)
{
    Created created;
    OutsideFile::beforeAccess (file.getFullPathName().toRawUTF8());
    if (! file.exists() || file.isDirectory())
    {
        created.missing = true;
        return created;
    }
    if (cached)
        return created;

    auto& outcome = created.outcome;
    keepFluidSynthLoaded();
    auto instrument = std::make_unique<Instrument>();

    instrument->settings = new_fluid_settings();
    if (instrument->settings == nullptr)
        return created;

    applyPreviewSettings (instrument->settings);

    // Made at the known rate right away, so the synthesizer is not built twice.
    if (rate > 0.0)
        fluid_settings_setnum (instrument->settings, "synth.sample-rate", rate);

    instrument->synth = new_fluid_synth (instrument->settings);
    if (instrument->synth == nullptr || ! addOwnLoaders (instrument->synth, instrument->settings))
        return created;

    fluid_synth_set_polyphony (instrument->synth, polyphony);
    {
        LoadRequest request;
        request.file = file;
        request.limits = &limits;
        request.shouldStop = &shouldStop;
        // A file that is refused, or a load that is no longer wanted, never reaches FluidSynth,
        // whose loader would report the failure under the made-up path.
        if (shouldStop != nullptr && shouldStop())
            request.stopped = true;
        else if (openChecked (request) != nullptr)
        {
            const LoadOnThisThreadOnly oneThread;
            currentRequest = &request;
            request.fluidPath = loaderPathFor (*request.content);
            const std::lock_guard<std::mutex> cache (sampleCacheLock());
            const int id = fluid_synth_sfload (instrument->synth, request.fluidPath.toRawUTF8(), 0);
            currentRequest = nullptr;

            outcome.loaded = id != FLUID_FAILED && ! request.failed && ! request.stopped && request.refusal.isEmpty();
            if (outcome.loaded)
                selectFirstPrograms (instrument->synth, id);
            else if (id != FLUID_FAILED)
                fluid_synth_sfunload (instrument->synth, id, 0);
        }

        outcome.stopped = request.stopped;
        if (! outcome.loaded)
            outcome.problem = SoundFontCheck::describeRefusal (file.getFullPathName(), request.refusal.isNotEmpty() ? request.refusal
                                                                                                                : juce::String (SoundFontRefusals::unreadable));
    }
    fluid_synth_set_gain (instrument->synth, 1.0f);
    if (rate > 0.0)
        setSynthSampleRate (instrument->synth, rate);
    // FluidSynth carries out the rate change (new reverb and chorus buffers) and the program
    // choices at its next render: that must be this thread's, not the audio thread's, which may
    // play this synthesizer from its next block on.
    applyQueuedChanges (instrument->synth);

    created.instrument = std::move (instrument);
    return created;
}

void SoundfontAudioSource::loadSoundfont (juce::File file, const std::function<bool()>& shouldStop, FolderWork* folderWork)
{
    const auto path = file.getFullPathName();
    juce::String previousPath;
    juce::uint64 number = 0;
    double rate = 0.0;
    bool cached = false;
    auto limitsNow = limits;
    {
        const juce::ScopedLock sl (lock);
        if (samePath (path, soundFontPath))
            return;

        previousPath = soundFontPath;
        soundFontPath = path;
        loadProblem.clear();
        modulationPerNote = wantsModulationPerNote (path);
        if (path.isEmpty())
            return;

        number = ++loadsBegun;
        rate = sampleRate.load();
        cached = synthCache.count (path) > 0;
    }

    // Read while the audio thread goes on playing the current synthesizer.
    std::optional<Created> made;
    if (folderWork == nullptr)
    {
        made = createInstrument (file, limitsNow, rate, cached, shouldStop);
    }
    else
    {
        // The work may end long after this source: it asks whether it is still wanted only while
        // its owner is there, and reads limits of its own.
        const auto limitsHeld = std::make_shared<SoundFontCheck::Limits> (limitsNow);
        const auto stillWanted = shouldStop != nullptr ? shouldStop : std::function<bool()> ([] { return false; });
        made = folderWork->run<Created> ([file, limitsHeld, rate, cached, ask = folderWork->asker(), stillWanted]
        {
            return createInstrument (file, *limitsHeld, rate, cached, [&ask, &stillWanted] { return ask (stillWanted); });
        }, shouldStop);
    }

    const juce::ScopedLock sl (lock);
    if (! made.has_value() || made->outcome.stopped || number != loadsBegun)
    {
        // Nothing changed: the file was not read, so asking for it again must read it.
        if (number == loadsBegun && samePath (soundFontPath, path))
        {
            soundFontPath = previousPath;
            modulationPerNote = wantsModulationPerNote (previousPath);
        }
        return;
    }
    if (made->missing)
        return;

    Instrument* next = nullptr;
    if (cached)
    {
        next = synthCache[path];
    }
    else
    {
        auto created = std::move (made->instrument);
        if (created == nullptr)
            return;
        if (loadedCheckpoint != nullptr)
            loadedCheckpoint();

        // The host may have changed the rate while the file was read.
        if (const auto now = sampleRate.load(); now > 0.0 && now != rate)
        {
            setSynthSampleRate (created->synth, now);
            applyQueuedChanges (created->synth);
        }

        const auto& outcome = made->outcome;
        if (outcome.loaded)
        {
            next = created.get();
            synthCache[path] = next;
            instruments.push_back (std::move (created));
        }
        else
        {
            loadProblem = outcome.problem;
            juce::Logger::writeToLog (loadProblem);

            if (silentInstrument != nullptr)
            {
                // Never seen by the audio thread, so it can go here.
                created.reset();
                next = silentInstrument;
            }
            else
            {
                silentInstrument = created.get();
                next = silentInstrument;
                instruments.push_back (std::move (created));
            }
        }
    }

    // The audio thread resets the synthesizer it played before when it sees the new one.
    currentSynth.store (next, std::memory_order_release);
}

void SoundfontAudioSource::setGain (float gain)
{
    // Only the synthesizer being played: each switch sets the gain of the sound it makes current,
    // and a call to one that is not rendered would wait in its queue.
    const juce::ScopedLock sl (lock);
    if (auto* instrument = currentSynth.load())
        fluid_synth_set_gain (instrument->synth, limitGain (gain));
}

void SoundfontAudioSource::setProgram (int program)
{
    const juce::ScopedLock sl (lock);
    if (auto* instrument = currentSynth.load())
        fluid_synth_program_change (instrument->synth, channel, program);
}

void SoundfontAudioSource::prepareToPlay (int, double rate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = rate;

    for (const auto& instrument : instruments)
    {
        setSynthSampleRate (instrument->synth, rate);
        applyQueuedChanges (instrument->synth);
    }
}

void SoundfontAudioSource::releaseResources()
{
    const juce::ScopedLock sl (lock);
    for (const auto& entry : synthCache)
    {
        fluid_synth_system_reset (entry.second->synth);
        applyQueuedChanges (entry.second->synth);
    }
}

SoundfontAudioSource::Instrument* SoundfontAudioSource::beginBlock() noexcept
{
    auto* instrument = currentSynth.load (std::memory_order_acquire);

    if (instrument != lastRendered)
    {
        if (lastRendered != nullptr)
        {
            fluid_synth_system_reset (lastRendered->synth);
            applyQueuedChanges (lastRendered->synth);
        }
        lastRendered = instrument;
    }

    return instrument;
}

void SoundfontAudioSource::processMidi (Instrument* instrument, const juce::uint8* data, int numBytes) noexcept
{
    if (instrument == nullptr)
        return;

    // Asks FluidSynth for the wheel's value rather than remembering it, so that a reset, an
    // incoming controller 1 or "reset all controllers" can never leave a stale copy.
    struct FluidTarget
    {
        fluid_synth_t* synth;

        void noteOn (int key, int velocity) const noexcept { fluid_synth_noteon (synth, channel, key, velocity); }
        void noteOff (int key) const noexcept { fluid_synth_noteoff (synth, channel, key); }
        void controller (int number, int value) const noexcept { fluid_synth_cc (synth, channel, number, value); }
        int controllerValue (int number) const noexcept
        {
            int value = -1;
            return fluid_synth_get_cc (synth, channel, number, &value) == FLUID_OK ? value : -1;
        }
        void pitchBend (int value) const noexcept { fluid_synth_pitch_bend (synth, channel, value); }
        void channelPressure (int value) const noexcept { fluid_synth_channel_pressure (synth, channel, value); }
    };

    FluidTarget target { instrument->synth };
    // A new random generator for each note, seeded from the clock.
    previewmidi::dispatch (target, data, numBytes,
                           [this] { return modulationPerNote.load() ? juce::Random().nextInt (64) : 0; });
}

void SoundfontAudioSource::processMidi (const juce::MidiMessage& message) noexcept
{
    processMidi (currentSynth.load (std::memory_order_acquire), message.getRawData(), message.getRawDataSize());
}

void SoundfontAudioSource::render (Instrument* instrument, juce::AudioBuffer<float>& buffer, int offset, int count) noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (instrument == nullptr || numChannels == 0 || count <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : left;
    fluid_synth_write_float (instrument->synth, count, left, offset, 1, right, offset, 1);
}

void SoundfontAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    block.clearActiveBufferRegion();
    if (block.buffer == nullptr)
        return;

    juce::AudioBuffer<float> region (block.buffer->getArrayOfWritePointers(), block.buffer->getNumChannels(),
                                     block.startSample, block.numSamples);
    render (beginBlock(), region, 0, block.numSamples);
}

fluid_synth_t* SoundfontAudioSource::getCurrentSynth() const noexcept
{
    auto* instrument = currentSynth.load();
    return instrument != nullptr ? instrument->synth : nullptr;
}

int SoundfontAudioSource::getNumSynthesizers() const
{
    const juce::ScopedLock sl (lock);
    return (int) instruments.size();
}

juce::String SoundfontAudioSource::getSoundFontPath() const
{
    const juce::ScopedLock sl (lock);
    return soundFontPath;
}

juce::String SoundfontAudioSource::getLoadProblem() const
{
    const juce::ScopedLock sl (lock);
    return loadProblem;
}
