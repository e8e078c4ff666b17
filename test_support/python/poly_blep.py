"""The two-point polyBLEP and polyBLAMP corrections of the reference oscillator models: t is
the phase in 0..1, dt the phase step per sample (both as fractions of a cycle). The step
correction goes on the saw and square, the ramp correction (times the slope) on the triangle."""


def blep(t, dt):
    if t < dt:
        return -((t / dt - 1.0) ** 2)
    if t > 1.0 - dt:
        return ((t - 1.0) / dt + 1.0) ** 2
    return 0.0


def blamp(t, dt):
    if t < dt:
        return -((t / dt - 1.0) ** 3) / 3.0
    if t > 1.0 - dt:
        return ((t - 1.0) / dt + 1.0) ** 3 / 3.0
    return 0.0
