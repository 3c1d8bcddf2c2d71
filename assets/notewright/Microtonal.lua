-- Microtonal: plays in the tuning of a Scala scale file (.scl). The root note keeps its pitch; every
-- key above or below it is one step of the scale. Each sounding note gets a channel of its own, so
-- that its pitch bend tunes it alone: set your synthesiser to a bend range of 12 semitones and let it
-- listen on all 16 channels.

root = 40

-- The scale: cents above the root of steps 1 .. n; the last one is the period (usually the octave).
-- Until a file is loaded, the notes pass unchanged.
local cents = nil

-- Channel and played note of each sounding note, by channel * 128 + pitch of the played note.
local sounding = {}
local busy = {}

function OnStart(info)
    info.description = "Plays your guitar in the tuning of a Scala scale file."
    info.link = "https://quorvane.example/tonverra/notewright"
    Text(0, "Choose a Scala scale file (.scl). The root note keeps its pitch and every fret is one step of the scale. Set your synthesiser's bend range to 12 semitones.")
    File("scale", 0)
    Knob("root", 0, 28, 64, 1)
end

-- One pitch line of a Scala file in cents: "701.955" (cents), "3/2" or "2" (a ratio); nil when the
-- line holds neither.
local function parsePitch(line)
    local value = line:match("^%s*(%S+)")
    if value == nil then
        return nil
    end
    if value:find("%.") then
        return tonumber(value)
    end
    local numerator, denominator = value:match("^(%d+)/(%d+)$")
    if numerator == nil then
        numerator, denominator = value:match("^(%d+)$"), "1"
    end
    numerator, denominator = tonumber(numerator), tonumber(denominator)
    if numerator == nil or denominator == nil or numerator <= 0 or denominator <= 0 then
        return nil
    end
    return 1200 * math.log(numerator / denominator) / math.log(2)
end

-- Lines start at index 0. After the comment lines ("!") come the description, the number of steps
-- and one line per step.
function OnFileLoaded(name, lines)
    local fields = {}
    local i = 0
    while lines[i] ~= nil do
        local line = lines[i]
        if line:sub(1, 1) ~= "!" then
            fields[#fields + 1] = line
        end
        i = i + 1
    end
    local count = tonumber(fields[2] and fields[2]:match("^%s*(%d+)"))
    if count == nil or count < 1 then
        Print("Not a Scala scale file: " .. name)
        return
    end
    local steps = {}
    for step = 1, count do
        local value = fields[2 + step] and parsePitch(fields[2 + step])
        if value == nil then
            Print("Not a Scala scale file: " .. name)
            return
        end
        steps[step] = value
    end
    if steps[count] <= 0 then
        Print("The scale's period must be above its root: " .. name)
        return
    end
    cents = steps
    Print("Loaded " .. (fields[1] or "") .. " (" .. count .. " steps)")
end

-- The pitch of a played note in the loaded scale, as a fractional MIDI note.
local function tuned(pitch)
    local offset = pitch - math.floor(root)
    local count = #cents
    local period = math.floor(offset / count)
    local step = offset - period * count
    local above = period * cents[count]
    if step > 0 then
        above = above + cents[step]
    end
    return math.floor(root) + above / 100
end

local function freeChannel()
    for channel = 1, 16 do
        if not busy[channel] then
            return channel
        end
    end
    return nil
end

function OnNote(channel, pitch, velocity)
    if cents == nil then
        Note(channel, pitch, velocity)
        return
    end
    local id = channel * 128 + pitch
    local playing = sounding[id]
    if playing ~= nil then
        Note(playing.channel, playing.pitch, 0)
        busy[playing.channel] = nil
        sounding[id] = nil
    end
    if velocity == 0 then
        return
    end
    local target = tuned(pitch)
    local rounded = math.floor(target + 0.5)
    local free = freeChannel()
    if free == nil or rounded < 0 or rounded > 127 then
        return
    end
    busy[free] = true
    sounding[id] = {channel = free, pitch = rounded}
    Bend(free, target - rounded)
    Note(free, rounded, velocity)
end

-- The scale sets every bend itself: bends from the guitar are dropped.
function OnBend(channel, semitones)
end
