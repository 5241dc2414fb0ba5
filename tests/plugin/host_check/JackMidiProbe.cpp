// A JACK client that rolls the transport and plays MIDI into another client's MIDI input for a
// while, listening to its MIDI output: controllers on controller number 20 and note-ons,
// alternately. The plug-in passes controllers through and keeps incoming notes to itself, so the
// probe expects its controllers back and none of its notes. It also checks the client's audio
// ports: two outputs, no input.
//
// usage: jack_midi_probe <client name> <seconds>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
            else
            {
                data[0] = step == 1 ? 0x90 : 0x80; data[1] = probeNote; data[2] = step == 1 ? 100 : 0;
                if (jack_midi_event_write (out, offset, data, 3) == 0 && step == 1)
                    ++notesSent;
            }

            framesUntilNextEvent = offset + 2048;
        }
        framesUntilNextEvent -= numFrames;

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
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: jack_midi_probe <client name> <seconds>\n");
        return 2;
    }

    const std::string pluginClient = argv[1];
    const int seconds = std::atoi (argv[2]);

    jack_status_t status;
    jack_client_t* client = jack_client_open ("halvorsine_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "FAIL: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    toPlugin = jack_port_register (client, "to_plugin", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    fromPlugin = jack_port_register (client, "from_plugin", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (toPlugin == nullptr || fromPlugin == nullptr || jack_set_process_callback (client, process, nullptr) != 0
        || jack_activate (client) != 0)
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

    // Half of the run with the transport stopped, half with it rolling.
    std::this_thread::sleep_for (std::chrono::milliseconds (seconds * 500));
    jack_transport_start (client);
    std::this_thread::sleep_for (std::chrono::milliseconds (seconds * 500));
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
