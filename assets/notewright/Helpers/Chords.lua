-- Chord helpers shared by the Notewright examples: Include("Helpers/Chords.lua").
-- A triad is a list of semitone offsets from its root.

Chords = {
    major = {0, 4, 7},
    minor = {0, 3, 7},
    diminished = {0, 3, 6},
}

-- Semitones of the seven degrees of a major key above its tonic.
Chords.majorKeySteps = {0, 2, 4, 5, 7, 9, 11}

-- The triad built on each degree of a major key.
Chords.majorKeyTriads = {Chords.major, Chords.minor, Chords.minor, Chords.major,
                         Chords.major, Chords.minor, Chords.diminished}

-- The pitch of chord note index (1 = root, 2 = third, 3 = fifth) of a triad on root.
function ChordNote(triad, root, index)
    return root + triad[index]
end

-- The triad of a major key (key 0 = C .. 11 = B) that has pitch as its root, or nil when the pitch
-- is not in the key.
function TriadInKey(key, pitch)
    local step = (pitch - key) % 12
    for degree, offset in ipairs(Chords.majorKeySteps) do
        if offset == step then
            return Chords.majorKeyTriads[degree]
        end
    end
    return nil
end

-- The pitch of chord note index of the triad that a played pitch starts in a major key, or nil
-- when the pitch is not in the key.
function ChordNoteInKey(key, pitch, index)
    local triad = TriadInKey(key, pitch)
    if triad == nil then
        return nil
    end
    return ChordNote(triad, pitch, index)
end
