#pragma once

namespace nodeflow
{

/** The changed-value record of the nodes that report a modulation value (timer, smoothers,
    midi, ramp): the value to report and a flag that it is new. The node's modulation query
    hands it over once (getChangedValue).

    A plain value; the node that owns it says which thread touches it (the audio thread for
    every node here). */
struct ModValue
{
    /** Stores the value and marks it new. */
    void setModValue (float v) noexcept
    {
        value = v;
        changed = 1;
    }

    /** Stores and marks the value only when it differs from the stored one. */
    void setModValueIfChanged (float v) noexcept
    {
        if (v != value)
            setModValue (v);
    }

    /** When the value is new: writes it, clears the mark and answers 1; else 0. */
    int getChangedValue (double& v) noexcept
    {
        if (changed == 0)
            return 0;

        changed = 0;
        v = (double) value;
        return 1;
    }

    int changed = 0;
    float value = 0.0f;
};

/** The query of the nodes that report a state only when it differs from what they last
    reported (transport, ppq, tempo_sync): answers 1 and writes `now` when it differs from
    `lastSent`, which then takes it. */
template <typename T>
int reportIfChanged (T& lastSent, T now, double& out) noexcept
{
    if (now == lastSent)
        return 0;

    lastSent = now;
    out = (double) now;
    return 1;
}

} // namespace nodeflow
