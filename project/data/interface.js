// KLV ORVO VIVA: the front interface of the dual-stage clipper.
// Every control below is a host parameter and drives one attribute of the clipper effect
// "OrvoClipFX". The controls are created in the order the host lists its parameters; that
// order and the ids are part of saved host sessions, so never reorder or rename them.

Content.makeFrontInterface(1120, 740);

// The clipper's look-ahead and oversampling filters delay the signal by the same amount at
// every setting, so the host compensates it once.
Engine.setLatencySamples(130);

const var clipper = Synth.getEffect("OrvoClipFX");

inline function addParameterKnob(id, name, min, max, step, value, x, y)
{
    local knob = Content.addKnob(id, x, y);
    knob.set("text", name);
    knob.set("min", min);
    knob.set("max", max);
    knob.set("stepSize", step);
    knob.set("defaultValue", value);
    knob.set("isPluginParameter", true);
    knob.set("pluginParameterName", name);
    knob.setValue(value);
    return knob;
}

inline function addParameterButton(id, name, value, x, y)
{
    local button = Content.addButton(id, x, y);
    button.set("text", name);
    button.set("defaultValue", value);
    button.set("isPluginParameter", true);
    button.set("pluginParameterName", name);
    button.setValue(value);
    return button;
}

// The mode, oversampling and guard selectors are drawn by the interface itself; these
// invisible sliders only give the host the parameters.
inline function addHiddenSelector(id, name, max, value)
{
    local selector = addParameterKnob(id, name, 0, max, 1, value, 0, 0);
    selector.set("visible", false);
    selector.set("width", 10);
    selector.set("height", 10);
    return selector;
}

const var parameterControls = [
    addParameterButton("btnDualStage", "Dual Stage", 1, 40, 660),
    addParameterButton("btnBypass", "Soft Bypass", 0, 952, 20),
    addParameterKnob("knbDrive", "Clipper 1 Drive", 0, 12, 0.1, 0, 220, 200),
    addParameterKnob("knbCeiling", "Clipper 2 Ceiling", -12, 0, 0.1, 0, 560, 280),
    addParameterKnob("knbInput", "Input Gain", -12, 12, 0.1, 0, 40, 240),
    addParameterKnob("knbStage1", "Clipper 1 Ceiling", -12, 0, 0.1, 0, 220, 280),
    addParameterKnob("knbStage2", "Clipper 2 Drive", 0, 6, 0.1, 0, 560, 200),
    addParameterKnob("knbKnee", "Clipper 2 Knee", 0, 100, 1, 0, 560, 360),
    addParameterKnob("knbCharacter", "Harmonic Character", 0, 100, 1, 0, 760, 200),
    addParameterKnob("knbMix", "Dry Wet Mix", 0, 100, 1, 100, 760, 280),
    addParameterKnob("knbOutput", "Output Trim", -12, 12, 0.1, 0, 952, 240),
    addParameterButton("btnPhaseLin", "Linear Phase", 1, 180, 660),
    addParameterButton("btnAutoGain", "Auto Gain", 1, 320, 660),
    addParameterButton("btnDelta", "Delta Listen", 0, 460, 660),
    addParameterButton("btnStereoLink", "Stereo Link", 1, 600, 660),
    addParameterButton("btnBypass1", "Clipper 1 Bypass", 0, 220, 120),
    addParameterButton("btnBypass2", "Clipper 2 Bypass", 0, 560, 120),
    addParameterKnob("knbKnee1", "Clipper 1 Knee", 0, 100, 1, 0, 220, 360),
    addHiddenSelector("knbMode1", "Clipper 1 Mode", 4, 0),
    addHiddenSelector("knbMode2", "Clipper 2 Mode", 4, 4),
    addHiddenSelector("knbOs", "Oversampling", 4, 2),
    addHiddenSelector("knbGuard", "Ceiling Guard", 2, 2)
];

// The clipper attribute each control drives (the index of the clipper node's parameter).
const var attributeOf = {
    "btnDualStage": 10,   // DualStage
    "btnBypass": 15,      // Bypass
    "knbDrive": 1,        // Drive
    "knbCeiling": 2,      // Ceiling
    "knbInput": 0,        // Input
    "knbStage1": 11,      // Stage1
    "knbStage2": 17,      // Stage2
    "knbKnee": 3,         // Knee
    "knbCharacter": 4,    // Character
    "knbMix": 5,          // Mix
    "knbOutput": 6,       // Output
    "btnPhaseLin": 9,     // LinearPhase
    "btnAutoGain": 12,    // AutoGain
    "btnDelta": 13,       // Delta
    "btnStereoLink": 14,  // StereoLink
    "btnBypass1": 20,     // Bypass1
    "btnBypass2": 21,     // Bypass2
    "knbKnee1": 19,       // Knee1
    "knbMode1": 18,       // Mode1
    "knbMode2": 7,        // Mode
    "knbOs": 8,           // Oversample
    "knbGuard": 22        // CeilingGuard
};

inline function onClipperControl(component, value)
{
    clipper.setAttribute(attributeOf[component.getId()], value);
}

for (control in parameterControls)
    control.setControlCallback(onClipperControl);

// The unused callbacks stand in the form the script processor saves them, so the embedded
// script saves back byte for byte.
function onNoteOn()
{
	
}
 function onNoteOff()
{
	
}
 function onController()
{
	
}
 function onTimer()
{
	
}
 function onControl(number, value)
{
	
}
 