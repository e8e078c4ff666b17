#!/usr/bin/env python3
"""Reference spectra for the analyser tests.

usage: analyser_models.py rfft IN.f32 OUT.f64 window=NAME n=SIZE
       The magnitudes |rfft(x * w)| / n of bins 0 .. n/2 - 1 of the first n samples, w the
       symmetric scipy window of that name scaled to a mean of 1 ("boxcar" for none).
"""
import sys
import numpy as np
from scipy.signal import get_window


def main():
    model, inp, out = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])
    if model != "rfft":
        raise SystemExit("unknown model " + model)
    n = int(p["n"])
    x = np.fromfile(inp, dtype=np.float32).astype(np.float64)[:n]
    w = get_window(p.get("window", "boxcar"), n, fftbins=False)
    w = w * (n / w.sum())
    m = np.abs(np.fft.rfft(x * w))[: n // 2] / n
    m.astype(np.float64).tofile(out)


if __name__ == "__main__":
    main()
