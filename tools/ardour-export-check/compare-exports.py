#!/usr/bin/env python3
"""Compares exports of one project: each against the first, sample by sample, and whether the own
instrument sounds right after the first pluck (its energy in the 0.5 s after it, against the median of the
same window after each later pluck).

   compare-exports.py <plucks> <export.wav>...

Prints one line per export; the exit status is 0 when all are identical and all sound from the first note."""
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


def energy(channels, start, length):
    return sum(x * x for c in channels for x in c[start:start + length])


def main():
    plucks = [float(entry.split(":")[0]) for entry in sys.argv[1].split(",")]
    paths = sys.argv[2:]
    good = True
    first = None
    for path in paths:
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
        if first is None:
            first = channels
            same = "the reference"
        else:
            length = min(len(first[0]), len(channels[0]))
            differing = [i for c in range(len(channels)) for i in range(length) if first[c][i] != channels[c][i]]
            if not differing and len(first[0]) == len(channels[0]):
                same = "sample-identical"
            else:
                good = False
                start = min(differing) if differing else length
                same = "DIFFERS from %.3f s (%d samples differ, lengths %d/%d)" % (
                    start / rate, len(set(differing)), len(first[0]), len(channels[0]))
        good = good and sounds
        print("%s: first note %s (energy %.2f, later notes' median %.2f), %s" % (
            path, "sounds" if sounds else "SILENT", first_note, later, same))
    sys.exit(0 if good else 1)


main()
