-- Auto Vibrato: while a note sounds, the pitch wheel swings with a sine of the note's age.

depth = 20
frequency = 4

function OnStart(info)
    info.description = "Adds a vibrato to every note by moving the pitch wheel while the note sounds."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("depth", 0, 0, 200, 5)
    Knob("frequency", 0, 0, 10, 0.1)
end

function OnFrame(notes)
    for _, note in ipairs(notes) do
        local swing = math.sin(2 * math.pi * frequency * note.duration / 1000)
        Bend(note.channel, depth / 100 * swing)
    end
end
