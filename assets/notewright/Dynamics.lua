-- Dynamics: two controllers follow each note, one its loudness and one its brightness.

loudness_controller = 7
loudness_amount = 1.0
loudness_inverse = 1
brightness_controller = 1
brightness_amount = 1.0
brightness_inverse = 1

function OnStart(info)
    info.description = "Sends one controller from the loudness and one from the brightness of your playing."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("loudness_controller", 0, 0, 127, 1)
    Knob("loudness_amount", 0, 0, 2, 0.1)
    List("loudness_inverse", 0, "No", "Yes")
    Knob("brightness_controller", 1, 0, 127, 1)
    Knob("brightness_amount", 1, 0, 2, 0.1)
    List("brightness_inverse", 1, "No", "Yes")
end

local function send(channel, level, controller, amount, inverse)
    if math.floor(inverse) == 2 then
        level = 1 - level
    end
    Control(channel, math.floor(controller), math.floor(127 * level * amount + 0.5))
end

function OnFrame(notes)
    for _, note in ipairs(notes) do
        send(note.channel, note.loudness, loudness_controller, loudness_amount, loudness_inverse)
        send(note.channel, note.brightness, brightness_controller, brightness_amount, brightness_inverse)
    end
end
