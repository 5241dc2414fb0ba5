-- The session side of run_ardour_check.sh, run by Ardour's headless Lua session tool.
-- PHASE=create: a new session (SESSION_DIR) with one MIDI track holding the MIDI source (a
--   controller once a second), the plug-in (FORMAT LV2 or VST3, PLUGIN_ID, optional PRESET) and the
--   MIDI counter; rolls and saves.
-- PHASE=load: loads the saved session, rolls and saves again (the plug-in writes its own state).
-- Each roll starts at the session start, lasts ROLL_SECONDS and prints what the counter heard:
--   "NOTE <format> <label> <note> <channel> <transport sample>" per note-on, then "COUNT ...".
AudioEngine:set_backend ("None (Dummy)", "", "")

local format = os.getenv ("FORMAT")
local label = os.getenv ("LABEL")
local seconds = tonumber (os.getenv ("ROLL_SECONDS") or "4")
local session_dir = os.getenv ("SESSION_DIR")

local function counter_of (track)
	return track:nth_plugin (2):to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
end

local function roll_and_report (track)
	local heard = counter_of (track)
	Session:goto_start (false)
	ARDOUR.LuaAPI.usleep (300000)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (seconds * 1000000)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (300000)
	for i = 0, math.min (heard[1], 256) - 1 do
		print (string.format ("NOTE %s %s %d %d %d", format, label, heard[4 + 3 * i], heard[5 + 3 * i], heard[6 + 3 * i]))
	end
	print (string.format ("COUNT %s %s note-ons %d note-offs %d other %d", format, label, heard[1], heard[3], heard[2]))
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
else
	assert (load_session (session_dir, "check"), "the session did not load")
	track = Session:get_tracks ():table ()[1]
end

-- A restored state renders its clip before the plug-in plays it.
ARDOUR.LuaAPI.usleep (2000000)
roll_and_report (track)
Session:save_state ("", false, false, false, false, false)
close_session ()
quit ()
