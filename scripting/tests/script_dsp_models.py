"""Independent references for the scripts' DSP modules (scipy and numpy), in the form of
quor::test::runPythonModel: MODEL INPUT OUTPUT key=value...

INPUT is raw float32 samples, OUTPUT receives float64 values.

- biquad mode= fs= f= q= gain=: the input filtered by scipy.signal.lfilter with the
  coefficients of Robert Bristow-Johnson's audio EQ cookbook (modes 0 low pass, 1 high
  pass, 2 band pass with 0 dB peak, 3 notch, 4 peak, 5 low shelf, 6 high shelf).
- freqz mode= fs= f= q= gain= at=f1,f2,...: the magnitude in dB of the same filter at
  each frequency (scipy.signal.freqz); the input is ignored.
- bestlag n= from= maxlag=: the input holds x (n samples) then y (n samples); gives the
  lag (0..maxlag) at which y[i] best matches x[i - lag] for i >= from (largest normalised
  cross-correlation).
"""
import sys

import numpy as np
from scipy import signal


def cookbook(mode, fs, f, q, gain):
    w0 = 2 * np.pi * f / fs
    cw, sw = np.cos(w0), np.sin(w0)
    alpha = sw / (2 * q)
    A = 10 ** (gain / 40)
    s = 2 * np.sqrt(A) * alpha
    if mode == 0:
        b, a = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif mode == 1:
        b, a = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif mode == 2:
        b, a = [alpha, 0, -alpha], [1 + alpha, -2 * cw, 1 - alpha]
    elif mode == 3:
        b, a = [1, -2 * cw, 1], [1 + alpha, -2 * cw, 1 - alpha]
    elif mode == 4:
        b, a = [1 + alpha * A, -2 * cw, 1 - alpha * A], [1 + alpha / A, -2 * cw, 1 - alpha / A]
    elif mode == 5:
        b = [A * ((A + 1) - (A - 1) * cw + s), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - s)]
        a = [(A + 1) + (A - 1) * cw + s, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - s]
    elif mode == 6:
        b = [A * ((A + 1) + (A - 1) * cw + s), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - s)]
        a = [(A + 1) - (A - 1) * cw + s, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - s]
    else:
        raise SystemExit("unknown mode %d" % mode)
    return np.array(b) / a[0], np.array(a) / a[0]


def filter_args(p):
    return int(p["mode"]), float(p["fs"]), float(p["f"]), float(p["q"]), float(p["gain"])


def main():
    model, in_path, out_path = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])
    x = np.fromfile(in_path, dtype="<f4").astype(np.float64)

    if model == "biquad":
        b, a = cookbook(*filter_args(p))
        y = signal.lfilter(b, a, x)
    elif model == "freqz":
        mode, fs, f, q, gain = filter_args(p)
        b, a = cookbook(mode, fs, f, q, gain)
        at = np.array([float(v) for v in p["at"].split(",")])
        _, h = signal.freqz(b, a, worN=2 * np.pi * at / fs)
        y = 20 * np.log10(np.abs(h))
    elif model == "bestlag":
        n, start, maxlag = int(p["n"]), int(p["from"]), int(p["maxlag"])
        xs, ys = x[:n], x[n:2 * n]
        scores = []
        for lag in range(maxlag + 1):
            a, b = ys[start:], xs[start - lag:n - lag]
            scores.append(np.dot(a, b) / (np.linalg.norm(a) * np.linalg.norm(b) + 1e-30))
        y = np.array([float(np.argmax(scores)), max(scores)])
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(y, dtype=np.float64).tofile(out_path)


if __name__ == "__main__":
    main()
