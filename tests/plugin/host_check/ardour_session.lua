-- The session side of run_ardour_check.sh, run by Ardour's headless Lua session tool.
-- PHASE=create: a new session (SESSION_DIR) with one MIDI track holding the MIDI source (a
--   controller once a second), the plug-in (FORMAT LV2 or VST3, PLUGIN_ID, optional PRESET) and the
--   MIDI counter; rolls and saves.
-- PHASE=load: loads the saved session, rolls and saves again (the plug-in writes its own state).
-- BUFFER sets the engine's buffer size (samples); TEMPO_RAMP="<from> <to>" gives a new session a
-- tempo map that starts at <from> quarter notes a minute, glides to <to> over quarter notes 4 to 12
-- (RAMP_QUARTERS="<first> <last>" others) and stays there; METER="6/8" (beats per bar / note value)
-- gives it that meter from its start, and EIGHTH_TEMPO=1 its tempo of 120 quarter notes a minute as
-- 240 eighths. LOOP="<first> <last>" (quarter notes) gives a new session a range named "check loop"
-- and does not roll it: the Lua API cannot make a range the loop, run_ardour_check.sh turns it into
-- the session's loop in the saved file, and a load of that session rolls the loop LOOP_PASSES times
-- (after a roll from the start until the restored clip plays, which is not reported).
-- Each roll starts at the session start and lasts until the counter has heard NOTES note-ons, or with
-- ROLL_UNTIL=<quarter note> until the transport has reached that position; with NOTES=0 (a plug-in
-- that plays nothing) until the transport has rolled ROLL_SECONDS of samples.
-- It then prints what the counter heard: "NOTE <format> <label> <note> <channel> <transport
-- sample> <quarter notes>" per note-on (the quarter notes of that sample in the session's tempo
-- map, in whole ticks of 1/1,920), then "COUNT ...". Every wait is on a count or a position; the guard of each
-- wait only ends a hang and prints "HANG <format> <label> <what>".
AudioEngine:set_backend ("None (Dummy)", "", "")
if os.getenv ("BUFFER") then
	AudioEngine:set_buffer_size (tonumber (os.getenv ("BUFFER")))
end

local format = os.getenv ("FORMAT")
local label = os.getenv ("LABEL")
local seconds = tonumber (os.getenv ("ROLL_SECONDS") or "4")
local notes_wanted = tonumber (os.getenv ("NOTES") or "8")
local session_dir = os.getenv ("SESSION_DIR")
local roll_until = tonumber (os.getenv ("ROLL_UNTIL") or "")
local loop_passes = tonumber (os.getenv ("LOOP_PASSES") or "")
local hang_guard_ms = 60000
-- The counter's shared memory: three counts, three ints a kept note, then the samples rolled.
local kept_notes = 256
local rolled_index = 4 + 3 * kept_notes

-- The quarter notes of a sample in the session's tempo map, in whole ticks of 1/1,920.
local function quarters_at (sample)
	local whole, ticks = Temporal.TempoMap.read ():quarters_at (Temporal.timepos_t (sample)):str ():match ("(%-?%d+):(%d+)")
	return tonumber (whole), tonumber (ticks)
end

local function counter_of (track)
	return track:nth_plugin (2):to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
end

-- Polls every 10 ms until done () holds.
local function wait_until (what, done)
	for _ = 1, hang_guard_ms / 10 do
		if done () then return true end
		ARDOUR.LuaAPI.usleep (10000)
	end
	print (string.format ("HANG %s %s %s", format, label, what))
	return false
end

local function roll_and_report (track)
	local heard = counter_of (track)
	local loop = Session:locations ():auto_loop_location ()
	local start = Session:current_start_sample ()
	-- Notes of a roll before the one reported.
	local first_note = 0
	if loop_passes and loop then
		-- A restored state renders its clip first: a roll from the start until its first note
		-- came, then the loop, which the transport locates to the start of and rolls from there.
		Session:goto_start (false)
		wait_until ("locate to the start", function () return Session:transport_sample () == start end)
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		wait_until ("a first note", function () return heard[1] >= 1 end)
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		wait_until ("stop", function () return not Session:transport_rolling () end)
		wait_until ("note-offs", function () return heard[3] >= heard[1] end)
		first_note = heard[1]
		local rolled = heard[rolled_index]
		Session:request_play_loop (true, true)
		local passes_samples = loop_passes * (loop:_end ():samples () - loop:start ():samples ())
		wait_until ("loop passes", function () return heard[rolled_index] - rolled >= passes_samples end)
	else
		Session:goto_start (false)
		wait_until ("locate to the start", function () return Session:transport_sample () == start end)
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		if roll_until then
			wait_until ("position", function ()
				local whole, ticks = quarters_at (Session:transport_sample ())
				return whole + ticks / 1920 >= roll_until
			end)
		elseif notes_wanted > 0 then
			-- A restored state renders its clip first: the roll lasts until the notes came, however long.
			wait_until ("note-ons", function () return heard[1] >= notes_wanted end)
		else
			local stop_at = start + seconds * Session:nominal_sample_rate ()
			wait_until ("roll", function () return Session:transport_sample () >= stop_at end)
		end
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until ("stop", function () return not Session:transport_rolling () end)
	-- The plug-in ends its notes once it sees the host stop.
	wait_until ("note-offs", function () return heard[3] >= heard[1] end)
	for i = first_note, math.min (heard[1], kept_notes) - 1 do
		local sample = heard[6 + 3 * i]
		local whole, ticks = quarters_at (sample)
		print (string.format ("NOTE %s %s %d %d %d %d:%d", format, label, heard[4 + 3 * i], heard[5 + 3 * i], sample, whole, ticks))
	end
	print (string.format ("COUNT %s %s note-ons %d note-offs %d other %d", format, label, heard[1] - first_note, heard[3] - first_note, heard[2]))
end

local track
if os.getenv ("PHASE") == "create" then
	assert (create_session (session_dir, "check", 48000), "no session")
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, ARDOUR.PluginInfo (), nil, nil, 1, "check",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	track = tracks:front ()
	local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("PLUGIN_ID"), kind, os.getenv ("PRESET") or "")
	assert (not plugin:isnil (), "the plug-in did not load")
	assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in could not be added")
	local counter = ARDOUR.LuaAPI.new_plugin (Session, "Host check MIDI counter", ARDOUR.PluginType.Lua, "")
	assert (not counter:isnil (), "the MIDI counter did not load")
	assert (track:add_processor_by_index (counter, 1, nil, true) == 0, "the MIDI counter could not be added")
	local source = ARDOUR.LuaAPI.new_plugin (Session, "Host check MIDI source", ARDOUR.PluginType.Lua, "")
	assert (not source:isnil (), "the MIDI source did not load")
	assert (track:add_processor_by_index (source, 0, nil, true) == 0, "the MIDI source could not be added")
	print ("PRESET " .. format .. " " .. plugin:to_insert ():plugin (0):last_preset ().label)
	local meter = os.getenv ("METER")
	if meter then
		local per_bar, note_value = meter:match ("^(%d+)/(%d+)$")
		local map = Temporal.TempoMap.write_copy ()
		map:set_meter (Temporal.Meter (tonumber (per_bar), tonumber (note_value)), Temporal.timepos_t.from_ticks (0))
		Temporal.TempoMap.update (map)
		local set = Temporal.TempoMap.read ():meter_at (Temporal.timepos_t (Session:nominal_sample_rate ()))
		assert (set:divisions_per_bar () == tonumber (per_bar) and set:note_value () == tonumber (note_value),
			"the meter could not be set")
		print (string.format ("METER %s %s %d/%d", format, label, set:divisions_per_bar (), set:note_value ()))
	end
	if os.getenv ("EIGHTH_TEMPO") == "1" then
		local map = Temporal.TempoMap.write_copy ()
		map:set_tempo (Temporal.Tempo (240, 240, 8), Temporal.timepos_t.from_ticks (0))
		Temporal.TempoMap.update (map)
		local tempo = Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0))
		assert (math.abs (tempo - 120) < 0.01, "the eighth-note tempo could not be set")
	end
	local ramp_tempos = os.getenv ("TEMPO_RAMP")
	if ramp_tempos then
		local from, to = ramp_tempos:match ("^(%d+) (%d+)$")
		from, to = tonumber (from), tonumber (to)
		local first, last = (os.getenv ("RAMP_QUARTERS") or "4 12"):match ("^(%d+) (%d+)$")
		first, last = tonumber (first), tonumber (last)
		-- The ramp's end tempo is that of the point after it; set_ramped works the glide out once
		-- both points are there.
		local map = Temporal.TempoMap.write_copy ()
		local quarter = Temporal.ticks_per_beat
		map:set_tempo (Temporal.Tempo (from, from, 4), Temporal.timepos_t.from_ticks (0))
		map:set_tempo (Temporal.Tempo (to, to, 4), Temporal.timepos_t.from_ticks (quarter * last))
		local ramp = map:set_tempo (Temporal.Tempo (from, to, 4), Temporal.timepos_t.from_ticks (quarter * first))
		map:set_ramped (ramp, false)
		assert (map:set_ramped (ramp, true), "the tempo ramp could not be set")
		Temporal.TempoMap.update (map)
		local middle = (first + last) / 2
		local glide = Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t.from_ticks (quarter * middle))
		assert (glide < math.max (from, to) and glide > math.min (from, to), "the tempo map does not glide")
		print (string.format ("RAMP %s %s %.2f quarter notes a minute at quarter note %g", format, label, glide, middle))
	end
	local loop = os.getenv ("LOOP")
	if loop then
		local first, last = loop:match ("^([%d.]+) ([%d.]+)$")
		local quarter = Temporal.ticks_per_beat
		local range = Session:locations ():add_range (Temporal.timepos_t.from_ticks (math.floor (quarter * tonumber (first) + 0.5)),
			Temporal.timepos_t.from_ticks (math.floor (quarter * tonumber (last) + 0.5)))
		range:set_name ("check loop")
	end
else
	assert (load_session (session_dir, "check"), "the session did not load")
	track = Session:get_tracks ():table ()[1]
end

if not (os.getenv ("PHASE") == "create" and os.getenv ("LOOP")) then
	roll_and_report (track)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
quit ()
