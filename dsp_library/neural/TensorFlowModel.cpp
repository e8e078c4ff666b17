/*
 * Converts a Keras-style JSON export into a layer description and a set of named weights, then
 * builds the LayerModel that does the computing. Converter walks the export's layers once, in
 * order, carrying the width of the last layer and a running weight count, and stops at the first
 * entry it refuses. Its two results belong together, because each weight name starts with the
 * index of its layer in the description. create therefore converts first, builds from the
 * description and loads the weights last, so a failure at any stage gives null and no half-loaded
 * model.
 */
#include "dsp_library/neural/TensorFlowModel.h"

#include <cmath>

namespace quor::neural
{

namespace
{
/** A whole number 1..maxLayerSize, else -1. */
int layerSize (const juce::var& v)
{
    // Text and booleans are turned away before the cast, which would otherwise read "8" as 8 and
    // true as 1.
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return -1;

    // The range is tested before the cast to int, so a huge value cannot overflow it, and NaN
    // fails the first comparison. 8.0 gives 8, 8.5 gives -1.
    const auto d = (double) v;
    return d >= 1.0 && d <= (double) maxLayerSize && d == std::floor (d) ? (int) d : -1;
}

/** The last entry of a shape array ([null, null, 8] gives 8), else -1. */
int lastOfShape (const juce::var& shape)
{
    return shape.isArray() && shape.size() > 0 ? layerSize (shape[shape.size() - 1]) : -1;
}

/** Turns one export into the description and weights of our layers. */
class Converter
{
public:
    juce::Result convert (const juce::var& exportObject)
    {
        if (exportObject.getDynamicObject() == nullptr)
            return juce::Result::fail ("The export must be an object with \"layers\"");

        const auto list = exportObject.getProperty ("layers", {});

        if (! list.isArray() || list.size() == 0)
            return juce::Result::fail ("The export needs a non-empty \"layers\" list");

        if (list.size() > maxLayers)
            return juce::Result::fail ("A model holds at most " + juce::String (maxLayers) + " layers, the export has " + juce::String (list.size()));

        // Without "in_shape" the width stays 0, meaning not known yet, and the first layer takes
        // its input count from the rows of its kernel.
        const auto inShape = exportObject.getProperty ("in_shape", {});
        previous = inShape.isVoid() ? 0 : lastOfShape (inShape);

        if (previous < 0)
            return juce::Result::fail ("\"in_shape\" must end with the number of inputs (1 to " + juce::String (maxLayerSize) + ")");

        for (int i = 0; i < list.size(); ++i)
        {
            where = "layer " + juce::String (i) + ": ";

            if (auto r = convertLayer (list[i]); r.failed())
                return r;
        }

        return juce::Result::ok();
    }

    juce::var getDescription() const
    {
        // The returned var takes over the reference count of the new object, so nothing has to
        // delete it.
        auto* d = new juce::DynamicObject();
        d->setProperty ("layers", layers);
        return d;
    }

    juce::var getWeights() const { return weights.get(); }

private:
    juce::Result fail (const juce::String& what) const { return juce::Result::fail (where + what); }

    juce::Result convertLayer (const juce::var& entry)
    {
        // A missing property, or an entry that is no object, gives an empty string here and ends
        // as an unknown kind below.
        const auto type = entry.getProperty ("type", {}).toString().toLowerCase();
        const auto activation = entry.getProperty ("activation", {}).toString().toLowerCase();

        // Handled before the shape and weight checks, as an activation has neither and keeps the
        // width. That width may come from "in_shape" too, so an activation can be the first entry
        // when "in_shape" is given.
        if (type == "activation")
            return previous > 0 ? addActivation (activation) : fail ("an activation needs a layer before it");

        const auto units = lastOfShape (entry.getProperty ("shape", {}));
        const auto w = entry.getProperty ("weights", {});

        if (type != "dense" && type != "time-distributed-dense" && type != "gru" && type != "lstm")
            return fail ("unknown layer kind \"" + type.substring (0, 64) + "\"");

        if (units < 0)
            return fail ("\"shape\" must end with the number of units (1 to " + juce::String (maxLayerSize) + ")");

        const auto numWeights = type == "dense" || type == "time-distributed-dense" ? 2 : 3;

        if (! w.isArray() || w.size() != numWeights)
            return fail ("expected " + juce::String (numWeights) + " weight arrays");

        // A known width wins over the kernel's own row count, so a kernel that does not fit the
        // layer before it is refused later by transposed.
        const auto inputs = previous > 0 ? previous : (w[0].isArray() ? layerSize (w[0].size()) : -1);

        if (inputs < 0)
            return fail ("the kernel must have 1 to " + juce::String (maxLayerSize) + " rows");

        // Weight blocks per unit: 3 for a GRU, 4 for an LSTM, 1 for a dense layer. A GRU with 8
        // inputs and 16 units counts 3 * 16 * (8 + 16 + 2) = 1248, the 2 being both biases; a
        // dense layer from 1 to 8 counts 8 * (1 + 1) = 16. The cast comes first to keep the
        // product in 64 bits, and the total is tested before any matrix is copied.
        const auto gates = type == "gru" ? 3 : (type == "lstm" ? 4 : 1);
        numParameters += (juce::int64) gates * units * (inputs + (gates > 1 ? units + 2 : 1));

        if (numParameters > maxParameters)
            return fail ("the model would hold more than " + juce::String (maxParameters) + " weights");

        const auto r = gates == 1 ? addDense (inputs, units, w, activation) : addRecurrent (type, gates, inputs, units, w, activation);

        if (r.wasOk())
            previous = units;

        return r;
    }

    // Adds the linear layer and then its activation as a layer of its own, so one dense entry can
    // fill two places in the description.
    juce::Result addDense (int inputs, int units, const juce::var& w, const juce::String& activation)
    {
        const auto kernel = transposed (w[0], inputs, units, "kernel");

        if (kernel.isVoid())
            return fail (error);

        if (! w[1].isArray() || w[1].size() != units)
            return fail ("the bias must have " + juce::String (units) + " values");

        add ("linear", { { "in_features", inputs }, { "out_features", units } }, { { "weight", kernel }, { "bias", w[1] } });
        previous = units;
        return addActivation (activation);
    }

    juce::Result addRecurrent (const juce::String& type, int gates, int inputs, int units, const juce::var& w, const juce::String& activation)
    {
        if (activation.isNotEmpty() && activation != "tanh")
            return fail ("a " + type + " layer must use the tanh activation, not \"" + activation.substring (0, 32) + "\"");

        // The gates lie side by side in the kernel's columns and become stacked blocks of rows
        // once transposed: 16 GRU units give 48 rows.
        const auto rows = gates * units;
        const auto kernel = transposed (w[0], inputs, rows, "kernel");
        // Skipped when the kernel has failed, so error keeps the first reason and one void test
        // covers both matrices.
        const auto recurrent = kernel.isVoid() ? juce::var() : transposed (w[1], units, rows, "recurrent kernel");

        if (recurrent.isVoid())
            return fail (error);

        juce::var inputBias, hiddenBias;
        const auto& bias = w[2];

        if (gates == 3)
        {
            // A flat bias gets its own message. It cannot be mistaken for the two-row form, as
            // rows is at least 3.
            if (bias.isArray() && bias.size() == rows)
                return fail ("a gru layer needs both bias rows (Keras's reset_after form)");

            if (! bias.isArray() || bias.size() != 2 || ! isVectorOf (bias[0], rows) || ! isVectorOf (bias[1], rows))
                return fail ("the bias must be 2 rows of " + juce::String (rows) + " values");

            // Keras's gate blocks z, r, h are PyTorch's r, z, n in another order.
            add ("gru", { { "input_size", inputs }, { "hidden_size", units } },
                 { { "weight_ih_l0", reorderGates (kernel, units) }, { "weight_hh_l0", reorderGates (recurrent, units) },
                   { "bias_ih_l0", reorderGates (bias[0], units) }, { "bias_hh_l0", reorderGates (bias[1], units) } });
            return juce::Result::ok();
        }

        if (! isVectorOf (bias, rows))
            return fail ("the bias must have " + juce::String (rows) + " values");

        // PyTorch's LSTM adds two biases in each gate where Keras has one, so the second is filled
        // with zeros and the sum stays the same. The gate order already agrees, hence no
        // reordering.
        juce::Array<juce::var> zeros;
        zeros.insertMultiple (0, 0.0, rows);
        add ("lstm", { { "input_size", inputs }, { "hidden_size", units } },
             { { "weight_ih_l0", kernel }, { "weight_hh_l0", recurrent }, { "bias_ih_l0", bias }, { "bias_hh_l0", zeros } });
        return juce::Result::ok();
    }

    juce::Result addActivation (const juce::String& name)
    {
        // No layer is added for an identity, so it takes up no index either.
        if (name.isEmpty() || name == "linear")
            return juce::Result::ok();

        if (name != "tanh" && name != "sigmoid" && name != "relu")
            return fail ("unknown activation \"" + name.substring (0, 32) + "\"");

        add (name, {}, {});
        return juce::Result::ok();
    }

    using Properties = std::initializer_list<std::pair<const char*, juce::var>>;

    /** Appends a layer of our description with its weights under "<index>.<name>". */
    void add (const juce::String& type, Properties properties, Properties layerWeights)
    {
        auto* layer = new juce::DynamicObject();
        layer->setProperty ("type", type);

        for (const auto& [name, value] : properties)
            layer->setProperty (name, value);

        // layers.size() is read before the append below, so it is the index of this very layer.
        // For a dense entry with tanh followed by a GRU, the GRU is entry 1 of the export but its
        // weights are named "2.".
        for (const auto& [name, value] : layerWeights)
            weights->setProperty (juce::String (layers.size()) + "." + name, value);

        layers.add (layer);
    }

    static bool isVectorOf (const juce::var& v, int n) { return v.isArray() && v.size() == n; }

    /** The [rows][columns] matrix as [columns][rows]; void (with the reason) for another shape. */
    juce::var transposed (const juce::var& m, int rows, int columns, const char* what)
    {
        if (! isVectorOf (m, rows))
        {
            error = juce::String (what) + " must have " + juce::String (rows) + " rows";
            return {};
        }

        // Each row is measured before an element is read, so the copy below cannot index past a
        // short row.
        for (int r = 0; r < rows; ++r)
        {
            if (! isVectorOf (m[r], columns))
            {
                error = juce::String (what) + " row " + juce::String (r) + " must have " + juce::String (columns) + " values";
                return {};
            }
        }

        // With 2 rows and 3 columns, [[1, 2, 3], [4, 5, 6]] becomes [[1, 4], [2, 5], [3, 6]].
        juce::Array<juce::var> result;
        result.ensureStorageAllocated (columns);

        for (int c = 0; c < columns; ++c)
        {
            juce::Array<juce::var> column;
            column.ensureStorageAllocated (rows);

            for (int r = 0; r < rows; ++r)
                column.add (m[r][c]);

            result.add (column);
        }

        return result;
    }

    /** Rows (or values) in blocks of units, from the order z, r, h to r, z, h. */
    static juce::var reorderGates (const juce::var& v, int units)
    {
        juce::Array<juce::var> result;
        result.ensureStorageAllocated (3 * units);

        // For 2 units the source indices run 2, 3, 0, 1, 4, 5. The callers have already checked
        // that v holds 3 * units entries.
        for (int block : { 1, 0, 2 })
            for (int k = 0; k < units; ++k)
                result.add (v[block * units + k]);

        return result;
    }

    // where is the prefix naming the current layer; error holds the reason transposed leaves
    // behind when it returns void.
    juce::String where, error;
    // Outputs of the last converted layer, or the inputs of the model before the first; 0 while
    // unknown.
    int previous = 0;
    juce::int64 numParameters = 0;
    juce::Array<juce::var> layers;
    juce::DynamicObject::Ptr weights { new juce::DynamicObject() };
};
} // namespace

std::unique_ptr<TensorFlowModel> TensorFlowModel::create (const juce::var& exportObject, juce::String& error)
{
    Converter converter;

    if (auto r = converter.convert (exportObject); r.failed())
    {
        error = r.getErrorMessage();
        return nullptr;
    }

    auto model = LayerModel::build (converter.getDescription(), error);

    if (model == nullptr)
        return nullptr;

    if (auto r = model->loadWeights (converter.getWeights()); r.failed())
    {
        error = r.getErrorMessage();
        return nullptr;
    }

    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<TensorFlowModel> (new TensorFlowModel (std::move (model), exportObject));
}

std::unique_ptr<NeuralNetwork::ModelBase> TensorFlowModel::clone() const
{
    // The layers are cloned, so the copy runs on its own state, while the export is shared through
    // the var's reference count.
    return std::unique_ptr<TensorFlowModel> (new TensorFlowModel (layers->clone(), exportObject));
}

juce::Result TensorFlowModel::loadWeights (const juce::var&)
{
    return juce::Result::fail ("A TensorFlow model takes its weights from its export");
}

} // namespace quor::neural
