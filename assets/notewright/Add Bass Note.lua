-- Add Bass Note: every note also sounds an octave lower, softer or louder by a multiplier.

velocity = 0.5

function OnStart(info)
    info.description = "Doubles every note an octave lower, with its own velocity."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("velocity", 0, 0, 2, 0.01)
end

function OnNote(channel, pitch, noteVelocity)
    Note(1, pitch, noteVelocity)
    if pitch >= 12 then
        -- A multiplier that brings the velocity to 0 leaves the bass out; its note-off is harmless.
        local bass = noteVelocity > 0 and math.floor(noteVelocity * velocity + 0.5) or 0
        if bass > 0 or noteVelocity == 0 then
            Note(1, pitch - 12, bass)
        end
    end
end
