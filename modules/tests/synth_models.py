"""Reference models of the sound generators, written with numpy from their documented laws,
so the C++ synths are checked against an independent implementation. The band-limited
oscillator's waveforms come from the oscillator model (dsp_library/tests/oscillator_models.py).

Usage: synth_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT is raw little-endian float32 (may be empty); OUTPUT is raw little-endian float64.

Models:
  sine       n samples of sin(2 pi f i / sr), saturated with (k + 1) x / (|x| k + 1) when k > 0.
  wavesynth  the two-oscillator voice: frequencies f1, f2 (Hz), waveforms w1, w2, pulse widths
             pw1, pw2, mix, pans pan1, pan2 (-100..100), second (0/1), sync (0/1), sr, n;
             writes n left samples, then n right samples.
  wavetable  input = the tables (amount x length float32, back to back); linear reads of the
             blend at index (0..1) with phase increment inc (table samples per sample), n.
  tables     a sine and a saw table of n values (float32), back to back.
  alias      input = a signal at fs with fundamental f0; writes the power outside DC and the
             harmonics below fs / 2 relative to the total, in dB (Blackman-Harris window,
             8 bins around each harmonic count as harmonic).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "dsp_library", "tests"))
import oscillator_models as osc  # noqa: E402

f32 = np.float32


def sine(p, _):
    n = int(p["n"])
    sr = float(p["sr"])
    f = float(p["freq"])
    k = float(p.get("k", 0))
    x = np.sin(2 * np.pi * f * np.arange(n) / sr)
    if k > 0:
        x = (k + 1) * x / (np.abs(x) * k + 1)
    return x


def pan_gains(pan):
    c = f32(min(max(pan / 100.0, -1.0), 1.0))
    if pan == 0:
        return f32(1), f32(1)
    quarter = f32(np.pi) / f32(4)
    return (f32(np.cos((c + f32(1)) * quarter)) * f32(np.sqrt(2)),
            f32(np.sin((c + f32(1)) * quarter)) * f32(np.sqrt(2)))


def wavesynth(p, _):
    n = int(p["n"])
    sr = float(p["sr"])
    dt1 = float(p["f1"]) / sr
    dt2 = float(p["f2"]) / sr
    w1, w2 = int(p["w1"]), int(p["w2"])
    pw1, pw2 = float(p.get("pw1", 0.5)), float(p.get("pw2", 0.5))
    mix = f32(p["mix"])
    second = int(p["second"])
    sync = int(p["sync"])

    t1 = np.empty(n)
    t2 = np.empty(n)
    a, b = 0.0, 0.0
    for i in range(n):
        t1[i], t2[i] = a, b
        old = a
        a = osc.frac(a + dt1)
        wrapped = a < old
        b = 0.0 if (sync and wrapped) else osc.frac(b + dt2)

    def shape(w, t, dt, pw):
        v = np.sin(2 * np.pi * t) if dt >= 0.25 else osc.waveform(w, t, dt, pw)
        scale = 0.5 if (w == 8 and dt < 0.25) else 1.0
        return (v * scale).astype(np.float32).astype(np.float64)

    v1 = shape(w1, t1, dt1, pw1)
    l1, r1 = pan_gains(float(p["pan1"]))
    if not second:
        return np.concatenate([v1 * l1, v1 * r1])
    v2 = shape(w2, t2, dt2, pw2)
    l2, r2 = pan_gains(float(p["pan2"]))
    x = v1 * (1 - float(mix))
    y = v2 * float(mix)
    return np.concatenate([x * l1 + y * l2, x * r1 + y * r2])


def wavetable(p, data):
    amount = int(p["amount"])
    tables = data.astype(np.float64).reshape(amount, -1)
    length = tables.shape[1]
    index = float(p["index"]) * (amount - 1)
    lo = int(np.floor(index))
    hi = min(lo + 1, amount - 1)
    alpha = index - lo
    table = tables[lo] * (1 - alpha) + tables[hi] * alpha
    inc = float(p["inc"])
    n = int(p["n"])
    pos = np.arange(n) * inc % length
    i0 = np.floor(pos).astype(int)
    fr = pos - i0
    return table[i0] * (1 - fr) + table[(i0 + 1) % length] * fr


def alias(p, x):
    fs = float(p["fs"])
    f0 = float(p["f0"])
    x = x.astype(np.float64)
    n = len(x)
    k = np.arange(n)
    a = [0.35875, 0.48829, 0.14128, 0.01168]
    w = a[0] - a[1] * np.cos(2 * np.pi * k / n) + a[2] * np.cos(4 * np.pi * k / n) - a[3] * np.cos(6 * np.pi * k / n)
    power = np.abs(np.fft.rfft(x * w)) ** 2
    harmonic = np.zeros(len(power), dtype=bool)
    harmonic[:9] = True
    h = 1
    while h * f0 < fs / 2:
        centre = int(round(h * f0 * n / fs))
        harmonic[max(0, centre - 8):centre + 9] = True
        h += 1
    return np.array([10 * np.log10(power[~harmonic].sum() / power.sum())])


def tables(p, _):
    """A sine and a falling saw of n values each (one cycle), the saw as the naive ramp."""
    n = int(p["n"])
    j = np.arange(n)
    return np.concatenate([np.sin(2 * np.pi * j / n), 1.0 - 2.0 * j / n]).astype(np.float32).astype(np.float64)


def main():
    model, src, dst = sys.argv[1:4]
    p = dict(arg.split("=", 1) for arg in sys.argv[4:])
    x = np.fromfile(src, dtype="<f4")
    models = {"sine": sine, "wavesynth": wavesynth, "wavetable": wavetable, "alias": alias, "tables": tables}
    np.asarray(models[model](p, x), dtype="<f8").tofile(dst)


if __name__ == "__main__":
    main()
