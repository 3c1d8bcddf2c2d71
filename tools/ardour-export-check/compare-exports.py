#!/usr/bin/env python3
"""Compares exports of one project: each against the first, sample by sample, and whether the own
instrument sounds right after the first pluck (its energy in the 0.5 s after it, against the median of the
same window after each later pluck).

The block probes' records beside an export (export.input before the plug-in, export.blocks after it) tell
where Ardour laid the song's blocks and where the song first sounded going in and coming out. Two
differences are Ardour's, not the plug-in's, and are named but pass:
- blocks laid otherwise than in the first export, and differences only right after an automated change:
  the plug-in hears a value from the start of the block it comes before;
- the very sound of the first export, moved in the file, while it went in and came out on the same samples
  of the song: Ardour wrote it to another place in the file.

   compare-exports.py <plucks> <automation steps> <export.wav>...

Prints one line per export; the exit status is 0 when all sound from the first note and all are identical
but for the differences above."""
import os
import statistics
import struct
import sys


def read_float_wav(path):
    data, fmt = b"", None
    with open(path, "rb") as f:
        raw = f.read()
    pos = 12
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or fmt[5] != 32:
        raise ValueError("%s: not a 32-bit float WAV" % path)
    channels = fmt[1]
    samples = struct.unpack("<%df" % (len(data) // 4), data[:len(data) // 4 * 4])
    return fmt[2], [samples[c::channels] for c in range(channels)]


def read_probe(path):
    """A block probe's record: the song's blocks as (song position, length) and the song position where
    its input first sounded; None for both without a record."""
    if not os.path.exists(path):
        return None, None
    blocks, sound = [], None
    with open(path) as f:
        for words in (line.split() for line in f):
            if len(words) == 2 and words[0] == "sound":
                sound = int(words[1])
            elif len(words) == 2:
                blocks.append((int(words[0]), int(words[1])))
    return blocks, sound


class Probes:
    def __init__(self, wav_path):
        stem = os.path.splitext(wav_path)[0]
        self.blocks, self.sound_out = read_probe(stem + ".blocks")
        _, self.sound_in = read_probe(stem + ".input")

    def same_song(self, other):
        return self.sound_out is not None and (self.sound_in, self.sound_out) == (other.sound_in, other.sound_out)

    def __str__(self):
        if self.blocks is None:
            return "no block probe"
        text = "the first song block %d samples" % self.blocks[0][1] if self.blocks else "no song blocks"
        if self.sound_in is not None:
            text += ", sound in from song sample %d" % self.sound_in
        if self.sound_out is not None:
            text += ", out from %d" % self.sound_out
        return text


def only_after_changes(differing, changes, longest, rate):
    """Whether every differing sample lies in the second after a change, each run of them starting within
    the longest block after it: a change the host gave to a block one boundary earlier or later."""
    for change in changes:
        inside = [i for i in differing if change <= i < change + rate]
        if inside and inside[0] >= change + longest:
            return False
    return all(any(c <= i < c + rate for c in changes) for i in differing)


def first_sound(channels):
    return min((next((i for i, x in enumerate(c) if x != 0.0), len(c)) for c in channels), default=0)


def differing_samples(reference, channels, shift=0):
    """The samples of the reference that the export, read shift samples later, does not hold."""
    length = min(len(reference[0]), len(channels[0]) - shift)
    return sorted({i for ref, got in zip(reference, channels) for i in range(max(0, -shift), length)
                   if ref[i] != got[i + shift]})
def compare(reference, reference_probes, channels, probes, changes, rate):
    """How an export compares with the first one, and whether that passes."""
    differing = differing_samples(reference, channels)
    if len(reference[0]) != len(channels[0]):
        return "DIFFERS in length (%d/%d samples)" % (len(reference[0]), len(channels[0])), False
    if not differing:
        return "sample-identical", True
    text = "DIFFERS from %.3f s to %.3f s (%d samples differ)" % (
        differing[0] / rate, differing[-1] / rate, len(differing))
    # Where the song went in and came out on the same samples of the song, a copy moved in the file is
    # Ardour's writing of it.
    shift = first_sound(channels) - first_sound(reference)
    if shift != 0 and probes.same_song(reference_probes):
        differing = differing_samples(reference, channels, shift)
        text += ", the same sound %d samples %s in the file (Ardour wrote it there)" % (
            abs(shift), "later" if shift > 0 else "earlier")
        if not differing:
            return text, True
        text += " but from %.3f s to %.3f s" % (differing[0] / rate, differing[-1] / rate)
    laid_otherwise = None not in (probes.blocks, reference_probes.blocks) and probes.blocks != reference_probes.blocks
    longest = max((b[1] for b in (probes.blocks or []) + (reference_probes.blocks or [])), default=0)
    if laid_otherwise and only_after_changes(differing, [int(c * rate) for c in changes], longest, rate):
        return text + ", only after a change: Ardour laid this export's blocks otherwise", True
    return text, False


def main():
    plucks = [float(entry.split(":")[0]) for entry in sys.argv[1].split(",")]
    steps = [entry.split(":") for entry in sys.argv[2].split(",") if entry]
    changes = [float(t) for (t, v), (_, before) in zip(steps[1:], steps) if v != before]
    good = True
    reference = None
    for path in sys.argv[3:]:
        try:
            rate, channels = read_float_wav(path)
        except (OSError, ValueError) as error:
            print("%s: unreadable (%s)" % (path, error))
            good = False
            continue
        window = rate // 2
        at = [int(p * rate) for p in plucks]
        first_note = energy(channels, at[0], window)
        later = statistics.median(energy(channels, a, window) for a in at[1:])
        sounds = first_note >= 0.25 * later and first_note > 0.0
        probes = Probes(path)
        if reference is None:
            reference = (channels, probes)
            same, alike = "the reference", True
        else:
            same, alike = compare(reference[0], reference[1], channels, probes, changes, rate)
        good = good and sounds and alike
        print("%s: first note %s (energy %.2f, later notes' median %.2f); %s; %s" % (
            path, "sounds" if sounds else "SILENT", first_note, later, probes, same))
    sys.exit(0 if good else 1)


def energy(channels, start, length):
    return sum(x * x for c in channels for x in c[start:start + length])


main()
