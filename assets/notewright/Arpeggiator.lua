-- Arpeggiator: every played note starts the triad of its scale degree in a major key. The note
-- itself sounds at once, the chord's third after one delay and its fifth after two.
Include("Helpers/Chords.lua")
Include("Helpers/Scales.lua")

key = 1
delay = 250

-- The chord offsets started by each sounding pitch, so that its note-off ends the same notes.
local started = {}

function OnStart(info)
    info.description = "Plays the chord of every note you play, one note after the other, in a major key."
    info.link = "https://quorvane.example/tonverra/notewright"
    List("key", 0, table.unpack(KeyNames))
    Knob("delay", 0, 0, 2000, 50)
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
        Note(channel, pitch + offsets[1], velocity, delay)
        Note(channel, pitch + offsets[2], velocity, 2 * delay)
    end
end
