#!/usr/bin/env python3
"""Reference convolutions for the convolver tests.

usage: convolution_models.py fftconvolve INPUT.f32 IR.f32 OUT.f64
       Full convolution of the input with the impulse by scipy, cut to the input's length.
       convolution_models.py fftconvolve_sanitised INPUT.f32 IR.f32 OUT.f64
       The same with the impulse cleaned as the convolution effect cleans it.
       convolution_models.py sox INPUT.f32 IR.f32 OUT.f64
       The convolution by sox's fir effect (the impulse as its coefficient file), moved
       back by the (taps - 1) / 2 samples sox advances it; the first samples are 0.
"""
import sys
import numpy as np
from scipy.signal import fftconvolve


def main():
    model, inp, ir, out = sys.argv[1:5]
    x = np.fromfile(inp, dtype=np.float32).astype(np.float64)
    h = np.fromfile(ir, dtype=np.float32).astype(np.float64)
    if model == "fftconvolve_sanitised":
        # The convolution effect's impulse clean-up: non-normal samples become 0, then
        # each sample is rounded through (x + 0.1) - 0.1 in single precision.
        h32 = np.fromfile(ir, dtype=np.float32)
        h32 = np.where(np.isfinite(h32) & (np.abs(h32) >= np.finfo(np.float32).tiny), h32, np.float32(0))
        h32 = (h32 + np.float32(0.1)).astype(np.float32) - np.float32(0.1)
        h = h32.astype(np.float32).astype(np.float64)
    elif model == "sox":
        import os, subprocess, tempfile
        with tempfile.TemporaryDirectory() as d:
            coefs, out32 = os.path.join(d, "h.txt"), os.path.join(d, "y.f32")
            np.savetxt(coefs, h, fmt="%.9g")
            subprocess.run(["sox", "-t", "f32", "-r", "44100", "-c", "1", inp, "-t", "f32", out32, "fir", coefs], check=True)
            ys = np.fromfile(out32, dtype=np.float32).astype(np.float64)
        shift = (len(h) - 1) // 2
        y = np.zeros(len(x))
        y[shift:] = ys[: len(x) - shift]
        y.astype(np.float64).tofile(out)
        return
    elif model != "fftconvolve":
        raise SystemExit("unknown model " + model)
    y = fftconvolve(x, h)[: len(x)]
    y.astype(np.float64).tofile(out)


if __name__ == "__main__":
    main()
