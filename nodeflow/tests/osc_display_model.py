"""The oscillator display's 256 points, written from the display's documented law with numpy:
256 points from the phase offset, 8 table units (of 2048) per point times the multiplier;
sine by linear interpolation in a 2048-entry float32 table of sin(i pi / 1024), the other
shapes naive plus the two-point polyBLEP / polyBLAMP corrections with dt = 8 / 2048.

Usage: osc_display_model.py MODE MULTIPLIER PHASE OUTPUT   (mode 0 sine, 1 saw, 2 triangle,
3 square; PHASE in table units). OUTPUT receives 256 float64 values.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'test_support', 'python'))
from poly_blep import blamp, blep  # noqa: E402


def frac(x):
    return x - np.floor(x)


def main():
    mode, multiplier, phase, dst = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    table = np.sin(np.arange(2048) * np.pi / 1024.0).astype(np.float32).astype(np.float64)
    dt = 8.0 / 2048.0
    out = np.zeros(256)
    position = 0.0
    for i in range(256):
        u = (position + phase) % 2048.0
        t = frac(u / 2048.0)
        if mode == 0:
            n = int(np.floor(u))
            f = u - n
            out[i] = (1.0 - f) * table[n & 2047] + f * table[(n + 1) & 2047]
        elif mode == 1:
            out[i] = 2.0 * t - 1.0 - blep(t, dt)
        elif mode == 2:
            n = 4.0 * t
            n = n - 4.0 if n >= 3.0 else (2.0 - n if n > 1.0 else n)
            out[i] = n + 4.0 * dt * (blamp(frac(t + 0.25), dt) - blamp(frac(t + 0.75), dt))
        elif mode == 3:
            out[i] = (1.0 if t < 0.5 else -1.0) + blep(t, dt) - blep(frac(t + 0.5), dt)
        position = (position + 8.0 * multiplier) % 2048.0
    out.astype("<f8").tofile(dst)


if __name__ == "__main__":
    main()
