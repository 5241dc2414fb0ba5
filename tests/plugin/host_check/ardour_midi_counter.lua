ardour {
	["type"]    = "dsp",
	name        = "Host check MIDI counter",
	category    = "Utility",
	license     = "MIT",
	author      = "Halvorsine tests",
	description = [[Counts the MIDI that reaches it and keeps the first note-ons with their transport sample.]]
}
-- Passes everything on. Shared memory, ints: [1] note-ons, [2] other events, [3] note-offs, then
-- per kept note-on: note, channel, the transport sample it falls on; last, the samples rolled.
local keep = 256
function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end
function dsp_init (rate)
	self:shmem ():allocate (4 + 3 * keep)
	local a = self:shmem ():to_int (0):array ()
	for i = 1, 4 + 3 * keep do a[i] = 0 end
end
function dsp_configure (ins, outs)
	n_out = outs
end
function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local a = self:shmem ():to_int (0):array ()
	if Session:transport_rolling () then
		a[4 + 3 * keep] = a[4 + 3 * keep] + n_samples
	end
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then return end
	local now = Session:transport_sample ()
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		local d = e:buffer ():array ()
		local kind = d[1] >> 4
		if kind == 9 and e:size () >= 3 and d[3] > 0 then
			local n = a[1]
			if n < keep then
				a[4 + 3 * n] = d[2]
				a[5 + 3 * n] = (d[1] & 15) + 1
				a[6 + 3 * n] = now + e:time () - offset
			end
			a[1] = n + 1
		elseif kind == 8 or kind == 9 then
			a[3] = a[3] + 1
		else
			a[2] = a[2] + 1
		end
	end
end
