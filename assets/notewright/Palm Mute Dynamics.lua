-- Palm Mute Dynamics: a controller follows how bright each note sounds. A palm-muted string sounds
-- dull, so with the inverse on, muting raises the controller instead.

controller = 7
amount = 1
inverse = 1

function OnStart(info)
    info.description = "Sends a controller from the brightness of your playing, so palm muting shapes the sound."
    info.link = "https://quorvane.example/tonverra/notewright"
    Text(0, "The controller follows the brightness of each note: palm-muted notes are dull. Choose Yes under inverse to raise it when you mute.")
    Knob("controller", 0, 0, 127, 1)
    Knob("amount", 0, 0, 2, 0.1)
    List("inverse", 0, "No", "Yes")
end

function OnFrame(notes)
    for _, note in ipairs(notes) do
        local level = note.brightness
        if math.floor(inverse) == 2 then
            level = 1 - level
        end
        Control(note.channel, math.floor(controller), math.floor(127 * level * amount + 0.5))
    end
end
