"""Independent references for the scripts' neural network object (numpy), in the form of
quor::test::runPythonModel: MODEL INPUT OUTPUT key=value...

INPUT is raw float32 values, OUTPUT receives float64 values.

- gru_dense seed= nin= hidden= nout= json=PATH: writes a model with random weights to PATH
  in the engine's PyTorch form ({"layers": [gru, linear], "weights": state_dict names and
  shapes}), then runs the input (steps x nin values) through numpy's forward pass of the
  same model (PyTorch's GRU equations, gates r, z, n) and gives steps x nout outputs.
- dense seed= nin= nout= json=PATH: the same for one linear layer followed by tanh.
"""
import json
import sys

import numpy as np


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def gru_weights(rng, nin, hidden):
    return {
        "weight_ih_l0": rng.uniform(-0.5, 0.5, (3 * hidden, nin)),
        "weight_hh_l0": rng.uniform(-0.5, 0.5, (3 * hidden, hidden)),
        "bias_ih_l0": rng.uniform(-0.2, 0.2, 3 * hidden),
        "bias_hh_l0": rng.uniform(-0.2, 0.2, 3 * hidden),
    }


def gru_forward(w, x, hidden):
    h = np.zeros(hidden)
    outputs = []
    for step in x:
        gi = w["weight_ih_l0"] @ step + w["bias_ih_l0"]
        gh = w["weight_hh_l0"] @ h + w["bias_hh_l0"]
        r = sigmoid(gi[:hidden] + gh[:hidden])
        z = sigmoid(gi[hidden:2 * hidden] + gh[hidden:2 * hidden])
        n = np.tanh(gi[2 * hidden:] + r * gh[2 * hidden:])
        h = (1.0 - z) * n + z * h
        outputs.append(h.copy())
    return np.array(outputs)


def write_model(path, layers, weights):
    as_lists = {k: v.tolist() for k, v in weights.items()}
    with open(path, "w") as f:
        json.dump({"layers": layers, "weights": as_lists}, f)


def main():
    model, in_path, out_path = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])
    rng = np.random.default_rng(int(p["seed"]))
    nin, nout = int(p["nin"]), int(p["nout"])
    x = np.fromfile(in_path, dtype="<f4").astype(np.float64).reshape(-1, nin)

    if model == "gru_dense":
        hidden = int(p["hidden"])
        gru = gru_weights(rng, nin, hidden)
        dense_w = rng.uniform(-0.5, 0.5, (nout, hidden))
        dense_b = rng.uniform(-0.2, 0.2, nout)
        weights = {"0." + k: v for k, v in gru.items()}
        weights["1.weight"] = dense_w
        weights["1.bias"] = dense_b
        write_model(p["json"], [{"type": "gru", "input_size": nin, "hidden_size": hidden},
                                {"type": "linear", "in_features": hidden, "out_features": nout}], weights)
        y = gru_forward(gru, x, hidden) @ dense_w.T + dense_b
    elif model == "dense":
        w = rng.uniform(-0.5, 0.5, (nout, nin))
        b = rng.uniform(-0.2, 0.2, nout)
        write_model(p["json"], [{"type": "linear", "in_features": nin, "out_features": nout}, {"type": "tanh"}],
                    {"0.weight": w, "0.bias": b})
        y = np.tanh(x @ w.T + b)
    else:
        raise SystemExit("unknown model " + model)

    np.asarray(y, dtype="<f8").ravel().tofile(out_path)


if __name__ == "__main__":
    main()
