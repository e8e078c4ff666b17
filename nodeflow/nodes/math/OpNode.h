#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/math/MathOperations.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::math
{

/** The part of an operator node that does not depend on the voice count: the node-object
    bases (the constructor lists the operator's id under "IsPolyphonic", as every operator
    does) and the static traits. */
template <typename OpType>
struct OpNodeBase : public mothernode,
                    public polyphonic_base
{
    OpNodeBase() : polyphonic_base (getStaticId()) {}

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id (OpType::getId());
        return id;
    }

    static juce::String getDescription() { return OpType::getDescription(); }
};

/** A math operator node: applies OpType to every sample of every channel, in place, with
    the operand "Value" (index 0, range 0..1, default the operator's; values outside the
    range are taken as they are, a value that is no finite float leaves the operand as it
    was: NaN and infinities come from signals, never from the operand). NV is the voice
    count, 1 or 256.

    The operand starts at 0 in every voice until the network sends the parameter value.
    A Value set while a voice renders reaches that voice only; set outside a voice it
    reaches every voice.

    Thread contract: setValue may run on any thread while the audio thread processes; the
    operand is a plain float written and read whole. No callback allocates or locks.
*/
template <typename OpType, int NV>
struct OpNode : public OpNodeBase<OpType>
{
    static constexpr bool isPolyphonic() { return NV > 1; }

    void prepare (PlaybackSpecs specs) { value.prepare (specs); }

    void process (ProcessBlockData& d) noexcept
    {
        const float v = value.get();

        for (int c = 0; c < d.numChannels; ++c)
            OpType::block (d.data[c], d.numSamples, v);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        const float v = value.get();

        for (auto& s : frame)
            s = OpType::op (s, v);
    }

    void setValue (double newValue) noexcept
    {
        const float v = Operations::toOperand (newValue);

        if (! std::isfinite (v))
            return;

        value.forEachCurrent ([v] (float& operand) { operand = v; });
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Value", InvertibleParameterRange (0.0, 1.0));
        p.index = 0;
        p.defaultValue = OpType::defaultValue;
        p.callback.template bind<&OpNode::setValue> (*this);
        list.add (p);
    }

    /** The operand of the voice the calling thread acts on (tests and editors). */
    float getOperand() noexcept { return value.get(); }

    PerVoiceData<float, NV> value;
};

} // namespace nodeflow::math
