/*
 * Turns held notes into overlapping grains of a sound file and adds them to a stereo signal. Note
 * events fill a list of held notes; for each processed sample, frame() lets spawnGrain() start a
 * grain if one is due while that list counts any, then mixes the running grains. The setters store
 * their values and, where timing depends on them, refresh the derived length, spacing and level
 * through updateSpacing(). Grains point straight into the file's samples, so they are read only
 * under the data lock and cleared when the data changes.
 */
#include "nodeflow/nodes/core/Granulator.h"

#include "tools/complex_data/ComplexDataUIBase.h"

#include <cmath>

namespace nodeflow::core
{

granulator::granulator() : random (juce::Time::currentTimeMillis()) {}

void granulator::createParameters (ParameterDataList& list)
{
    addNodeParameter<&granulator::setPosition> (list, *this, "Position", 0.0, 1.0, 0.0);
    // The skew puts 1.0, the unchanged pitch, at the middle of the control; a linear range would
    // have 1.25 there.
    addNodeParameter<&granulator::setPitch> (list, *this, "Pitch", 0.5, 2.0, 1.0).setSkewForCentre (1.0);
    addNodeParameter<&granulator::setGrainSize> (list, *this, "GrainSize", 20.0, 800.0, 80.0);
    addNodeParameter<&granulator::setDensity> (list, *this, "Density", 0.0, 1.0, 0.0);
    addNodeParameter<&granulator::setSpread> (list, *this, "Spread", 0.0, 1.0, 0.0);
    addNodeParameter<&granulator::setDetune> (list, *this, "Detune", 0.0, 1.0, 0.0);
}

void granulator::setExternalData (const sigex::ExternalData& d, int index)
{
    data::base::setExternalData (d, index);

    // A rate of 0 or a non-finite one keeps the previous file rate, so the increment is never
    // computed from it.
    if (d.sampleRate != 0.0 && std::isfinite (d.sampleRate))
        fileSampleRate = d.sampleRate;

    // Running grains still point into the previous data and must not be read again.
    for (auto& g : grains)
        g = {};

    heldNotes.fill ({});
    numHeld = 0;
    updateSpacing();
}

void granulator::updateSpacing() noexcept
{
    grainLength = grainSizeMs * 0.001 * processingSampleRate;
    // At 44100 Hz, 80 ms gives a length of 3528; with density 0 and pitch 1 the spacing is 1764,
    // half a grain. At density 0.99 the formula yields 17, so the floor of 400 applies.
    const auto s = (int) ((1.0 / pitch) * grainLength * (1.0 - density)) / 2;
    spacing = s > 400 ? s : 400;
    // More overlap lowers the level: a spacing of half a grain gives 0.5^0.3, about 0.81. The test
    // avoids dividing by the zero length that exists before a sample rate is set.
    overlapGain = grainLength > 0.0 ? std::pow ((float) spacing / (float) grainLength, 0.3f) : 1.0f;
}

//==============================================================================
void granulator::setPosition (double v)
{
    if (! std::isfinite (v))
        return;

    position = juce::jlimit (0.0, 1.0, v);

    if (! externalData.isXYZ && externalData.obj != nullptr)
        externalData.setDisplayedValue (externalData.numSamples * position - grainLength);
}

void granulator::setPitch (double v)
{
    // A pitch of 0 or below (or a huge one) would make the spacing meaningless.
    if (! isUsableParameterValue (v) || v <= 0.0)
        return;

    pitch = juce::jlimit (1.0 / 16.0, 16.0, v);
    const auto gainFactor = std::pow ((float) pitch, 0.3f);

    for (auto& g : grains)
    {
        g.increment = pitch;
        g.gain = gainFactor;
    }

    updateSpacing();
}

void granulator::setGrainSize (double v)
{
    if (std::isfinite (v))
    {
        // Fractions of a millisecond are dropped: 80.9 becomes 80.
        grainSizeMs = (int) juce::jlimit (20.0, 800.0, v);
        updateSpacing();
    }
}

void granulator::setDensity (double v)
{
    if (std::isfinite (v))
    {
        density = juce::jlimit (0.0, 0.99, v);
        updateSpacing();
    }
}

void granulator::setSpread (double v)
{
    // Limited to its range: a spread of 1e9 would place grains and pan them far outside.
    if (std::isfinite (v))
        spread = (float) juce::jlimit (0.0, 1.0, v);
}

void granulator::setDetune (double v)
{
    if (std::isfinite (v))
        detune = juce::jlimit (0.0, 1.0, v);
}

//==============================================================================
void granulator::handleEvent (quor::QuorEvent& e) noexcept
{
    using Type = quor::QuorEvent::Type;

    switch (e.getType())
    {
        case Type::Controller:
            if (e.getControllerNumber() == 64)
            {
                // The flag must change before the loop below: handleNoteOff() would otherwise
                // defer the stored note-offs again instead of releasing their notes.
                sustain = e.getControllerValue() > 64;

                if (! sustain)
                {
                    for (int i = 0; i < numSustained; ++i)
                        handleNoteOff (sustainedNoteOffs[(size_t) i]);

                    sustainedNoteOffs.fill ({});
                    numSustained = 0;
                }
            }
            break;

        case Type::AllNotesOff:
            numHeld = 0;
            heldNotes.fill ({});
            sustainedNoteOffs.fill ({});
            numSustained = 0;
            break;

        case Type::NoteOn:
            // The count stops at 7, so the index stays within the 8 slots; further notes overwrite
            // the last slot, which the choice of a note for a grain never reaches.
            heldNotes[(size_t) numHeld] = e;
            numHeld = juce::jmin (numHeld + 1, maxHeldNotes);
            break;

        case Type::NoteOff:
            handleNoteOff (e);
            break;

        default: break;
    }
}

void granulator::handleNoteOff (const quor::QuorEvent& e) noexcept
{
    // Note-on and note-off are matched by event id; a note-off without a match changes nothing.
    for (size_t i = 0; i < heldNotes.size(); ++i)
    {
        if (heldNotes[i].isEmpty() || heldNotes[i].getEventId() != e.getEventId())
            continue;

        if (sustain)
        {
            // With the pedal down the note stays held and goes on starting grains. The note-off is
            // stored once, however often it arrives.
            bool present = false;

            for (int s = 0; s < numSustained; ++s)
                present = present || sustainedNoteOffs[(size_t) s] == e;

            if (! present && numSustained < maxHeldNotes)
                sustainedNoteOffs[(size_t) numSustained++] = e;

            return;
        }

        // The last counted note fills the gap, so order is not kept: releasing A from A, B, C
        // leaves C, B.
        numHeld = juce::jmax (numHeld - 1, 0);
        heldNotes[i] = heldNotes[(size_t) numHeld];
        heldNotes[(size_t) numHeld] = {};
        return;
    }
}

//==============================================================================
void granulator::process (ProcessBlockData& d) noexcept
{
    if (d.numChannels != 2 || externalData.obj == nullptr)
        return;

    // Held for the whole block, because every grain reads the file through raw pointers.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (! sl.ok())
        return;

    for (int i = 0; i < d.numSamples; ++i)
        frame (d.data[0][i], d.data[1][i]);
}

void granulator::processFrame (StereoFrame& f) noexcept
{
    if (externalData.obj == nullptr)
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (sl.ok())
        frame (f[0], f[1]);
}

int granulator::getNumActiveGrains() const noexcept
{
    int n = 0;

    for (const auto& g : grains)
        n += g.phase != Grain::Idle ? 1 : 0;

    return n;
}

void granulator::frame (float& left, float& right) noexcept
{
    // Only new grains depend on held notes; those already running play to their end after the last
    // release.
    if (numHeld != 0)
        spawnGrain();

    float sumL = 0.0f, sumR = 0.0f;

    for (auto& g : grains)
    {
        if (g.phase == Grain::Idle)
            continue;

        const auto length = g.data[0].size;
        // The envelope moves linearly but is applied squared, which gives curved fades.
        const auto w = g.envelope * g.envelope * g.gain;
        const auto i = (int) g.readPosition;
        // Both interpolation points are clamped to the grain's last sample, so the final fraction
        // never reads past it.
        const auto a = juce::jmin (i, length - 1);
        const auto b = juce::jmin (i + 1, length - 1);
        const auto f = (float) (g.readPosition - (double) i);
        const auto l = g.data[0].data[a] + (g.data[0].data[b] - g.data[0].data[a]) * f;
        const auto r = g.data[1].data[a] + (g.data[1].data[b] - g.data[1].data[a]) * f;
        sumL += l * w * g.leftGain;
        sumR += r * w * g.rightGain;

        g.readPosition += g.increment;
        const auto p = (int) g.readPosition;
        // The sum of the three tests is the phase. For length 400 and ramp 100, position 50 gives
        // 0 (Attack), 200 gives 1 (Sustain), 350 gives 2 (Release) and 400 gives 3 (Idle), which
        // frees the slot. This relies on the order of the enum.
        g.phase = (p >= length - g.rampLength ? 1 : 0) + (p >= length ? 1 : 0) + (p >= g.rampLength ? 1 : 0);

        // Ramps are measured in file samples, so the step scales with the increment: at increment
        // 2 a ramp of 100 takes 50 output samples.
        if (g.phase == Grain::Attack)
            g.envelope += g.rampStep * (float) g.increment;
        else if (g.phase == Grain::Release)
            g.envelope = juce::jmax (0.0f, g.envelope - g.rampStep * (float) g.increment);
        else if (g.phase == Grain::Sustain)
            g.envelope = 1.0f;
    }

    left += sumL * overlapGain;
    right += sumR * overlapGain;
}

void granulator::spawnGrain() noexcept
{
    ++sampleCounter;

    if (sampleCounter - nextGrainTime <= spacing)
        return;

    auto increment = fileSampleRate * pitch / processingSampleRate;
    // This is the moment the spacing is counted from, shifted by up to 15 % of it. With spacing
    // 1000 at sample 5000 it lies between 4850 and 5150, so the next start comes near 5850 to
    // 6150. It is set before the checks below, so a failed attempt also waits.
    nextGrainTime = (juce::int64) ((random.nextDouble() - 0.5) * spacing * 0.3 + (double) sampleCounter);

    data::AudioFileView view;

    if (numHeld > 0)
    {
        // Uses the index drawn at the previous attempt, folded onto the current count: 100 with
        // three notes held picks slot 1.
        const auto chosen = ((randomNoteIndex % numHeld) + numHeld) % numHeld;

        if (data::getSampleForEvent (externalData, view, heldNotes[(size_t) chosen]))
        {
            // A single file counts as recorded at note 64, so note 76 doubles the increment; a
            // multi-sample set supplies its own root.
            const auto root = externalData.isXYZ ? view.rootNote : 64.0;
            increment *= std::pow (2.0, (view.noteNumber - root) / 12.0);
        }

        randomNoteIndex = (int) (juce::jmin (random.nextFloat(), 0.9999999f) * 190.0f);
    }

    const auto n = view.getNumSamples();

    // The finite check also catches a processing rate of 0, which makes the increment infinite.
    if (view.isEmpty() || ! std::isfinite (increment))
        return;

    // The grain lies inside the file: at most the file long, starting where it still ends
    // in the file, its start a multiple of 4 samples.
    auto length = (int) juce::jlimit (-1.0, 2.0e9, grainLength);

    if (length < 0)
        length = n;

    length = juce::jmin (length, n);

    if (length <= 0)
        return;

    // Holding back two grain lengths leaves room for the spread's offset and the grain itself even
    // at position 1. With 44100 samples, length 3528, position 0.5 and no spread, the start is
    // 18522, rounded down to 18520. Short files can make it negative, hence the limit below.
    const auto start = (double) (int) ((n - 2.0 * grainLength) * position);
    const auto offsetValue = juce::jlimit (0.0, (double) (n - length), random.nextDouble() * spread * grainLength + start);
    auto offset = (int) offsetValue;
    offset -= offset % 4;

    Grain* g = nullptr;

    for (auto& candidate : grains)
    {
        if (candidate.phase == Grain::Idle)
        {
            g = &candidate;
            break;
        }
    }

    // With all 128 slots busy the new grain is dropped; no running one is cut off.
    if (g == nullptr)
        return;

    g->envelope = 0.0f;
    g->phase = Grain::Attack;
    g->readPosition = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        g->data[c].data = view.data[c].data + offset;
        g->data[c].size = length;
    }

    g->rampLength = length / 4;
    g->rampStep = g->rampLength > 0 ? 1.0f / (float) g->rampLength : 1.0f;
    g->gain = 1.0f;

    // Spread also sets the pan width: at 0.5 a draw of 0.75 gives gains of 1.25 left and 0.75
    // right.
    const auto s = (random.nextFloat() - 0.5f) * 2.0f * spread;
    g->leftGain = 1.0f + s;
    g->rightGain = 1.0f - s;
    // Detune is in octaves either way: at 1 the factor lies between 0.5 and 2.
    g->increment = increment * std::pow (2.0, (random.nextDouble() * 2.0 - 1.0) * detune);
}

} // namespace nodeflow::core
