-- Shared helpers of the Ardour session scripts: the dummy engine, finding our VST3 in
-- Ardour's plug-in list, reading and setting parameters and recording the bus's output.
-- Every result goes to stdout as one "QUOR<TAB>key<TAB>value..." line for the driver.

local M = {}

function M.say (...)
  print (table.concat ({ "QUOR", ... }, "\t"))
  io.stdout:flush ()
end

-- Ends the script's body; run_and_close reports the message as the "error" line.
function M.fail (message)
  error (message, 0)
end

-- The dummy backend with a sine generator on every capture port: the test's signal source.
-- "Sine Wave 1K, 1/3 Oct" gives each port a fixed frequency (third-octave steps, -18 dBFS
-- peak); plain "Sine Wave" picks random low ones, which makes takes of two processes differ.
function M.start_dummy_engine ()
  local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
  if backend:isnil () then M.fail ("Ardour has no dummy audio backend") end
  if backend:set_device_name ("Sine Wave 1K, 1/3 Oct") ~= 0 then
    M.fail ("the dummy backend has no device 'Sine Wave 1K, 1/3 Oct'")
  end
end

-- The plug-in's record in Ardour's list, found by name and by the module path under vst3_dir
-- (an installed copy elsewhere must not be picked up).
function M.find_plugin_info (name, vst3_dir)
  local seen = {}
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.type == ARDOUR.PluginType.VST3 then
      seen[#seen + 1] = p.name .. " (" .. p.path .. ")"
      if p.name == name and string.sub (p.path, 1, #vst3_dir) == vst3_dir then
        return p
      end
    end
  end
  M.fail ("Ardour does not list the VST3 '" .. name .. "' under " .. vst3_dir
          .. "; VST3 plug-ins it lists: [" .. table.concat (seen, "; ") .. "]")
end

-- The bus that carries our plug-in, found by name in a loaded session.
function M.find_route (name)
  local route = Session:route_by_name (name)
  if route:isnil () then M.fail ("the session has no route '" .. name .. "'") end
  return route
end

-- The first plug-in insert of a route whose plug-in has the given name.
function M.find_insert (route, name)
  local i = 0
  while true do
    local proc = route:nth_plugin (i)
    if proc:isnil () then break end
    local pi = proc:to_insert ()
    if not pi:isnil () and pi:plugin (0):name () == name then return proc, pi end
    i = i + 1
  end
  M.fail ("route '" .. route:name () .. "' holds no plug-in '" .. name .. "'")
end

-- A saved session opened on the dummy engine: its "Clip" bus, the insert of the named plug-in
-- on it and that plug-in. Fails with the reason when any of them is missing.
function M.open_session_insert (session_dir, session_name, plugin_name)
  M.start_dummy_engine ()
  if load_session (session_dir, session_name) == nil or Session == nil then
    M.fail ("Ardour could not open the session " .. session_dir)
  end
  local bus = M.find_route ("Clip")
  local proc, pi = M.find_insert (bus, plugin_name)
  return bus, proc, pi, pi:plugin (0)
end

-- Control inputs in the plug-in's order: { {name=, value=}, ... }, indices counted as
-- LuaAPI.set_processor_param counts them (control inputs only, from 0).
function M.read_parameters (proc, plug)
  local params = {}
  for j = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      local value = ARDOUR.LuaAPI.get_processor_param (proc, #params, true)
      params[#params + 1] = { name = plug:parameter_label (j), value = value }
    end
  end
  return params
end

function M.report_parameters (proc, plug)
  local params = M.read_parameters (proc, plug)
  M.say ("parameter_count", tostring (#params))
  for i, p in ipairs (params) do
    M.say ("parameter", tostring (i - 1), p.name, string.format ("%.9g", p.value))
  end
  return params
end

function M.parameter_index (params, name)
  for i, p in ipairs (params) do
    if p.name == name then return i - 1 end
  end
  return nil
end

-- Sets a parameter by name (normalised value); a name the plug-in lacks is reported.
function M.set_parameter (proc, params, name, value)
  local index = M.parameter_index (params, name)
  if index == nil then
    M.say ("missing_parameter", name)
    return false
  end
  if not ARDOUR.LuaAPI.set_processor_param (proc, index, value) then
    M.fail ("Ardour refused to set '" .. name .. "' to " .. tostring (value))
  end
  return true
end

-- Lets the engine run a few cycles so that parameter changes and latency reach the plug-in.
function M.settle ()
  if not ARDOUR.LuaAPI.wait_for_process_callback (8, 5000) then
    M.fail ("the audio engine ran no process cycle within 5 s")
  end
end

function M.report_latency (proc, route)
  M.say ("plugin_latency", tostring (proc:signal_latency ()))
  M.say ("route_latency", tostring (route:signal_latency ()))
end

-- Records `seconds` of the bus's output (the dummy sines through whatever the bus holds) onto a
-- new track named `name`, and reports the take's files (one per channel).
-- Recording, not Ardour's export: exports from a Lua session corrupt Ardour 7.3's heap now and then.
-- The take lasts `seconds` of the session's samples, not of the clock: the dummy backend runs a
-- cycle only when the last one is processed, so a slow plug-in (a sanitizer build, a loaded
-- machine) moves the transport slower than real time.
function M.record_take (bus, name, seconds)
  local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true)
  if tracks:size () ~= 1 then M.fail ("Ardour could not add the track " .. name) end
  local track = tracks:front ()
  M.settle ()
  track:input ():disconnect_all (nil)
  for ch = 0, 1 do
    local source = bus:output ():audio (ch):name ()
    if track:input ():connect (track:input ():audio (ch), source, nil) ~= 0 then
      M.fail ("could not connect " .. source .. " to the track " .. name)
    end
  end
  track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record (false)
  M.settle ()
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  local waited = 0
  while not Session:actively_recording () do
    if waited > 5 then M.fail ("Ardour did not start recording the take " .. name) end
    sleep (0.01)
    waited = waited + 0.01
  end
  local start = Session:transport_sample ()
  local wanted = math.ceil (seconds * Session:nominal_sample_rate ())
  waited = 0
  while Session:transport_sample () - start < wanted do
    if waited > 30 then M.fail ("the take " .. name .. " did not reach " .. seconds .. " s of audio within 30 s") end
    sleep (0.01)
    waited = waited + 0.01
  end
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

  waited = 0
  while Session:transport_rolling () or track:playlist ():region_list ():size () == 0 do
    if waited > 10 then M.fail ("Ardour wrote no region for the take " .. name) end
    sleep (0.05)
    waited = waited + 0.05
  end
  track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
  M.settle ()   -- disarmed before anything saves the session
  local region = nil
  for r in track:playlist ():region_list ():iter () do region = r end
  local files = {}
  for ch = 0, 1 do files[#files + 1] = region:source (ch):to_filesource ():path () end
  M.say ("take", name, files[1], files[2])
end

-- Runs a script's body, then closes the session. Every Lua reference to session objects
-- (routes, processors) must be gone before close_session: Ardour frees the session there, and
-- a route list collected afterwards touches freed memory.
function M.run_and_close (body)
  local ok, message = pcall (body)
  if not ok then M.say ("error", tostring (message)) end
  collectgarbage ("collect")
  collectgarbage ("collect")
  if Session ~= nil then close_session () end
  if ok then M.say ("done") end
end

return M
