#!/usr/bin/env python3
"""Writes full-scale square waves as WAV files for the lossless codec's size table.

Usage: codec_fixtures.py FOLDER
Writes square_8.wav, square_16.wav and square_24.wav into FOLDER: stereo, 44100 Hz, 3 s, a
period of 100 frames, every sample at the lowest or highest value of its depth (8-bit WAV
samples are unsigned), the right channel a quarter period behind the left.
"""

import os
import sys
import wave

RATE = 44100
FRAMES = 3 * RATE
PERIOD = 100


def sample_bytes(bits, high):
    if bits == 8:
        return bytes([255 if high else 0])
    top = (1 << (bits - 1)) - 1
    value = top if high else -top - 1
    return value.to_bytes(bits // 8, "little", signed=True)


def write_square(path, bits):
    low, high = sample_bytes(bits, False), sample_bytes(bits, True)
    frames = bytearray()
    for n in range(FRAMES):
        left = (n % PERIOD) < PERIOD // 2
        right = ((n + PERIOD // 4) % PERIOD) < PERIOD // 2
        frames += (high if left else low) + (high if right else low)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for bits in (8, 16, 24):
        write_square(os.path.join(folder, "square_%d.wav" % bits), bits)


if __name__ == "__main__":
    main()
