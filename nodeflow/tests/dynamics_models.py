#!/usr/bin/env python3
"""Reference models in numpy of the dynamics nodes, written from their equations, for the
dynamics node tests.

usage: dynamics_models.py MODEL IN.f32 OUT.f64 key=value ...

IN holds the frames of a stereo signal interleaved (left, right, left, right, ...).
OUT receives, per frame, the processed left and right samples and the gain:
(left0, right0, gain0, left1, ...).

gate, comp, limiter: rate, threshold (dB), attack, release (ms), ratio (r : 1, comp only).
updown: rate, low, high (dB), lowratio, highratio, knee, attack, release, rms (0/1).
follower: rate, attack, release, process (0/1); the gain column holds the level.
"""
import sys
import numpy as np

DC = 1.0e-25


def parse(argv):
    return dict(a.split("=", 1) for a in argv)


def time_coef(ms, rate):
    return np.exp(-1000.0 / (max(ms, 0.01) * rate))


def to_linear(db):
    return 0.0 if db <= -100.0 else 10.0 ** (db / 20.0)


def gate(x, p):
    rate = float(p["rate"]); thr = to_linear(float(p["threshold"]))
    att, rel = time_coef(float(p["attack"]), rate), time_coef(float(p["release"]), rate)
    env = DC
    out = np.zeros((len(x), 3))
    for i, (l, r) in enumerate(x):
        key = max(abs(l), abs(r))
        target = (1.0 if key > thr else 0.0) + DC
        c = att if target > env else rel
        env = (env - target) * c + target
        g = env - DC
        out[i] = (l * g, r * g, g)
    return out


def comp(x, p):
    rate = float(p["rate"]); thr = float(p["threshold"]); slope = 1.0 / float(p["ratio"])
    att, rel = time_coef(float(p["attack"]), rate), time_coef(float(p["release"]), rate)
    env = DC
    out = np.zeros((len(x), 3))
    for i, (l, r) in enumerate(x):
        key = max(abs(l), abs(r))
        key_db = max(-100.0, 20.0 * np.log10(key + 1.0e-25))
        over = max(0.0, key_db - thr)
        c = att if over > env else rel
        env = over + c * (env - over)
        g_db = env * (slope - 1.0)
        g = 0.0 if g_db <= -100.0 else 10.0 ** (g_db / 20.0)
        out[i] = (l * g, r * g, g)
    return out


def limiter(x, p):
    rate = float(p["rate"]); thr = to_linear(float(p["threshold"]))
    a_ms, r_ms = max(float(p["attack"]), 0.02), max(float(p["release"]), 0.01)
    att, rel = 0.01 ** (1000.0 / (a_ms * rate)), 0.01 ** (1000.0 / (r_ms * rate))
    hold = int(min(4095, np.floor(rate * a_ms / 1000.0)))
    env = peak = thr
    timer = 0
    ring = np.zeros((4096, 2)); w = 0
    out = np.zeros((len(x), 3))
    for i, (l, r) in enumerate(x):
        key = max(abs(l), abs(r), thr)
        timer += 1
        if timer >= hold or peak < key:
            peak, timer = key, 0
        c = att if peak > env else rel
        env = (env - peak) * c + peak
        g = thr / env if env > 0 else 0.0
        dl, dr = ring[(w - hold) & 4095]
        ring[w] = (l, r); w = (w + 1) & 4095
        out[i] = (dl * g, dr * g, g)
    return out


def updown(x, p):
    f = np.float32
    rate = float(p["rate"])
    L, H = f(to_linear(float(p["low"]))), f(to_linear(float(p["high"])))
    rL, rH = f(float(p["lowratio"])), f(float(p["highratio"]))
    knee = f(float(p["knee"]))
    n = int(round(rate * 0.03)); window = np.zeros(n); pos = 0; total = 0.0
    rms = p.get("rms", "0") == "1"

    def coef(ms):
        s = ms * rate * 0.001
        return np.exp(np.log(0.01) / s) if s > 0 else 0.0

    ac, rc = coef(float(p["attack"])), coef(float(p["release"]))
    near = f(7.943284e-5)

    def curve(v):
        v = f(v)
        k = min(knee, (H - L) * f(0.5)); h = k * f(0.5)
        if abs(v - L) < h:
            d = v - L - h
            return v - d * d * (f(1) / rL - f(1)) / (f(2) * k)
        if v < L - h:
            y = max(f(0), (v - L) / rL + L)
            if v < near:
                a = v / near
                return (f(1) - a) * v + a * y
            return y
        if abs(v - H) < h:
            d = v - H + h
            return min(f(1), d * d * (f(1) / rH - f(1)) / (f(2) * k) + v)
        if v > H + h:
            return min(f(1), (v - H) / rH + H)
        return v

    e = 0.0
    out = np.zeros((len(x), 3))
    for i, (l, r) in enumerate(x):
        level = max(abs(l), abs(r))
        if rms:
            sq = level * level
            total = max(0.0, total - window[pos] + sq)
            window[pos] = sq; pos = (pos + 1) % n
            level = np.sqrt(total * float(f(1.0 / n)))
        if float(L) > level and level > e:
            e = level
        else:
            e = level + (ac if level > e else rc) * (e - level)
        y = curve(e)
        g = float(np.clip(f(y) / f(e), -24, 24)) if e > 0 else 0.0
        out[i] = (l * g, r * g, g)
    return out


def follower(x, p):
    rate = float(p["rate"])

    def coef(ms):
        s = ms * rate * 0.001
        return np.exp(np.log(0.01) / s) if s > 0 else 0.0

    ac, rc = coef(float(p["attack"])), coef(float(p["release"]))
    process = p.get("process", "0") == "1"
    e = 0.0
    out = np.zeros((len(x), 3))
    for i, (l, r) in enumerate(x):
        level = max(abs(l), abs(r))
        e = level + (e - level) * (ac if level > e else rc)
        out[i] = (e, e, e) if process else (l, r, e)
    return out


def main():
    model, inp, out = sys.argv[1:4]
    p = parse(sys.argv[4:])
    x = np.fromfile(inp, dtype=np.float32).astype(np.float64).reshape(-1, 2)
    y = {"gate": gate, "comp": comp, "limiter": limiter, "updown": updown, "follower": follower}[model](x, p)
    y.astype(np.float64).tofile(out)


if __name__ == "__main__":
    main()
