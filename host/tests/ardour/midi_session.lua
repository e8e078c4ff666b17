-- Third kind of Ardour process: opens a session whose plug-in state maps a MIDI controller
-- (the driver wrote the mapping into the saved state), sends that controller to the plug-in
-- through Ardour's MIDI input of the insert, and reports the parameter the controller moves.
--
--   ardour7-lua midi_session.lua <script dir> <session dir> <session name> <plug-in name>
--                                <controller> <parameter name> <values: "channel:v;channel:v;...">

local script_dir, session_dir, session_name, plugin_name, controller, parameter_name, values_text =
  arg[1], arg[2], arg[3], arg[4], tonumber (arg[5]), arg[6], arg[7]
local S = dofile (script_dir .. "/plugin_session.lua")

local function main ()
  local bus, proc, pi, plug = S.open_session_insert (session_dir, session_name, plugin_name)
  S.settle ()
  local inputs = pi:natural_input_streams ()
  S.say ("plugin_inputs", tostring (inputs:n_audio ()), tostring (inputs:n_midi ()))

  -- An audio bus carries no MIDI, so Ardour leaves the plug-in's MIDI input unconnected: the
  -- bus gets a MIDI input port, as a user gives it one, and the insert's MIDI pin follows.
  local midi = ARDOUR.DataType ("midi")
  if bus:input ():add_port ("", nil, midi) ~= 0 then S.fail ("Ardour could not add a MIDI input to the bus") end
  S.settle ()
  local mapped, valid = pi:input_map (0):get (midi, 0)
  if mapped ~= 0 then S.fail ("the plug-in's MIDI input is not connected to the bus's MIDI (" .. tostring (mapped) .. ")") end

  local params = S.read_parameters (proc, plug)
  local index = S.parameter_index (params, parameter_name)
  if index == nil then S.fail ("the plug-in has no parameter '" .. parameter_name .. "'") end

  -- Each value goes on its channel after a note on that channel: notes reach the plug-in as
  -- events, the controller through the parameter the plug-in's MIDI mapping names for it.
  for channel_text, value in string.gmatch (values_text, "(%d+):(%d+)") do
    local channel = tonumber (channel_text)
    for _, message in ipairs ({ { 0x90 + channel - 1, 60, 100 }, { 0xb0 + channel - 1, controller, tonumber (value) },
                                { 0x80 + channel - 1, 60, 0 } }) do
      local bytes = C.ByteVector ()
      bytes:add (message)
      if not pi:write_immediate_event (Evoral.EventType.MIDI_EVENT, bytes:size (), bytes:to_array ()) then
        S.fail ("Ardour refused to send a MIDI message on channel " .. channel .. " to the plug-in")
      end
    end
    -- The controller reaches the plug-in with the next cycle; its control follows on the
    -- plug-in's message thread, which Ardour's session process runs between cycles.
    local reported = nil
    for _ = 1, 100 do
      S.settle ()
      reported = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
      if math.abs (reported - tonumber (value) / 127) < 0.011 then break end
      sleep (0.05)
    end
    S.say ("controller_value", channel_text, value, string.format ("%.9g", reported))
  end
end

S.run_and_close (main)
