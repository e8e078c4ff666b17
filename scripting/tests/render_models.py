"""Independent spectrum readings of rendered audio (numpy), in the form of
quor::test::runPythonModel: MODEL INPUT OUTPUT key=value...

INPUT is raw float32 samples, OUTPUT receives float64 values.

- peaks start= end= count= rate=: the frequencies in Hz of the count strongest peaks of the
  Hann-windowed numpy.fft.rfft of INPUT[start:end] (local maxima of the magnitude, each
  refined by a parabola through the log magnitudes of its bin and the two beside it), in
  rising order.
"""
import sys

import numpy as np


def peaks(x, count, rate):
    w = np.hanning(len(x))
    m = np.abs(np.fft.rfft(x * w))
    is_peak = (m[1:-1] > m[:-2]) & (m[1:-1] >= m[2:])
    bins = np.nonzero(is_peak)[0] + 1
    strongest = bins[np.argsort(m[bins])[::-1][:count]]
    result = []
    for k in strongest:
        a, b, c = np.log(m[k - 1] + 1e-30), np.log(m[k] + 1e-30), np.log(m[k + 1] + 1e-30)
        shift = 0.5 * (a - c) / (a - 2.0 * b + c) if a - 2.0 * b + c != 0 else 0.0
        result.append((k + shift) * rate / len(x))
    return sorted(result)


def main():
    model, in_path, out_path = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])
    x = np.fromfile(in_path, dtype="<f4").astype(np.float64)

    if model == "peaks":
        out = peaks(x[int(p["start"]):int(p["end"])], int(p["count"]), float(p["rate"]))
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(out, dtype="<f8").tofile(out_path)


if __name__ == "__main__":
    main()
