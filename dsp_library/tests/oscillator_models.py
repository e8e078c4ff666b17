"""Reference models of the band-limited oscillator, written with numpy from its documented
waveform laws, so the C++ oscillator is checked against an independent implementation.

Usage: oscillator_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT is raw little-endian float32 (may be empty); OUTPUT is raw little-endian float64.

Models:
  polyblep  n samples of each waveform 0 .. waves - 1 (at most 14) in turn, at increment dt,
            pulse width pw and amplitude amp, the phase starting at 0 and moving by
            frac(t + dt) per sample.
  alias     input = a signal at fs with fundamental f0 (a whole number of cycles in the
            signal's length); writes [alias power of the input, alias power of the naive
            saw of the same frequency], the alias power being all spectral power outside
            DC and the harmonics below fs / 2 (numpy FFT).
"""
import sys

import numpy as np


def frac(x):
    return x - np.trunc(x)


def blep(x, dt):
    out = np.zeros_like(x)
    if dt <= 0:
        return out
    lo = x < dt
    hi = (~lo) & (x > 1 - dt)
    out[lo] = -((x[lo] / dt - 1) ** 2)
    out[hi] = ((x[hi] - 1) / dt + 1) ** 2
    return out


def blamp(x, dt):
    out = np.zeros_like(x)
    if dt <= 0:
        return out
    lo = x < dt
    hi = (~lo) & (x > 1 - dt)
    out[lo] = -((x[lo] / dt - 1) ** 3) / 3
    out[hi] = ((x[hi] - 1) / dt + 1) ** 3 / 3
    return out


def tri(x):
    y = 4 * x
    return np.where(y >= 3, y - 4, np.where(y > 1, 2 - y, y))


def waveform(w, t, dt, pw):
    pi = np.pi
    if w == 0:
        return np.sin(2 * pi * t)
    if w == 1:
        return np.cos(2 * pi * t)
    if w == 2:
        return tri(t) + 4 * dt * (blamp(frac(t + 0.25), dt) - blamp(frac(t + 0.75), dt))
    if w == 3:
        return np.where(t < 0.5, 1.0, -1.0) + blep(t, dt) - blep(frac(t + 0.5), dt)
    if w == 4:
        return np.where(t < pw, 2 - 2 * pw, -2 * pw) + blep(t, dt) - blep(frac(t + 1 - pw), dt)
    if w == 5:
        s = frac(t + 0.5)
        return 2 * s - 1 - blep(s, dt)
    if w == 6:
        s = frac(t)
        return 1 - 2 * s + blep(s, dt)
    if w == 7:
        p = min(max(pw, 0.0001), 0.9999)
        x = 2 * t
        naive = np.where(x >= 2 - p, (x - 2) / p, np.where(x >= p, 1 - (x - p) / (1 - p), x / p))
        return naive + (blamp(frac(t + p / 2), dt) - blamp(frac(t + 1 - p / 2), dt)) * dt / (p - p * p)
    if w == 8:
        d = (pw - 0.5) * 0.25
        a1 = frac(t + 0.875 + d)
        a2 = frac(t + 0.375 + d)
        k = (1 - pw) * 0.5
        b1 = frac(k + a1)
        b2 = frac(k + a2)
        # scaled by 0.5 here; the caller multiplies by the amplitude
        return 0.5 * (blep(a1, dt) - blep(a2, dt) + np.where(a1 < 0.5, 1.0, -1.0)
                      + np.where(b1 < 0.5, 1.0, -1.0) + blep(b1, dt) - blep(b2, dt))
    if w == 9:
        return (np.where(t < 0.5, 2 * np.sin(2 * pi * t) - 2 / pi, -2 / pi)
                + 2 * pi * dt * (blamp(t, dt) + blamp(frac(t + 0.5), dt)))
    if w == 10:
        s = frac(t + 0.25)
        return 2 * np.sin(pi * s) - 4 / pi + 2 * pi * dt * blamp(s, dt)
    if w == 11:
        p = pw
        s = frac(t + 0.75 + p / 2)
        naive = np.where(s >= p, -p, np.where(4 * s >= 2 * p, 4 - 4 * s / p, 4 * s / p) - p)
        if p > 0:
            naive = naive + (2 * dt / p) * (blamp(s, dt) - 2 * blamp(frac(s + 1 - p / 2), dt) + blamp(frac(s + 1 - p), dt))
        return naive
    if w == 12:
        a = frac(t + 0.125)
        b = frac(t + 0.375)
        return np.clip(2 * tri(t), -1, 1) + 4 * dt * (blamp(a, dt) - blamp(frac(a + 0.5), dt) + blamp(b, dt) - blamp(frac(b + 0.5), dt))
    if w == 13:
        p = min(0.9999, pw)
        k = 1 / (1 - p)
        a = frac(t + 0.25 - p / 4)
        b = frac(t + 0.25 + p / 4)
        return np.clip(k * tri(t), -1, 1) + 2 * k * dt * (blamp(a, dt) - blamp(frac(a + 0.5), dt) + blamp(b, dt) - blamp(frac(b + 0.5), dt))
    raise ValueError(w)


def phases(n, dt):
    t = np.empty(n)
    p = 0.0
    for i in range(n):
        t[i] = p
        p = p + dt
        p = p - float(np.trunc(p))
    return t


def polyblep(p, _):
    return np.concatenate([one_waveform(p, w) for w in range(int(p["waves"]))])


def one_waveform(p, w):
    n = int(p["n"])
    dt = float(p["dt"])
    pw = float(p["pw"])
    amp = np.float32(p["amp"])
    t = phases(n, dt)
    if dt >= 0.25:
        v = np.sin(2 * np.pi * t)
    else:
        v = waveform(w, t, dt, pw)
    if w == 8 and dt < 0.25:
        return (v * float(amp)).astype(np.float32).astype(np.float64)
    return (v.astype(np.float32) * amp).astype(np.float64)


def alias_power(x, fs, f0):
    n = len(x)
    power = np.abs(np.fft.rfft(x)) ** 2
    freqs = np.arange(len(power)) * fs / n
    harmonic = np.zeros(len(power), dtype=bool)
    harmonic[0] = True
    k = 1
    while k * f0 < fs / 2:
        harmonic[int(round(k * f0 * n / fs))] = True
        k += 1
    return power[~harmonic].sum()


def alias(p, x):
    fs = float(p["fs"])
    f0 = float(p["f0"])
    n = len(x)
    t = phases(n, f0 / fs)
    naive = 2 * frac(t + 0.5) - 1
    return np.array([alias_power(x.astype(np.float64), fs, f0), alias_power(naive, fs, f0)])


def main():
    model, src, dst = sys.argv[1:4]
    p = dict(arg.split("=", 1) for arg in sys.argv[4:])
    x = np.fromfile(src, dtype="<f4")
    models = {"polyblep": polyblep, "alias": alias}
    models[model](p, x).astype("<f8").tofile(dst)


if __name__ == "__main__":
    main()
