/*
 * Connects a script to one shared cable whose values travel normalised, converting them with a
 * range that belongs to this reference alone. A sent value reaches the cable, which passes it to
 * its targets; script callbacks are such targets and convert the value back through the
 * reference's range before calling the function or leaving the value for the next tick. The
 * reference owns its callbacks and its placeholder and must take them off the cable before it
 * goes, because they point back to it. Connections to macros and module parameters are handed to
 * the cable instead, so replacing them means searching the cable's own targets.
 */
#include "scripting/api_objects/GlobalCableReference.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/Modulator.h"
#include "core/processors/ProcessorTree.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/CableModuleTargets.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
juce::String getOwnerId (ProcessorWithScriptingContent* owner)
{
    auto* p = api_owner::asProcessor (owner);
    return p != nullptr ? p->getId() : juce::String();
}

juce::String getCallableName (const juce::var& f)
{
    // The cast yields null for a value that holds no object or an object that can't be called; the
    // name is then empty.
    auto* c = dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject());
    return c != nullptr ? c->getCallId().toString() : juce::String();
}
} // namespace

//==============================================================================
/** Keeps the reference listed among the cable's targets while it lives (so the routing
    viewer shows that a script uses the cable); it hears nothing. */
class GlobalCableReference::DummyTarget : public CableTargetBase
{
public:
    explicit DummyTarget (GlobalCableReference& r) : reference (r) {}

    void sendValue (double) override {}

    juce::String getTargetId() const override
    {
        // The module ID is read on each call here, whereas a Callback keeps the text built when it
        // was registered.
        return getOwnerId (reference.getOwnerProcessor()) + ".GlobalCable (Script Reference)";
    }

    juce::Path getTargetIcon() const override { return cable_icons::createScriptIcon(); }

private:
    GlobalCableReference& reference;
};

//==============================================================================
/** One registered script function. Synchronous: called on the sending thread. Asynchronous:
    the sending thread stores the value as a float and raises the pending flag (both
    atomics); the interface updater's tick takes them and queues the call. */
class GlobalCableReference::Callback : public CableTargetBase,
                                       public PooledUIUpdater::SimpleTimer
{
public:
    Callback (GlobalCableReference& r, const juce::var& f, bool isSynchronous, PooledUIUpdater* updater)
        : SimpleTimer (updater, false),
          reference (r),
          holder (r.getOwner(), &r, f, 1),
          synchronous (isSynchronous),
          targetId (getOwnerId (r.getOwnerProcessor()) + "." + getCallableName (f))
    {
        auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject());

        // A synchronous function that is not safe on the audio thread stays listed but is
        // never attached: it never runs.
        if (synchronous && (callable == nullptr || ! callable->isRealtimeSafe()))
            return;

        // Sends from other threads may arrive as soon as addTarget has the pointer, so the holder
        // is fully set up first and attaching comes after it.
        holder.holdStrongReference();
        holder.setHighPriority (true);
        attached = true;
        reference.getCable().addTarget (this);

        // Only asynchronous callbacks leave work for the tick; a synchronous one has already made
        // its call inside sendValue.
        if (! synchronous)
            start();
    }

    ~Callback() override
    {
        // Done while the members still exist, so that no tick can reach a holder that is already
        // being destroyed.
        detachFromUpdater();

        // Once removeTarget returned, no send on any thread reaches this callback.
        if (attached)
            reference.getCable().removeTarget (this);
    }

    void sendValue (double v) override
    {
        // Converted at the time of sending: a range change between the send and the tick doesn't
        // alter a value that is already stored.
        const auto x = reference.convertFromNormalised (v);

        if (synchronous)
        {
            const juce::var argument (x);
            holder.callSync (&argument, 1);
            return;
        }

        const auto f = (float) x;
        const auto previous = lastValue.load (std::memory_order_relaxed);

        // Compared after rounding to float, so doubles that differ only beyond float precision
        // count as a repetition. Sending 0.25, 0.25, 0.5 raises the flag for the first and the
        // third. The comparison starts from 0, and a NaN on either side counts as a change.
        if (f != previous || std::isnan (f) || std::isnan (previous))
        {
            // The value goes in before the flag. The release store pairs with the acquire in
            // timerCallback, so a tick that sees the flag reads this value or a newer one.
            lastValue.store (f, std::memory_order_relaxed);
            pending.store (true, std::memory_order_release);
        }
    }

    void timerCallback() override
    {
        // The flag is cleared before the value is read. A send that lands in between raises it
        // again and leads to one more call; clearing it afterwards could lose that value.
        if (synchronous || ! pending.exchange (false, std::memory_order_acquire))
            return;

        holder.call (juce::var ((double) lastValue.load (std::memory_order_relaxed)));
    }

    juce::String getTargetId() const override { return targetId; }
    juce::Path getTargetIcon() const override { return cable_icons::createScriptIcon(); }

    bool matches (const juce::var& f) const { return holder.matches (f); }

private:
    GlobalCableReference& reference;
    WeakCallbackHolder holder;
    const bool synchronous;
    const juce::String targetId;
    // True only once addTarget was called, so the destructor doesn't remove a callback that never
    // joined the cable.
    bool attached = false;
    std::atomic<bool> pending { false };
    std::atomic<float> lastValue { 0.0f };
};

//==============================================================================
GlobalCableReference::GlobalCableReference (ProcessorWithScriptingContent* owner, Cable::Ptr c)
    : ConstScriptingObject (owner, 0),
      cable (std::move (c))
{
    jassert (cable != nullptr);

    using G = GlobalCableReference;
    api_wrapper::add<&G::getValue> (*this, "getValue");
    api_wrapper::add<&G::getValueNormalised> (*this, "getValueNormalised");
    api_wrapper::add<&G::setValue> (*this, "setValue");
    api_wrapper::add<&G::setValueNormalised> (*this, "setValueNormalised");
    api_wrapper::add<&G::setRange> (*this, "setRange");
    api_wrapper::add<&G::setRangeWithSkew> (*this, "setRangeWithSkew");
    api_wrapper::add<&G::setRangeWithStep> (*this, "setRangeWithStep");
    api_wrapper::add<&G::registerCallback> (*this, "registerCallback");
    api_wrapper::add<&G::deregisterCallback> (*this, "deregisterCallback");
    api_wrapper::add<&G::connectToMacroControl> (*this, "connectToMacroControl");
    api_wrapper::add<&G::connectToGlobalModulator> (*this, "connectToGlobalModulator");
    api_wrapper::add<&G::connectToModuleParameter> (*this, "connectToModuleParameter");

    placeholder = std::make_unique<DummyTarget> (*this);
    // The cable gets a raw pointer here; the destructor has to remove it before the placeholder is
    // freed.
    cable->addTarget (placeholder.get());
}

GlobalCableReference::~GlobalCableReference()
{
    // Callbacks go first: their destructors use the cable, and until they are detached a send on
    // another thread still reads the range. Left to member destruction, the range atomics,
    // declared after the callbacks, would end before them.
    callbacks.clear();
    cable->removeTarget (placeholder.get());
    placeholder.reset();
    masterReference.clear();
}

//==============================================================================
nodeflow::InvertibleParameterRange GlobalCableReference::getInputRange() const noexcept
{
    // Repeats until one copy of the four fields is known to come from a single write. It takes no
    // lock, but spins for as long as a write is in progress.
    for (;;)
    {
        const auto before = rangeSequence.load (std::memory_order_acquire);

        nodeflow::InvertibleParameterRange r (rangeStart.load (std::memory_order_relaxed), rangeEnd.load (std::memory_order_relaxed),
                                              rangeInterval.load (std::memory_order_relaxed), rangeSkew.load (std::memory_order_relaxed));

        // Keeps the relaxed field loads ahead of the second counter load; without it the check
        // could pass on fields from two different writes.
        std::atomic_thread_fence (std::memory_order_acquire);

        // An odd count means a write was running, a changed one that a write overlapped the copy.
        // Reading 5, or 4 and then 6, tries again; 4 and 4 accepts the copy.
        if ((before & 1u) == 0 && rangeSequence.load (std::memory_order_relaxed) == before)
        {
            r.updateIdentity();
            return r;
        }
    }
}

void GlobalCableReference::setInputRange (double min, double max, double interval, double skew)
{
    // Takes the counter from even to odd, for example 4 to 5, and the last increment makes it 6.
    // This relies on one writer at a time: two overlapping writers would make the count even while
    // fields are still changing.
    rangeSequence.fetch_add (1, std::memory_order_acq_rel);
    // Keeps the field stores behind the odd count, so a reader that picks up a new field also
    // notices that the counter moved.
    std::atomic_thread_fence (std::memory_order_release);
    rangeStart.store (min, std::memory_order_relaxed);
    rangeEnd.store (max, std::memory_order_relaxed);
    rangeInterval.store (interval, std::memory_order_relaxed);
    rangeSkew.store (skew, std::memory_order_relaxed);
    rangeSequence.fetch_add (1, std::memory_order_release);
}

double GlobalCableReference::convertFromNormalised (double v) const noexcept
{
    return getInputRange().convertFrom0to1 (v, false);
}

double GlobalCableReference::getValue() const
{
    // Conversion happens on reading, so a new range changes the result while the cable's value
    // stays. A cable at 0.5 reads 5 in the range 0 to 10, and 10 once the range is 0 to 20.
    return convertFromNormalised (cable->getValue());
}

double GlobalCableReference::getValueNormalised() const
{
    return cable->getValue();
}

void GlobalCableReference::setValue (double inputWithinRange)
{
    // The cable clamps: a value outside the range (or a skewed one below it) ends at an end.
    cable->sendValue (nullptr, getInputRange().convertTo0to1 (inputWithinRange, false));
}

void GlobalCableReference::setValueNormalised (double normalisedInput)
{
    cable->sendValue (nullptr, normalisedInput);
}

void GlobalCableReference::setRange (double min, double max)
{
    // Goes through the step setter with no step, which also sets the skew back to 1: a step or mid
    // point set earlier is dropped.
    setRangeWithStep (min, max, 0.0);
}

void GlobalCableReference::setRangeWithStep (double min, double max, double stepSize)
{
    if (! std::isfinite (min) || ! std::isfinite (max) || min == max)
        return raiseMethodError ("the range needs a minimum and a maximum that differ");

    // A step that is no finite number, or 0, is no step.
    setInputRange (min, max, std::isfinite (stepSize) ? std::abs (stepSize) : 0.0, 1.0);
}

void GlobalCableReference::setRangeWithSkew (double min, double max, double midPoint)
{
    // Equal ends would make the division below a division by zero.
    if (! std::isfinite (min) || ! std::isfinite (max) || min == max)
        return raiseMethodError ("the range needs a minimum and a maximum that differ");

    // Also works for a descending range: from 100 to 0 with mid point 25 gives (25 - 100) / (0 -
    // 100) = 0.75.
    const auto proportion = (midPoint - min) / (max - min);

    // Written as a negated test so that a NaN mid point fails too. A proportion of 0 or 1 has no
    // usable logarithm for the skew below.
    if (! (proportion > 0.0 && proportion < 1.0))
        return raiseMethodError ("the mid point must lie between the minimum and the maximum");

    // Solves proportion ^ skew = 0.5, which puts the mid point at the middle of the normalised
    // range. For 0 to 100 with mid point 25 the proportion is 0.25 and the skew 0.5, as 0.25 ^ 0.5
    // = 0.5.
    setInputRange (min, max, 0.0, std::log (0.5) / std::log (proportion));
}

//==============================================================================
void GlobalCableReference::registerCallback (juce::var callbackFunction, juce::var synchronous)
{
    // Anything that can't be called is ignored without an error. There is no check for duplicates:
    // a function registered twice gets two callbacks.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (callbackFunction.getObject()) == nullptr)
        return;

    auto* mc = api_owner::getMainController (getOwnerProcessor());
    const bool isSync = dispatch::isSyncNotification (synchronous);
    callbacks.add (new Callback (*this, callbackFunction, isSync, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr));
}

bool GlobalCableReference::deregisterCallback (juce::var callbackFunction)
{
    for (int i = 0; i < callbacks.size(); ++i)
    {
        if (callbacks[i]->matches (callbackFunction))
        {
            // Removing deletes the Callback, whose destructor detaches it from updater and cable.
            // Only the first match goes, so a function registered twice needs two calls.
            callbacks.remove (i);
            return true;
        }
    }

    return false;
}

//==============================================================================
void GlobalCableReference::connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions)
{
    if (! macroIsTarget)
        return;

    // Removing before adding makes a repeated connect replace the old target instead of doubling
    // it. The search covers the cable's owned targets, including those added through another
    // reference to the same cable. An index of -1 removes the targets of all macros and adds none.
    cable->removeOwnedTargets ([macroIndex] (CableTargetBase& t)
    {
        auto* m = dynamic_cast<MacroCableTarget*> (&t);
        return m != nullptr && (macroIndex == -1 || m->getMacroIndex() == macroIndex);
    });

    if (macroIndex == -1)
        return;

    cable->addOwnedTarget (std::make_unique<MacroCableTarget> (api_owner::getMainController (getOwnerProcessor()), macroIndex, filterRepetitions));
}

void GlobalCableReference::connectToGlobalModulator (juce::String lfoId, bool addToMod)
{
    auto* module = findProcessorWithId (api_owner::getRoot (getOwnerProcessor()), lfoId);
    auto* modulator = dynamic_cast<Modulator*> (module);

    if (modulator == nullptr)
        return;

    // The nearest enclosing ModulatorSynth decides. If it is a GlobalModulatorContainer the
    // modulator is connected, otherwise the climb ends there without a connection, even if a
    // container sits further up.
    for (auto* p = module->getParentProcessor(); p != nullptr; p = p->getParentProcessor())
    {
        if (dynamic_cast<ModulatorSynth*> (p) == nullptr)
            continue;

        if (auto* container = dynamic_cast<GlobalModulatorContainer*> (p))
            container->setModulationTarget (modulator, juce::var (cable.get()), addToMod);

        return;
    }
}

void GlobalCableReference::connectToModuleParameter (juce::String processorId, juce::var parameterIndexOrId, juce::var targetObject)
{
    // An empty ID together with -1 clears the cable's parameter targets for all modules.
    if (processorId.isEmpty() && (int) parameterIndexOrId == -1)
        cable->removeOwnedTargets ([] (CableTargetBase& t) { return dynamic_cast<ProcessorParameterTarget*> (&t) != nullptr; });

    auto* module = findProcessorWithId (api_owner::getRoot (getOwnerProcessor()), processorId);

    if (module == nullptr)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Can't find module with ID " + processorId);
        return;
    }

    int index = -1;

    if (parameterIndexOrId.isString())
    {
        index = module->getAttributeIndex (juce::Identifier (parameterIndexOrId.toString()));

        if (index == -1)
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Can't find parameter ID " + parameterIndexOrId.toString());
    }
    else
    {
        index = api_wrapper::toIntSaturating (parameterIndexOrId);
    }

    // With -1 the targets for any parameter of this module go; with another index only those for
    // that parameter, so connecting again replaces the range and smoothing set before.
    cable->removeOwnedTargets ([module, index] (CableTargetBase& t)
    {
        auto* p = dynamic_cast<ProcessorParameterTarget*> (&t);
        return p != nullptr && (index == -1 ? p->refersTo (module) : p->refersTo (module, index));
    });

    if (index == -1)
        return;

    // A minimum above the maximum is an inverted range (swapped), as node ranges are.
    auto range = nodeflow::InvertibleParameterRange::fromVar (targetObject);
    range.updateIdentity();
    const auto smoothing = parser_text::toDouble (targetObject.getProperty ("SmoothingTime", 0.0));
    // The target works with the range from targetObject; the reference's own input range plays no
    // part in what the parameter receives.
    cable->addOwnedTarget (std::make_unique<ProcessorParameterTarget> (module, index, range, smoothing));
}

} // namespace quor::ScriptingObjects
