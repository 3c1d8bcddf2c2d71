-- Makes an Ardour project for the export check: an audio track (its region is added afterwards) through
-- Tonverra, whose own instrument plays what it hears, the pitch shift automated in steps, between two
-- probes of the blocks.
-- Reads SESSION_DIR, SESSION_NAME, SAMPLE_RATE, SONG_SECONDS and SHIFTS ("seconds:semitones,...").
local dir = assert(os.getenv("SESSION_DIR"))
local name = assert(os.getenv("SESSION_NAME"))
local rate = tonumber(os.getenv("SAMPLE_RATE") or "48000")
local shifts = os.getenv("SHIFTS") or ""

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
assert(create_session(dir, name, rate), "cannot create the session")

local tracks = Session:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
assert(not track:isnil(), "no track")

-- Probes before and after Tonverra note where the song's blocks lie and where the song sounds (block-probe.c).
for position = 0, 1 do
  local probe = ARDOUR.LuaAPI.new_plugin(Session, "Block Probe", ARDOUR.PluginType.LXVST, "")
  assert(not probe:isnil(), "the block probe not found: scan it first")
  assert(track:add_processor_by_index(probe, position, nil, true), "cannot add the block probe")
end
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Tonverra", ARDOUR.PluginType.LXVST, "")
assert(not plugin:isnil(), "Tonverra not found: scan it first")
assert(track:add_processor_by_index(plugin, 1, nil, true), "cannot add Tonverra")

local insert = plugin:to_insert()
local vst = insert:plugin(0)
local shiftIndex = -1
for i = 0, vst:parameter_count() - 1 do
  local ok, label = pcall(function() return vst:parameter_label(i) end)
  if ok and label == "Pitch Shift" then shiftIndex = i end
end
assert(shiftIndex >= 0, "no Pitch Shift parameter")
print("pitch shift parameter", shiftIndex)

-- Steps, each value held until the next.
local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(plugin, shiftIndex)
assert(not al:isnil(), "no automation list")
local function normalised(semitones) return (semitones + 24) / 48 end
cl:set_interpolation(Evoral.InterpolationStyle.Discrete)
for entry in string.gmatch(shifts, "[^,]+") do
  local seconds, semitones = string.match(entry, "([%d%.]+):(-?%d+)")
  cl:add(Temporal.timepos_t(math.floor(tonumber(seconds) * rate)), normalised(tonumber(semitones)), false, false)
end
local control = insert:to_automatable():automation_control(
  Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, shiftIndex), false)
assert(not control:isnil(), "no pitch shift control")
control:set_automation_state(ARDOUR.AutoState.Play)

Session:save_state("", false, false, false, false, false)
print("playlist", track:playlist():name())
close_session()
