"""PyTorch itself as the reference of the neural engine: builds a torch.nn.Sequential,
prints it the way Python does, saves its state_dict and runs its forward pass.

Usage: torch_models.py MODEL SEED INPUT OUTPUT TEXT WEIGHTS
MODEL is mlp (Linear, Tanh, Linear, ReLU, Linear, Sigmoid), gru (GRU then Linear) or lstm
(LSTM, Tanh, Linear). TEXT receives str(model), WEIGHTS the state_dict as JSON (nested
lists by name). INPUT is raw float32 samples, one input per step; OUTPUT receives the
float64 outputs of torch's forward pass over the whole sequence (recurrent layers keep
their state from step to step, as the engine does).
"""
import json
import sys

import numpy as np
import torch


def build(model):
    nn = torch.nn
    if model == "mlp":
        return nn.Sequential(nn.Linear(1, 8), nn.Tanh(), nn.Linear(8, 8), nn.ReLU(), nn.Linear(8, 1), nn.Sigmoid())
    if model == "gru":
        return nn.Sequential(nn.GRU(1, 12, batch_first=True), nn.Linear(12, 1))
    if model == "lstm":
        return nn.Sequential(nn.LSTM(1, 6), nn.Tanh(), nn.Linear(6, 1))
    raise SystemExit("unknown model " + model)


def main():
    model, seed, in_path, out_path, text_path, weights_path = sys.argv[1:7]
    torch.manual_seed(int(seed))
    net = build(model)
    x = torch.from_numpy(np.fromfile(in_path, dtype=np.float32).reshape(-1, 1))

    with torch.no_grad():
        v = x
        for m in net:
            # A recurrent module gives (output, state): the sequence goes on.
            v = m(v)[0] if isinstance(m, (torch.nn.GRU, torch.nn.LSTM)) else m(v)

    with open(text_path, "w") as f:
        f.write(str(net))

    with open(weights_path, "w") as f:
        json.dump({k: t.tolist() for k, t in net.state_dict().items()}, f)

    v.numpy().astype(np.float64).reshape(-1).tofile(out_path)


if __name__ == "__main__":
    main()
