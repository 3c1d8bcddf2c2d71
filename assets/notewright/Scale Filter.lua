-- Scale Filter: only the notes of a chosen scale on a chosen root pass; the others are dropped.
Include("Helpers/Scales.lua")

root = 1
scale = 1

-- The notes that passed, so that each one's note-off passes even after the scale changed.
local passed = {}

function OnStart(info)
    info.description = "Lets only the notes of a scale through."
    info.link = "https://quorvane.example/tonverra/notewright"
    List("root", 0, table.unpack(KeyNames))
    List("scale", 0, table.unpack(ScaleNames))
end

function OnNote(channel, pitch, velocity)
    local id = channel * 128 + pitch
    if velocity > 0 then
        if InScale(math.floor(scale), math.floor(root) - 1, pitch) then
            passed[id] = true
            Note(channel, pitch, velocity)
        end
    elseif passed[id] then
        passed[id] = nil
        Note(channel, pitch, 0)
    end
end
