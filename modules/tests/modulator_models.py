"""Reference models of the modulators, written from their documented laws with numpy, so the
C++ modulators are checked against an independent implementation. Recursions run sample by
sample in float32 where the modulators compute in single precision (a slow recursion in
float64 would drift from them by more than the tolerance).

Usage: modulator_models.py MODEL INPUT OUTPUT [key=value ...]
INPUT is raw little-endian float32 (the model's input values, may be empty); OUTPUT is raw
little-endian float64.

Models:
  lfo        the LFO's raw output (before the chain's mode application): wave 1..7, mode
             0/1/2, bipolar, freq (Hz), fm (frequency chain factor), fade (ms), smooth (ms),
             intensity (intensity chain constant), loop, offset, points (custom table
             "x:y,x:y..."), steps ("v,v,..."), sr, n. With cycles=1 it writes the cycle index
             of every sample instead.
  control    the smoothed control value: input = pairs (block length, target); smooth, sr.
  keytable   the note-number modulator: the table (points) at note / 127 for notes 0..127.
  ahdsr      one AHDSR voice: attack, level (gain), hold, decay, sustain (gain), release (ms),
             attackcurve, decaycurve, factors "a,l,d,s,r" of the chains, sr, n, off (sample
             of the note-off).
  tablesteps the table envelope's position steps and a release: attack, release (ms), sr,
             start (release start value), rfactor; writes [step, release values...].
  glide      the event-data envelope's linear glide: input = pairs (block length, target),
             smooth (ms), sr.
  mpe        one MPE voice: input = pairs (block length, gesture value), read through the
             default table (the first pair is the start value, not through the table); smooth (ms),
             sr, start.
"""
import sys

import numpy as np

f32 = np.float32
TABLE = 512


def parse_points(text):
    pts = []
    for item in text.split(","):
        x, y = item.split(":")
        pts.append((float(x), float(y)))
    return pts


def lookup_from_points(pts):
    xs = np.array([p[0] for p in pts])
    ys = np.array([p[1] for p in pts])
    c = np.arange(TABLE) / (TABLE - 1)
    return np.interp(c, xs, ys).astype(np.float32)


def table_read(lookup, position):
    """The 512-point lookup at a normalised position: linear, clamped at both ends."""
    p = max(0.0, position * TABLE)
    if p >= TABLE - 1:
        return f32(lookup[TABLE - 1])
    i = int(p)
    f = f32(p - i)
    return f32((f32(1) - f) * lookup[i] + f * lookup[i + 1])


def shared_tables():
    j = np.arange(TABLE, dtype=np.float32)
    cos = np.cos((j * f32(np.pi) / f32(256)).astype(np.float64)).astype(np.float32)
    sine = (f32(0.5) * cos + f32(0.5)).astype(np.float32)
    tri = np.where(j < 256, f32(1) - f32(2) * j / f32(512), f32(2) * j / f32(512) - f32(1)).astype(np.float32)
    saw = (j / f32(512)).astype(np.float32)
    square = np.where(j < 256, f32(1), f32(0)).astype(np.float32)
    return {1: sine, 2: tri, 3: saw, 4: square}


def smoother_coefficient(ms, sr):
    # The argument in float32 as the smoother forms it; exp correctly rounded (as expf is).
    arg = f32(f32(-6.2831855) * (f32(1000) / f32(ms)) / f32(sr))
    return f32(np.exp(np.float64(arg)))


def smooth(values, ms, sr, y=0.0):
    if ms == 0:
        return values
    x = smoother_coefficient(ms, sr)
    a0 = f32(1) - x
    b0 = -x
    y = f32(y)
    out = np.empty(len(values), dtype=np.float32)
    for i, v in enumerate(values):
        y = f32(f32(v) * a0 - b0 * y)
        out[i] = y
    return out


def lfo(p):
    sr = float(p["sr"])
    n = int(p["n"])
    wave = int(p.get("wave", 1))
    mode = int(p.get("mode", 0))
    bipolar = int(p.get("bipolar", 0))
    freq = float(p.get("freq", 3))
    fm = float(np.float32(p.get("fm", 1)))
    fade_ms = float(np.float32(p.get("fade", 0)))
    smooth_ms = float(p.get("smooth", 0))
    intensity = f32(p.get("intensity", 1))
    loop = int(p.get("loop", 1))
    offset = float(np.float32(p.get("offset", 0)))

    tables = shared_tables()
    if wave == 6:
        table = lookup_from_points(parse_points(p["points"]))
    else:
        table = tables.get(wave, tables[1])
    steps = [f32(v) for v in p["steps"].split(",")] if "steps" in p else [f32(1)]

    inc = freq * fm / sr * TABLE
    if fade_ms == 0:
        c, b = f32(0), f32(1)
    else:
        r = float(f32(0.3))
        c = f32(np.exp(-np.log((1 + r) / r) / max(sr * 0.001 * fade_ms, 1e-6)))
        b = f32((f32(1) - c) * (f32(1) + f32(0.3)))

    absolute = offset * TABLE
    cycles = int(np.floor(absolute / TABLE))
    phase = absolute - cycles * TABLE
    cycle_index = 0
    fade = f32(0)
    held = f32(-1)
    step_index = 0
    step_value = f32(1) - steps[0]
    out = np.empty(n, dtype=np.float32)
    cycle_out = np.empty(n)

    for s in range(n):
        new_cycle = cycles + int(np.floor((phase + inc) / TABLE))
        changed = new_cycle != cycle_index
        cycle_index = new_cycle
        cycle_out[s] = cycle_index

        if wave == 7:
            if not changed:
                g = step_value
            else:
                count = len(steps)
                if loop or step_index != count - 1:
                    step = cycle_index % count
                    new = f32(1) - steps[step]
                    g = f32(f32(0.5) * new + f32(0.5) * step_value)
                    step_index = step
                    step_value = new
                else:
                    if held < 0:
                        held = f32(1) - steps[count - 1]
                    g = held
                    step_value = held
        elif wave == 6 and not loop and (cycles > 0 or phase > 511):
            if held < 0:
                held = table[TABLE - 1]
            g = f32(1) - held
        else:
            i = int(phase)
            f = f32(phase - i)
            h = f32((f32(1) - f) * table[i % TABLE] + f * table[(i + 1) % TABLE])
            g = f32(1) - h

        fade = f32(min(1.0, max(0.0, f32(c * fade + b))))
        m = fade
        if mode == 0:
            v = f32(1) - m * g
        else:
            v = f32(f32(0.5) * (f32(1) - m) + m * g) if bipolar else f32(m * g)
        out[s] = v

        phase += inc
        wraps = int(np.floor(phase / TABLE))
        if wraps != 0:
            phase -= wraps * TABLE
            cycles += wraps

    if "cycles" in p:
        return cycle_out

    out = smooth(out, smooth_ms, sr)

    i = intensity
    if mode == 0:
        out = (f32(1) - i + i * out).astype(np.float32)
    elif bipolar:
        out = (f32(0.5) * (f32(1) - i) + i * out).astype(np.float32)
    else:
        out = (i * out).astype(np.float32)

    return out.astype(np.float64)


def pairs(data):
    return [(int(data[k]), f32(data[k + 1])) for k in range(0, len(data), 2)]


def control(p, data):
    sr = float(p["sr"])
    ms = float(p.get("smooth", 0))
    current = f32(p.get("start", 1))
    out = []
    y = current
    x = smoother_coefficient(ms, sr) if ms != 0 else f32(0)
    for length, target in pairs(data):
        if abs(f32(target - current)) < f32(0.001):
            out.extend([target] * length)
            current = target
            y = target
            continue
        block = []
        for _ in range(length):
            if ms != 0:
                y = f32(target * (f32(1) - x) + x * y)
                v = y
            else:
                v = target
            block.append(v)
        current = block[-1]
        out.extend(block)
    return np.array(out, dtype=np.float64)


def keytable(p):
    lookup = lookup_from_points(parse_points(p["points"]))
    return np.array([table_read(lookup, note / 127.0) for note in range(128)], dtype=np.float64)


def attack_curve_base(x):
    x = f32(x)
    if x > f32(0.5001):
        return f32((x - f32(0.5)) * f32(2) * f32(100))
    if x < f32(0.4999):
        return f32(f32(1) / ((f32(1) - f32(2) * x) * f32(100)))
    return f32(1.2)


def coefficient(sr, ms, ratio):
    samples = sr * 0.001 * ms
    if samples <= 0:
        return f32(0)
    return f32(min(1.0, np.exp(-np.log((ratio + 1) / ratio) / samples)))


def ahdsr(p):
    sr = float(p["sr"])
    n = int(p["n"])
    off = int(p.get("off", n))
    fa, fl, fd, fs, fr = [float(v) for v in p.get("factors", "1,1,1,1,1").split(",")]
    attack = f32(f32(p["attack"]) * f32(fa)) if fa != 1 else f32(p["attack"])
    level = f32(f32(p["level"]) * f32(fl))
    hold = float(p["hold"])
    decay_ms = float(p["decay"])
    sustain_base = f32(p["sustain"])
    release_ms = float(p["release"])
    ratio = max(1e-7, float(np.float32(np.float32(p.get("decaycurve", 0)) * np.float32(0.0001))))
    ratio = f32(ratio)
    sus = f32(f32(fs) * sustain_base)

    c = attack_curve_base(p.get("attackcurve", 0))
    if attack >= 1:
        samples = sr * float(attack) / 1000.0
        coef = f32(float(c) ** (1.0 / samples))
        if abs(c - f32(1)) < 1e-3 or coef == f32(1):
            a_coef, a_base = f32(1), f32(float(level) / samples)
        else:
            a_coef = coef
            a_base = f32((coef - f32(1)) / (c - f32(1)) * level)
    else:
        a_coef, a_base = f32(0), f32(1)

    d_time = float(f32(f32(decay_ms) * f32(fd))) if fd != 1 else decay_ms
    d_coef = coefficient(sr, d_time, float(ratio))
    d_base = f32((sus - ratio) * (f32(1) - d_coef))
    r_time = float(f32(f32(release_ms) * f32(fr))) if fr != 1 else release_ms
    r_coef = coefficient(sr, r_time, float(ratio))
    r_base = f32(-ratio * (f32(1) - r_coef))
    hold_samples = f32(f32(sr) / f32(1000) * f32(hold))

    stage = "attack"
    v = f32(0)
    hold_counter = 0
    out = np.zeros(n)
    for s in range(n):
        if s == off and stage != "idle":
            stage = "release"
        if stage == "attack":
            if float(p["attack"]) == 0:
                v = level
                hold_counter = 0
                stage = "hold"
            else:
                v = f32(a_coef * v + a_base)
                if level > sus:
                    if v >= level:
                        v = level
                        hold_counter = 0
                        stage = "hold"
                elif v >= sus:
                    v = sus
                    stage = "sustain"
            if stage != "hold" or float(p["attack"]) != 0:
                out[s] = v
                continue
        if stage == "hold":
            hold_counter += 1
            if f32(hold_counter) < hold_samples:
                v = level
                out[s] = v
                continue
            stage = "decay"
        if stage == "decay":
            v = f32(d_coef * v + d_base)
            if abs(f32(v - sus)) < f32(0.001):
                stage = "sustain" if sus != 0 else "idle"
                if sus == 0:
                    v = f32(0)
        elif stage == "sustain":
            v = sus
        elif stage == "release":
            v = f32(r_coef * v + r_base)
            if abs(v) < f32(0.001):
                v = f32(0)
                stage = "idle"
        out[s] = v
    return out


def tablesteps(p):
    sr = float(p["sr"])
    attack = float(p["attack"])
    release = float(p["release"])
    start = f32(p.get("start", 1))
    rfactor = f32(p.get("rfactor", 1))
    a_step = 512.0 / (attack * sr / 1000.0)
    r_step = f32(512.0 / (release * sr / 1000.0))
    lookup = lookup_from_points([(0.0, 1.0), (1.0, 0.0)])
    position = f32(0)
    values = []
    while True:
        position = f32(position + rfactor * r_step)
        if int(position) > 511:
            values.append(0.0)
            break
        values.append(float(f32(table_read(lookup, float(position) / 512.0) * start)))
    return np.array([a_step] + values, dtype=np.float64)


def glide(p, data):
    sr = float(p["sr"])
    ms = float(p["smooth"])
    steps = int(round(ms / (1000.0 / sr)))
    factor = f32(1.0 / steps) if steps > 0 else f32(0)
    current = f32(p.get("start", 0))
    target = current
    remaining = 0
    delta = f32(0)
    out = []
    for length, value in pairs(data):
        if value != target:
            target = value
            if steps > 0:
                remaining = steps
                delta = f32((value - current) * factor)
            else:
                current = value
                remaining = 0
        for _ in range(length):
            out.append(current)
            if remaining > 0:
                current = f32(current + delta)
                remaining -= 1
                if remaining == 0:
                    current = target
    return np.array([steps] + out, dtype=np.float64)


def mpe(p, data):
    sr = float(p["sr"])
    ms = float(p["smooth"])
    b = f32(np.exp(-2 * np.pi * (1000.0 / ms) / sr)) if ms > 0 else f32(0)
    a = f32(1) - b
    y = f32(p.get("start", 0))
    identity = lookup_from_points([(0.0, 0.0), (1.0, 1.0)])
    out = []
    for k, (length, value) in enumerate(pairs(data)):
        # Gesture values pass the modulator's table (here the default one); the first pair is
        # the voice's start value, which does not.
        scaled = f32(a * (value if k == 0 else table_read(identity, float(value))))
        for _ in range(length):
            y = f32(y * b + scaled)
            out.append(y)
    return np.array(out, dtype=np.float64)


def main():
    model, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
    params = dict(arg.split("=", 1) for arg in sys.argv[4:])
    data = np.fromfile(src, dtype="<f4") if src != "-" else np.zeros(0, dtype=np.float32)

    if model == "lfo":
        result = lfo(params)
    elif model == "control":
        result = control(params, data)
    elif model == "keytable":
        result = keytable(params)
    elif model == "ahdsr":
        result = ahdsr(params)
    elif model == "tablesteps":
        result = tablesteps(params)
    elif model == "glide":
        result = glide(params, data)
    elif model == "mpe":
        result = mpe(params, data)
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(result, dtype="<f8").tofile(dst)


if __name__ == "__main__":
    main()
