#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace acceptance
{

/** One host parameter of the product as its users know it: the interface control's id
    and name, its range and step, the value it starts with, and the clipper attribute the
    control drives (the same name as the clipper node's parameter). */
struct ProductParameter
{
    const char* id;
    const char* name;
    bool isButton;
    float minimum, maximum, step; // step 0: buttons
    float stored;                 // the control's value in the shipped interface
    const char* nodeParameter;

    /** The host's normalised form of a plain value of this control. */
    float normalised (float plain) const { return (plain - minimum) / (maximum - minimum); }
};

/** The 22 host parameters in the order a host lists them. */
inline const std::vector<ProductParameter>& productParameters()
{
    static const std::vector<ProductParameter> table {
        { "btnDualStage",  "Dual Stage",         true,    0.0f,   1.0f, 0.0f,   1.0f, "DualStage" },
        { "btnBypass",     "Soft Bypass",        true,    0.0f,   1.0f, 0.0f,   0.0f, "Bypass" },
        { "knbDrive",      "Clipper 1 Drive",    false,   0.0f,  12.0f, 0.1f,   0.0f, "Drive" },
        { "knbCeiling",    "Clipper 2 Ceiling",  false, -12.0f,   0.0f, 0.1f,   0.0f, "Ceiling" },
        { "knbInput",      "Input Gain",         false, -12.0f,  12.0f, 0.1f,   0.0f, "Input" },
        { "knbStage1",     "Clipper 1 Ceiling",  false, -12.0f,   0.0f, 0.1f,   0.0f, "Stage1" },
        { "knbStage2",     "Clipper 2 Drive",    false,   0.0f,   6.0f, 0.1f,   0.0f, "Stage2" },
        { "knbKnee",       "Clipper 2 Knee",     false,   0.0f, 100.0f, 1.0f,   0.0f, "Knee" },
        { "knbCharacter",  "Harmonic Character", false,   0.0f, 100.0f, 1.0f,   0.0f, "Character" },
        { "knbMix",        "Dry Wet Mix",        false,   0.0f, 100.0f, 1.0f, 100.0f, "Mix" },
        { "knbOutput",     "Output Trim",        false, -12.0f,  12.0f, 0.1f,   0.0f, "Output" },
        { "btnPhaseLin",   "Linear Phase",       true,    0.0f,   1.0f, 0.0f,   1.0f, "LinearPhase" },
        { "btnAutoGain",   "Auto Gain",          true,    0.0f,   1.0f, 0.0f,   1.0f, "AutoGain" },
        { "btnDelta",      "Delta Listen",       true,    0.0f,   1.0f, 0.0f,   0.0f, "Delta" },
        { "btnStereoLink", "Stereo Link",        true,    0.0f,   1.0f, 0.0f,   1.0f, "StereoLink" },
        { "btnBypass1",    "Clipper 1 Bypass",   true,    0.0f,   1.0f, 0.0f,   0.0f, "Bypass1" },
        { "btnBypass2",    "Clipper 2 Bypass",   true,    0.0f,   1.0f, 0.0f,   0.0f, "Bypass2" },
        { "knbKnee1",      "Clipper 1 Knee",     false,   0.0f, 100.0f, 1.0f,   0.0f, "Knee1" },
        { "knbMode1",      "Clipper 1 Mode",     false,   0.0f,   4.0f, 1.0f,   0.0f, "Mode1" },
        { "knbMode2",      "Clipper 2 Mode",     false,   0.0f,   4.0f, 1.0f,   4.0f, "Mode" },
        { "knbOs",         "Oversampling",       false,   0.0f,   4.0f, 1.0f,   2.0f, "Oversample" },
        { "knbGuard",      "Ceiling Guard",      false,   0.0f,   2.0f, 1.0f,   2.0f, "CeilingGuard" },
    };

    return table;
}

inline const ProductParameter& productParameter (const juce::String& id)
{
    for (auto& p : productParameters())
        if (id == p.id)
            return p;

    jassertfalse;
    return productParameters().front();
}

} // namespace acceptance
