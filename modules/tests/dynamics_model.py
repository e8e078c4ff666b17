"""Reference model of the dynamics effect's three stages (gate, compressor in dB, look-ahead
limiter with hold), written from their documented laws in double precision, with the
effect's float32 storage between stages.

Usage: dynamics_model.py INPUT OUTPUT key=value ...
INPUT holds two float32 channels one after the other (n samples each); OUTPUT is written
the same way as float64.
"""
import sys

import numpy as np


def f32(x):
    return float(np.float32(x))


def linear(db):
    return 0.0 if db <= -100 else 10 ** (db / 20)


def gate(L, R, fs, thresh, attack, release):
    T = linear(thresh)
    ca = np.exp(-1000 / (max(attack, 0.01) * fs))
    cr = np.exp(-1000 / (max(release, 0.01) * fs))
    env = 1e-25
    for i in range(len(L)):
        key = max(abs(L[i]), abs(R[i]))
        target = (1.0 if key > T else 0.0) + 1e-25
        c = ca if target > env else cr
        env = (env - target) * c + target
        g = env - 1e-25
        L[i], R[i] = f32(L[i] * g), f32(R[i] * g)


def compressor(L, R, fs, thresh, ratio, attack, release, makeup):
    ca = np.exp(-1000 / (max(attack, 0.01) * fs))
    cr = np.exp(-1000 / (max(release, 0.01) * fs))
    slope = 1 / ratio if ratio > 0 else 1.0
    env = 1e-25
    for i in range(len(L)):
        key = max(abs(L[i]), abs(R[i]))
        over = max(0.0, max(-100.0, 20 * np.log10(key + 1e-25)) - thresh)
        c = ca if over > env else cr
        env = over + c * (env - over)
        gdb = env * (slope - 1)
        g = 0.0 if gdb <= -100 else 10 ** (gdb / 20)
        L[i], R[i] = f32(L[i] * g), f32(R[i] * g)
    if makeup:
        mk = f32(linear(-(thresh * (1 - 1 / (1 / slope)))))
        for i in range(len(L)):
            L[i], R[i] = f32(L[i] * mk), f32(R[i] * mk)


def limiter(L, R, fs, thresh, attack, release, hold):
    T = linear(thresh)
    ca = 0.01 ** (1000 / (max(attack, 0.02) * fs))
    cr = 0.01 ** (1000 / (max(release, 0.01) * fs))
    env = peak = T
    timer = 0
    w = 0
    ring = np.zeros((2, 4096))
    for i in range(len(L)):
        key = max(abs(L[i]), abs(R[i]), T)
        timer += 1
        if timer >= hold or peak < key:
            peak = key
            timer = 0
        c = ca if peak > env else cr
        env = (env - peak) * c + peak
        g = T / env if env > 0 else 0.0
        r = (w - hold) & 4095
        dl, dr = ring[0][r], ring[1][r]
        ring[0][w], ring[1][w] = L[i], R[i]
        w = (w + 1) & 4095
        L[i], R[i] = f32(g * dl), f32(g * dr)


def main():
    src, dst = sys.argv[1:3]
    p = {k: float(v) for k, v in (arg.split("=", 1) for arg in sys.argv[3:])}
    x = np.fromfile(src, dtype="<f4").astype(np.float64)
    n = len(x) // 2
    L, R = list(x[:n]), list(x[n:])
    fs = p["fs"]
    if p.get("gate", 0):
        gate(L, R, fs, p["gate_thresh"], p["gate_attack"], p["gate_release"])
    if p.get("comp", 0):
        compressor(L, R, fs, p["comp_thresh"], p["comp_ratio"], p["comp_attack"], p["comp_release"], p.get("comp_makeup", 0))
    if p.get("limiter", 0):
        limiter(L, R, fs, p["lim_thresh"], p["lim_attack"], p["lim_release"], int(p["lim_hold"]))
    np.array(L + R, dtype="<f8").tofile(dst)


if __name__ == "__main__":
    main()
