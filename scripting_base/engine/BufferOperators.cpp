#include "scripting_base/engine/ScriptParser.h"
#include "tools/helpers/FloatSanitizers.h"

// Arithmetic and shift operators on sample buffers: each works in place on the left
// buffer (the right one for number >> buffer), gives the left operand and never allocates.

namespace quor
{

namespace buffer_operators
{
    enum class Operation { add, subtract, multiply };

    static bool isNumber (const juce::var& v) noexcept
    {
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
    }

    /** The number a buffer is combined with, as ScriptNumber::numberOf reads it. */
    static float toFloat (const juce::var& v) noexcept
    {
        auto f = (float) ScriptNumber::numberOf (v);
        return FloatSanitizers::sanitizeFloat (f);
    }

    /** Buffer op number or buffer op buffer; null when the left value is no buffer. */
    static bool apply (Operation op, const juce::var& a, const juce::var& b, const ScriptRoot::CodeLocation& location)
    {
        auto* left = VariantBuffer::fromVar (a);

        if (left == nullptr)
            return false;

        if (auto* right = VariantBuffer::fromVar (b))
        {
            if (right->size != left->size)
            {
                // Handled: a quiet run stops on the error and the buffer stays as it was.
                location.raiseJoined ("Buffer size mismatch: ", right->size, " vs. ", left->size);
                return true;
            }

            switch (op)
            {
                case Operation::add:       *left += *right; break;
                case Operation::subtract:  *left -= *right; break;
                case Operation::multiply:  *left *= *right; break;
            }

            return true;
        }

        const auto value = toFloat (b);

        switch (op)
        {
            case Operation::add:       *left += value; break;
            case Operation::subtract:  *left -= value; break;
            // A factor of 0 gives silence even where a sample was not finite.
            case Operation::multiply:  if (value == 0.0f) left->fill (0.0f); else *left *= value; break;
        }

        return true;
    }
}

juce::var ScriptRoot::AdditionOp::combineObjects (const juce::var& a, const juce::var& b)
{
    if (! buffer_operators::apply (buffer_operators::Operation::add, a, b, location))
        BinaryOperator::combineObjects (a, b);

    return a;
}

juce::var ScriptRoot::SubtractionOp::combineObjects (const juce::var& a, const juce::var& b)
{
    if (! buffer_operators::apply (buffer_operators::Operation::subtract, a, b, location))
        BinaryOperator::combineObjects (a, b);

    return a;
}

juce::var ScriptRoot::MultiplyOp::combineObjects (const juce::var& a, const juce::var& b)
{
    if (! buffer_operators::apply (buffer_operators::Operation::multiply, a, b, location))
        BinaryOperator::combineObjects (a, b);

    return a;
}

juce::var ScriptRoot::LeftShiftOp::combineObjects (const juce::var& a, const juce::var& b)
{
    if (auto* target = VariantBuffer::fromVar (a))
    {
        if (auto* source = VariantBuffer::fromVar (b))
            target->copyFrom (*source);
        else if (buffer_operators::isNumber (b))
            target->fill (buffer_operators::toFloat (b));
    }

    return a;
}

juce::var ScriptRoot::RightShiftOp::combineObjects (const juce::var& a, const juce::var& b)
{
    if (auto* destination = VariantBuffer::fromVar (b))
    {
        if (auto* source = VariantBuffer::fromVar (a))
        {
            source->copyInto (*destination);
        }
        else if (buffer_operators::isNumber (a) && destination->size > 0)
        {
            // Filled as given, not sanitised.
            juce::FloatVectorOperations::fill (destination->getWritePointer(), (float) (double) a, destination->size);
        }
    }

    return a;
}

} // namespace quor
