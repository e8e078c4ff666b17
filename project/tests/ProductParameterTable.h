#pragma once

// The product's 22 host parameters as the product defines them: control id, host name,
// kind, range, step, the value stored in the embedded module tree, and the clipper
// attribute the control drives (name and index of the clipper node's parameter).

#include <juce_core/juce_core.h>

#include <array>

namespace product_test
{

struct ProductParameter
{
    const char* id;
    const char* name;
    bool isButton;
    double min, max, step, stored;
    const char* attribute;
    int attributeIndex;

    /** The host's normalised form of a plain value of this control. */
    float normalised (double plain) const { return (float) ((plain - min) / (max - min)); }
};

inline const std::array<ProductParameter, 22>& productParameters()
{
    static const std::array<ProductParameter, 22> table { {
        { "btnDualStage", "Dual Stage", true, 0, 1, 0, 1, "DualStage", 10 },
        { "btnBypass", "Soft Bypass", true, 0, 1, 0, 0, "Bypass", 15 },
        { "knbDrive", "Clipper 1 Drive", false, 0, 12, 0.1, 0, "Drive", 1 },
        { "knbCeiling", "Clipper 2 Ceiling", false, -12, 0, 0.1, 0, "Ceiling", 2 },
        { "knbInput", "Input Gain", false, -12, 12, 0.1, 0, "Input", 0 },
        { "knbStage1", "Clipper 1 Ceiling", false, -12, 0, 0.1, 0, "Stage1", 11 },
        { "knbStage2", "Clipper 2 Drive", false, 0, 6, 0.1, 0, "Stage2", 17 },
        { "knbKnee", "Clipper 2 Knee", false, 0, 100, 1, 0, "Knee", 3 },
        { "knbCharacter", "Harmonic Character", false, 0, 100, 1, 0, "Character", 4 },
        { "knbMix", "Dry Wet Mix", false, 0, 100, 1, 100, "Mix", 5 },
        { "knbOutput", "Output Trim", false, -12, 12, 0.1, 0, "Output", 6 },
        { "btnPhaseLin", "Linear Phase", true, 0, 1, 0, 1, "LinearPhase", 9 },
        { "btnAutoGain", "Auto Gain", true, 0, 1, 0, 1, "AutoGain", 12 },
        { "btnDelta", "Delta Listen", true, 0, 1, 0, 0, "Delta", 13 },
        { "btnStereoLink", "Stereo Link", true, 0, 1, 0, 1, "StereoLink", 14 },
        { "btnBypass1", "Clipper 1 Bypass", true, 0, 1, 0, 0, "Bypass1", 20 },
        { "btnBypass2", "Clipper 2 Bypass", true, 0, 1, 0, 0, "Bypass2", 21 },
        { "knbKnee1", "Clipper 1 Knee", false, 0, 100, 1, 0, "Knee1", 19 },
        { "knbMode1", "Clipper 1 Mode", false, 0, 4, 1, 0, "Mode1", 18 },
        { "knbMode2", "Clipper 2 Mode", false, 0, 4, 1, 4, "Mode", 7 },
        { "knbOs", "Oversampling", false, 0, 4, 1, 2, "Oversample", 8 },
        { "knbGuard", "Ceiling Guard", false, 0, 2, 1, 2, "CeilingGuard", 22 },
    } };

    return table;
}

/** The four selectors that exist only as host parameters (invisible, 10 x 10). */
/** The row of a control id (the first row for an unknown id). */
inline const ProductParameter& productParameter (const juce::String& id)
{
    for (auto& p : productParameters())
        if (id == p.id)
            return p;

    jassertfalse;
    return productParameters().front();
}

inline bool isHiddenSelector (const ProductParameter& p)
{
    const juce::String id (p.id);
    return id == "knbMode1" || id == "knbMode2" || id == "knbOs" || id == "knbGuard";
}

} // namespace product_test
