/*
 * Passes values sent into a cable on to a macro control or a module attribute, and draws the icons
 * for both kinds of target. Each send first checks a weak reference, so a value for a deleted
 * macro or module has no effect. The macro target may be built before its macro can be found and
 * looks again on later sends, while the parameter target is bound to its module and has its ramp
 * length fixed in the constructor.
 */
#include "scripting/api_objects/CableModuleTargets.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

#include <cmath>

namespace quor
{

namespace cable_icons
{
juce::Path createScriptIcon()
{
    // A page with two lines of text.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 12.0f, 1.0f);
    p.addRectangle (2.0f, 3.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 6.0f, 4.0f, 1.0f);
    // Even-odd filling makes the two lines, which lie inside the page, holes in it instead of part
    // of one solid shape.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path createModuleIcon()
{
    // A box with three knobs.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 12.0f, 8.0f, 1.0f);

    // The knobs start at x = 1.5, 5.0 and 8.5, so the last ends at 11.0, inside the box of width
    // 12.
    for (int i = 0; i < 3; ++i)
        p.addEllipse (1.5f + 3.5f * (float) i, 2.5f, 2.5f, 2.5f);

    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace cable_icons

//==============================================================================
MacroCableTarget::MacroCableTarget (MainController* mc, int index, bool filter)
    : controller (mc), macroIndex (index), filterRepetitions (filter)
{
    findMacro();
}

MacroControlBroadcaster::MacroControlData* MacroCableTarget::findMacro()
{
    // The macro found earlier is reused while it lives; once it is deleted the weak reference
    // reads null and the lookup below runs again.
    if (auto* m = macro.get())
        return m;

    auto* mc = controller.get();
    auto* chain = mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;

    if (chain == nullptr || macroIndex < 0)
        return nullptr;

    macro = chain->getMacroControlData (macroIndex);
    return macro.get();
}

void MacroCableTarget::sendValue (double v)
{
    auto* m = findMacro();
    // 0.5 becomes 63.5, and 1.7 is clamped to 1 and becomes 127.
    const auto value = juce::jlimit (0.0f, 1.0f, (float) v) * 127.0f;

    // lastValue starts at -1, which no clamped value can equal, so the first value gets through
    // the filter.
    if (filterRepetitions && value == lastValue)
        return;

    if (m != nullptr)
    {
        // Remembered only when a macro takes it: a value sent while there is none must not make
        // the same value count as a repetition later.
        lastValue = value;
        m->setValue (value);
    }
}

juce::Path MacroCableTarget::getTargetIcon() const { return cable_icons::createModuleIcon(); }

//==============================================================================
namespace
{
juce::String makeTargetId (Processor* module, int index)
{
    if (module == nullptr)
        return {};

    const auto id = module->getAttributeId (index);
    return module->getId() + "::" + (id.isValid() ? id.toString() : juce::String());
}
} // namespace

ProcessorParameterTarget::ProcessorParameterTarget (Processor* p, int index, const nodeflow::InvertibleParameterRange& r, double smoothingTimeMs)
    : module (p), attributeIndex (index), range (r), targetId (makeTargetId (p, index))
{
    // Without a block size there is no control rate to divide by; numSteps stays 0 and values are
    // applied unramped.
    if (p == nullptr || p->getLargestBlockSize() <= 0)
        return;

    const double controlRate = p->getSampleRate() / (double) p->getLargestBlockSize();

    // One step stands for one block. At 44100 Hz and 512 samples a block lasts about 11.61 ms, so
    // 100 ms gives 8.61, rounded to 9 steps. A time under half a block rounds to 0, which means no
    // ramp.
    if (controlRate > 0.0 && std::isfinite (smoothingTimeMs) && smoothingTimeMs > 0.0)
    {
        // At most a minute of ramp: the step count stays a small integer.
        numSteps = juce::roundToInt (juce::jmin (smoothingTimeMs, 60000.0) / (1000.0 / controlRate));
        stepFactor = numSteps > 0 ? 1.0 / (double) numSteps : 0.0;
    }
}

bool ProcessorParameterTarget::refersTo (const Processor* p, int index) const noexcept
{
    return module.get() == p && attributeIndex == index;
}

bool ProcessorParameterTarget::refersTo (const Processor* p) const noexcept
{
    return module.get() == p;
}

void ProcessorParameterTarget::sendValue (double v)
{
    auto* p = module.get();

    if (p == nullptr)
        return;

    double applied;

    if (numSteps == 0)
    {
        currentValue = targetValue = v;
        stepDelta = 0.0;
        stepsToGo = 0;
        applied = v;
    }
    else
    {
        // The step is taken from the distance still left, so repeated sends of one value approach
        // it ever more slowly: with 4 steps from 0 towards 1, the applied values are 0, 0.25,
        // 0.4375 and so on.
        stepDelta = (v - currentValue) * stepFactor;
        targetValue = v;
        stepsToGo = numSteps;
        applied = currentValue;
        --stepsToGo;
        currentValue += stepDelta;
    }

    // Clamped after the ramp, since v and currentValue may lie outside 0..1.
    const auto normalised = juce::jlimit (0.0, 1.0, (double) (float) applied);
    p->setAttribute (attributeIndex, (float) range.convertFrom0to1 (normalised, true), dispatch::DispatchType::async);
}

juce::Path ProcessorParameterTarget::getTargetIcon() const { return cable_icons::createModuleIcon(); }

} // namespace quor
