ardour {
	["type"]    = "dsp",
	name        = "Host check MIDI source",
	category    = "Utility",
	license     = "MIT",
	author      = "Halvorsine tests",
	description = [[Sends controller 20 on channel 1 once a second, ahead of the plug-in, and passes its input on.]]
}
-- The plug-in passes controllers through to its output, where the counter hears them.
local rate = 48000
local next_send = 0
function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end
function dsp_init (sample_rate)
	rate = sample_rate
end
function dsp_run (_, _, n_samples)
	local count = 1
	for _, event in pairs (midiin) do
		midiout[count] = { time = event["time"], data = event["data"] }
		count = count + 1
	end
	if next_send < n_samples then
		midiout[count] = { time = next_send + 1, data = { 0xb0, 20, 64 } }
		next_send = next_send + rate
	end
	next_send = next_send - n_samples
end
