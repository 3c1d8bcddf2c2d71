-- Auto Mod Wheel: while a note sounds, a controller swings with a sine of the note's age.

controller = 1
amount = 20
frequency = 4

function OnStart(info)
    info.description = "Moves a controller (the modulation wheel by default) up and down while a note sounds."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("controller", 0, 0, 127, 1)
    Knob("amount", 0, 0, 100, 5)
    Knob("frequency", 0, 0, 10, 0.1)
end

function OnFrame(notes)
    for _, note in ipairs(notes) do
        local swing = 0.5 + 0.5 * math.sin(2 * math.pi * frequency * note.duration / 1000)
        Control(note.channel, math.floor(controller), math.floor(127 * amount / 100 * swing + 0.5))
    end
end
