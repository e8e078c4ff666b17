namespace LookAndFeel
{
    const var laf = Content.createLocalLookAndFeel();

    const var colours = {
        background: 0xFF16181C,
        panel: 0xFF22252B,
        accent: 0xFFE8A33D,
        text: 0xFFD7DAE0,
        muted: 0xFF6B717D
    };

    laf.registerFunction("drawRotarySlider", function(g, obj)
    {
        var a = obj.area;
        var start = 2.5;
        var end = start * 2 * obj.valueNormalized - start;

        g.setColour(colours.panel);
        g.fillEllipse(a);
        g.setColour(colours.accent);
        g.drawEllipse([a[0] + 4, a[1] + 4, a[2] - 8, a[3] - 8], 2.0);

        var p = Content.createPath();
        p.addArc([0.0, 0.0, 1.0, 1.0], -start, end);
        g.drawPath(p, [a[0] + 6, a[1] + 6, a[2] - 12, a[3] - 12], 3.0);

        g.setColour(colours.text);
        g.setFont("Inter", 13.0);
        g.drawAlignedText(obj.text, [a[0], a[1] + a[3] + 4, a[2], 16], "centred");
    });

    laf.registerFunction("drawToggleButton", function(g, obj)
    {
        var a = obj.area;
        g.setColour(obj.value ? colours.accent : colours.muted);
        g.fillRoundedRectangle(a, 4.0);
        g.setColour(colours.background);
        g.setFont("Inter", 12.0);
        g.drawAlignedText(obj.text, a, "centred");
    });

    laf.registerFunction("drawComboBox", function(g, obj)
    {
        var a = obj.area;
        g.setColour(colours.panel);
        g.fillRoundedRectangle(a, 3.0);
        g.setColour(colours.text);
        g.setFont("Inter", 12.0);
        g.drawAlignedText(obj.text, [a[0] + 8, a[1], a[2] - 16, a[3]], "left");
        g.fillTriangle([a[0] + a[2] - 14, a[1] + a[3] / 2 - 3, 8, 6], Math.PI);
    });
}
