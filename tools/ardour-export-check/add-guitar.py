#!/usr/bin/env python3
"""Adds a guitar recording to the project made by make-project.lua: writes the WAV (plucked notes, the
first at the very start) into the project's audio files, puts it on the Guitar track's playlist and sets
the session range (what ardour7-export exports) to the song's length.

   add-guitar.py <session-dir> <session-name> <sample-rate> <seconds> <plucks>

<plucks> is "start:note:damp,..." in seconds and MIDI note numbers."""
import math
import struct
import sys
import xml.etree.ElementTree as ET

SUPERCLOCKS_PER_SECOND = 282240000


def pluck(out, rate, start, note, damp, level=0.3):
    """Additive pluck: partials falling as 1/k, higher ones decaying faster, damped over 20 ms."""
    f0 = 440.0 * 2.0 ** ((note - 69.0) / 12.0)
    first = int(start * rate)
    last = min(len(out), int((damp + 0.02) * rate))
    partials = [(k, k * f0 * math.sqrt(1.0 + 0.0001 * k * k)) for k in range(1, 13)]
    partials = [(k, f) for k, f in partials if f < rate * 0.45]
    for i in range(first, last):
        t = (i - first) / rate
        gate = 1.0 - (t - (damp - start)) / 0.02 if t > damp - start else 1.0
        attack = t / 0.002 if t < 0.002 else 1.0
        v = 0.0
        for k, f in partials:
            v += math.sin(2.0 * math.pi * f * t) / k * math.exp(-t * (1.5 + 0.6 * k))
        out[i] += level * attack * gate * v


def write_float_wav(path, rate, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + 4 + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"fact" + struct.pack("<II", 4, len(samples)))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def main():
    directory, name, rate, seconds, plucks = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
    length = int(seconds * rate)
    audio = [0.0] * length
    for entry in plucks.split(","):
        start, note, damp = entry.split(":")
        pluck(audio, rate, float(start), int(note), float(damp))
    wav = "guitar.wav"
    write_float_wav("%s/interchange/%s/audiofiles/%s" % (directory, name, wav), rate, audio)

    superclocks = length * SUPERCLOCKS_PER_SECOND // rate
    path = "%s/%s.ardour" % (directory, name)
    tree = ET.parse(path)
    session = tree.getroot()
    next_id = int(session.get("id-counter")) + 10
    source_id, whole_id, region_id, range_id = (str(next_id + i) for i in range(4))
    session.set("id-counter", str(next_id + 10))

    ET.SubElement(session.find("Sources"), "Source", {
        "name": wav, "type": "audio", "flags": "", "id": source_id, "captured-for": "", "take-id": "",
        "channel": "0", "origin": "", "natural-position": "a0", "gain": "1"})
    region = {
        "name": "guitar", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
        "whole-file": "1", "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
        "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0", "start": "0",
        "length": str(length), "position": "0", "sync-position": "0", "ancestral-start": "0",
        "ancestral-length": "0", "stretch": "1", "shift": "1", "layering-index": "0", "envelope-active": "0",
        "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "1", "fade-out-active": "1",
        "scale-amplitude": "1", "id": whole_id, "type": "audio", "first-edit": "nothing",
        "source-0": source_id, "master-source-0": source_id, "channels": "1"}
    # Ardour takes a region's times in samples too (as older versions wrote them).
    ET.SubElement(session.find("Regions"), "Region", region)
    on_track = dict(region, **{"name": "guitar.1", "whole-file": "0", "id": region_id})
    playlist = next(p for p in session.find("Playlists") if p.get("name") == "Guitar")
    ET.SubElement(playlist, "Region", on_track)

    ET.SubElement(session.find("Locations"), "Location", {
        "id": range_id, "name": "session", "start": "a0", "end": "a%d" % superclocks,
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    # Ardour reads the session's rate from the file's head, written as it writes it.
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n')
        tree.write(f, encoding="UTF-8", xml_declaration=False)


main()
