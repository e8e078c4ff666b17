// Dictionary compression: what a kept compressor saves over one made per call
// (the dictionaries are prepared in the constructor), and how much smaller small
// trees get with their dictionary than without one. Every figure is a ratio to a
// baseline measured in this run.

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"

#include <chrono>
#include <iostream>

namespace
{
// The same seed gives the same tree, which lets main() build preset i twice and compare its two
// frame sizes. Only the values differ between seeds, from -6 up to 6; names, ids and structure
// repeat.
juce::ValueTree makePreset (int seed)
{
    juce::Random r (seed);
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.0", nullptr);
    juce::ValueTree content ("Content");

    for (auto id : { "InputGain", "OutputGain", "Threshold1", "Threshold2", "Knee1", "Knee2", "Oversampling", "Mix" })
    {
        juce::ValueTree control ("Control");
        control.setProperty ("type", "ScriptSlider", nullptr);
        control.setProperty ("id", id, nullptr);
        control.setProperty ("value", r.nextFloat() * 12.0f - 6.0f, nullptr);
        content.appendChild (control, nullptr);
    }

    preset.appendChild (content, nullptr);
    return preset;
}

// Returns the total for all repeats, not the time per call, so two results can only be compared
// when they used the same count.
template <typename Function>
double secondsFor (int repeats, Function&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        f (i);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    constexpr int repeats = 300;
    using Compressor = zstd::ZCompressor<quor::UserPresetDictionaryProvider>;

    // Filled before the timing starts, so compression is not part of the measured time. The loops
    // below index it up to repeats - 1.
    juce::Array<juce::MemoryBlock> frames;
    Compressor kept;

    for (int i = 0; i < repeats; ++i)
    {
        juce::MemoryBlock frame;
        kept.compress (makePreset (i), frame);
        frames.add (frame);
    }

    const auto keptSeconds = secondsFor (repeats, [&] (int i) { juce::ValueTree t; kept.expand (frames[i], t); });
    // The temporary is constructed and destroyed inside the timed call, so the dictionary
    // preparation is paid 300 times here and not at all in the line above.
    const auto perCallSeconds = secondsFor (repeats, [&] (int i) { juce::ValueTree t; Compressor().expand (frames[i], t); });

    size_t withDictionary = 0, withoutDictionary = 0;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> plain;

    for (int i = 0; i < repeats; ++i)
    {
        juce::MemoryBlock frame;
        plain.compress (makePreset (i), frame);
        withoutDictionary += frame.getSize();
        withDictionary += frames[i].getSize();
    }

    // The first figure is above 1 when keeping the compressor pays off, the second below 1 when
    // the dictionary does. The sizes are cast because an integer division would cut such a
    // fraction down to 0.
    std::cout << "expand with a compressor made per call / with a kept one (time): " << perCallSeconds / keptSeconds << "\n"
              << "user-preset frame size with its dictionary / without one:       " << (double) withDictionary / (double) withoutDictionary << "\n";
    return 0;
}
