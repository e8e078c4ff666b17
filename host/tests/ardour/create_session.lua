-- First Ardour process: creates a session on the dummy backend, records the backend's sine
-- inputs through a bus, puts our VST3 on that bus, reports its inputs, parameters and latency, records
-- the bus at three settings, sets the state the second process must find again, records it,
-- and saves.
--
--   ardour7-lua create_session.lua <script dir> <session dir> <session name> <vst3 dir>
--                                  <plug-in name> <take seconds>
--                                  <stored state: "Name=value;Name=value", normalised values>

local script_dir, session_dir, session_name, vst3_dir, plugin_name, take_seconds, stored_text =
  arg[1], arg[2], arg[3], arg[4], arg[5], tonumber (arg[6]), arg[7]
local S = dofile (script_dir .. "/plugin_session.lua")

local rate = 48000

local function main ()
  S.start_dummy_engine ()
  if create_session (session_dir, session_name, rate) == nil or Session == nil then
    S.fail ("Ardour could not create the session " .. session_dir)
  end
  S.say ("session_rate", tostring (Session:nominal_sample_rate ()))

  local info = S.find_plugin_info (plugin_name, vst3_dir)
  S.say ("plugin_info", info.name, info.creator, info.category, info.unique_id, info.path)

  -- A stereo bus taking the dummy sines from the first two capture ports.
  local routes = Session:new_audio_route (2, 2, nil, 1, "Clip", ARDOUR.PresentationInfo.Flag.AudioBus,
                                          ARDOUR.PresentationInfo.max_order)
  if routes:size () ~= 1 then S.fail ("Ardour could not add a bus") end
  local bus = routes:front ()
  bus:input ():disconnect_all (nil)
  for ch = 0, 1 do
    local port = "system:capture_" .. tostring (ch + 1)
    if bus:input ():connect (bus:input ():audio (ch), port, nil) ~= 0 then
      S.fail ("could not connect the bus input " .. ch .. " to " .. port)
    end
  end

  S.settle ()
  S.record_take (bus, "dry", take_seconds)

  -- Until here the plug-in's library is not loaded in this process (the driver runs a process
  -- that crashed before this line again: that crash was Ardour's own).
  S.say ("loading_plugin")
  local proc = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, ARDOUR.PluginType.VST3, "")
  if proc:isnil () then S.fail ("Ardour could not instantiate the VST3 " .. info.unique_id) end
  if bus:add_processor_by_index (proc, 0, nil, true) ~= 0 then
    S.fail ("Ardour could not add the plug-in to the bus")
  end
  local pi = proc:to_insert ()
  local plug = pi:plugin (0)
  S.say ("plugin_name", plug:name ())
  S.say ("plugin_module", plug:get_info ().path)
  S.settle ()
  local inputs = pi:natural_input_streams ()
  S.say ("plugin_inputs", tostring (inputs:n_audio ()), tostring (inputs:n_midi ()))

  local params = S.report_parameters (proc, plug)
  S.report_latency (proc, bus)

  S.record_take (bus, "defaults", take_seconds)

  S.set_parameter (proc, params, "Input Gain", 1.0)          -- +12 dB
  S.settle ()
  S.record_take (bus, "input_gain", take_seconds)

  S.set_parameter (proc, params, "Clipper 2 Ceiling", 0.0)   -- -12 dB
  S.settle ()
  S.record_take (bus, "ceiling", take_seconds)

  -- The state the second process must restore.
  for name, value in string.gmatch (stored_text or "", "([^;=]+)=([^;]+)") do
    S.set_parameter (proc, params, name, tonumber (value))
  end
  S.settle ()
  S.report_parameters (proc, plug)
  S.record_take (bus, "stored", take_seconds)

  Session:save_state ("", false, false, false)
  S.say ("saved", Session:path ())
end

S.run_and_close (main)
