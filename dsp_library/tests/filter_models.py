"""Reference models of the filter sub-types, written from their transfer functions with
numpy/scipy, so the C++ filters are checked against an independent implementation.

Usage: filter_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT is raw little-endian float32 (one channel); OUTPUT is written as float64 so the
comparison is not limited by a second rounding.
"""
import sys

import numpy as np
from scipy.signal import butter, lfilter


def rbj(kind, fs, f, q, A=1.0):
    # The audio-EQ cookbook biquads (bilinear transform, pre-warped at f).
    w0 = 2 * np.pi * f / fs
    cw, sw = np.cos(w0), np.sin(w0)
    alpha = sw / (2 * q)
    if kind == "lowpass":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "highpass":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "peak":
        b = [1 + alpha * A, -2 * cw, 1 - alpha * A]
        a = [1 + alpha / A, -2 * cw, 1 - alpha / A]
    elif kind == "lowshelf":
        s = 2 * np.sqrt(A) * alpha
        b = [A * ((A + 1) - (A - 1) * cw + s), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - s)]
        a = [(A + 1) + (A - 1) * cw + s, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - s]
    elif kind == "highshelf":
        s = 2 * np.sqrt(A) * alpha
        b = [A * ((A + 1) + (A - 1) * cw + s), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - s)]
        a = [(A + 1) - (A - 1) * cw + s, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - s]
    else:
        raise ValueError(kind)
    return np.array(b), np.array(a)


def bilinear2(num, den, g):
    # Second-order analog polynomials in s (highest power first, s normalised to the
    # corner), through s = (1/g)(1 - z^-1)/(1 + z^-1): multiply through by g^2 (1 + z^-1)^2.
    zm = np.array([1.0, -1.0])
    zp = np.array([1.0, 1.0])
    basis = [np.convolve(zm, zm), g * np.convolve(zm, zp), g * g * np.convolve(zp, zp)]

    def poly(c):
        return sum(ci * bi for ci, bi in zip(c, basis))

    return poly(num), poly(den)


def svf_eq(x, fs, f, q, gain, mode):
    A = np.sqrt(gain)
    kinds = ["lowpass", "highpass", "lowshelf", "highshelf", "peak"]
    b, a = rbj(kinds[mode], fs, f, q, A)
    return lfilter(b, a, x)


def biquad(x, fs, f, q, gain, mode):
    A = np.sqrt(gain)
    table = [("lowpass", 1 / np.sqrt(2)), ("highpass", 1 / np.sqrt(2)), ("lowshelf", q), ("highshelf", q),
             ("peak", q), ("lowpass", q)]
    kind, qq = table[mode]
    b, a = rbj(kind, fs, f, qq, A)
    return lfilter(b, a, x)


def linkwitzriley(x, fs, f, mode):
    kind = ["lowpass", "highpass"][mode]
    b, a = butter(2, f / (fs / 2), btype=kind)
    return lfilter(b, a, lfilter(b, a, x))


def svf(x, fs, f, q, mode):
    k = 1 - 0.99 * min(0.1 * q, 9.999)
    g = np.tan(np.pi * f / fs)
    nums = [[0, 0, 1], [1, 0, 0], [0, 1, 0], [1, 0, 1]]
    b, a = bilinear2(nums[mode], [1, k, 1], g)
    return lfilter(b, a, x)


def ladder(x, fs, f, q):
    g = min(0.8, 2 * np.pi * f / fs)
    k = min(4.0, max(0.3, 0.5 * q))
    A = np.array([1.0, -(1 - g)])
    A4 = np.convolve(np.convolve(A, A), np.convolve(A, A))
    den = A4.copy()
    den[1] += k * g ** 4
    return lfilter([2 * g ** 4], den, x)


def moog(x, fs, f, q):
    res = min(0.5 * q, 4.0)
    ff = 1.16 * f / (fs / 2)
    fb = (1 - 0.15 * ff * ff) * res
    c = 0.35013 * ff ** 4
    B1 = np.array([1.0, 0.3])
    A1 = np.array([1.0, -(1 - ff)])
    B = np.convolve(np.convolve(B1, B1), np.convolve(B1, B1))
    A = np.convolve(np.convolve(A1, A1), np.convolve(A1, A1))
    den = A.copy()
    den[1:] += fb * c * B[:4]
    den = np.append(den, fb * c * B[4])
    num = np.append(2 * c * B, 0.0)
    return lfilter(num, den, x)


def allpass(x, fs, f, q):
    d = f / (fs / 2)
    a = (1 - d) / (1 + d)
    fb = min(0.99, (q - 0.3) * 0.99 / 9.6)
    num = np.array([1.0])
    den = np.array([1.0])
    for _ in range(6):
        num = np.convolve(num, [-a, 1.0])
        den = np.convolve(den, [1.0, -a])
    # y (den - fb z^-1 num) = num x; output x + y
    loop = np.append(den, 0.0) - fb * np.append(0.0, num)
    return x + lfilter(num, loop, x)


def one_pole(x, fs, f, mode):
    c = np.exp(-2 * np.pi * f / fs)
    lp = lfilter([1 - c], [1, -c], x)
    return lp if mode == 0 else x - lp


def ring_mod(x, fs, f, q):
    mix = min(1.0, max(0.0, (q - 0.3) / 9.599999))
    phase = (np.arange(len(x)) * (2 * np.pi * f / fs)) % (2 * np.pi)
    return x * (mix * np.sin(phase) + 1 - mix)


def main():
    model, src, dst = sys.argv[1:4]
    p = dict(arg.split("=", 1) for arg in sys.argv[4:])
    fs = float(p.get("fs", 44100))
    f = float(p.get("f", 1000))
    q = float(p.get("q", 1))
    gain = float(p.get("gain", 1))
    mode = int(p.get("mode", 0))
    x = np.fromfile(src, dtype="<f4").astype(np.float64)

    models = {
        "svf_eq": lambda: svf_eq(x, fs, f, q, gain, mode),
        "biquad": lambda: biquad(x, fs, f, q, gain, mode),
        "linkwitzriley": lambda: linkwitzriley(x, fs, f, mode),
        "svf": lambda: svf(x, fs, f, q, mode),
        "ladder": lambda: ladder(x, fs, f, q),
        "moog": lambda: moog(x, fs, f, q),
        "allpass": lambda: allpass(x, fs, f, q),
        "one_pole": lambda: one_pole(x, fs, f, mode),
        "ring_mod": lambda: ring_mod(x, fs, f, q),
    }
    models[model]().astype("<f8").tofile(dst)


if __name__ == "__main__":
    main()
