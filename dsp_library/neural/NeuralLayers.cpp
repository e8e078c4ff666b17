/*
 * Builds a chain of neural layers from a description and runs it one frame at a time.
 * LayerModel::build makes each layer through createLayer, which checks that it fits the one
 * before; process then passes the frame along the chain using two scratch buffers. New weights go
 * in two steps, staged layer by layer and committed only when every layer has accepted its part,
 * so a refused set leaves the running weights alone. The recurrent layers also carry state from
 * one process call to the next, until reset or a successful loadWeights clears it.
 */
#include "dsp_library/neural/NeuralLayers.h"

#include <cmath>

namespace quor::neural
{

namespace
{
// For x = -100 the exponential overflows to infinity and the result is 0, not NaN.
float sigmoid (float x) noexcept { return 1.0f / (1.0f + std::exp (-x)); }

/** A size entry of a layer description: a whole number 1..maxLayerSize, else -1. */
int readSize (const juce::var& entry, const char* name)
{
    const auto v = entry.getProperty (name, {});

    // A missing entry is a void var and fails here, as does a number written as a string, such as
    // "16".
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return -1;

    const auto d = (double) v;

    // The negated range also turns NaN away, and it keeps the cast to int below within bounds.
    // 16.0 passes, 16.5 does not.
    if (! (d >= 1.0 && d <= (double) maxLayerSize) || d != std::floor (d))
        return -1;

    return (int) d;
}

/** Reads "<index>.<name>" of the weight object as rows x columns finite numbers (a
    vector when columns is 0) into values, rows first. */
juce::Result readMatrix (const juce::var& weights, int index, const char* name, int rows, int columns,
                         std::vector<float>& values)
{
    // The weight matrix of layer 2 has the key "2.weight".
    const auto key = juce::String (index) + "." + name;
    const auto entry = weights.getProperty (juce::Identifier (key), {});
    const auto fail = [&key] (const juce::String& what) { return juce::Result::fail ("\"" + key + "\": " + what); };

    if (! entry.isArray())
        return fail ("missing");

    if (entry.size() != rows)
        return fail ("expected " + juce::String (rows) + " rows, got " + juce::String (entry.size()));

    // A vector has 0 columns but still needs one value per row.
    values.assign ((size_t) (rows * juce::jmax (1, columns)), 0.0f);

    const auto readNumber = [&] (const juce::var& v, float& out) {
        if (! (v.isInt() || v.isInt64() || v.isDouble()))
            return false;

        // Tested after the narrowing, since 1e300 is finite as a double but not as a float.
        out = (float) (double) v;
        return std::isfinite (out);
    };

    for (int r = 0; r < rows; ++r)
    {
        const auto& row = entry[r];

        if (columns == 0)
        {
            if (! readNumber (row, values[(size_t) r]))
                return fail ("entry " + juce::String (r) + " is not a finite number");

            continue;
        }

        if (! row.isArray() || row.size() != columns)
            return fail ("row " + juce::String (r) + " does not have " + juce::String (columns) + " values");

        // Stored row by row: with 3 columns, entry 1, 2 lands at 1 * 3 + 2 = 5.
        for (int c = 0; c < columns; ++c)
            if (! readNumber (row[c], values[(size_t) (r * columns + c)]))
                return fail ("entry " + juce::String (r) + ", " + juce::String (c) + " is not a finite number");
    }

    return juce::Result::ok();
}

/** out[r] = bias[r] + sum_c w[r][c] in[c] for r in 0..rows-1 (adds to out when accumulate). */
void matVec (const float* w, const float* in, int rows, int columns, float* out) noexcept
{
    // Adds to what out already holds, so callers copy the bias into it first. out must not overlap
    // in, which the later rows still read.
    for (int r = 0; r < rows; ++r)
    {
        const auto* row = w + (size_t) r * (size_t) columns;
        float sum = 0.0f;

        for (int c = 0; c < columns; ++c)
            sum += row[c] * in[c];

        out[r] += sum;
    }
}

//==============================================================================
struct Dense : public Layer
{
    // One row per output and one column per input. The vectors start at zero, so a new layer gives
    // zeros until weights are committed.
    Dense (int n, int m) : numIn (n), numOut (m), weight ((size_t) (n * m)), bias ((size_t) m) {}

    int getNumInputs() const noexcept override { return numIn; }
    int getNumOutputs() const noexcept override { return numOut; }
    int getNumParameters() const noexcept override { return numIn * numOut + numOut; }

    void forward (const float* in, float* out) noexcept override
    {
        std::copy (bias.begin(), bias.end(), out);
        matVec (weight.data(), in, numOut, numIn, out);
    }

    std::unique_ptr<Layer> clone() const override { return std::make_unique<Dense> (*this); }

    // Fills only the staged copies, so forward keeps using the old weights whatever the outcome.
    juce::Result stageWeights (const juce::var& w, int index) override
    {
        if (auto r = readMatrix (w, index, "weight", numOut, numIn, stagedWeight); r.failed())
            return r;

        return readMatrix (w, index, "bias", numOut, 0, stagedBias);
    }

    void commitWeights() noexcept override
    {
        // Swapping allocates nothing, which lets this be noexcept. Call it only after a successful
        // stageWeights: the staged vectors end up empty, and committing them again would leave
        // forward without weights to read.
        weight.swap (stagedWeight);
        bias.swap (stagedBias);
        stagedWeight = {};
        stagedBias = {};
    }

    int numIn, numOut;
    std::vector<float> weight, bias, stagedWeight, stagedBias;
};

/** The weights both recurrent layers share: gates x hidden rows over the input and over
    the hidden state, with one bias each (PyTorch's four tensors of layer 0). */
struct RecurrentWeights
{
    // The gates lie one after another in each tensor: gate g of hidden unit k is row g * hidden +
    // k.
    RecurrentWeights (int numGates, int n, int h)
        : gates (numGates), numIn (n), hidden (h),
          ih ((size_t) (numGates * h * n)), hh ((size_t) (numGates * h * h)),
          bih ((size_t) (numGates * h)), bhh ((size_t) (numGates * h))
    {
    }

    // The 2 counts the two biases of each row: a GRU with 2 inputs and 4 hidden units has 3 * 4 *
    // (2 + 4 + 2) = 96 weights.
    int getNumParameters() const noexcept { return gates * hidden * (numIn + hidden + 2); }

    juce::Result stage (const juce::var& w, int index)
    {
        const auto rows = gates * hidden;

        // A column count of 0 marks the biases, which readMatrix then reads as vectors. A failure
        // may leave some targets filled; that does no harm, as they are not committed and the next
        // stage assigns them anew.
        for (auto [name, columns, target] : { std::tuple { "weight_ih_l0", numIn, &sih }, std::tuple { "weight_hh_l0", hidden, &shh },
                                              std::tuple { "bias_ih_l0", 0, &sbih }, std::tuple { "bias_hh_l0", 0, &sbhh } })
            if (auto r = readMatrix (w, index, name, rows, columns, *target); r.failed())
                return r;

        return juce::Result::ok();
    }

    void commit() noexcept
    {
        ih.swap (sih);
        hh.swap (shh);
        bih.swap (sbih);
        bhh.swap (sbhh);
        sih = shh = sbih = sbhh = {};
    }

    /** gi = W_ih x + b_ih and gh = W_hh h + b_hh, each gates x hidden values. */
    void compute (const float* x, const float* h, float* gi, float* gh) const noexcept
    {
        // The two sums stay apart because the GRU scales only the hidden part of its candidate by
        // r; the LSTM simply adds them.
        const auto rows = gates * hidden;
        std::copy (bih.begin(), bih.end(), gi);
        std::copy (bhh.begin(), bhh.end(), gh);
        matVec (ih.data(), x, rows, numIn, gi);
        matVec (hh.data(), h, rows, hidden, gh);
    }

    int gates, numIn, hidden;
    std::vector<float> ih, hh, bih, bhh, sih, shh, sbih, sbhh;
};

/** PyTorch's GRU, gates r, z, n:
    r = s(Wir x + bir + Whr h + bhr), z = s(Wiz x + biz + Whz h + bhz),
    n = tanh(Win x + bin + r (Whn h + bhn)), h' = (1 - z) n + z h. */
struct Gru : public Layer
{
    // gi and gh are sized here for all three gates, so forward has no need to allocate.
    Gru (int n, int h) : w (3, n, h), state ((size_t) h), gi ((size_t) (3 * h)), gh ((size_t) (3 * h)) {}

    int getNumInputs() const noexcept override { return w.numIn; }
    int getNumOutputs() const noexcept override { return w.hidden; }
    int getNumParameters() const noexcept override { return w.getNumParameters(); }

    void forward (const float* in, float* out) noexcept override
    {
        const auto h = w.hidden;
        w.compute (in, state.data(), gi.data(), gh.data());

        for (int k = 0; k < h; ++k)
        {
            // With h = 4, unit 1 takes r from index 1, z from index 5 and n from index 9.
            const auto r = sigmoid (gi[(size_t) k] + gh[(size_t) k]);
            const auto z = sigmoid (gi[(size_t) (h + k)] + gh[(size_t) (h + k)]);
            const auto n = std::tanh (gi[(size_t) (2 * h + k)] + r * gh[(size_t) (2 * h + k)]);
            // z is the share of the old state that is kept: z = 0.9 with state 1 and n = 0 gives
            // 0.9.
            out[k] = (1.0f - z) * n + z * state[(size_t) k];
        }

        // The output doubles as the hidden state that the next call reads.
        std::copy (out, out + h, state.begin());
    }

    void reset() noexcept override { std::fill (state.begin(), state.end(), 0.0f); }
    // The copy takes the state along with the weights, so the clone carries on from the same point
    // unless it is reset.
    std::unique_ptr<Layer> clone() const override { return std::make_unique<Gru> (*this); }
    juce::Result stageWeights (const juce::var& weights, int index) override { return w.stage (weights, index); }
    void commitWeights() noexcept override { w.commit(); }

    RecurrentWeights w;
    std::vector<float> state, gi, gh;
};

/** PyTorch's LSTM, gates i, f, g, o: c' = f c + i g, h' = o tanh(c'). */
struct Lstm : public Layer
{
    Lstm (int n, int h) : w (4, n, h), hState ((size_t) h), cState ((size_t) h), gi ((size_t) (4 * h)), gh ((size_t) (4 * h)) {}

    int getNumInputs() const noexcept override { return w.numIn; }
    int getNumOutputs() const noexcept override { return w.hidden; }
    int getNumParameters() const noexcept override { return w.getNumParameters(); }

    void forward (const float* in, float* out) noexcept override
    {
        const auto h = w.hidden;
        w.compute (in, hState.data(), gi.data(), gh.data());

        for (int k = 0; k < h; ++k)
        {
            // The gate number picks a block of h values: with h = 4, the output gate of unit 1 is
            // at 3 * 4 + 1 = 13.
            const auto gate = [&] (int g) { return gi[(size_t) (g * h + k)] + gh[(size_t) (g * h + k)]; };
            const auto i = sigmoid (gate (0));
            const auto f = sigmoid (gate (1));
            const auto g = std::tanh (gate (2));
            const auto o = sigmoid (gate (3));
            // f = 1 and i = 0 would carry the cell through unchanged.
            const auto c = f * cState[(size_t) k] + i * g;
            // The cell can be replaced inside the loop because each unit reads only its own, and
            // w.compute has already used the old hidden state.
            cState[(size_t) k] = c;
            out[k] = o * std::tanh (c);
        }

        std::copy (out, out + h, hState.begin());
    }

    void reset() noexcept override
    {
        std::fill (hState.begin(), hState.end(), 0.0f);
        std::fill (cState.begin(), cState.end(), 0.0f);
    }

    std::unique_ptr<Layer> clone() const override { return std::make_unique<Lstm> (*this); }
    juce::Result stageWeights (const juce::var& weights, int index) override { return w.stage (weights, index); }
    void commitWeights() noexcept override { w.commit(); }

    RecurrentWeights w;
    std::vector<float> hState, cState, gi, gh;
};

enum class ActivationType { Tanh, Sigmoid, Relu };

// Has no weights and takes its size from the layer before. It still uses up an index: in linear,
// tanh, linear the second linear layer reads "2.weight".
struct Activation : public Layer
{
    Activation (ActivationType t, int n) : type (t), size (n) {}

    int getNumInputs() const noexcept override { return size; }
    int getNumOutputs() const noexcept override { return size; }

    void forward (const float* in, float* out) noexcept override
    {
        for (int i = 0; i < size; ++i)
        {
            switch (type)
            {
                case ActivationType::Tanh:    out[i] = std::tanh (in[i]); break;
                case ActivationType::Sigmoid: out[i] = sigmoid (in[i]); break;
                // NaN compares false and so becomes 0.
                case ActivationType::Relu:    out[i] = in[i] > 0.0f ? in[i] : 0.0f; break;
            }
        }
    }

    std::unique_ptr<Layer> clone() const override { return std::make_unique<Activation> (*this); }

    ActivationType type;
    int size;
};

/** The layer of one description entry after a layer with previousSize outputs (0 for
    the first layer); null with the reason in error. */
std::unique_ptr<Layer> createLayer (const juce::var& entry, int index, int previousSize, juce::String& error)
{
    const auto where = "layer " + juce::String (index) + ": ";
    const auto type = entry.getProperty ("type", {}).toString().toLowerCase();

    // The stated return type lets nullptr and the different layer types leave through one lambda.
    // make runs only after both sizes are checked, so the constructors see sizes from 1 to
    // maxLayerSize.
    const auto sized = [&] (const char* inName, const char* outName, auto make) -> std::unique_ptr<Layer> {
        const auto n = readSize (entry, inName);
        const auto m = readSize (entry, outName);

        if (n < 0 || m < 0)
        {
            error = where + "\"" + inName + "\" and \"" + outName + "\" must be whole numbers from 1 to " + juce::String (maxLayerSize);
            return nullptr;
        }

        // readSize admits nothing below 1, so 0 can only mean the first layer, which may take any
        // valid number of inputs.
        if (previousSize != 0 && n != previousSize)
        {
            error = where + "takes " + juce::String (n) + " inputs, the layer before gives " + juce::String (previousSize);
            return nullptr;
        }

        return make (n, m);
    };

    if (type == "linear" || type == "dense")
        return sized ("in_features", "out_features", [] (int n, int m) { return std::make_unique<Dense> (n, m); });

    if (type == "gru")
        return sized ("input_size", "hidden_size", [] (int n, int h) { return std::make_unique<Gru> (n, h); });

    if (type == "lstm")
        return sized ("input_size", "hidden_size", [] (int n, int h) { return std::make_unique<Lstm> (n, h); });

    for (auto [name, kind] : { std::pair { "tanh", ActivationType::Tanh }, std::pair { "sigmoid", ActivationType::Sigmoid },
                               std::pair { "relu", ActivationType::Relu } })
    {
        if (type != name)
            continue;

        // An activation has no size entry of its own, so it cannot come first.
        if (previousSize == 0)
        {
            error = where + "an activation needs a layer before it";
            return nullptr;
        }

        return std::make_unique<Activation> (kind, previousSize);
    }

    // The type is text from the description, so only its first 64 characters go into the message.
    error = where + "unknown layer type \"" + type.substring (0, 64) + "\"";
    return nullptr;
}
} // namespace

//==============================================================================
std::unique_ptr<LayerModel> LayerModel::build (const juce::var& description, juce::String& error)
{
    const auto list = description.getProperty ("layers", {});

    // getNumInputs and getNumOutputs look at the first and last layer, so a model must have at
    // least one.
    if (! list.isArray() || list.size() == 0)
    {
        error = "The description needs a non-empty \"layers\" list";
        return nullptr;
    }

    if (list.size() > maxLayers)
    {
        error = "A model holds at most " + juce::String (maxLayers) + " layers, the description has " + juce::String (list.size());
        return nullptr;
    }

    std::unique_ptr<LayerModel> model (new LayerModel());
    int previousSize = 0;
    juce::int64 numParameters = 0;

    for (int i = 0; i < list.size(); ++i)
    {
        auto layer = createLayer (list[i], i, previousSize, error);

        if (layer == nullptr)
            return nullptr;

        // Added up layer by layer, so building stops at the first layer that takes the sum over
        // the limit.
        numParameters += layer->getNumParameters();

        if (numParameters > maxParameters)
        {
            error = "The model would hold more than " + juce::String (maxParameters) + " weights";
            return nullptr;
        }

        previousSize = layer->getNumOutputs();
        model->layers.push_back (std::move (layer));
    }

    model->description = description;
    // Comes after the loop because the buffer size depends on the widest of all layers.
    model->allocateScratch();
    return model;
}

void LayerModel::allocateScratch()
{
    // The buffers swap roles after each layer, so both must hold the widest input or output: a
    // chain of 1 to 16 to 1 needs 16 values in each.
    size_t widest = 1;

    for (const auto& l : layers)
        widest = juce::jmax (widest, (size_t) l->getNumInputs(), (size_t) l->getNumOutputs());

    scratchA.assign (widest, 0.0f);
    scratchB.assign (widest, 0.0f);
}

int LayerModel::getNumInputs() const noexcept { return layers.front()->getNumInputs(); }
int LayerModel::getNumOutputs() const noexcept { return layers.back()->getNumOutputs(); }

void LayerModel::process (const float* input, float* output) noexcept
{
    auto* a = scratchA.data();
    auto* b = scratchB.data();
    // The input is copied in before anything is written to output, so both may be the same array.
    std::copy (input, input + getNumInputs(), a);

    for (auto& l : layers)
    {
        l->forward (a, b);
        // After the swap a holds the newest result, which the next layer reads or, after the last
        // layer, output receives.
        std::swap (a, b);
    }

    std::copy (a, a + getNumOutputs(), output);
}

void LayerModel::reset() noexcept
{
    for (auto& l : layers)
        l->reset();
}

std::unique_ptr<NeuralNetwork::ModelBase> LayerModel::clone() const
{
    std::unique_ptr<LayerModel> copy (new LayerModel());

    // The recurrent layers copy their state too, so a clone made in mid-stream starts from the
    // current state.
    for (const auto& l : layers)
        copy->layers.push_back (l->clone());

    copy->description = description;
    // The clone gets its own buffers, since process writes to them.
    copy->allocateScratch();
    return copy;
}

juce::Result LayerModel::loadWeights (const juce::var& weights)
{
    if (weights.getDynamicObject() == nullptr)
        return juce::Result::fail ("The weights must be an object of named tensors");

    // The index counts every layer, activations included, and forms the first part of the weight
    // names. The first failure returns with the running weights and state as they were; names that
    // no layer asks for are ignored.
    for (size_t i = 0; i < layers.size(); ++i)
        if (auto r = layers[i]->stageWeights (weights, (int) i); r.failed())
            return r;

    for (auto& l : layers)
        l->commitWeights();

    // The recurrent state was computed with the old weights, so it is cleared before the new ones
    // run.
    reset();
    return juce::Result::ok();
}

} // namespace quor::neural
