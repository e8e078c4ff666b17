/*
 * Sends values to the clones of a cloned node, each node type with its own rule: the same value
 * for all, a value computed from mode and clone index, or a slider scaled by a common factor. A
 * change of count or value is stored first and then sent out through sendToClone, so the send
 * loops work from stored state. The slider variant also listens to its data object and resends a
 * single clone when one slider moves.
 */
#include "node_network/nodes/control/CloneControlNodes.h"

namespace nodeflow::control
{

//==============================================================================
clone_forward::clone_forward()
    : clone_node_base ("clone_forward"), no_mod_normalisation ("clone_forward", { "Value" })
{
    // Its targets take the input as it is, not mapped from 0..1 into their ranges.
    getParameter().setNormalised (false);
}

void clone_forward::setNumClones (double x)
{
    // Setting the count it already has sends nothing. A non-finite input skips this shortcut and
    // is left to toCloneCount.
    if (std::isfinite (x) && x == (double) getNumClones())
        return;

    numClones.store (clone_pimpl::toCloneCount (x), std::memory_order_relaxed);
    sendAll();
}

void clone_forward::setValue (double v)
{
    if (! std::isfinite (v))
        return;

    value.store (v, std::memory_order_relaxed);
    sendAll();
}

void clone_forward::sendAll() noexcept
{
    // Count and value are read once, so one pass gives every clone the same value even if another
    // thread stores a new one meanwhile.
    const auto n = getNumClones();
    const auto v = value.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        getParameter().sendToClone (i, v);
}

//==============================================================================
clone_cable::clone_cable()
    : clone_node_base ("clone_cable"), templated_mode ("clone_cable", "duplilogic")
{
    static const juce::Identifier events ("IsProcessingQuorEvent");
    NodePropertyRegistry::get()->addNodeIdToProperty ("clone_cable", events);
}

void clone_cable::initialise (NodeBase* n)
{
    // The callback is installed before initialise, so it is already in place when the property is
    // bound to the node.
    modeProperty.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { setMode (v.toString()); });
    modeProperty.initialise (n);
}

void clone_cable::setMode (const juce::String& text)
{
    // Nothing is sent now: the mode takes effect at the next update.
    mode.store (duplilogic::getModeNames().indexOf (text));
}

void clone_cable::numClonesChanged (int n)
{
    // In Toggle mode a change in the number of clones leaves the count alone; it then moves only
    // through a direct setNumClones call.
    if (mode.load() != (int) duplilogic::Mode::Toggle)
        setNumClones ((double) n);
}

void clone_cable::setNumClones (double x)
{
    if (std::isfinite (x) && x == (double) getNumClones())
        return;

    numClones.store (clone_pimpl::toCloneCount (x), std::memory_order_relaxed);
    sendAll();
}

void clone_cable::setValue (double v)
{
    if (! std::isfinite (v))
        return;

    value.store (v, std::memory_order_relaxed);
    sendAll();
}

void clone_cable::setGamma (double g)
{
    if (! std::isfinite (g))
        return;

    // Values outside 0..1 are clamped, so 1.5 is stored as 1.0, whereas non-finite ones were
    // dropped above and leave the old gamma.
    gamma.store (juce::jlimit (0.0, 1.0, g), std::memory_order_relaxed);
    sendAll();
}

void clone_cable::handleEvent (quor::QuorEvent& e) noexcept
{
    if (! e.isNoteOn())
        return;

    // A mode text that is not in the list is stored as -1 by setMode and ends in the default case,
    // where notes have no effect.
    switch ((duplilogic::Mode) mode.load())
    {
        case duplilogic::Mode::Harmonics:
        case duplilogic::Mode::Fixed:
        case duplilogic::Mode::Nyquist:
            // The note's frequency replaces the value as a fraction of 20 kHz: 440 Hz becomes
            // 0.022.
            value.store (e.getFrequency() / 20000.0, std::memory_order_relaxed);
            sendAll();
            break;

        // The value stays as it is; resending is enough, because sendAll draws new random numbers.
        case duplilogic::Mode::Random:
            sendAll();
            break;

        default: break;
    }
}

void clone_cable::sendAll() noexcept
{
    const auto m = mode.load();
    const auto n = getNumClones();
    const auto v = getValue(), g = getGamma();

    for (int i = 0; i < n; ++i)
    {
        // Each clone gets its own draw from a fresh seed, and the other modes pass 0 without
        // drawing.
        const auto r = m == (int) duplilogic::Mode::Random ? duplilogic::drand48Step (duplilogic::freshSeed()) : 0.0;
        getParameter().sendToClone (i, duplilogic::getValue (m, i, n, v, g, r));
    }
}

//==============================================================================
clone_pack::clone_pack() : parameter_node_base (juce::Identifier ("clone_pack"))
{
    clone_pimpl::registerCloneNode ("clone_pack");
    getParameter().setCloneCountListener (this);
}

// The data object is not owned here and may live on, so it must stop calling this listener.
clone_pack::~clone_pack()
{
    if (auto* old = externalData.obj)
        old->getUpdater().removeEventListener (this);
}

void clone_pack::setExternalData (const sigex::ExternalData& d, int index)
{
    // The slot hands the view again after every content change: only a new view resends.
    if (d.obj == externalData.obj && d.data == externalData.data && d.numSamples == externalData.numSamples)
        return;

    // Has to happen before the base call replaces externalData, after which the old object could
    // no longer be reached to unsubscribe.
    if (auto* old = externalData.obj)
        old->getUpdater().removeEventListener (this);

    data::base::setExternalData (d, index);
    sliders = d.numSamples > 0 ? d.getChannelBlock (0) : sigex::ExternalData::Block {};

    if (d.obj != nullptr && d.dataType == (int) sigex::ExternalData::DataType::SliderPack)
        d.obj->getUpdater().addEventListener (this);

    setValue (value);
}

void clone_pack::setNumClones (double x)
{
    if (std::isfinite (x) && x == (double) numClones)
        return;

    // Going from 3 to 5 clones sends to clones 3 and 4; going from 5 to 3 gives the range 5..3,
    // which is empty.
    const auto previous = numClones;
    numClones = clone_pimpl::toCloneCount (x);

    // Only the clones that are new get a value; fewer clones send nothing.
    sendRange (previous, numClones);
}

void clone_pack::setValue (double v)
{
    if (! std::isfinite (v))
        return;

    value = v;
    sendRange (0, numClones);
}

void clone_pack::onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType type, juce::var newValue)
{
    if (type != quor::ComplexDataUIUpdaterBase::EventType::ContentChange)
        return;

    // The event carries the index of the changed slider; sliders without a clone are skipped.
    const auto i = (int) newValue;

    if (i >= 0 && i < numClones)
        sendRange (i, i + 1);
}

void clone_pack::sendRange (int from, int to) noexcept
{
    if (externalData.obj == nullptr || sliders.data == nullptr)
        return;

    // Only tries the lock, so the caller never waits for a writer. If the lock is taken, this
    // range is not sent and no retry is scheduled.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (! sl.ok())
        return;

    // Clones beyond the last slider receive nothing: 8 clones on a pack of 4 reach clones 0 to 3.
    // A slider at 0.5 with value 0.8 sends 0.4.
    for (int i = juce::jmax (0, from); i < juce::jmin (to, sliders.size); ++i)
        getParameter().sendToClone (i, (double) sliders.data[i] * value);
}

} // namespace nodeflow::control
