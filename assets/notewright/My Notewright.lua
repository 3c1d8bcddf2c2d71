-- My Notewright: a starting point for your own MIDI effect.
-- Change it, then press Apply to hear it.

my_parameter_1 = 50
my_parameter_2 = 1

function OnStart(info)
    info.description = "My own Notewright. It passes every note through."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("my_parameter_1", 0, 0, 100, 1)
    List("my_parameter_2", 1, "option 1", "option 2", "option 3")
end

-- Called for every note-on and note-off (velocity 0)
-- that reaches this Notewright.
function OnNote(channel, pitch, velocity)
    Note(channel, pitch, velocity)
end

-- Called once per block with the notes that sound.
function OnFrame(notes)
end
