-- Scale helpers shared by the Notewright examples: Include("Helpers/Scales.lua").
-- A scale is a list of semitone offsets from its root within one octave.

Scales = {
    {name = "Major", steps = {0, 2, 4, 5, 7, 9, 11}},
    {name = "Minor", steps = {0, 2, 3, 5, 7, 8, 10}},
    {name = "Harmonic Minor", steps = {0, 2, 3, 5, 7, 8, 11}},
    {name = "Melodic Minor", steps = {0, 2, 3, 5, 7, 9, 11}},
    {name = "Dorian", steps = {0, 2, 3, 5, 7, 9, 10}},
    {name = "Locrian", steps = {0, 1, 3, 5, 6, 8, 10}},
    {name = "Diminished", steps = {0, 2, 3, 5, 6, 8, 9, 11}},
    {name = "Augmented", steps = {0, 3, 4, 7, 8, 11}},
    {name = "Spanish", steps = {0, 1, 4, 5, 7, 8, 10}},
    {name = "Flamenco", steps = {0, 1, 3, 4, 5, 7, 8, 10}},
    {name = "Mixolydian", steps = {0, 2, 4, 5, 7, 9, 10}},
    {name = "Lydian", steps = {0, 2, 4, 6, 7, 9, 11}},
    {name = "Lydian Minor", steps = {0, 2, 4, 6, 7, 8, 10}},
    {name = "Lydian Augmented", steps = {0, 2, 4, 6, 8, 9, 11}},
    {name = "Lydian Dominant", steps = {0, 2, 4, 6, 7, 9, 10}},
    {name = "Blues", steps = {0, 3, 5, 6, 7, 10}},
    {name = "Chromatic", steps = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
}

-- The scale names in order, for a List widget: List("scale", 0, table.unpack(ScaleNames)).
ScaleNames = {}
for i, scale in ipairs(Scales) do
    ScaleNames[i] = scale.name
end

-- The twelve key names, C first, for a List widget whose value 1 stands for C.
KeyNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}

-- Whether pitch belongs to scale number index (1 = Major) on root (0 = C .. 11 = B).
function InScale(index, root, pitch)
    local scale = Scales[index]
    if scale == nil then
        return false
    end
    local step = (pitch - root) % 12
    for _, offset in ipairs(scale.steps) do
        if offset == step then
            return true
        end
    end
    return false
end
