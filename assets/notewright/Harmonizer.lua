-- Harmonizer: every played note sounds together with the rest of the triad of its scale degree in
-- a major key.
Include("Helpers/Chords.lua")
Include("Helpers/Scales.lua")

key = 1

-- The chord offsets started by each sounding pitch, so that its note-off ends the same notes.
local started = {}

function OnStart(info)
    info.description = "Turns every note you play into the chord of its degree in a major key."
    info.link = "https://quorvane.example/tonverra/notewright"
    List("key", 0, table.unpack(KeyNames))
end

function OnNote(channel, pitch, velocity)
    Note(channel, pitch, velocity)
    local id = channel * 128 + pitch
    local offsets = started[id]
    if velocity > 0 then
        offsets = nil
        local triad = TriadInKey(math.floor(key) - 1, pitch)
        if triad ~= nil then
            offsets = {triad[2], triad[3]}
        end
        started[id] = offsets
    else
        started[id] = nil
    end
    if offsets ~= nil then
        Note(channel, pitch + offsets[1], velocity)
        Note(channel, pitch + offsets[2], velocity)
    end
end
