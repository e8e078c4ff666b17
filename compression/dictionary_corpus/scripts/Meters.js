namespace Meters
{
    const var meterPanel = Content.getComponent("MeterPanel");
    const var fx = Synth.getEffect("ClipFX");
    reg levels = [0.0, 0.0, 0.0, 0.0];
    reg decay = 0.86;

    inline function toDecibels(gain)
    {
        return Engine.getDecibelsForGainFactor(gain);
    }

    inline function normalise(db)
    {
        return Math.range((db + 60.0) / 60.0, 0.0, 1.0);
    }

    meterPanel.setTimerCallback(function()
    {
        for (i = 0; i < 4; i++)
        {
            local v = fx.getCurrentLevel(i % 2 == 0);
            levels[i] = Math.max(v, levels[i] * decay);
        }

        this.repaint();
    });

    meterPanel.setPaintRoutine(function(g)
    {
        var w = this.getWidth() / 4;
        var h = this.getHeight();

        for (i = 0; i < 4; i++)
        {
            var n = normalise(toDecibels(levels[i]));
            g.setColour(i < 2 ? 0xFF5DB3E8 : 0xFFE8A33D);
            g.fillRect([i * w + 2, h * (1.0 - n), w - 4, h * n]);
        }
    });

    meterPanel.startTimer(30);
}
