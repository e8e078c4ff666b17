"""Independent references for the scripts' FFT object (numpy and scipy), in the form of
quor::test::runPythonModel: MODEL INPUT OUTPUT key=value...

INPUT is raw float32 samples, OUTPUT receives float64 values. Frames start every
round((1 - overlap) x size) samples (half-way cases to even, as Python rounds) while the
start lies inside the input; a frame past the end is padded with zeros. window= names a
window of scipy.signal.get_window in its symmetric form ("boxcar", "hann", "hamming",
"blackmanharris", "bartlett", "kaiser15" for a Kaiser window with beta 15). The first
frame's first half is left unwindowed.

- magnitudes size= overlap= window= db=0|1: per frame the size magnitudes |X[k]| x 2 / size
  of numpy.fft.rfft (bins 0 ... size/2, then the mirror size/2 - 1 ... 1), in dB floored at
  -100 with db=1.
- resynth size= overlap= window=: the overlap-add of irfft(|X| x size / 4 x e^(i arg X)) of
  every frame, over the input's length.
"""
import sys

import numpy as np
from scipy import signal


def window(name, n):
    if name == "kaiser15":
        return signal.get_window(("kaiser", 15.0), n, fftbins=False)
    return signal.get_window(name, n, fftbins=False)


def frames(x, size, overlap, w):
    hop = max(1, int(round((1.0 - overlap) * size)))
    # The first frame keeps its first half unwindowed: the signal starts at full level.
    first = w.copy()
    first[:size // 2] = 1.0
    for offset in range(0, len(x), hop):
        frame = np.zeros(size)
        part = x[offset:offset + size]
        frame[:len(part)] = part
        yield offset, np.fft.rfft(frame * (first if offset == 0 else w))


def main():
    model, in_path, out_path = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])
    x = np.fromfile(in_path, dtype="<f4").astype(np.float64)
    size, overlap = int(p["size"]), float(p["overlap"])
    w = window(p["window"], size)
    out = []

    if model == "magnitudes":
        for _, spectrum in frames(x, size, overlap, w):
            m = np.abs(spectrum) * 2.0 / size
            m = np.concatenate([m, m[1:size // 2][::-1]])
            if p.get("db") == "1":
                with np.errstate(divide="ignore"):
                    m = np.where(m > 0, np.maximum(-100.0, 20.0 * np.log10(m)), -100.0)
            out.append(m)
        out = np.concatenate(out)
    elif model == "resynth":
        y = np.zeros(len(x) + size)
        for offset, spectrum in frames(x, size, overlap, w):
            m = np.abs(spectrum) * 2.0 / size * size / 4.0
            y[offset:offset + size] += np.fft.irfft(m * np.exp(1j * np.angle(spectrum)), size)
        out = y[:len(x)]
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(out, dtype="<f8").tofile(out_path)


if __name__ == "__main__":
    main()
