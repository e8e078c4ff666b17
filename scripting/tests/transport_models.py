"""Reference grid of the transport handler's test, in the form of
quor::test::runPythonModel: MODEL INPUT OUTPUT key=value...

- grid bpm= rate= quarters= samples= block=: for a host that plays from position 0 at the
  tempo, every grid line k (at k x quarters quarter notes) that starts before samples, as
  three values: k, the engine block it falls into and its offset in that block.
"""
import sys

import numpy as np


def main():
    model, _, out_path = sys.argv[1:4]
    p = dict(a.split("=", 1) for a in sys.argv[4:])

    if model != "grid":
        raise SystemExit("unknown model " + model)

    bpm, rate, quarters = float(p["bpm"]), float(p["rate"]), float(p["quarters"])
    samples, block = int(p["samples"]), int(p["block"])
    samples_per_line = 60.0 / bpm * quarters * rate
    out = []
    k = 0

    while round(k * samples_per_line) < samples:
        position = int(round(k * samples_per_line))
        out += [k, position // block, position % block]
        k += 1

    np.asarray(out, dtype="<f8").tofile(out_path)


if __name__ == "__main__":
    main()
