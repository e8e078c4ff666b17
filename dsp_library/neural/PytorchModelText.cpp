/*
 * Turns the text Python prints for a Sequential into the layer description that LayerModel::build
 * takes. parse cuts the text into trimmed lines and sends each inner one through readModuleLine,
 * which splits it into a ModuleLine, and then through describe, which maps that to one JSON entry.
 * The first failure ends the run, and description stays void unless every line was accepted.
 */
#include "dsp_library/neural/PytorchModelText.h"

#include "dsp_library/neural/NeuralLayers.h"

namespace quor::neural
{

namespace
{
/** One module line: "(index): Name(arguments)". */
struct ModuleLine
{
    int index = -1;
    juce::String name;
    juce::StringArray positional;
    juce::StringPairArray options;
};

/** A whole number of at most seven digits, else -1. */
int wholeNumber (const juce::String& s)
{
    const auto t = s.trim();

    // Seven digits reach 9999999 at most, which fits an int. Signs and points are refused, so "-3"
    // and "1.5" both give -1.
    if (t.isEmpty() || t.length() > 7 || ! t.containsOnly ("0123456789"))
        return -1;

    return t.getIntValue();
}

juce::Result readModuleLine (const juce::String& line, ModuleLine& m)
{
    if (! line.startsWithChar ('('))
        return juce::Result::fail ("expected \"(index): Module(...)\"");

    // For "(2): GRU(1, 8)" close is 2 and the index is the text between the brackets, 2. The rest
    // is "GRU(1, 8)", where open is 3 and the name GRU.
    const auto close = line.indexOfChar (')');

    if (close < 0 || line.substring (close, close + 2) != "):")
        return juce::Result::fail ("expected \"(index): Module(...)\"");

    m.index = wholeNumber (line.substring (1, close));

    if (m.index < 0)
        return juce::Result::fail ("the entry names no layer number");

    const auto module = line.substring (close + 2).trim();
    const auto open = module.indexOfChar ('(');

    if (open <= 0)
        return juce::Result::fail ("expected a module after the number");

    m.name = module.substring (0, open);

    if (! m.name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
        return juce::Result::fail ("expected a module name");

    // A module with children prints its first line as "Name(" and closes it on a later line, so a
    // missing last bracket marks nesting.
    if (! module.endsWithChar (')'))
        return juce::Result::fail (m.name + " with nested modules is not supported");

    const auto arguments = module.substring (open + 1, module.length() - 1);

    // Brackets inside the arguments mean a tuple, list or call, whose commas the split below would
    // cut apart.
    if (arguments.containsAnyOf ("()[]"))
        return juce::Result::fail ("the options of " + m.name + " are not supported");

    for (const auto& a : juce::StringArray::fromTokens (arguments, ",", ""))
    {
        const auto argument = a.trim();

        if (argument.isEmpty())
            continue;

        // As in Python, a positional argument can't follow a named one. "GRU(1, 8,
        // batch_first=True)" gives the positional values 1 and 8 and one option.
        if (argument.containsChar ('='))
            m.options.set (argument.upToFirstOccurrenceOf ("=", false, false).trim(), argument.fromFirstOccurrenceOf ("=", false, false).trim());
        else if (m.options.size() == 0)
            m.positional.add (argument);
        else
            return juce::Result::fail ("unexpected argument \"" + argument.substring (0, 32) + "\"");
    }

    return juce::Result::ok();
}

/** The option's value when it is one of the accepted ones (or absent). */
bool optionIs (const ModuleLine& m, const char* key, juce::StringArray accepted)
{
    // An absent option counts as accepted, so the accepted list must contain PyTorch's default.
    // Case matters: "True" passes where "true" doesn't.
    return ! m.options.containsKey (key) || accepted.contains (m.options[key]);
}

/** The size given at position i or under the key; -1 when it is missing or malformed. */
int sizeArgument (const ModuleLine& m, int position, const char* key)
{
    // The named form wins over the position, with no fallback when its value is malformed. 0 and
    // sizes above maxLayerSize pass, as only the form is checked.
    if (m.options.containsKey (key))
        return wholeNumber (m.options[key]);

    return position < m.positional.size() ? wholeNumber (m.positional[position]) : -1;
}

juce::Result describe (const ModuleLine& m, juce::var& layer)
{
    auto* o = new juce::DynamicObject();
    // layer takes ownership at once, so the early returns below don't leak the object.
    layer = o;

    const auto checkOptions = [&m] (juce::StringArray known) {
        for (const auto& k : m.options.getAllKeys())
            if (! known.contains (k))
                return juce::Result::fail (m.name + " with " + k.substring (0, 32) + " is not supported");

        return juce::Result::ok();
    };

    if (m.name == "Tanh" || m.name == "Sigmoid" || m.name == "ReLU")
    {
        if (auto r = checkOptions ({ "inplace" }); r.failed() || m.positional.size() > 0)
            return r.failed() ? r : juce::Result::fail (m.name + " takes no sizes");

        o->setProperty ("type", m.name.toLowerCase());
        return juce::Result::ok();
    }

    if (m.name == "Linear")
    {
        if (auto r = checkOptions ({ "in_features", "out_features", "bias" }); r.failed())
            return r;

        if (! optionIs (m, "bias", { "True" }))
            return juce::Result::fail ("Linear without bias is not supported");

        const auto in = sizeArgument (m, 0, "in_features"), out = sizeArgument (m, 1, "out_features");

        if (in < 0 || out < 0)
            return juce::Result::fail ("Linear needs in_features and out_features");

        o->setProperty ("type", "linear");
        o->setProperty ("in_features", in);
        o->setProperty ("out_features", out);
        return juce::Result::ok();
    }

    if (m.name == "GRU" || m.name == "LSTM")
    {
        // batch_first and dropout are accepted with any value and not passed on: the first only
        // orders a tensor's axes, and PyTorch applies dropout between stacked layers, of which
        // there is just one here.
        if (auto r = checkOptions ({ "input_size", "hidden_size", "num_layers", "bias", "batch_first", "dropout", "bidirectional", "proj_size" });
            r.failed())
            return r;

        // The third positional argument of these modules is num_layers, so more than two
        // positional ones are refused without looking at their values.
        if (! optionIs (m, "num_layers", { "1" }) || ! optionIs (m, "bias", { "True" }) || ! optionIs (m, "bidirectional", { "False" })
            || ! optionIs (m, "proj_size", { "0" }) || m.positional.size() > 2)
            return juce::Result::fail (m.name + " with more than one layer, one direction or without biases is not supported");

        const auto in = sizeArgument (m, 0, "input_size"), hidden = sizeArgument (m, 1, "hidden_size");

        if (in < 0 || hidden < 0)
            return juce::Result::fail (m.name + " needs input_size and hidden_size");

        o->setProperty ("type", m.name.toLowerCase());
        o->setProperty ("input_size", in);
        o->setProperty ("hidden_size", hidden);
        return juce::Result::ok();
    }

    return juce::Result::fail ("the module " + m.name.substring (0, 32) + " is not supported");
}
} // namespace

juce::Result PytorchModelText::parse (const juce::String& text, juce::var& description)
{
    description = juce::var();

    if (text.length() > maxTextLength)
        return juce::Result::fail ("The model text is longer than " + juce::String (maxTextLength) + " characters");

    juce::StringArray lines;
    lines.addLines (text);
    lines.trim();
    lines.removeEmptyStrings();

    if (lines.size() < 2 || lines[0] != "Sequential(" || lines[lines.size() - 1] != ")")
        return juce::Result::fail ("The model text must be a printed torch.nn.Sequential");

    if (lines.size() - 2 > maxLayers)
        return juce::Result::fail ("A model holds at most " + juce::String (maxLayers) + " layers");

    juce::Array<juce::var> layers;

    for (int i = 1; i < lines.size() - 1; ++i)
    {
        const auto fail = [&] (const juce::Result& r) { return juce::Result::fail ("line " + juce::String (i + 1) + ": " + r.getErrorMessage()); };
        ModuleLine m;

        if (auto r = readModuleLine (lines[i], m); r.failed())
            return fail (r);

        // Numbers must run 0, 1, 2 without gaps or repeats, because weight names such as
        // "2.weight_ih_l0" carry the layer's index. A second "(0)" is reported as "expected layer
        // 1, found 0".
        if (m.index != layers.size())
            return fail (juce::Result::fail ("expected layer " + juce::String (layers.size()) + ", found " + juce::String (m.index)));

        juce::var layer;

        if (auto r = describe (m, layer); r.failed())
            return fail (r);

        layers.add (layer);
    }

    // Reached when the text holds the opening and closing lines alone.
    if (layers.isEmpty())
        return juce::Result::fail ("The Sequential has no layers");

    auto* d = new juce::DynamicObject();
    d->setProperty ("layers", layers);
    description = d;
    return juce::Result::ok();
}

} // namespace quor::neural
