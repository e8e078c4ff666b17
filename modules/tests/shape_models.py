"""Reference models of the waveshaper effects, written from their documented laws with
numpy/scipy, so the C++ shapers are checked against an independent implementation.

Usage: shape_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT is raw little-endian float32 (`channels` blocks of equal length); OUTPUT is raw
little-endian float64.

Models:
  functions  x values -> for each shape of SHAPES its values, then a rounding scale per
             value (the largest magnitude met while evaluating, so the caller can allow
             float rounding of that size).
  shapefx    the shape effect at oversampling 1 without the input limiter, with settled
             smoothers: butter(2) high- and low-pass, gain, bias, shaper, butter(2)
             high-pass at 30 Hz, autogain 64 / sum |f|, mix. key table=FILE gives the 512 lookup values for the curve mode. After the two
             output channels come two rows of spread: how far the output moves when the
             shaper's input is off by 1e-6 (float rounding of the filtered signal), which
             matters only where a shape is steep (SquareRoot near 0).
  onepole    the 20 Hz one-pole high-pass (y = x - lp, lp = (1 - c) x + c lp[-1]).
  alias      power of everything that is no harmonic of f0 below Nyquist (and no DC),
             relative to the whole, in dB: one float64 per channel.
"""
import sys

import numpy as np
from numpy.polynomial import chebyshev
from scipy.signal import butter, lfilter
from scipy.signal.windows import blackmanharris


def cheb(x, order, scale=1.0):
    coeffs = np.zeros(order + 1)
    coeffs[order] = 1.0
    return chebyshev.chebval(x * scale, coeffs)


SHAPES = {
    "Linear": lambda x: x,
    "Atan": np.arctan,
    "Tanh": np.tanh,
    "Sin": np.sin,
    "Asinh": np.arcsinh,
    "TanCos": lambda x: np.arctan(2 * x) * np.cos(0.5 * x),
    "Square": lambda x: np.clip(np.sign(x) * x * x, -1.0, 1.0),
    "SquareRoot": lambda x: np.sign(x) * np.sqrt(np.abs(x)),
    "Chebichev1": lambda x: cheb(x, 3, 0.25),
    "Chebichev2": lambda x: cheb(x, 5),
    "Chebichev3": lambda x: cheb(x, 7),
}

# The magnitude of the largest term each shape adds up (float rounding is relative to it).
SCALES = {
    "Chebichev1": lambda x: 4 * np.abs(x / 4) ** 3 + 3 * np.abs(x / 4),
    "Chebichev2": lambda x: 16 * np.abs(x) ** 5 + 20 * np.abs(x) ** 3 + 5 * np.abs(x),
    "Chebichev3": lambda x: 64 * np.abs(x) ** 7 + 112 * np.abs(x) ** 5 + 56 * np.abs(x) ** 3 + 7 * np.abs(x),
}

SHAPEFX_MODES = {1: "Linear", 2: "Atan", 3: "Tanh", 4: "Sin", 5: "Asinh", 7: "Square", 8: "SquareRoot"}


def saturate(x, gain):
    gain_db = -100.0 if gain <= 0 else max(-100.0, 20 * np.log10(gain))
    k = min(0.999, max(0.0, gain_db * 0.99 / 60.0))
    kk = 2 * k / (1 - k)
    return (kk + 1) * x / (kk * np.abs(x) + 1)


def table_curve(table):
    def f(x):
        p = np.minimum(np.abs(x), 1.0) * 511.0
        i = np.floor(p).astype(int)
        t = p - i
        return ((1 - t) * table[i] + t * table[np.minimum(i + 1, 511)]) * np.sign(x)
    return f


def shapefx(data, p):
    fs = p["fs"]
    mode = int(p["mode"])
    gain = 10 ** (p["gain"] / 20.0)
    if mode == 6:
        f = lambda x: saturate(x, gain)
    elif mode == 32:
        f = table_curve(np.fromfile(p["table"], dtype="<f4").astype(np.float64))
    else:
        f = SHAPES[SHAPEFX_MODES[mode]]
    filters = p.get("bypass", 0) == 0
    autogain = 64.0 / np.sum(np.abs(f(np.arange(128) / 127.0 * gain))) if p.get("autogain", 1) else 1.0
    hp = butter(2, p["highpass"], "high", fs=fs)
    lp = butter(2, p["lowpass"], "low", fs=fs)
    post = butter(2, 30.0, "high", fs=fs)
    out, spread = [], []
    for x, bias in zip(data, (p["biasl"], p["biasr"])):
        y = x
        if filters:
            y = lfilter(*lp, lfilter(*hp, y))
        u = y * gain + bias
        y = f(u)
        steep = np.maximum(np.abs(f(u + 1e-6) - y), np.abs(f(u - 1e-6) - y))
        if filters:
            y = lfilter(*post, y)
        out.append(p["mix"] * autogain * y + (1 - p["mix"]) * x)
        spread.append(p["mix"] * autogain * steep)
    return out + spread


def onepole(data, p):
    c = np.exp(-2 * np.pi * p["freq"] / p["fs"])
    return [lfilter([c, -c], [1.0, -c], x) for x in data]


def alias(data, p):
    fs, f0 = p["fs"], p["f0"]
    out = []
    for x in data:
        n = len(x)
        spectrum = np.abs(np.fft.rfft(x * blackmanharris(n))) ** 2
        freqs = np.fft.rfftfreq(n, 1 / fs)
        keep = np.ones(len(freqs), dtype=bool)
        width = 8 * fs / n  # the window's main lobe and some skirt
        keep &= freqs > width
        for h in np.arange(f0, fs / 2, f0):
            keep &= np.abs(freqs - h) > width
        out.append([10 * np.log10(np.sum(spectrum[keep]) / np.sum(spectrum))])
    return out


def main():
    model, src, dst = sys.argv[1:4]
    args = dict(a.split("=", 1) for a in sys.argv[4:])
    channels = int(args.pop("channels", "1"))
    p = {k: (v if k == "table" else float(v)) for k, v in args.items()}
    data = np.fromfile(src, dtype="<f4").astype(np.float64).reshape(channels, -1)

    if model == "functions":
        x = data[0]
        rows = [SHAPES[name](x) for name in SHAPES]
        rows += [SCALES.get(name, lambda v: np.maximum(np.abs(v), np.abs(SHAPES[name](v))))(x) for name in SHAPES]
        out = rows
    elif model == "shapefx":
        out = shapefx(data, p)
    elif model == "onepole":
        out = onepole(data, p)
    elif model == "alias":
        out = alias(data, p)
    else:
        sys.exit("unknown model " + model)

    np.asarray(out, dtype="<f8").tofile(dst)


if __name__ == "__main__":
    main()
