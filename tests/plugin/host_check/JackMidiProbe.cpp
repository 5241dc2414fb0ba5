// A JACK client that rolls the transport and plays MIDI into another client's MIDI input for a
// while, listening to its MIDI output: controllers on controller number 20 and note-ons,
// alternately. The plug-in passes controllers through and keeps incoming notes to itself, so the
// probe expects its controllers back and none of its notes. It also checks the client's audio
// ports: two outputs, no input.
//
// With "clip" as a third argument it plays the host instead: it runs the transport as its timebase
// master at 120 beats per minute from the middle of the sixth beat, sends no notes, and checks that
// the plug-in (restored with the offbeat bass active) plays notes on the transport's offbeats.
//
// With "tempo" in place of "clip" the transport changes to 90 beats per minute at the start of
// beat 12, and the probe checks that the clip plays on through the change: every note on the next
// offbeat of the transport, in the clip's order. With "ramp" the tempo glides from 120 to 90 beats
// per minute over the two bars from beat 8 and from 90 to 140 over the next two, the tick of each
// published position truncated to 1/1,920 beat as JACK tempo masters publish it. With "skip" the
// probe stops the host process (SIGSTOP) for 80 ms once a few notes came, so that the server runs
// on without it, and checks that the notes after the skipped stretch sit where those before it sat.
//
// "six_eight" runs the clip's transport in 6/8 and publishes it as a tempo master does in that
// meter: bar, beat and tick in eighths, beats_per_minute in eighths a minute, beat_type 8. The
// notes must still come on the offbeats of the quarter notes.
//
// "three_two" publishes the transport in 3/2, counted in half notes (bar, beat and tick in half
// notes, beats_per_minute in half notes a minute, beat_type 2), with the gallop's state, rolls to
// quarter note 18 and prints each note-on heard as "NOTE <note> <frame> <quarter notes>
// <quarter notes a period earlier>" for the shared note-by-note judge (note_judge.py), which
// run_jalv_check.sh runs.
//
// "held_master_skip" stops the host for two seconds and, as a loaded machine does, the tempo master
// (a second client of the probe's) with it, and lets the master go on 20 ms after the host: for
// those cycles the host reads the bar and beat from before the skip beside the frame it reached.
// "step_skip" does the same across a step of the tempo from 120 down to 90 beats per minute.
//
// usage: jack_midi_probe <client name> <notes> [clip|tempo|ramp|six_eight|three_two|skip|held_master_skip|step_skip <host pid>]
#include <jack/jack.h>
#include <jack/midiport.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr int probeController = 20;
    constexpr int probeNote = 61;

    jack_port_t* toPlugin = nullptr;
    jack_port_t* fromPlugin = nullptr;

    std::atomic<int> controllersSent { 0 };
    std::atomic<int> notesSent { 0 };
    std::atomic<int> controllersBack { 0 };
    std::atomic<int> ourNotesBack { 0 };
    std::atomic<int> otherEventsBack { 0 };
    jack_nframes_t framesUntilNextEvent = 0;
    int eventNumber = 0;

    jack_client_t* probeClient = nullptr;
    bool clipMode = false;
    bool skipMode = false;
    // The tempo master publishes its bar, beat and tempo in eighth notes (6/8) or half notes (3/2).
    bool publishEighths = false;
    bool publishHalves = false;
    // While set, the tempo master's cycle waits (a master held up by a loaded machine).
    std::atomic<bool> holdMaster { false };
    // Cycles in which the transport's bar and beat lay more than a tick from those of its frame.
    std::atomic<int> staleCycles { 0 };
    constexpr double clipTempo = 120.0;
    constexpr double clipStartBeat = 5.3;
    // Where "step_skip" steps the tempo down: early in the skip, which starts after six notes (at
    // beat 11 + 1/2), so that most of it runs at the new tempo.
    constexpr double stepBeat = 12.0;
    double sampleRate = 48000.0;
    // Transport frames and note numbers of the note-ons heard while the transport rolled (written
    // by the process callback only, read after it has stopped).
    std::array<jack_nframes_t, 256> noteOnFrames {};
    std::array<int, 256> noteOnNotes {};
    std::atomic<int> noteOnsHeard { 0 };
    // How many notes had been heard when the rolling transport first jumped (-1: it never did).
    std::atomic<int> notesBeforeFirstJump { -1 };
    jack_nframes_t expectedFrame = 0;
    bool wasRolling = false;
    std::atomic<jack_nframes_t> lastCycleFrame { 0 };

    // Stretches of transport frames in which a client may have missed cycles: the transport's
    // jumps the probe saw itself (written by the process callback) and the frames at which the
    // server reported an xrun (written by the notification thread; the report comes after it).
    struct Stretch
    {
        double from, to;
    };
    std::array<Stretch, 256> ownJumps {};
    std::atomic<int> ownJumpCount { 0 };
    std::array<double, 256> xrunFrames {};
    std::atomic<int> xrunCount { 0 };

    int onXrun (void*)
    {
        const int n = xrunCount.load();
        if (n < (int) xrunFrames.size())
        {
            xrunFrames[(size_t) n] = (double) jack_get_current_transport_frame (probeClient);
            xrunCount.store (n + 1);
        }
        return 0;
    }

    // The transport's tempo map: stretches of constant tempo and tempo ramps (linear in time), one
    // after the other from frame 0.
    struct TempoStretch
    {
        double startBeat, startFrame, fromTempo, toTempo, frames;   // frames < 0: to the end
    };
    std::vector<TempoStretch> tempoMap;

    // Builds the map from (beat it starts at, tempo at its start, tempo at its end) entries; each
    // stretch lasts until the next one starts.
    void makeTempoMap (const std::vector<std::array<double, 3>>& entries)
    {
        tempoMap.clear();
        double frame = 0.0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            double frames = -1.0;
            if (i + 1 < entries.size())
                frames = (entries[i + 1][0] - e[0]) * 120.0 / (e[1] + e[2]) * sampleRate;
            tempoMap.push_back ({ e[0], frame, e[1], e[2], frames });
            frame += frames;
        }
    }

    const TempoStretch& stretchAtFrame (double frame)
    {
        size_t i = 0;
        while (i + 1 < tempoMap.size() && frame >= tempoMap[i + 1].startFrame)
            ++i;
        return tempoMap[i];
    }

    double tempoAtFrame (double frame)
    {
        const auto& s = stretchAtFrame (frame);
        if (s.frames <= 0.0)
            return s.fromTempo;
        return s.fromTempo + (s.toTempo - s.fromTempo) * (frame - s.startFrame) / s.frames;
    }

    double beatAtFrame (double frame)
    {
        const auto& s = stretchAtFrame (frame);
        const double t = (frame - s.startFrame) / sampleRate;
        const double slope = s.frames > 0.0 ? (s.toTempo - s.fromTempo) / (s.frames / sampleRate) : 0.0;
        return s.startBeat + (s.fromTempo * t + slope * t * t / 2.0) / 60.0;
    }

    double frameAtBeat (double beat)
    {
        size_t i = 0;
        while (i + 1 < tempoMap.size() && beat >= tempoMap[i + 1].startBeat)
            ++i;
        const auto& s = tempoMap[i];
        const double beats = beat - s.startBeat;
        const double slope = s.frames > 0.0 ? (s.toTempo - s.fromTempo) / (s.frames / sampleRate) : 0.0;
        // beats * 60 = from * t + slope * t^2 / 2, for t in seconds
        const double t = slope == 0.0 ? beats * 60.0 / s.fromTempo
                                      : (-s.fromTempo + std::sqrt (s.fromTempo * s.fromTempo + 2.0 * slope * beats * 60.0)) / slope;
        return s.startFrame + t * sampleRate;
    }

    // The map counts quarter notes; in 6/8 the master counts eighths, six to the bar, in 3/2 half
    // notes, three to the bar.
    double publishedBeatsPerQuarter() { return publishEighths ? 2.0 : publishHalves ? 0.5 : 1.0; }
    double publishedBeatsPerBar() { return publishEighths ? 6.0 : publishHalves ? 3.0 : 4.0; }

    void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void*)
    {
        const double beats = beatAtFrame ((double) position->frame) * publishedBeatsPerQuarter();
        const double beatsPerBar = publishedBeatsPerBar();
        position->valid = JackPositionBBT;
        position->beats_per_bar = (float) beatsPerBar;
        position->beat_type = publishEighths ? 8.0f : publishHalves ? 2.0f : 4.0f;
        position->ticks_per_beat = 1920.0;
        position->beats_per_minute = tempoAtFrame ((double) position->frame) * publishedBeatsPerQuarter();
        position->bar = (int32_t) (beats / beatsPerBar) + 1;
        position->beat = (int32_t) std::fmod (beats, beatsPerBar) + 1;
        position->tick = (int32_t) ((beats - std::floor (beats)) * 1920.0);
        position->bar_start_tick = (position->bar - 1) * beatsPerBar * 1920.0;
    }

    // The process callback of the held master's client: it does nothing but wait while held.
    int holdableMaster (jack_nframes_t, void*)
    {
        while (holdMaster.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return 0;
    }

    // The quarter notes of the bar and beat a position gives.
    double quartersOfBarBeat (const jack_position_t& p)
    {
        const double beats = (p.bar - 1) * (double) p.beats_per_bar + (p.beat - 1) + p.tick / p.ticks_per_beat;
        return beats / publishedBeatsPerQuarter();
    }

    int process (jack_nframes_t numFrames, void*)
    {
        void* out = jack_port_get_buffer (toPlugin, numFrames);
        jack_midi_clear_buffer (out);

        // One event every 2048 frames: a controller, a note-on, a controller, a note-off, ...
        if (framesUntilNextEvent < numFrames)
        {
            const auto offset = framesUntilNextEvent;
            const int step = eventNumber++ % 4;
            const int value = (eventNumber / 4) & 0x7f;
            jack_midi_data_t data[3];

            if (step == 0 || step == 2)
            {
                data[0] = 0xb0; data[1] = probeController; data[2] = (jack_midi_data_t) value;
                if (jack_midi_event_write (out, offset, data, 3) == 0)
                    ++controllersSent;
            }
            else if (! clipMode)
            {
                data[0] = step == 1 ? 0x90 : 0x80; data[1] = probeNote; data[2] = step == 1 ? 100 : 0;
                if (jack_midi_event_write (out, offset, data, 3) == 0 && step == 1)
                    ++notesSent;
            }

            framesUntilNextEvent = offset + 2048;
        }
        framesUntilNextEvent -= numFrames;

        jack_position_t position;
        const bool rolling = jack_transport_query (probeClient, &position) == JackTransportRolling;
        if (rolling && wasRolling && position.frame != expectedFrame)
        {
            if (notesBeforeFirstJump.load() < 0)
                notesBeforeFirstJump.store (noteOnsHeard.load());
            const int n = ownJumpCount.load (std::memory_order_relaxed);
            if (n < (int) ownJumps.size())
            {
                ownJumps[(size_t) n] = { (double) std::min (expectedFrame, position.frame), (double) std::max (expectedFrame, position.frame) };
                ownJumpCount.store (n + 1, std::memory_order_release);
            }
        }
        if (rolling && (position.valid & JackPositionBBT) != 0
            && std::abs (quartersOfBarBeat (position) - beatAtFrame ((double) position.frame)) > 1.0 / 1920.0)
            staleCycles.store (staleCycles.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        wasRolling = rolling;
        expectedFrame = position.frame + numFrames;
        lastCycleFrame.store (position.frame);

        void* in = jack_port_get_buffer (fromPlugin, numFrames);
        const auto count = jack_midi_get_event_count (in);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, in, i) != 0 || event.size < 1)
                continue;

            const int status = event.buffer[0] & 0xf0;
            if (status == 0xb0 && event.size >= 2 && event.buffer[1] == probeController)
                ++controllersBack;
            else if (status == 0x90 && event.size >= 3 && event.buffer[1] == probeNote && event.buffer[2] > 0)
                ++ourNotesBack;
            else if (status == 0x90 && event.size >= 3 && event.buffer[2] > 0 && clipMode && rolling)
            {
                const int n = noteOnsHeard.load (std::memory_order_relaxed);
                if (n < (int) noteOnFrames.size())
                {
                    noteOnFrames[(size_t) n] = position.frame + event.time;
                    noteOnNotes[(size_t) n] = event.buffer[1];
                    noteOnsHeard.store (n + 1, std::memory_order_release);
                }
            }
            else
                ++otherEventsBack;
        }

        return 0;
    }

    int countPorts (jack_client_t* client, const std::string& pattern, const char* type, unsigned long flags)
    {
        const char** ports = jack_get_ports (client, pattern.c_str(), type, flags);
        int n = 0;
        if (ports != nullptr)
        {
            while (ports[n] != nullptr)
                ++n;
            jack_free (ports);
        }
        return n;
    }

    bool connectTo (jack_client_t* client, const std::string& pattern, unsigned long flags, jack_port_t* own, bool ownIsSource)
    {
        const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, flags);
        if (ports == nullptr || ports[0] == nullptr)
        {
            if (ports != nullptr)
                jack_free (ports);
            return false;
        }

        const int result = ownIsSource ? jack_connect (client, jack_port_name (own), ports[0])
                                       : jack_connect (client, ports[0], jack_port_name (own));
        std::printf ("connected %s %s %s\n", jack_port_name (own), ownIsSource ? "->" : "<-", ports[0]);
        jack_free (ports);
        return result == 0;
    }

    // Waits until the process callback's counts say enough has happened, however slowly a loaded
    // machine runs the dummy backend's cycles; false only after a hang guard of 60 s (the test's
    // own limit is 120 s).
    bool waitUntil (const std::function<bool()>& enough)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! enough())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: jack_midi_probe <client name> <notes> [clip|tempo|ramp|six_eight|three_two|skip|held_master_skip|step_skip <host pid>]\n");
        return 2;
    }

    const std::string pluginClient = argv[1];
    const int seconds = std::atoi (argv[2]);
    const std::string mode = argc > 3 ? argv[3] : "";
    skipMode = mode == "skip" || mode == "held_master_skip" || mode == "step_skip";
    clipMode = skipMode || mode == "clip" || mode == "tempo" || mode == "ramp" || mode == "six_eight" || mode == "three_two";
    publishEighths = mode == "six_eight";
    publishHalves = mode == "three_two";
    // The skips of a loaded machine: the tempo master stands still with the host and a little
    // longer.
    const bool masterStopsToo = mode == "held_master_skip" || mode == "step_skip";
    const pid_t hostPid = skipMode && argc > 4 ? (pid_t) std::atoi (argv[4]) : 0;
    if (skipMode && hostPid <= 0)
    {
        std::fprintf (stderr, "usage: jack_midi_probe <client name> <notes> %s <host pid>\n", mode.c_str());
        return 2;
    }

    jack_status_t status;
    jack_client_t* client = jack_client_open ("halvorsine_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "FAIL: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    probeClient = client;

    toPlugin = jack_port_register (client, "to_plugin", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    fromPlugin = jack_port_register (client, "from_plugin", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (toPlugin == nullptr || fromPlugin == nullptr || jack_set_process_callback (client, process, nullptr) != 0
        || (skipMode && jack_set_xrun_callback (client, onXrun, nullptr) != 0) || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "FAIL: could not set up the probe client\n");
        jack_client_close (client);
        return 1;
    }

    int failures = 0;
    const auto expect = [&failures] (bool condition, const std::string& what)
    {
        std::printf ("%s %s\n", condition ? "ok  " : "FAIL", what.c_str());
        if (! condition)
            ++failures;
    };

    const std::string portsOfPlugin = "^" + pluginClient + ":";
    expect (countPorts (client, portsOfPlugin, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput) == 2, "two audio outputs");
    expect (countPorts (client, portsOfPlugin, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput) == 0, "no audio input");
    expect (connectTo (client, portsOfPlugin, JackPortIsInput, toPlugin, true), "MIDI input connected");
    expect (connectTo (client, portsOfPlugin, JackPortIsOutput, fromPlugin, false), "MIDI output connected");

    if (clipMode)
    {
        const double rate = jack_get_sample_rate (client);
        sampleRate = rate;
        // Beat the stretch starts at, tempo at its start, tempo at its end.
        if (mode == "tempo")
            makeTempoMap ({ { 0.0, clipTempo, clipTempo }, { 12.0, 90.0, 90.0 } });
        else if (mode == "ramp")
            makeTempoMap ({ { 0.0, clipTempo, clipTempo }, { 8.0, 120.0, 90.0 }, { 16.0, 90.0, 140.0 }, { 24.0, 140.0, 140.0 } });
        else if (mode == "step_skip")
            makeTempoMap ({ { 0.0, clipTempo, clipTempo }, { stepBeat, 90.0, 90.0 } });
        else if (skipMode)
            // At 90 beats per minute a tick of the clip (333 frames) is clearly longer than a period
            // (256 frames), so a clip moved by a tick is told from a note heard a period apart.
            makeTempoMap ({ { 0.0, 90.0, 90.0 } });
        else
            makeTempoMap ({ { 0.0, clipTempo, clipTempo } });

        // The master that can be held is a client of its own, so that the probe goes on listening
        // while it waits.
        jack_client_t* master = client;
        if (masterStopsToo)
        {
            master = jack_client_open ("halvorsine_tempo", JackNoStartServer, &status);
            expect (master != nullptr && jack_set_process_callback (master, holdableMaster, nullptr) == 0 && jack_activate (master) == 0,
                    "the tempo master's client is up");
            if (master == nullptr)
                return 1;
        }
        expect (jack_set_timebase_callback (master, 0, timebase, nullptr) == 0, "the probe runs the transport's tempo");
        const auto start = (jack_nframes_t) frameAtBeat (clipStartBeat);
        jack_transport_locate (client, start);
        expect (waitUntil ([&] { jack_position_t p; jack_transport_query (client, &p); return p.frame >= start; }),
                "the transport reached the clip's start");
        jack_transport_start (client);

        // The forced skip: the host stands still for some of the server's cycles while the
        // transport rolls on. The frames from the last cycle before it to the first after it (or
        // after the held master's, when that is held longer) are the skipped stretch.
        double skipFrom = -1.0, skipTo = -1.0;
        if (skipMode)
        {
            const auto stillFor = std::chrono::milliseconds (mode == "skip" ? 80 : 2000);
            waitUntil ([&] { return noteOnsHeard.load (std::memory_order_acquire) >= 6; });
            const auto before = lastCycleFrame.load();
            holdMaster.store (masterStopsToo);
            kill (hostPid, SIGSTOP);
            std::this_thread::sleep_for (stillFor);
            auto during = lastCycleFrame.load();
            kill (hostPid, SIGCONT);
            if (masterStopsToo)
            {
                // The host runs its first cycles after the skip while the master is still held.
                waitUntil ([&] { return lastCycleFrame.load() > during; });
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                during = lastCycleFrame.load();
            }
            holdMaster.store (false);
            waitUntil ([&] { return lastCycleFrame.load() > during; });
            skipFrom = before;
            skipTo = lastCycleFrame.load();
            std::printf ("the host stood still from transport frame %.0f to about %.0f\n", skipFrom, skipTo);
        }

        if (publishHalves)
        {
            // The shared judge takes it from here: the notes as heard, placed in the song at the
            // frame heard and a period earlier (the probe may run before the host in a cycle).
            constexpr double untilQuarter = 18.0;
            expect (waitUntil ([&] { return (double) lastCycleFrame.load() >= frameAtBeat (untilQuarter); }),
                    "the transport reached quarter note " + std::to_string (untilQuarter));
            jack_transport_stop (client);
            jack_deactivate (client);
            const double period = (double) jack_get_buffer_size (client);
            const int heard = noteOnsHeard.load (std::memory_order_acquire);
            for (int i = 0; i < heard; ++i)
                std::printf ("NOTE %d %u %.6f %.6f\n", noteOnNotes[(size_t) i], noteOnFrames[(size_t) i],
                             beatAtFrame (noteOnFrames[(size_t) i]), beatAtFrame (noteOnFrames[(size_t) i] - period));
            std::printf ("ROLLED %.6f %.6f\n", clipStartBeat, untilQuarter);
            jack_client_close (client);
            return failures == 0 ? 0 : 1;
        }

        // As many notes as the run asks for: one a beat.
        waitUntil ([&] { return noteOnsHeard.load (std::memory_order_acquire) >= seconds; });
        jack_transport_stop (client);
        jack_deactivate (client);
        if (master != client)
            jack_client_close (master);

        // The clip starts one tick (1/96 beat) after the first whole beat and sounds from the
        // player's second tick: each offbeat note lands two ticks behind the transport's offbeat.
        // A reader that runs after the plug-in in the cycle hears it at once, one that runs before
        // it a period later: every note must show the same lateness, within a millisecond. The
        // dummy backend of a busy machine skips cycles and its transport jumps ahead. The clip
        // follows such a jump, but a note due in the skipped cycles is lost or comes at the first
        // frame after them, and when it skips is up to the machine, so only the notes before the
        // first jump are timed; the processor tests drop cycles at chosen points and time the
        // notes after them. In the forced skip the probe knows the skipped stretch: the notes due
        // in it and in the cycles right after it are left out, every other one is timed.
        //
        // Lateness is measured in frames (a period is a number of frames whatever the tempo): the
        // note's frame less the frame of its offbeat in the transport's tempo map.
        const double period = (double) jack_get_buffer_size (client);
        const double tolerance = rate / 1000.0;
        const int heard = noteOnsHeard.load (std::memory_order_acquire);
        const int beforeJump = notesBeforeFirstJump.load();
        const int timed = skipMode || beforeJump < 0 ? heard : beforeJump;
        const auto dueFrame = [] (double beat) { return frameAtBeat (std::floor (beat - 2.0 / 96.0) + 0.5 + 2.0 / 96.0); };
        // The server runs on without a client that is late and reports an xrun; a loaded machine
        // makes such skips of its own besides the forced one. A note is left out when it was due
        // from a period before such a stretch to four periods after it; an xrun is reported after
        // it happened, up to sixteen periods later.
        std::vector<Stretch> skipped;
        if (skipMode)
        {
            skipped.push_back ({ skipFrom - period, skipTo + 4.0 * period });
            for (int j = 0; j < ownJumpCount.load (std::memory_order_acquire); ++j)
                skipped.push_back ({ ownJumps[(size_t) j].from - period, ownJumps[(size_t) j].to + 4.0 * period });
            for (int j = 0; j < xrunCount.load(); ++j)
                skipped.push_back ({ xrunFrames[(size_t) j] - 16.0 * period, xrunFrames[(size_t) j] + 4.0 * period });
            std::printf ("the server reported %d xruns, the probe saw %d jumps of the transport\n", xrunCount.load(), ownJumpCount.load());
        }
        const auto inSkip = [&] (int i)
        {
            const double due = dueFrame (beatAtFrame (noteOnFrames[(size_t) i]));
            return std::any_of (skipped.begin(), skipped.end(), [due] (const Stretch& s) { return due >= s.from && due <= s.to; });
        };
        int onTime = 0, leftOut = 0;
        double firstLateness = -1.0;
        std::string beats, latenesses;
        for (int i = 0; i < heard; ++i)
        {
            const double beat = beatAtFrame (noteOnFrames[(size_t) i]);
            const double lateness = noteOnFrames[(size_t) i] - dueFrame (beat);
            if (i == 0)
                firstLateness = lateness;
            // An asynchronous server does not keep the order in which the probe and the host run
            // within a cycle, so there a note may be heard a period sooner or later than the first.
            const double shift = skipMode ? period * std::round ((lateness - firstLateness) / period) : 0.0;
            const bool consistent = std::abs (shift) <= period && std::abs (lateness - firstLateness - shift) < tolerance;
            // The period that order explains is taken off before the note's lateness is judged.
            const double ownLateness = lateness - shift;
            const bool withinAPeriod = ownLateness > -tolerance - (skipMode ? period : 0.0) && ownLateness < period + tolerance;
            if (i < timed && inSkip (i))
                ++leftOut;
            else
                onTime += i < timed && consistent && withinAPeriod ? 1 : 0;
            beats += " " + std::to_string (beat);
            latenesses += " " + std::to_string ((int) std::lround (lateness));
        }
        std::printf ("note-ons at transport beats%s\n", beats.c_str());
        std::printf ("their lateness in frames%s\n", latenesses.c_str());
        expect (heard >= seconds, "the restored clip's notes come out while the transport rolls (" + std::to_string (heard) + ")");
        if (skipMode)
            std::printf ("%d of the notes were due in the skipped stretch or right after it\n", leftOut);
        else
            std::printf ("%d of the notes came before the transport's first jump\n", timed);
        expect (onTime == timed - leftOut, "each note sits on the transport's offbeats (" + std::to_string (onTime) + " of "
                                               + std::to_string (timed - leftOut) + ")");

        if (mode != "clip")
        {
            // One note on every offbeat from the first on, none left out but those due in a
            // skipped stretch, and the clip's order: it is two bars (eight notes) long, so each
            // note is the one heard eight beats before it.
            const double firstBeat = heard > 0 ? std::floor (beatAtFrame (noteOnFrames[0]) - 2.0 / 96.0) : 0.0;
            // From this beat on the clip must still be heard, this many timed notes: two bars after
            // the tempo change, a bar after the second ramp and after the skip.
            const double laterBeat = mode == "tempo" ? 12.0 : mode == "ramp" ? 24.0 : std::ceil (beatAtFrame (std::max (skipTo, 0.0)));
            const int laterNotesWanted = mode == "tempo" ? 8 : 4;
            std::array<int, 512> noteOfBeat {};
            int inOrder = 0, judged = 0, later = 0;
            double previousBeat = firstBeat - 1.0, previousFrame = 0.0;
            for (int i = 0; i < timed; ++i)
            {
                const double frame = noteOnFrames[(size_t) i];
                const double beat = std::floor (beatAtFrame (frame) - 2.0 / 96.0);
                const auto index = (size_t) std::clamp (beat - firstBeat, 0.0, 511.0);
                const bool gapSpansSkip = i > 0 && std::any_of (skipped.begin(), skipped.end(), [&] (const Stretch& s)
                                                                { return previousFrame <= s.to && frame >= s.from; });
                if (! inSkip (i))
                {
                    ++judged;
                    const bool next = beat == previousBeat + 1.0 || (gapSpansSkip && beat > previousBeat);
                    // Against the last note heard a whole number of loops before (one due in a
                    // skipped stretch may be missing).
                    size_t before = index;
                    while (before >= 8 && noteOfBeat[before - 8] == 0)
                        before -= 8;
                    const bool asALoopBefore = before < 8 || noteOfBeat[before - 8] == noteOnNotes[(size_t) i];
                    inOrder += next && asALoopBefore ? 1 : 0;
                    later += beat >= laterBeat ? 1 : 0;
                }
                noteOfBeat[index] = noteOnNotes[(size_t) i];
                previousBeat = beat;
                previousFrame = frame;
            }
            std::string notes;
            for (int i = 0; i < heard; ++i)
                notes += " " + std::to_string (noteOnNotes[(size_t) i]);
            std::printf ("note numbers%s\n", notes.c_str());
            if (skipMode)
                expect (skipTo > skipFrom, "the transport rolled on while the host stood still");
            // What each kind of skip is there for must have happened, or the run shows nothing.
            if (masterStopsToo)
                expect (staleCycles.load() > 0, "the transport's bar and beat lagged its frame while the master was held ("
                                                    + std::to_string (staleCycles.load()) + " cycles)");
            if (mode == "step_skip")
                expect (skipFrom < frameAtBeat (stepBeat) && frameAtBeat (stepBeat) < skipTo, "the skipped stretch spans the tempo step");
            expect (later >= laterNotesWanted, "the clip was heard from beat " + std::to_string ((int) laterBeat) + " on ("
                                                   + std::to_string (later) + " notes)");
            expect (inOrder == judged, "the clip plays on in order (" + std::to_string (inOrder) + " of " + std::to_string (judged) + ")");
        }
        jack_client_close (client);
        return failures == 0 ? 0 : 1;
    }

    // Half of the MIDI with the transport stopped, half with it rolling.
    waitUntil ([&] { return controllersSent.load() >= 5 && notesSent.load() >= 5; });
    jack_transport_start (client);
    waitUntil ([&] { return controllersSent.load() >= 10 && notesSent.load() >= 10; });
    waitUntil ([&] { jack_position_t p; return jack_transport_query (client, &p) == JackTransportRolling && p.frame > 0; });
    jack_position_t position;
    const bool rolling = jack_transport_query (client, &position) == JackTransportRolling;
    jack_transport_stop (client);
    jack_deactivate (client);
    expect (rolling && position.frame > 0, "the transport rolled (frame " + std::to_string (position.frame) + ")");

    std::printf ("sent %d controllers and %d notes; back: %d controllers, %d of our notes, %d other events\n",
                 controllersSent.load(), notesSent.load(), controllersBack.load(), ourNotesBack.load(),
                 otherEventsBack.load());
    expect (controllersSent.load() >= 10 && notesSent.load() >= 10, "MIDI was sent for the whole run");
    // The first controllers may go out before the connections are made.
    expect (controllersBack.load() >= controllersSent.load() / 2, "controllers pass through the plug-in");
    expect (ourNotesBack.load() == 0, "incoming notes do not reach the plug-in's output");

    jack_client_close (client);
    return failures == 0 ? 0 : 1;
}
