-- Second Ardour process: opens the saved session, reports the plug-in's parameter values and
-- latency as restored, and records the bus once more with the restored settings.
--
--   ardour7-lua reopen_session.lua <script dir> <session dir> <session name> <plug-in name>
--                                  <take seconds>

local script_dir, session_dir, session_name, plugin_name, take_seconds =
  arg[1], arg[2], arg[3], arg[4], tonumber (arg[5])
local S = dofile (script_dir .. "/plugin_session.lua")

local function main ()
  local bus, proc, _, plug = S.open_session_insert (session_dir, session_name, plugin_name)
  S.say ("plugin_module", plug:get_info ().path)
  S.settle ()
  S.report_parameters (proc, plug)
  S.report_latency (proc, bus)
  S.record_take (bus, "restored", take_seconds)
end

S.run_and_close (main)
