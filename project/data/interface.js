// KLV ORVO VIVA: the front interface of the dual-stage clipper.
// The first 22 controls are host parameters and each drives one attribute of the clipper
// effect "OrvoClipFX". They are created first, in the order the host lists its parameters;
// that order, their ids, ranges and defaults are part of saved host sessions, so never
// reorder, rename or re-range them. Everything after them (look, meters, stage displays,
// Alt-click reset, user presets) is interface only: no host parameter, not saved in presets.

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

// ============================================================================================
// Look
// ============================================================================================

const var Theme = {
    "background": 0xFF15171C,
    "section": 0xFF1D2027,
    "sectionLine": 0xFF2C313B,
    "text": 0xFFE8EAEE,
    "dim": 0xFF8A919E,
    "accent": 0xFFFF7A2F,
    "accent2": 0xFF3FC5F0,
    "track": 0xFF323846,
    "good": 0xFF5BD18B,
    "warn": 0xFFFFC940,
    "hot": 0xFFFF4D4D
};

const var FONT_TEXT = "Inter";
const var FONT_TITLE = "Space Grotesk";
const var FONT_VALUE = "JetBrains Mono";

// The knobs' names on the interface and the unit their value carries.
const var knobLabels = {
    "knbDrive": "Drive", "knbStage1": "Ceiling", "knbKnee1": "Knee",
    "knbStage2": "Drive", "knbCeiling": "Ceiling", "knbKnee": "Knee",
    "knbInput": "Input", "knbOutput": "Output", "knbCharacter": "Character", "knbMix": "Mix"
};

const var decibelKnobs = ["knbDrive", "knbStage1", "knbStage2", "knbCeiling", "knbInput", "knbOutput"];
const var visibleKnobIds = ["knbDrive", "knbCeiling", "knbInput", "knbStage1", "knbStage2", "knbKnee",
                            "knbCharacter", "knbMix", "knbOutput", "knbKnee1"];

// A reading with the given decimals; one that rounds to zero shows no sign ("-0.0" would
// read as a reduction while nothing is reduced).
inline function formatReading(value, decimals)
{
    if (Math.abs(value) < 0.5 * Math.pow(10.0, -decimals))
        return Engine.doubleToString(0.0, decimals);

    return Engine.doubleToString(value, decimals);
}

inline function formatDecibels(value)
{
    return formatReading(value, 1) + " dB";
}

inline function formatKnobValue(id, value)
{
    if (decibelKnobs.contains(id))
        return formatDecibels(value);

    return formatReading(value, 0) + " %";
}

const var laf = Content.createLocalLookAndFeel();

laf.registerFunction("drawRotarySlider", function(g, obj)
{
    var a = obj.area;
    var size = Math.min(a[3] - 8, 56);
    var knob = [4, (a[3] - size) / 2, size, size];
    var start = -2.4;
    var end = 2.4;
    var position = start + (end - start) * obj.valueNormalized;

    g.setColour(Theme.track);
    g.fillEllipse([knob[0] + 6, knob[1] + 6, size - 12, size - 12]);

    var track = Content.createPath();
    track.addArc([knob[0] + 2, knob[1] + 2, size - 4, size - 4], start, end);
    g.setColour(0xFF2A2F3A);
    g.drawPath(track, 0, 4);

    var arc = Content.createPath();
    arc.addArc([knob[0] + 2, knob[1] + 2, size - 4, size - 4], start, Math.max(start + 0.001, position));
    g.setColour(obj.enabled ? Theme.accent : Theme.dim);
    g.drawPath(arc, 0, 4);

    var cx = knob[0] + size / 2;
    var cy = knob[1] + size / 2;
    var r = size / 2 - 10;
    g.setColour(Theme.text);
    g.drawLine(cx + Math.sin(position) * r * 0.35, cx + Math.sin(position) * r,
               cy - Math.cos(position) * r * 0.35, cy - Math.cos(position) * r, 2.0);

    var name = knobLabels[obj.id];
    g.setFont(FONT_TEXT, 12.0);
    g.setColour(Theme.dim);
    g.drawAlignedText(isDefined(name) ? name : obj.text, [size + 10, a[3] / 2 - 20, a[2] - size - 10, 16], "left");

    g.setFont(FONT_VALUE, 14.0);
    g.setColour(Theme.text);
    g.drawAlignedText(formatKnobValue(obj.id, obj.value), [size + 10, a[3] / 2 - 2, a[2] - size - 10, 20], "left");
});

laf.registerFunction("drawToggleButton", function(g, obj)
{
    var a = obj.area;
    g.setColour(obj.over ? 0xFF262A33 : Theme.section);
    g.fillRoundedRectangle([0, 0, a[2], a[3]], 4.0);
    g.setColour(obj.value ? Theme.accent : Theme.sectionLine);
    g.drawRoundedRectangle([0.5, 0.5, a[2] - 1, a[3] - 1], 4.0, 1.0);

    g.setColour(obj.value ? Theme.accent : Theme.track);
    g.fillEllipse([9, a[3] / 2 - 4, 8, 8]);

    g.setFont(FONT_TEXT, 12.0);
    g.setColour(obj.value ? Theme.text : Theme.dim);
    g.drawAlignedText(obj.text, [24, 0, a[2] - 28, a[3]], "left");
});

// A list box like the preset buttons beside it: a rounded section with a line around it (the
// accent while the mouse is over it or its list is open), the chosen name on one line and a
// small arrow at the right. With no name chosen the box's own text shows, dimmed.
laf.registerFunction("drawComboBox", function(g, obj)
{
    var a = obj.area;
    g.setColour(obj.bgColour != 0 ? obj.bgColour : Theme.section);
    g.fillRoundedRectangle([0, 0, a[2], a[3]], 4.0);
    g.setColour(obj.hover ? Theme.accent : Theme.sectionLine);
    g.drawRoundedRectangle([0.5, 0.5, a[2] - 1, a[3] - 1], 4.0, 1.0);

    g.setFont(FONT_TEXT, 13.0);
    g.setColour(obj.active ? (obj.textColour != 0 ? obj.textColour : Theme.text) : Theme.dim);
    g.drawAlignedText(obj.text, [10, 0, a[2] - 32, a[3]], "left");

    g.setColour(obj.enabled ? Theme.accent : Theme.dim);
    g.fillTriangle([a[2] - 18, a[3] / 2 - 3, 8, 6], Math.PI);
});

for (control in parameterControls)
{
    control.setLocalLookAndFeel(laf);
}

// The visible knobs: a knob with its name and value beside it.
for (id in visibleKnobIds)
{
    Content.getComponent(id).set("width", 128);
    Content.getComponent(id).set("height", 72);
    Content.getComponent(id).set("suffix", decibelKnobs.contains(id) ? "dB" : "%");
}

inline function addDecoration(type, id, x, y, w, h)
{
    local c = type == "Label" ? Content.addLabel(id, x, y) : Content.addPanel(id, x, y);
    c.set("width", w);
    c.set("height", h);
    c.set("saveInPreset", false);
    c.set("isPluginParameter", false);
    return c;
}

inline function addReadout(id, x, y, w, h, font, size, colour)
{
    local label = addDecoration("Label", id, x, y, w, h);
    label.set("fontName", font);
    label.set("fontSize", size);
    label.set("textColour", colour);
    label.set("bgColour", 0);
    label.set("editable", false);
    label.set("alignment", "centred");
    label.set("text", "");
    return label;
}

// The background: sections, their titles and the product's name. Drawn behind every control.
const var pnlBackground = addDecoration("Panel", "pnlBackground", 0, 0, 1120, 740);
pnlBackground.setZLevel("Back");

const var sections = [
    { "title": "INPUT", "area": [24, 90, 160, 550] },
    { "title": "CLIPPER 1", "area": [200, 90, 330, 360] },
    { "title": "CLIPPER 2", "area": [540, 90, 200, 360] },
    { "title": "GLOBAL", "area": [750, 90, 180, 360] },
    { "title": "OUTPUT", "area": [940, 90, 160, 550] },
    { "title": "STAGES", "area": [200, 460, 730, 180] }
];

pnlBackground.setPaintRoutine(function(g)
{
    g.fillAll(Theme.background);

    g.setFont(FONT_TITLE, 26.0);
    g.setColour(Theme.text);
    g.drawAlignedText("KLV ORVO VIVA", [40, 14, 320, 32], "left");
    g.setFont(FONT_TEXT, 11.0);
    g.setColour(Theme.dim);
    g.drawAlignedText("KELVOR  ·  DUAL-STAGE CLIPPER", [40, 48, 320, 16], "left");

    for (s in sections)
    {
        var a = s.area;
        g.setColour(Theme.section);
        g.fillRoundedRectangle(a, 6.0);
        g.setColour(Theme.sectionLine);
        g.drawRoundedRectangle(a, 6.0, 1.0);
        g.setFont(FONT_TITLE, 13.0);
        g.setColour(Theme.dim);
        g.drawAlignedText(s.title, [a[0] + 14, a[1] + 4, a[2] - 28, 20], "right");
    }
});

// ============================================================================================
// Selectors: panels that drive and follow the four invisible sliders
// ============================================================================================

const var modeNames = ["Hard", "Smooth", "Warm", "Tube", "Cubic"];

const var selectorChoices = {
    "knbMode1": modeNames,
    "knbMode2": modeNames,
    "knbOs": ["1x", "2x", "4x", "8x", "16x"],
    "knbGuard": ["Off", "Peak", "True Peak"]
};

const var selectorTitles = { "knbMode1": "Mode", "knbMode2": "Mode", "knbOs": "Oversampling", "knbGuard": "Guard" };

const var selectorPanels = {};

inline function addSelector(sliderId, x, y, w)
{
    local panel = addDecoration("Panel", "sel" + sliderId.substring(3, sliderId.length), x, y, w, 32);
    panel.set("allowCallbacks", "Clicks Only");
    panel.data.slider = Content.getComponent(sliderId);
    panel.data.choices = selectorChoices[sliderId];
    panel.data.title = selectorTitles[sliderId];

    panel.setPaintRoutine(function(g)
    {
        var a = this.getLocalBounds(0);
        var index = Math.round(this.data.slider.getValue());
        var text = this.data.choices[Math.range(index, 0, this.data.choices.length - 1)];

        g.setColour(Theme.track);
        g.fillRoundedRectangle([0, 12, a[2], a[3] - 12], 4.0);
        g.setFont(FONT_TEXT, 10.0);
        g.setColour(Theme.dim);
        g.drawAlignedText(this.data.title, [2, 0, a[2], 12], "left");
        g.setFont(FONT_VALUE, 12.0);
        g.setColour(Theme.text);
        g.drawAlignedText("<", [4, 12, 14, a[3] - 12], "centred");
        g.drawAlignedText(">", [a[2] - 18, 12, 14, a[3] - 12], "centred");
        g.setColour(Theme.accent2);
        g.drawAlignedText(text, [18, 12, a[2] - 36, a[3] - 12], "centred");
    });

    // A click on the left half chooses the previous entry, on the right half the next one.
    panel.setMouseCallback(function(event)
    {
        if (!event.clicked)
            return;

        var count = this.data.choices.length;
        var index = Math.round(this.data.slider.getValue());
        var step = event.x < this.get("width") / 2 ? -1 : 1;
        this.data.slider.setValue((index + step + count) % count);
        this.data.slider.changed();
    });

    selectorPanels[sliderId] = panel;
    return panel;
}

addSelector("knbMode1", 370, 120, 140);
addSelector("knbMode2", 560, 160, 160);
addSelector("knbOs", 760, 120, 160);
addSelector("knbGuard", 760, 160, 160);

// A selector follows its slider, whoever moved it (the interface, host automation, a preset).
inline function onSelectorControl(component, value)
{
    onClipperControl(component, value);
    selectorPanels[component.getId()].repaint();
}

const var selectorIds = ["knbMode1", "knbMode2", "knbOs", "knbGuard"];

for (id in selectorIds)
    Content.getComponent(id).setControlCallback(onSelectorControl);

// The word a selector shows for a value: also what a host's generic view reads for the
// selector's parameter (taken once, when the host parameters are made).
function selectorText(value)
{
    var choices = selectorChoices[this.getId()];
    return choices[Math.range(Math.round(value), 0, choices.length - 1)];
}

for (id in selectorIds)
    Content.getComponent(id).setValuePopupFunction(selectorText);

// ============================================================================================
// Meters and stage displays
// ============================================================================================

const var displaySource = Synth.getDisplayBufferSource("OrvoClipFX");
// The clipper writes about 1,000 trace points a second (one per 1/1024 s of audio): the three
// traces keep the last 8 s each; the telemetry record is 512 values.
const var traceLengths = [8192, 8192, 8192, 512];
const var displayBuffers = [];

// Without the clipper's buffers (a damaged installation) the interface still opens, silent.
if (isDefined(displaySource))
{
    for (i = 0; i < 4; i++)
    {
        displayBuffers.push(displaySource.getDisplayBuffer(i));

    }
}

inline function hasDisplayBuffer(index)
{
    return index < displayBuffers.length && isDefined(displayBuffers[index]);
}

const var telemetry = Buffer.create(512);

// The latest readings, in dB and LUFS; "present" is false until the clipper wrote a record.
const var meter = {
    "present": false, "inL": -60.0, "inR": -60.0, "outL": -60.0, "outR": -60.0, "gr": 0.0, "gr1": 0.0, "gr2": 0.0,
    "clip": 0.0, "shortTerm": -60.0, "integrated": -60.0, "truePeak": -60.0, "latency": 130, "signal": false
};

const var lblInputPeak = addReadout("lblInputPeak", 40, 130, 128, 30, FONT_VALUE, 18.0, Theme.text);
const var lblOutputPeak = addReadout("lblOutputPeak", 952, 130, 128, 30, FONT_VALUE, 18.0, Theme.text);
const var lblTruePeak = addReadout("lblTruePeak", 952, 486, 128, 22, FONT_VALUE, 13.0, Theme.dim);
const var lblLatency = addReadout("lblLatency", 752, 660, 176, 28, FONT_TEXT, 12.0, Theme.dim);

inline function drawLevelBar(g, area, db, colour)
{
    local proportion = Math.range((db + 60.0) / 60.0, 0.0, 1.0);
    g.setColour(Theme.track);
    g.fillRect(area);
    g.setColour(colour);
    g.fillRect([area[0], area[1] + area[3] * (1.0 - proportion), area[2], area[3] * proportion]);
}

inline function addLevelMeter(id, x, y, w, h, leftKey, rightKey)
{
    local panel = addDecoration("Panel", id, x, y, w, h);
    panel.data.left = leftKey;
    panel.data.right = rightKey;

    panel.setPaintRoutine(function(g)
    {
        var a = this.getLocalBounds(0);
        var barWidth = (a[2] - 40) / 2;
        drawLevelBar(g, [8, 4, barWidth, a[3] - 24], meter[this.data.left], Theme.good);
        drawLevelBar(g, [16 + barWidth, 4, barWidth, a[3] - 24], meter[this.data.right], Theme.good);

        g.setFont(FONT_VALUE, 9.0);
        g.setColour(Theme.dim);

        for (db in [0, -6, -12, -24, -48])
        {
            var rowY = 4 + (a[3] - 24) * (-db / 60.0);
            g.drawAlignedText(db == 0 ? "0" : "" + db, [a[2] - 22, rowY - 5, 20, 10], "right");
        }

        g.drawAlignedText("L", [8, a[3] - 18, barWidth, 14], "centred");
        g.drawAlignedText("R", [16 + barWidth, a[3] - 18, barWidth, 14], "centred");
    });

    return panel;
}

const var pnlInputMeter = addLevelMeter("pnlInputMeter", 40, 330, 128, 296, "inL", "inR");
const var pnlOutputMeter = addLevelMeter("pnlOutputMeter", 952, 330, 128, 150, "outL", "outR");

inline function addReductionMeter(id, x, y, w, h, key, title)
{
    local panel = addDecoration("Panel", id, x, y, w, h);
    panel.data.key = key;
    panel.data.title = title;

    panel.setPaintRoutine(function(g)
    {
        var a = this.getLocalBounds(0);
        var reduction = Math.range(-meter[this.data.key], 0.0, 24.0);

        g.setFont(FONT_TEXT, 10.0);
        g.setColour(Theme.dim);
        g.drawAlignedText(this.data.title, [0, 0, a[2], 14], "centred");
        g.setColour(Theme.track);
        g.fillRect([a[2] / 2 - 6, 18, 12, a[3] - 44]);
        g.setColour(Theme.accent);
        g.fillRect([a[2] / 2 - 6, 18, 12, (a[3] - 44) * reduction / 24.0]);
        g.setFont(FONT_VALUE, 11.0);
        g.setColour(Theme.text);
        g.drawAlignedText(formatReading(meter[this.data.key], 1), [0, a[3] - 22, a[2], 20], "centred");
    });

    return panel;
}

const var pnlReduction1 = addReductionMeter("pnlReduction1", 370, 200, 140, 232, "gr1", "GR 1");
const var pnlReduction2 = addReductionMeter("pnlReduction2", 690, 200, 44, 232, "gr2", "GR 2");

// Clip activity and total reduction of both stages.
const var pnlActivity = addDecoration("Panel", "pnlActivity", 760, 380, 160, 56);

pnlActivity.setPaintRoutine(function(g)
{
    g.setFont(FONT_TEXT, 10.0);
    g.setColour(Theme.dim);
    g.drawAlignedText("CLIP", [0, 0, 70, 14], "left");
    g.drawAlignedText("TOTAL GR", [80, 0, 80, 14], "left");
    g.setFont(FONT_VALUE, 15.0);
    g.setColour(meter.clip > 1.0 ? Theme.warn : Theme.text);
    g.drawAlignedText(formatReading(meter.clip, 1) + " %", [0, 18, 76, 24], "left");
    g.setColour(Theme.text);
    g.drawAlignedText(formatReading(meter.gr, 1) + " dB", [80, 18, 80, 24], "left");
});

// Loudness: short-term and integrated; a click resets the integrated reading.
const var pnlLoudness = addDecoration("Panel", "pnlLoudness", 952, 516, 128, 110);
pnlLoudness.set("allowCallbacks", "Clicks Only");
pnlLoudness.set("tooltip", "Click to reset the loudness");

pnlLoudness.setPaintRoutine(function(g)
{
    var a = this.getLocalBounds(0);
    g.setColour(Theme.track);
    g.drawRoundedRectangle([0.5, 0.5, a[2] - 1, a[3] - 1], 4.0, 1.0);
    g.setFont(FONT_TEXT, 10.0);
    g.setColour(Theme.dim);
    g.drawAlignedText("SHORT-TERM", [0, 6, a[2], 12], "centred");
    g.drawAlignedText("INTEGRATED", [0, 56, a[2], 12], "centred");
    g.setFont(FONT_VALUE, 16.0);
    g.setColour(Theme.text);
    g.drawAlignedText(formatReading(meter.shortTerm, 1) + " LUFS", [0, 20, a[2], 24], "centred");
    g.setColour(Theme.accent2);
    g.drawAlignedText(formatReading(meter.integrated, 1) + " LUFS", [0, 70, a[2], 24], "centred");
});

pnlLoudness.setMouseCallback(function(event)
{
    if (event.clicked)
    {
        // "LufsReset" is a trigger: a value above 0.5 asks the next block to clear the loudness.
        clipper.setAttribute(16, 1);
        clipper.setAttribute(16, 0);
    }
});

// The three traces of the clipper: input, after stage 1 and output.
const var pnlStages = addDecoration("Panel", "pnlStages", 214, 484, 702, 146);
const var traceColours = [0x55A0A8B8, Theme.accent, Theme.accent2];
const var traceNames = ["INPUT", "STAGE 1", "OUTPUT"];

pnlStages.setPaintRoutine(function(g)
{
    var a = this.getLocalBounds(0);
    g.setColour(0xFF111318);
    g.fillRoundedRectangle(a, 4.0);

    g.setColour(Theme.sectionLine);

    for (level in [0.25, 0.5, 0.75])
        g.drawHorizontalLine(Math.round(a[3] * (1.0 - level)), 0, a[2]);

    for (i = 0; i < 3; i++)
    {
        if (!hasDisplayBuffer(i))
            continue;

        var path = displayBuffers[i].createPath([0, 4, a[2], a[3] - 8], [0.0, 1.0, 0, 0], 0.0);

        g.setColour(traceColours[i]);

        if (i == 0)
            g.fillPath(path, 0);
        else
            g.drawPath(path, 0, 1.5);

        g.setFont(FONT_TEXT, 10.0);
        g.drawAlignedText(traceNames[i], [8 + i * 70, 4, 66, 12], "left");
    }
});

inline function decibelsOf(index)
{
    return telemetry[index];
}

inline function updateReadout(label, text)
{
    if (label.get("text") != text)
        label.set("text", text);
}

// Panels whose picture changes only with the interface itself: painted once the interface
// is up (a paint routine does not run while onInit builds the interface).
const var staticPanels = [pnlBackground];
var ticksSinceSetup = 0;
var firstTick = true;

// The host may prepare the clipper again (a new rate or block size) and with it its buffers:
// their length and switch are set again now and then (unchanged settings cost nothing).
inline function setUpDisplayBuffers()
{
    for (i = 0; i < displayBuffers.length; i++)
    {
        if (isDefined(displayBuffers[i]))
        {
            displayBuffers[i].setRingBufferProperties({ "BufferLength": traceLengths[i], "NumChannels": 1 });
            displayBuffers[i].setActive(true);
        }
    }
}

setUpDisplayBuffers();

// One 40 ms tick: the telemetry record into the readouts, then the displays.
const var meterTimer = Engine.createTimerObject();

meterTimer.setTimerCallback(function()
{
    if (firstTick)
    {
        firstTick = false;

        for (p in staticPanels)
            p.repaint();

        for (id in selectorIds)
            selectorPanels[id].repaint();
    }

    ticksSinceSetup = (ticksSinceSetup + 1) % 25;

    if (ticksSinceSetup == 0)
        setUpDisplayBuffers();

    if (hasDisplayBuffer(3))
        displayBuffers[3].copyReadBuffer(telemetry);

    meter.present = telemetry[0] > 0.5;

    if (meter.present)
    {
        meter.inL = decibelsOf(1);
        meter.inR = decibelsOf(2);
        meter.outL = decibelsOf(3);
        meter.outR = decibelsOf(4);
        meter.gr = telemetry[5];
        meter.gr1 = telemetry[6];
        meter.gr2 = telemetry[7];
        meter.clip = telemetry[8];
        meter.shortTerm = telemetry[9];
        meter.integrated = telemetry[10];
        meter.truePeak = telemetry[11];
        meter.latency = Math.round(telemetry[15]);
        meter.signal = telemetry[13] > 0.5;
    }

    updateReadout(lblInputPeak, formatDecibels(Math.max(meter.inL, meter.inR)));
    updateReadout(lblOutputPeak, formatDecibels(Math.max(meter.outL, meter.outR)));
    updateReadout(lblTruePeak, "TP " + formatDecibels(meter.truePeak));
    updateReadout(lblLatency, "Latency " + meter.latency + " samples");

    pnlInputMeter.repaint();
    pnlOutputMeter.repaint();
    pnlReduction1.repaint();
    pnlReduction2.repaint();
    pnlActivity.repaint();
    pnlLoudness.repaint();
    pnlStages.repaint();
});

meterTimer.startTimer(40);

// ============================================================================================
// Alt-click on a knob resets it to its default
// ============================================================================================

const var bcKnobMouse = Engine.createBroadcaster({ "id": "bcKnobMouse", "args": ["component", "event"] });
bcKnobMouse.attachToComponentMouseEvents(visibleKnobIds, "Clicks Only", "knob clicks");

bcKnobMouse.addListener("", "reset a knob on Alt-click", function(component, event)
{
    if (event.clicked && event.altDown && !event.cmdDown && !event.ctrlDown && !event.shiftDown)
    {
        component.setValue(component.get("defaultValue"));
        component.changed();
    }
});

// ============================================================================================
// User presets: one JSON file per preset in the user-preset folder
// ============================================================================================

const var PRESET_VERSION = 1;
const var MAX_PRESET_BYTES = 1048576;

const var lblPresetName = addDecoration("Label", "lblPresetName", 380, 20, 200, 28);
lblPresetName.set("editable", true);
lblPresetName.set("fontName", FONT_TEXT);
lblPresetName.set("fontSize", 13.0);
lblPresetName.set("textColour", Theme.text);
lblPresetName.set("bgColour", Theme.section);
lblPresetName.set("alignment", "left");
lblPresetName.set("text", "Init");

const var cmbPresets = Content.addComboBox("cmbPresets", 588, 20, 150, 28);
cmbPresets.set("width", 150);
cmbPresets.set("height", 28);
cmbPresets.set("saveInPreset", false);
cmbPresets.set("isPluginParameter", false);
cmbPresets.set("text", "Presets");

// The list box in the product's colours and type, like the controls around it.
cmbPresets.set("bgColour", Theme.section);
cmbPresets.set("itemColour", Theme.track);
cmbPresets.set("itemColour2", Theme.section);
cmbPresets.set("textColour", Theme.text);
cmbPresets.set("fontName", FONT_TEXT);
cmbPresets.set("fontSize", 13.0);
cmbPresets.setLocalLookAndFeel(laf);

const var lblPresetStatus = addReadout("lblPresetStatus", 380, 50, 540, 18, FONT_TEXT, 11.0, Theme.dim);
lblPresetStatus.set("alignment", "left");

inline function addPresetButton(id, x, text)
{
    local panel = addDecoration("Panel", id, x, 20, 56, 28);
    panel.set("allowCallbacks", "Clicks Only");
    panel.data.text = text;

    panel.setPaintRoutine(function(g)
    {
        var a = this.getLocalBounds(0);
        g.setColour(Theme.section);
        g.fillRoundedRectangle(a, 4.0);
        g.setColour(Theme.sectionLine);
        g.drawRoundedRectangle([0.5, 0.5, a[2] - 1, a[3] - 1], 4.0, 1.0);
        g.setFont(FONT_TEXT, 12.0);
        g.setColour(Theme.text);
        g.drawAlignedText(this.data.text, a, "centred");
    });

    return panel;
}

const var pnlSavePreset = addPresetButton("pnlSavePreset", 746, "Save");
const var pnlDeletePreset = addPresetButton("pnlDeletePreset", 808, "Delete");
staticPanels.push(pnlSavePreset);
staticPanels.push(pnlDeletePreset);

inline function getPresetFolder()
{
    local folder = FileSystem.getFolder(FileSystem.UserPresets);

    if (!isDefined(folder))
        folder = FileSystem.getFolder(FileSystem.AppData).createDirectory("User Presets");

    return folder;
}

const var presetFiles = [];

inline function refreshPresetList(selectedName)
{
    presetFiles.clear();
    local names = [];

    local found = {};

    for (f in FileSystem.findFiles(getPresetFolder(), "*.json", false))
    {
        if (f.isFile())
        {
            names.push(f.toString(1));
            found[f.toString(1)] = f;
        }
    }

    // By name, numbers in names in their order ("Preset 2" before "Preset 10").
    names.sortNatural();

    for (n in names)
        presetFiles.push(found[n]);

    cmbPresets.set("items", names.join("\n"));
    cmbPresets.setValue(names.indexOf(selectedName) + 1);
}

// A name is one file name: no separators, no "..", not only spaces.
inline function checkPresetName(name)
{
    if (name.trim().length == 0)
        return "a preset needs a name";

    if (name.contains("/") || name.contains("\\") || name.contains(".."))
        return "a preset name may not hold \"/\", \"\\\" or \"..\"";

    return "";
}

inline function savePreset()
{
    local name = lblPresetName.get("text").trim();
    local problem = checkPresetName(name);

    if (problem != "")
    {
        lblPresetStatus.set("text", "Not saved: " + problem);
        return false;
    }

    local values = {};

    for (c in parameterControls)
        values[c.getId()] = c.getValue();

    local preset = { "product": "KLV ORVO VIVA", "version": PRESET_VERSION, "controls": values };
    local file = getPresetFolder().getChildFile(name + ".json");

    if (!file.writeObject(preset))
    {
        lblPresetStatus.set("text", "Not saved: the file " + file.toString(0) + " can't be written");
        return false;
    }

    lblPresetStatus.set("text", "Saved " + name);
    refreshPresetList(name);
    return true;
}

// The value a preset gives a control: a finite number, clamped to the control's range and
// snapped to its step; undefined when the entry is missing or of the wrong type.
inline function presetValueFor(control, entry)
{
    if (typeof(entry) != "number" || Math.isnan(entry) || Math.isinf(entry))
        return undefined;

    local lo = control.get("min");
    local hi = control.get("max");
    local v = Math.range(entry, lo, hi);
    local step = 1;

    // Buttons take 0 or 1; knobs snap to their step.
    if (control.getId().indexOf("knb") == 0)
        step = control.get("stepSize");

    if (step > 0)
        v = Math.range(lo + Math.round((v - lo) / step) * step, lo, hi);

    return v;
}

inline function loadPreset(file)
{
    local name = file.toString(1);

    if (file.getSize() > MAX_PRESET_BYTES)
    {
        lblPresetStatus.set("text", "Not loaded: " + name + " is larger than 1 MB");
        return 0;
    }

    local preset = file.loadAsObject();

    if (typeof(preset) != "object" || typeof(preset.controls) != "object")
    {
        lblPresetStatus.set("text", "Not loaded: " + name + " is not a preset (JSON object with \"controls\")");
        return 0;
    }

    local numLoaded = 0;
    local skipped = [];
    local v = 0;

    for (c in parameterControls)
    {
        v = presetValueFor(c, preset.controls[c.getId()]);

        if (isDefined(v))
        {
            c.setValue(v);
            c.changed();
            numLoaded++;
        }
        else
            skipped.push(c.getId());
    }

    lblPresetName.set("text", name);

    if (skipped.length == 0)
        lblPresetStatus.set("text", "Loaded " + name);
    else
        lblPresetStatus.set("text", "Loaded " + numLoaded + " controls of " + name + "; missing or wrong: " + skipped.join(", "));

    return numLoaded;
}

inline function deleteSelectedPreset()
{
    local index = cmbPresets.getValue() - 1;

    if (index < 0 || index >= presetFiles.length)
    {
        lblPresetStatus.set("text", "Choose a preset to delete");
        return false;
    }

    local file = presetFiles[index];
    local name = file.toString(1);

    if (!file.deleteFileOrDirectory())
    {
        lblPresetStatus.set("text", "Not deleted: " + name);
        return false;
    }

    lblPresetStatus.set("text", "Deleted " + name);
    refreshPresetList("");
    return true;
}

inline function onPresetChosen(component, value)
{
    local index = value - 1;

    if (index >= 0 && index < presetFiles.length)
        loadPreset(presetFiles[index]);
}

cmbPresets.setControlCallback(onPresetChosen);

pnlSavePreset.setMouseCallback(function(event)
{
    if (event.clicked)
        savePreset();
});

pnlDeletePreset.setMouseCallback(function(event)
{
    if (event.clicked)
        deleteSelectedPreset();
});

refreshPresetList("");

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
 