"""Independent checks of the script modules' audio, used by the scripting tests.

peaks <file> <rate> <count>: the strongest spectral peaks of a float32 little-endian
signal (Hann window, parabolic interpolation of the log magnitude), printed as one
frequency in Hz per line, lowest first.
"""

import sys

import numpy as np


def peaks(path, rate, count):
    x = np.fromfile(path, dtype="<f4").astype(np.float64)
    w = np.hanning(len(x))
    spectrum = np.abs(np.fft.rfft(x * w))
    log = np.log(spectrum + 1e-12)
    candidates = [k for k in range(1, len(spectrum) - 1)
                  if spectrum[k] > spectrum[k - 1] and spectrum[k] >= spectrum[k + 1]]
    candidates.sort(key=lambda k: spectrum[k], reverse=True)
    found = []
    for k in candidates[:count]:
        a, b, c = log[k - 1], log[k], log[k + 1]
        offset = 0.5 * (a - c) / (a - 2 * b + c)
        found.append((k + offset) * rate / len(x))
    for f in sorted(found):
        print("%.4f" % f)


if __name__ == "__main__":
    if sys.argv[1] == "peaks":
        peaks(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit("unknown command " + sys.argv[1])
