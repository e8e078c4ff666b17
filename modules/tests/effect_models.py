"""Reference models of the built-in effects, written from their documented laws with
numpy/scipy, so the C++ effects are checked against an independent implementation.

Usage: effect_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT and OUTPUT are raw little-endian float32 files of interleaved-free channel blocks:
the input holds `channels` channels one after another, each `n` samples long; the output
is written the same way (float64 is not needed: the C++ side compares with a tolerance).
"""
import sys

import numpy as np
from scipy.signal import lfilter


def phaser(x, fs, f1, f2, feedback, mix, position):
    # Six equal all-pass stages H = (-a + z^-1) / (1 - a z^-1), coefficient a from the
    # corner position, inside the loop y = H^6 (x + 0.99 F z^-1 y); output x + Mix y.
    lo, hi = min(f1, f2), max(f1, f2)
    dmin, dmax = lo / (fs / 2.0), hi / (fs / 2.0)
    d = (dmax - dmin) * position + dmin
    a = (1.0 - d) / (1.0 + d)
    num = np.array([1.0])
    den = np.array([1.0])
    stage_num = np.array([-a, 1.0])
    stage_den = np.array([1.0, -a])
    for _ in range(6):
        num = np.convolve(num, stage_num)
        den = np.convolve(den, stage_den)
    g = 0.99 * feedback
    # y (den - g z^-1 num) = num x
    loop_den = den.copy()
    loop_den = np.concatenate([loop_den, [0.0]])
    loop_den[1:] -= g * num
    y = lfilter(num, loop_den, x)
    return x + mix * y


def chorus(x, width, feedback, delay_share):
    # The ring model with a stopped oscillator (phase 0): the delayed value is read
    # floor(d) and floor(d) + 1 samples back from the newest write.
    D = 2000.0 * width * width
    d = min(max(D * delay_share * 1.0 + (D - D * delay_share), 0.0), 2046.0)
    coef = 1.9 * feedback - 0.95
    n = len(x)
    s = np.zeros(n)
    out = np.zeros(n)
    fb = 0.0
    whole = int(np.floor(d))
    frac = d - whole
    for i in range(n):
        s[i] = fb * coef + x[i]
        a = s[i - whole] if i - whole >= 0 else 0.0
        b = s[i - whole - 1] if i - whole - 1 >= 0 else 0.0
        dl = a + (b - a) * frac
        out[i] = x[i] * 0.53 - dl * 0.47
        fb = dl
    return out


def delay(x, samples, feedback, mix):
    wet = min(1.0, max(0.0, 2.0 * mix))
    dry = min(1.0, max(0.0, 2.0 - 2.0 * mix))
    num = np.zeros(samples + 1)
    num[samples] = 1.0
    den = np.zeros(samples + 1)
    den[0] = 1.0
    den[samples] -= feedback
    y = lfilter(num, den, x)
    return y * wet + x * dry


def main():
    model, src, dst = sys.argv[1:4]
    args = dict(a.split("=", 1) for a in sys.argv[4:])
    channels = int(args.pop("channels", "1"))
    data = np.fromfile(src, dtype="<f4").astype(np.float64).reshape(channels, -1)
    p = {k: float(v) for k, v in args.items()}
    out = []
    for x in data:
        if model == "phaser":
            out.append(phaser(x, p["fs"], p["f1"], p["f2"], p["feedback"], p["mix"], p["position"]))
        elif model == "chorus":
            out.append(chorus(x, p["width"], p["feedback"], p["delay"]))
        elif model == "delay":
            out.append(delay(x, int(p["samples"]), p["feedback"], p["mix"]))
        else:
            sys.exit("unknown model " + model)
    np.asarray(out, dtype="<f4").tofile(dst)


if __name__ == "__main__":
    main()
