namespace Presets
{
    const var handler = Engine.createUserPresetHandler();
    const var presetLabel = Content.getComponent("PresetName");
    const var previous = Content.getComponent("PreviousPreset");
    const var next = Content.getComponent("NextPreset");

    handler.setPostCallback(function(presetFile)
    {
        presetLabel.set("text", presetFile.toString(presetFile.NoExtension));
    });

    inline function onPreviousControl(component, value)
    {
        if (value)
            Engine.loadPreviousUserPreset(false);
    }

    inline function onNextControl(component, value)
    {
        if (value)
            Engine.loadNextUserPreset(false);
    }

    previous.setControlCallback(onPreviousControl);
    next.setControlCallback(onNextControl);

    const var defaults = {
        "InputGain": 0.0,
        "OutputGain": 0.0,
        "Threshold1": -6.0,
        "Threshold2": -3.0,
        "Mix": 1.0
    };

    inline function resetToDefaults()
    {
        for (id in defaults)
            Content.getComponent(id).setValue(defaults[id]);
    }
}
