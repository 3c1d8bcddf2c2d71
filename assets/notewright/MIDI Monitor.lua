-- MIDI Monitor: prints every note, bend and controller to the console and passes it on.

function OnStart(info)
    info.description = "Shows every note, bend and controller in the console and passes them on."
    info.link = "https://quorvane.example/tonverra/notewright"
end

function OnNote(channel, pitch, velocity)
    Print("Note", "channel", channel, "pitch", pitch, "velocity", velocity)
    Note(channel, pitch, velocity)
end

function OnBend(channel, semitones)
    Print("Bend", "channel", channel, "semitones", semitones)
    Bend(channel, semitones)
end

function OnControl(channel, controller, value)
    Print("Control", "channel", channel, "controller", controller, "value", value)
    Control(channel, controller, value)
end
