"""Reference forward passes of small models, written with numpy from PyTorch's equations
(torch.nn.Linear, GRU and LSTM; gate orders r, z, n and i, f, g, o), so the C++ inference
is checked against an independent implementation.

Usage: neural_models.py MODEL SEED INPUT OUTPUT WEIGHTS
MODEL is dense (1-8-1 with tanh), gru (GRU(8) then Linear(8, 1)) or lstm (LSTM(8) then
Linear(8, 1)). The weights are drawn from a seeded generator as PyTorch would initialise
them (uniform in +-1/sqrt(fan)) and written to WEIGHTS as a state_dict-style JSON object
("<layer>.<name>": nested lists). INPUT is raw float32 samples (one input per step);
OUTPUT receives float64 outputs.
"""
import json
import sys

import numpy as np


def uniform(rng, shape, fan):
    # Rounded to float32, the precision the engine keeps its weights in.
    k = 1.0 / np.sqrt(fan)
    return rng.uniform(-k, k, size=shape).astype(np.float32).astype(np.float64)


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def linear(w, b, x):
    return w @ x + b


def main():
    model, seed, in_path, out_path, weights_path = sys.argv[1:6]
    rng = np.random.default_rng(int(seed))
    x = np.fromfile(in_path, dtype=np.float32).astype(np.float64)
    H = 8
    weights = {}

    if model == "dense":
        w0, b0 = uniform(rng, (H, 1), 1), uniform(rng, (H,), 1)
        w2, b2 = uniform(rng, (1, H), H), uniform(rng, (1,), H)
        weights = {"0.weight": w0, "0.bias": b0, "2.weight": w2, "2.bias": b2}
        y = np.array([linear(w2, b2, np.tanh(linear(w0, b0, np.array([s]))))[0] for s in x])
    elif model in ("gru", "lstm"):
        gates = 3 if model == "gru" else 4
        wih = uniform(rng, (gates * H, 1), H)
        whh = uniform(rng, (gates * H, H), H)
        bih = uniform(rng, (gates * H,), H)
        bhh = uniform(rng, (gates * H,), H)
        w1, b1 = uniform(rng, (1, H), H), uniform(rng, (1,), H)
        weights = {"0.weight_ih_l0": wih, "0.weight_hh_l0": whh, "0.bias_ih_l0": bih, "0.bias_hh_l0": bhh,
                   "1.weight": w1, "1.bias": b1}
        h = np.zeros(H)
        c = np.zeros(H)
        y = np.zeros(len(x))
        for t, s in enumerate(x):
            gi = wih @ np.array([s]) + bih
            gh = whh @ h + bhh
            if model == "gru":
                r = sigmoid(gi[0:H] + gh[0:H])
                z = sigmoid(gi[H:2 * H] + gh[H:2 * H])
                n = np.tanh(gi[2 * H:] + r * gh[2 * H:])
                h = (1 - z) * n + z * h
            else:
                g = gi + gh
                i, f, gg, o = sigmoid(g[0:H]), sigmoid(g[H:2 * H]), np.tanh(g[2 * H:3 * H]), sigmoid(g[3 * H:])
                c = f * c + i * gg
                h = o * np.tanh(c)
            y[t] = linear(w1, b1, h)[0]
    else:
        raise SystemExit("unknown model " + model)

    with open(weights_path, "w") as f:
        json.dump({k: np.asarray(v).tolist() for k, v in weights.items()}, f)

    y.astype(np.float64).tofile(out_path)


if __name__ == "__main__":
    main()
