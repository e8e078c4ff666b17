Content.makeFrontInterface(1120, 740);

include("LookAndFeel.js");
include("Meters.js");

const var fx = Synth.getEffect("ClipFX");

const var InputGain = Content.getComponent("InputGain");
const var OutputGain = Content.getComponent("OutputGain");
const var Threshold1 = Content.getComponent("Threshold1");
const var Threshold2 = Content.getComponent("Threshold2");
const var Oversampling = Content.getComponent("Oversampling");
const var Mix = Content.getComponent("Mix");

const var parameterIndexes = {
    "InputGain": 0,
    "OutputGain": 1,
    "Threshold1": 2,
    "Threshold2": 3,
    "Oversampling": 4,
    "Mix": 5
};

inline function onParameterControl(component, value)
{
    local index = parameterIndexes[component.getName()];

    if (isDefined(index))
        fx.setAttribute(index, value);
}

for (c in [InputGain, OutputGain, Threshold1, Threshold2, Oversampling, Mix])
    c.setControlCallback(onParameterControl);

Oversampling.set("items", ["1x", "2x", "4x", "8x", "16x"].join("\n"));

const var display = Content.getComponent("Display");
display.setTimerCallback(function()
{
    this.repaint();
});
display.startTimer(40);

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
