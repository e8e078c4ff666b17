"""Reference models of the harmonic filters and the convolution effect, written with
numpy/scipy from their documented laws.

Usage: harmonic_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT holds raw little-endian float32 values, OUTPUT receives float64 values.

peaks: INPUT is one channel; a series of RBJ peaking sections at k f0 (k = 1 ... bands),
       each with the shared Q and A = 10^(gain_k / 40), filtered with sosfilt.
       keys: fs, f0, q, gains (comma separated dB, one per band).
conv:  INPUT is the signal (n samples) followed by the impulse (the rest); the output is
       dry x + 0.5 wet (x * ir), cut to n samples, with the impulse rounded as the engine
       keeps it in single precision ((h + 0.1) - 0.1 in float32). keys: n, dry, wet.
"""
import sys

import numpy as np
from scipy.signal import fftconvolve, sosfilt


def peaking_section(fs, f, q, gain_db):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * np.pi * f / fs
    alpha = np.sin(w) / (2.0 * q)
    b = [1.0 + alpha * a, -2.0 * np.cos(w), 1.0 - alpha * a]
    den = [1.0 + alpha / a, -2.0 * np.cos(w), 1.0 - alpha / a]
    return [b[0] / den[0], b[1] / den[0], b[2] / den[0], 1.0, den[1] / den[0], den[2] / den[0]]


def peaks(x, p):
    gains = [float(g) for g in p["gains"].split(",")]
    fs, f0, q = float(p["fs"]), float(p["f0"]), float(p["q"])
    sos = np.array([peaking_section(fs, (k + 1) * f0, q, g) for k, g in enumerate(gains)])
    return sosfilt(sos, x)


def conv(data, p):
    n = int(p["n"])
    x, ir = data[:n], data[n:].astype(np.float32)
    ir = ((ir + np.float32(0.1)) - np.float32(0.1)).astype(np.float64)
    wet = fftconvolve(x, ir)[:n]
    return float(p["dry"]) * x + 0.5 * float(p["wet"]) * wet


def main():
    model, src, dst = sys.argv[1:4]
    params = dict(a.split("=", 1) for a in sys.argv[4:])
    data = np.fromfile(src, dtype="<f4").astype(np.float64)

    if model == "peaks":
        y = peaks(data, params)
    elif model == "conv":
        y = conv(data, params)
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(y, dtype="<f8").tofile(dst)


if __name__ == "__main__":
    main()
