-- Machine Gun: a note held longer than one beat is struck again on every beat, each time a little
-- softer by the decay, until its velocity reaches 0 or the note ends.

tempo = 720
decay = 1.0

function OnStart(info)
    info.description = "Repeats every held note on the beat of a tempo, fading by a decay."
    info.link = "https://quorvane.example/tonverra/notewright"
    Knob("tempo", 0, 10, 1000, 10)
    Knob("decay", 0, 0.5, 1.0, 0.01)
end

-- Played notes go to channel 1 too, so that their note-offs end the repeated notes.
function OnNote(channel, pitch, velocity)
    Note(1, pitch, velocity)
end

function OnFrame(notes)
    local beat = 60000 / math.max(tempo, 1)
    for _, note in ipairs(notes) do
        if note.duration > beat then
            -- The new note-on starts the note's age again, so the next strike is one beat later.
            Note(1, note.pitch, 0)
            Note(1, note.pitch, math.floor(note.velocity * decay + 0.5))
        end
    end
end
