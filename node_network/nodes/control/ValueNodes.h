#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/nodes/control/ModeProperty.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/ValueCurves.h"

#include <atomic>

/** The value nodes of the control family: they turn one control value into another
    (forwarding, converting, cross-fading, toggling, randomising) and send it through their
    output holder: a parameter::dynamic_base_holder for a single output, a
    parameter::dynamic_list for several. They process no audio and are monophonic.

    Thread contract (all of them): parameter callbacks run on the thread that sets the
    parameter (the audio thread among them); prepare and initialise on the thread that
    prepares or builds the network. What a callback stores is an atomic; the values leave
    through the output holders, which lock on their own. No lock of their own, nothing
    allocated after initialise.
*/
namespace nodeflow::control
{

namespace detail
{
/** Sets the node property "NumParameters" (the output count of a dynamic_list). */
inline void setNumOutputs (NodeBase* node, int numOutputs)
{
    NodePropertyT<int> count ("NumParameters", 0);
    count.initialise (node);
    count.storeValue (numOutputs, nullptr);
}

/** The static traits of the four nodes that pass "Value" on unchanged. */
#define NODEFLOW_FORWARD_KIND(name, idText, descriptionText, isUnscaled) \
    struct name \
    { \
        static const char* id() { return idText; } \
        static const char* description() { return descriptionText; } \
        static constexpr bool unscaled = isUnscaled; \
    };

NODEFLOW_FORWARD_KIND (normaliser_kind, "normaliser", "normalises the input value", false)
NODEFLOW_FORWARD_KIND (unscaler_kind, "unscaler", "forwards the raw parameter value", true)
NODEFLOW_FORWARD_KIND (locked_mod_kind, "locked_mod", "Adds a scaled modulation dragger to its immediate locked node container parent", false)
NODEFLOW_FORWARD_KIND (locked_mod_unscaled_kind, "locked_mod_unscaled", "Adds a unscaled modulation dragger to its immediate locked node container parent", true)
#undef NODEFLOW_FORWARD_KIND
} // namespace detail

/** normaliser, unscaler, locked_mod, locked_mod_unscaled: "Value" is sent on unchanged. The
    unscaled kinds list "Value" as taking raw values; the locked kinds differ only by their
    type, through which a locked container parent offers them as modulation draggers. */
template <typename ParameterType, typename Kind>
struct value_forward : public mothernode,
                       public pimpl::parameter_node_base<ParameterType>,
                       public pimpl::no_processing,
                       public pimpl::unscaled_value_registration<Kind::unscaled>
{
    value_forward()
        : pimpl::parameter_node_base<ParameterType> (getStaticId()),
          pimpl::unscaled_value_registration<Kind::unscaled> (getStaticId())
    {
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id (Kind::id()); return id; }
    static juce::String getDescription() { return Kind::description(); }
    static constexpr bool isNormalisedModulation() { return ! Kind::unscaled; }

    void setValue (double v) { this->getParameter().call (v); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&value_forward::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }
};

template <typename P> using normaliser = value_forward<P, detail::normaliser_kind>;
template <typename P> using unscaler = value_forward<P, detail::unscaler_kind>;
template <typename P> using locked_mod = value_forward<P, detail::locked_mod_kind>;
template <typename P> using locked_mod_unscaled = value_forward<P, detail::locked_mod_unscaled_kind>;

//==============================================================================
/** "random": every "Value" call, whatever its value, sends a new uniform value in [0, 1)
    from the node's own generator. */
template <typename ParameterType>
struct random : public mothernode,
                public pimpl::parameter_node_base<ParameterType>,
                public pimpl::no_processing
{
    random() : pimpl::parameter_node_base<ParameterType> (getStaticId()) {}

    static juce::Identifier getStaticId() { static const juce::Identifier id ("random"); return id; }
    static juce::String getDescription() { return "creates a random value"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setValue (double) { this->getParameter().call (generator.nextDouble()); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&random::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    juce::Random generator;
};

//==============================================================================
} // namespace nodeflow::control

namespace nodeflow::conversion_logic
{
/** The converter's mode object: the "Mode" property ("Ms2Freq" by default; an unknown text
    gives -1, which passes values through) and the sample rate of the last preparation. */
struct dynamic
{
    void initialise (NodeBase* n) { mode.initialise (n); }
    void prepare (PlaybackSpecs specs) { sampleRate.store (specs.sampleRate); }

    double getValue (double x) const noexcept { return convert (mode.get(), x, sampleRate.load()); }

    ModeIndexProperty mode { "Ms2Freq", getModeNames(), 0, -1 };
    std::atomic<double> sampleRate { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};
} // namespace nodeflow::conversion_logic

namespace nodeflow::control
{
/** "converter": sends the conversion of each "Value" (see conversion_logic::convert); each
    preparation converts the last value again with the new sample rate. A mode change sends
    nothing. */
template <typename ParameterType, typename ModeType>
struct converter : public mothernode,
                   public pimpl::templated_mode,
                   public pimpl::no_mod_normalisation,
                   public pimpl::parameter_node_base<ParameterType>,
                   public pimpl::no_processing
{
    converter()
        : pimpl::templated_mode (getStaticId(), "conversion_logic"),
          pimpl::no_mod_normalisation (getStaticId(), { "Value" }),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("converter"); return id; }
    static juce::String getDescription() { return "converts a control value"; }
    static constexpr bool isNormalisedModulation() { return false; }

    void initialise (NodeBase* n) override { obj.initialise (n); }

    void prepare (PlaybackSpecs specs) override
    {
        obj.prepare (specs);

        if (hasValue.load())
            this->getParameter().call (obj.getValue (lastValue.load()));
    }

    void setValue (double x)
    {
        lastValue.store (x);
        hasValue.store (true);
        this->getParameter().call (obj.getValue (x));
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&converter::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    ModeType obj;
    std::atomic<bool> hasValue { false };
    std::atomic<double> lastValue { 0.0 };
};

} // namespace nodeflow::control

namespace nodeflow::faders
{
/** The crossfader's mode object: the "Mode" property ("Linear" by default; an unknown text
    gives -1, which sends 0 on every output). */
struct dynamic
{
    void initialise (NodeBase* n) { mode.initialise (n); }

    double getFadeValue (int i, int n, double x) const noexcept { return faders::getFadeValue (mode.get(), i, n, x); }

    ModeIndexProperty mode { "Linear", getModeNames(), 1, -1 };
};
} // namespace nodeflow::faders

namespace nodeflow::control
{
/** "xfader": each "Value" sends the fade curve of its mode to each output (at most the first
    nine). A node built without outputs gets two. The editor reads the display value and
    clears its flag. */
template <typename ParameterType, typename FaderType>
struct xfader : public pimpl::parameter_node_base<ParameterType>,
                public pimpl::templated_mode,
                public pimpl::no_processing
{
    static constexpr int maxNumOutputs = 9;

    xfader()
        : pimpl::parameter_node_base<ParameterType> (getStaticId()),
          pimpl::templated_mode (getStaticId(), "faders")
    {
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("xfader"); return id; }
    static juce::String getDescription() { return "Apply a crossfade to multiple outputs"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void initialise (NodeBase* n) override
    {
        this->getParameter().initialise (n);
        fader.initialise (n);

        if (n != nullptr && this->getParameter().getOutputsTree().getNumChildren() == 0)
            detail::setNumOutputs (n, 2);
    }

    void setValue (double x)
    {
        const auto display = (float) x;

        if (display != displayValue.load())
        {
            displayValue.store (display);
            displayChanged.store (true);
        }

        auto& outputs = this->getParameter();
        const auto n = outputs.getNumSlots();

        for (int i = 0; i < juce::jmin (n, maxNumOutputs); ++i)
            outputs.call (i, fader.getFadeValue (i, n, x));
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&xfader::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    FaderType fader;
    std::atomic<float> displayValue { 0.0f };
    std::atomic<bool> displayChanged { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (xfader)
};

//==============================================================================
/** "xy": "X" goes to output 0, "Y" to output 1; the node always has two outputs. */
template <typename ParameterType>
struct xy : public pimpl::parameter_node_base<ParameterType>,
            public pimpl::no_processing
{
    xy() : pimpl::parameter_node_base<ParameterType> (getStaticId()) {}

    static juce::Identifier getStaticId() { static const juce::Identifier id ("xy"); return id; }
    static juce::String getDescription() { return {}; }
    static constexpr bool isNormalisedModulation() { return true; }

    void initialise (NodeBase* n) override
    {
        this->getParameter().initialise (n);

        if (n != nullptr)
            detail::setNumOutputs (n, 2);
    }

    void setX (double v) { this->getParameter().call (0, v); }
    void setY (double v) { this->getParameter().call (1, v); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&xy::setX> (list, *this, "X", 0.0, 1.0, 0.0);
        addNodeParameter<&xy::setY> (list, *this, "Y", -1.0, 1.0, 0.0);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (xy)
};

//==============================================================================
/** "input_toggle": "Input" below 0.5 selects Value1, else Value2, and sends the selected
    value; a change of the selected value is sent, one of the other is only stored. (A
    mothernode too, so that the network finds its output holder.) */
template <typename ParameterType>
struct input_toggle : public mothernode,
                      public pimpl::parameter_node_base<ParameterType>,
                      public pimpl::no_mod_normalisation,
                      public pimpl::no_processing
{
    input_toggle()
        : pimpl::parameter_node_base<ParameterType> (getStaticId()),
          pimpl::no_mod_normalisation (getStaticId(), { "Value1", "Value2" })
    {
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("input_toggle"); return id; }
    static juce::String getDescription() { return "Switch between two input values as modulation signal"; }
    static constexpr bool isNormalisedModulation() { return false; }

    void setInput (double x)
    {
        const bool first = x < 0.5;
        selectFirst.store (first);
        this->getParameter().call (first ? value1.load() : value2.load());
    }

    void setValue1 (double x)
    {
        value1.store (x);

        if (selectFirst.load())
            this->getParameter().call (x);
    }

    void setValue2 (double x)
    {
        value2.store (x);

        if (! selectFirst.load())
            this->getParameter().call (x);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&input_toggle::setInput> (list, *this, "Input", 0.0, 1.0, 0.0, 1.0);
        addNodeParameter<&input_toggle::setValue1> (list, *this, "Value1", 0.0, 1.0, 0.0);
        addNodeParameter<&input_toggle::setValue2> (list, *this, "Value2", 0.0, 1.0, 0.0);
    }

    std::atomic<bool> selectFirst { false };
    std::atomic<double> value1 { 0.0 }, value2 { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (input_toggle)
};

//==============================================================================
/** "resetter": every "Value" call sends 0 and then 1 (an inverted impulse that restarts
    gate-like parameters) and counts the call for its editor. */
template <typename ParameterType>
struct resetter : public mothernode,
                  public pimpl::no_processing,
                  public pimpl::parameter_node_base<ParameterType>
{
    resetter() : pimpl::parameter_node_base<ParameterType> (getStaticId()) {}

    static juce::Identifier getStaticId() { static const juce::Identifier id ("resetter"); return id; }
    static juce::String getDescription() { return "Sends an inverted impulse (0,1) to reset gate-like parameters"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setValue (double)
    {
        ++triggerCounter;
        this->getParameter().call (0.0);
        this->getParameter().call (1.0);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&resetter::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    std::atomic<int> triggerCounter { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (resetter)
};

} // namespace nodeflow::control
