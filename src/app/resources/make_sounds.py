#!/usr/bin/env python3
"""Writes the program's three sound cues as short 16-bit mono WAV files.

Found: two rising tones; Delete: a short falling sweep; Missing: two low
falling tones. Run from this folder; the files are checked in.
"""
import math
import struct
import wave

RATE = 22050


def tone(freq_from, freq_to, seconds, volume=0.45):
    count = int(RATE * seconds)
    phase = 0.0
    samples = []
    for i in range(count):
        freq = freq_from + (freq_to - freq_from) * i / count
        phase += 2 * math.pi * freq / RATE
        # Short fades keep the speaker from clicking.
        fade = min(1.0, i / (RATE * 0.005), (count - i) / (RATE * 0.01))
        samples.append(volume * fade * math.sin(phase))
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(name, samples):
    with wave.open(name, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


write("Found.wav", tone(880, 880, 0.09) + silence(0.03) + tone(1320, 1320, 0.14))
write("Delete.wav", tone(1200, 300, 0.22))
write("Missing.wav", tone(440, 440, 0.16) + silence(0.05) + tone(330, 330, 0.26))
