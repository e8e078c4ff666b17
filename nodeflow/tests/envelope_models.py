#!/usr/bin/env python3
"""Reference envelopes in numpy, written from the envelopes' equations, for the envelope
tests. The AHDSR recursions run in single precision, as the envelope keeps them.

usage: envelope_models.py MODEL OUT.f64 key=value ...

ahdsr: rate, attack, level, hold, decay, sustain, release, curve, ratio, length,
       gates ("sample:0|1,..."). Writes the value and the stage of every sample
       (value0, stage0, value1, stage1, ...).
simple_ar: rate, attack, release, curve, length, gates. Writes the values.
"""
import sys
import numpy as np

ATTACK, HOLD, DECAY, SUSTAIN, RETRIGGER, RELEASE, IDLE = range(7)


def parse(argv):
    p = {}
    for a in argv:
        k, v = a.split("=", 1)
        p[k] = v
    return p


def gates(text):
    out = {}
    for item in filter(None, text.split(",")):
        s, g = item.split(":")
        out[int(s)] = int(g)
    return out


def curve_base(x):
    if x > 0.5001:
        return (x - 0.5) * 200.0
    if x < 0.4999:
        return 1.0 / ((1.0 - 2.0 * x) * 100.0)
    return 1.2


def coef(rate, ms, r):
    n = rate * 0.001 * ms
    return 0.0 if n <= 0 else min(1.0, max(0.0, np.exp(-np.log((r + 1.0) / r) / n)))


def ahdsr(p):
    rate = float(p["rate"]); T = float(p["attack"]); L = float(p["level"])
    hold = float(p["hold"]); D = float(p["decay"]); S = float(p["sustain"])
    R = float(p["release"]); r = float(p.get("ratio", "1e-7"))
    c = curve_base(float(p["curve"])); n = int(p["length"]); g = gates(p.get("gates", ""))

    f = np.float32
    if T < 1.0:
        ac, ab = f(0.0), f(1.0)
    elif abs(c - 1.0) < 1e-3:
        ac, ab = f(1.0), f(L / (rate * T / 1000.0))
    else:
        ac = f(c ** (1.0 / (rate * T / 1000.0)))
        ab = f((ac - f(1.0)) / (f(c) - f(1.0)) * f(L))
    r = f(r)
    dc = f(coef(rate, D, r)); db = f((f(S) - r) * (f(1.0) - dc))
    rc = f(coef(rate, R, r)); rb = f(-r * (f(1.0) - rc))
    L, S = f(L), f(S)
    hold_samples = f(f(rate) / f(1000.0) * f(hold))

    out = np.zeros(2 * n)
    v, stage, counter = f(0.0), IDLE, 0
    for i in range(n):
        if i in g:
            if g[i]:
                stage = ATTACK if stage == IDLE else RETRIGGER
            elif stage != IDLE:
                stage = RELEASE
        if stage == RETRIGGER:
            stage = ATTACK
        if stage == ATTACK:
            v = ac * v + ab
            if L > S:
                if v >= L:
                    v, counter, stage = L, 0, HOLD
            elif v >= S:
                v, stage = S, SUSTAIN
        elif stage == HOLD:
            counter += 1
            if counter >= hold_samples:
                stage = DECAY
            else:
                v = L
        if stage == DECAY:
            v = dc * v + db
            if abs(v - S) < 0.001:
                stage = SUSTAIN if S > 0 else IDLE
                if S == 0:
                    v = f(0.0)
        elif stage == SUSTAIN:
            v = S
        elif stage == RELEASE:
            v = rc * v + rb
            if abs(v) < 0.001:
                v, stage = f(0.0), IDLE
        out[2 * i] = v
        out[2 * i + 1] = stage
    return out


def simple_ar(p):
    rate = float(p["rate"]); A = float(p["attack"]); R = float(p["release"])
    k = float(p["curve"]); n = int(p["length"]); g = gates(p.get("gates", ""))
    ac = np.exp(np.log(0.01) / (A * rate * 0.001)) if A > 0 else 0.0
    rc = np.exp(np.log(0.01) / (R * rate * 0.001)) if R > 0 else 0.0
    ad = 1.0 / (A * 0.001 * rate) if A * 0.001 * rate > 0 else 1.0
    rd = 0.9 / (R * 0.001 * rate) if R * 0.001 * rate > 0 else 1.0
    out = np.zeros(n)
    target, smoothing, lin, e, y = 0.0, False, 0.0, 0.0, 0.0
    for i in range(n):
        if i in g:
            t = 1.0 if g[i] else 0.0
            if t != target:
                target, smoothing = t, True
        if not smoothing:
            out[i] = target
            continue
        lin = min(lin + ad, 1.0) if target == 1.0 else max(lin - rd, 0.0)
        e = target + (e - target) * (ac if target > e else rc)
        l32 = float(np.float32(lin))
        if k == 0.5:
            y = l32
        elif k < 0.5:
            y = (1 - 2 * k) * e + 2 * k * l32
        else:
            f = (k - 0.5) * 2
            y = l32 ** 3.1415927 * f + (1 - f) * l32
        smoothing = abs(target - y) > 0.0001
        out[i] = y
    return out


def main():
    model, out = sys.argv[1], sys.argv[2]
    p = parse(sys.argv[3:])
    result = {"ahdsr": ahdsr, "simple_ar": simple_ar}[model](p)
    np.asarray(result, dtype=np.float64).tofile(out)


if __name__ == "__main__":
    main()
