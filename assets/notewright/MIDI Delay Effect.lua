-- MIDI Delay Effect: every note is repeated a number of times at a fixed delay, each repeat softer
-- than the one before by the decay.

delay = 500
decay = 0.5
repeats = 5

-- How many repeats each sounding note started, so that its note-off ends exactly those.
local started = {}

function OnStart(info)
    info.description = "Echoes every note you play, each echo softer than the last."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("delay", 0, 0, 2500, 10)
    Knob("decay", 0, 0, 1, 0.01)
    Knob("repeats", 0, 0, 10, 1)
end

function OnNote(channel, pitch, velocity)
    Note(channel, pitch, velocity)
    local id = channel * 128 + pitch
    if velocity > 0 then
        local count = 0
        local level = velocity
        for i = 1, math.floor(repeats) do
            level = level * decay
            local echo = math.floor(level + 0.5)
            if echo < 1 then
                break
            end
            Note(channel, pitch, echo, i * delay)
            count = i
        end
        started[id] = {count = count, delay = delay}
    else
        local echoes = started[id]
        started[id] = nil
        if echoes ~= nil then
            for i = 1, echoes.count do
                Note(channel, pitch, 0, i * echoes.delay)
            end
        end
    end
end
