"""Reference forward passes of small models, written with numpy from PyTorch's equations
(torch.nn.Linear, GRU and LSTM; gate orders r, z, n and i, f, g, o), so the C++ inference
is checked against an independent implementation.

Usage: neural_models.py MODEL SEED INPUT OUTPUT WEIGHTS
MODEL is dense (1-8-1 with tanh), gru (GRU(8) then Linear(8, 1)) or lstm (LSTM(8) then
Linear(8, 1)). The weights are drawn from a seeded generator as PyTorch would initialise
them (uniform in +-1/sqrt(fan)) and written to WEIGHTS as a state_dict-style JSON object
("<layer>.<name>": nested lists). INPUT is raw float32 samples (one input per step);
OUTPUT receives float64 outputs.

MODEL keras writes a Keras-style export to WEIGHTS instead (dense 1-6 tanh, GRU 8 in the
reset-after form, relu, LSTM 5, dense 1 sigmoid; Keras's shapes and gate orders z, r, h and
i, f, c, o) and computes the forward pass with Keras's equations (x @ kernel + bias).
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
    elif model == "keras":
        with open(weights_path, "w") as f:
            json.dump(keras(rng, x, out_path), f)
        return
    else:
        raise SystemExit("unknown model " + model)

    with open(weights_path, "w") as f:
        json.dump({k: np.asarray(v).tolist() for k, v in weights.items()}, f)

    y.astype(np.float64).tofile(out_path)


def keras(rng, x, out_path):
    """The export of a small Keras model and its forward pass over x (written to out_path)."""
    def dense(n, m, activation):
        return {"type": "dense", "activation": activation, "shape": [None, None, m],
                "weights": [uniform(rng, (n, m), n), uniform(rng, (m,), n)]}

    def recurrent(kind, n, h):
        gates = 3 if kind == "gru" else 4
        bias = uniform(rng, (2, gates * h), h) if kind == "gru" else uniform(rng, (gates * h,), h)
        return {"type": kind, "activation": "tanh", "shape": [None, None, h],
                "weights": [uniform(rng, (n, gates * h), h), uniform(rng, (h, gates * h), h), bias]}

    layers = [dense(1, 6, "tanh"), recurrent("gru", 6, 8), {"type": "activation", "activation": "relu", "shape": [None, None, 8]},
              recurrent("lstm", 8, 5), dense(5, 1, "sigmoid")]
    act = {"tanh": np.tanh, "sigmoid": sigmoid, "relu": lambda v: np.maximum(v, 0.0), "linear": lambda v: v}
    state = [{"h": np.zeros(8)}, {}, {"h": np.zeros(5), "c": np.zeros(5)}]
    y = np.zeros(len(x))

    for t, s in enumerate(x):
        v = np.array([s])
        for i, layer in enumerate(layers):
            kind, w = layer["type"], layer.get("weights")
            if kind == "dense":
                v = act[layer["activation"]](v @ w[0] + w[1])
            elif kind == "activation":
                v = act[layer["activation"]](v)
            elif kind == "gru":
                st = state[0]
                H = len(st["h"])
                xi = v @ w[0] + w[2][0]
                hh = st["h"] @ w[1] + w[2][1]
                z = sigmoid(xi[0:H] + hh[0:H])
                r = sigmoid(xi[H:2 * H] + hh[H:2 * H])
                n = np.tanh(xi[2 * H:] + r * hh[2 * H:])
                st["h"] = z * st["h"] + (1 - z) * n
                v = st["h"]
            elif kind == "lstm":
                st = state[2]
                H = len(st["h"])
                g = v @ w[0] + st["h"] @ w[1] + w[2]
                i_, f_, c_, o_ = sigmoid(g[0:H]), sigmoid(g[H:2 * H]), np.tanh(g[2 * H:3 * H]), sigmoid(g[3 * H:])
                st["c"] = f_ * st["c"] + i_ * c_
                st["h"] = o_ * np.tanh(st["c"])
                v = st["h"]
        y[t] = v[0]

    y.astype(np.float64).tofile(out_path)

    def plain(layer):
        out = dict(layer)
        if "weights" in out:
            out["weights"] = [np.asarray(w).tolist() for w in out["weights"]]
        return out

    return {"in_shape": [None, None, 1], "layers": [plain(l) for l in layers]}


if __name__ == "__main__":
    main()
