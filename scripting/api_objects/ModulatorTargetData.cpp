/*
 * Ties one modulation target, a modulator chain of a processor, to the sources of a modulation
 * matrix through slot modulators placed in that chain ahead of time. init finds or makes the
 * slots, so it has to run before the other calls can find any; connecting then means pointing a
 * free slot of the source's kind at the source. Connection queries and edits go through
 * forEachSlot, which picks the slots in use. A filter's frequency chain has a scaling and an
 * additive slot per position, and slotModes says which of the two counts. Intensities live in the
 * slots and are converted to interface units on the way in and out.
 */
#include "scripting/api_objects/ScriptModulationMatrix.h"

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ScriptComponent.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
using Target = ScriptModulationMatrix::ModulatorTargetData;

/** The filter effect whose frequency chain gets additive slots in its chain 2. */
constexpr const char* filterTypeId = "PolyphonicFilter";
// Parameter and child indexes passed as plain numbers to setAttribute, getAttribute and
// getChildProcessor; they have to agree with the numbering of the filter and of the global
// modulators.
constexpr int filterBipolarIntensity = 5;
constexpr int filterFrequency = 1;
constexpr int filterBipolarChain = 2;
constexpr int globalModulatorInverted = 1;

// The module type that serves as a slot for one kind of source, and the id parts for its scaling
// and additive slots. For a target "Cutoff" the first envelope slot is "Cutoff EN0", its additive
// partner "Cutoff ENAdd0".
struct SlotKind
{
    const char* typeId;
    const char* infix;
    const char* additiveInfix;
};

// The order must match the indexes getKind returns, since the same k picks the type here and the
// lists in slots, addSlots and slotModes.
const SlotKind slotKinds[3] = { { "GlobalVoiceStartModulator", " VS", " VSAdd" },
                                { "GlobalTimeVariantModulator", " TV", " TVAdd" },
                                { "GlobalEnvelopeModulator", " EN", " ENAdd" } };

/** The kind index of a source modulator: 0 voice start, 1 time variant, 2 envelope, -1 none. */
int getKind (const Modulator* m)
{
    // A null source fails all three casts and ends as -1.
    if (dynamic_cast<const VoiceStartModulator*> (m) != nullptr)
        return 0;

    if (dynamic_cast<const TimeVariantModulator*> (m) != nullptr)
        return 1;

    if (dynamic_cast<const EnvelopeModulator*> (m) != nullptr)
        return 2;

    return -1;
}

GlobalModulator* asGlobal (Modulator& m) { return dynamic_cast<GlobalModulator*> (&m); }
Modulation* asModulation (Modulator& m) { return dynamic_cast<Modulation*> (&m); }

Modulation::Mode getModeOf (Modulator& m)
{
    auto* mod = asModulation (m);
    return mod != nullptr ? mod->getMode() : Modulation::GainMode;
}

bool isConnectedSlot (Modulator& slot)
{
    auto* g = asGlobal (slot);
    return g != nullptr && g->isConnected();
}

// Being connected and having the right original are both required; a null source matches no slot,
// which lets callers pass the result of a failed lookup straight on.
bool slotFollows (Modulator& slot, const Modulator* source)
{
    auto* g = asGlobal (slot);
    return g != nullptr && source != nullptr && g->isConnected() && g->getOriginalModulator() == source;
}

/** The module of that id below the parent (the parent first), else a new module of the type
    added to the parent's chain at chainIndex and given the id; null when the id belongs
    to a module that is no modulator, or the chain cannot make the type. */
Modulator* findOrAddModulator (Processor* parent, const juce::String& typeId, int chainIndex, const juce::String& id)
{
    if (parent == nullptr)
        return nullptr;

    if (auto* existing = findProcessorWithId (parent, id))
        return dynamic_cast<Modulator*> (existing);

    auto* created = createModuleInChain (parent, typeId, chainIndex);

    if (created == nullptr)
        return nullptr;

    // The id is what the lookup above goes by, so another init with the same target id takes this
    // module again instead of adding a second one.
    created->setId (id);
    return dynamic_cast<Modulator*> (created);
}

juce::var makeRangeObject (double start, double end, double interval)
{
    juce::var o (new juce::DynamicObject());
    auto* d = o.getDynamicObject();
    d->setProperty ("MinValue", start);
    d->setProperty ("MaxValue", end);
    d->setProperty ("StepSize", interval);
    d->setProperty ("SkewFactor", 1.0);
    return o;
}
} // namespace

ScriptModulationMatrix::ModulatorTargetData::ModulatorTargetData (ScriptModulationMatrix& m) : TargetDataBase (m) {}

// Null when the processor is gone, when the index is out of range (the -1 that init stores for a
// missing "Chain" included) or when that child is no modulator chain.
Processor* ScriptModulationMatrix::ModulatorTargetData::getChain() const
{
    auto* p = processor.get();

    if (p == nullptr || ! juce::isPositiveAndBelow (index, p->getNumChildProcessors()))
        return nullptr;

    return dynamic_cast<ModulatorChain*> (p->getChildProcessor (index));
}

void ScriptModulationMatrix::ModulatorTargetData::readSlotCounts (const juce::var& description, std::array<int, 3>& counts) const
{
    auto* m = matrix.get();

    for (int k = 0; k < 3; ++k)
        counts[(size_t) k] = m != nullptr ? m->getDefaultSlotCount (k) : 0;

    const auto slotsValue = description.getProperty ("Slots", {});

    if (! slotsValue.isArray())
        return;

    // Positions the array does not have keep the matrix's default counts.
    for (int k = 0; k < juce::jmin (3, slotsValue.size()); ++k)
    {
        const int n = api_wrapper::toIntSaturating (slotsValue[k]);

        // Zero is allowed and makes no slots of that kind. A refused count is reported and leaves
        // the default in place; the remaining positions are still read.
        if (! juce::isPositiveAndNotGreaterThan (n, maxSlotsPerKind))
        {
            report ("Slots: every slot count must lie between 0 and " + juce::String (maxSlotsPerKind));
            continue;
        }

        counts[(size_t) k] = n;
    }
}

void ScriptModulationMatrix::ModulatorTargetData::init (const juce::var& description)
{
    // The base part goes first, because the steps below read processor, targetId and component and
    // do not set them here.
    TargetDataBase::init (description);

    if (! description.hasProperty ("Chain"))
        report ("JSON must have property Chain");

    index = description.hasProperty ("Chain") ? api_wrapper::toIntSaturating (description["Chain"]) : -1;
    auto* p = processor.get();
    auto* chain = dynamic_cast<ModulatorChain*> (getChain());

    if (chain == nullptr)
    {
        report ("Chain does not exist");
        // Leaving here means no slots are made, so later searches find nothing and connect returns
        // false.
        return;
    }

    // The chain's mode number is stored as it is and later compared with GainChain, PitchChain and
    // PanChain, so both enumerations must number these modes alike.
    chainMode = (int) chain->getMode();

    // The frequency chain would otherwise count as an ordinary chain of its mode. This has to come
    // after the assignment above and before the slots are made, as the additive slots depend on
    // it.
    if (p->getType() == juce::Identifier (filterTypeId) && index == 0)
        chainMode = FilterFrequencyChain;

    std::array<int, 3> counts {};
    readSlotCounts (description, counts);

    if ((bool) description.getProperty ("AddConstUIMod", false))
    {
        uiModulator = findOrAddModulator (p, "Constant", index, targetId + " UIMod");

        if (uiModulator == nullptr)
            report ("The interface modulator could not be made");
    }

    // A slot that cannot be found or made is left out of the list without a report.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[(size_t) k]; ++i)
            if (auto* s = findOrAddModulator (p, slotKinds[k].typeId, index, targetId + slotKinds[k].infix + juce::String (i)))
                slots[(size_t) k].add (s);

    // A filter target gets a second set of slots in another chain, with the same counts. Each
    // position starts in the mode the description names, or in Scale when it names none.
    if (chainMode == FilterFrequencyChain)
    {
        auto mode = getValueModeFromName (description.getProperty ("Mode", {}).toString());

        if (mode == Undefined)
            mode = Scale;

        p->setAttribute (filterBipolarIntensity, 1.0f, dispatch::DispatchType::allQueues);

        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < counts[(size_t) k]; ++i)
            {
                slotModes[(size_t) k].add ((int) mode);

                if (auto* s = findOrAddModulator (p, slotKinds[k].typeId, filterBipolarChain,
                                                  targetId + slotKinds[k].additiveInfix + juce::String (i)))
                    addSlots[(size_t) k].add (s);
            }
        }
    }

    // Comes after the interface modulator and chainMode are settled, because createPopupData uses
    // both to decide whether to add a value callback.
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        sc->setModulationData (createPopupData());

    if (auto* m = matrix.get())
        if (auto* root = m->getRootProcessor())
            root->postPendingChangeMessage();
}

ModulationPopupData::Ptr ScriptModulationMatrix::ModulatorTargetData::createPopupData()
{
    auto data = TargetDataBase::createPopupData();

    // Without an interface modulator or a filter frequency there is nothing for a control value to
    // drive, so the base data goes out unchanged.
    if (uiModulator.get() == nullptr && chainMode != FilterFrequencyChain)
        return data;

    // The callback may be called after this target is gone; the weak reference then reads null and
    // the call does nothing.
    juce::WeakReference<ModulatorTargetData> self (this);

    data->valueCallback = [self] (double v)
    {
        auto* t = self.get();

        if (t == nullptr)
            return;

        // Kept for getModValue, which uses it as the unmodulated position.
        t->baseValue.store ((float) v);

        if (auto* ui = dynamic_cast<Modulator*> (t->uiModulator.get()))
        {
            auto* mod = asModulation (*ui);

            // Turns the control's value into the interface modulator's intensity. Gain runs
            // backwards: 0.25 gives 0.75. Pitch counts semitones, so 6 gives 0.5, and pan counts
            // percent, so 50 gives 0.5.
            switch (getModeOf (*ui))
            {
                case Modulation::GainMode:   mod->setIntensity (1.0f - (float) v); break;
                case Modulation::PitchMode:  mod->setIntensity ((float) v / 12.0f); break;
                case Modulation::PanMode:    mod->setIntensity ((float) v / 100.0f); break;
                case Modulation::GlobalMode: mod->setIntensity ((float) v); break;
                default: break;
            }

            return;
        }

        // Reached just when there is no interface modulator; the value then goes straight to the
        // filter's frequency.
        if (auto* p = t->processor.get())
            p->setAttribute (filterFrequency, (float) v, dispatch::DispatchType::allQueues);
    };

    return data;
}

// Visits the slots in use and stops with true as soon as f returns true; false means that f
// accepted none. A source limits the walk to slots of its kind, a null source walks all three
// kinds. The flag passed to f tells whether the slot is an additive one, which changes how its
// intensity is scaled.
bool ScriptModulationMatrix::ModulatorTargetData::forEachSlot (const Modulator* source,
                                                               const std::function<bool (Modulator&, bool)>& f) const
{
    const int sourceKind = getKind (source);

    // A source of no known kind has no slots. Without this check it would just skip every kind
    // below, with the same result.
    if (source != nullptr && sourceKind < 0)
        return false;

    for (int k = 0; k < 3; ++k)
    {
        if (source != nullptr && k != sourceKind)
            continue;

        if (chainMode == FilterFrequencyChain)
        {
            // Each position counts once, through the list its mode selects; its partner in the
            // other chain is passed over.
            for (int i = 0; i < slotModes[(size_t) k].size(); ++i)
            {
                const bool additive = slotModes[(size_t) k][i] != Scale;
                const auto& list = additive ? addSlots[(size_t) k] : slots[(size_t) k];

                if (auto* s = dynamic_cast<Modulator*> (list[i].get()))
                    if (f (*s, additive))
                        return true;
            }

            continue;
        }

        for (auto& w : slots[(size_t) k])
            if (auto* s = dynamic_cast<Modulator*> (w.get()))
                if (f (*s, false))
                    return true;
    }

    return false;
}

// additive is written just when a slot is found, so callers set it to false beforehand.
Modulator* ScriptModulationMatrix::ModulatorTargetData::findSlotConnectedTo (const Modulator* source, bool* additive) const
{
    Modulator* found = nullptr;

    forEachSlot (source, [&] (Modulator& slot, bool isAdditive)
    {
        if (! slotFollows (slot, source))
            return false;

        found = &slot;

        if (additive != nullptr)
            *additive = isAdditive;

        return true;
    });

    return found;
}

juce::String ScriptModulationMatrix::ModulatorTargetData::getConnectionText (const juce::String& sourceId) const
{
    auto* m = matrix.get();
    auto* c = m != nullptr ? m->getContainer() : nullptr;
    // The form is "container:source": a container "Mods" and a source "LFO1" give "Mods:LFO1".
    // Without a container the text is empty.
    return c != nullptr ? c->getId() + ":" + sourceId : juce::String();
}

// True for the first envelope slot in the gain chain of a sound generator. isConnectedTo does not
// bypass that slot while it is unconnected, unlike the others.
bool ScriptModulationMatrix::ModulatorTargetData::isProtectedSlot (int kind, int position) const
{
    return kind == 2 && position == 0 && index == ModulatorSynth::GainModulation
        && dynamic_cast<ModulatorSynth*> (processor.get()) != nullptr;
}

// Reads a slot's intensity in interface units: a pitch intensity of 0.5 reads as 6 semitones, a
// pan intensity of 0.25 as 25. An additive slot is scaled down by 100 on top of that, so in pan
// mode the two factors cancel and 0.25 stays 0.25.
float ScriptModulationMatrix::ModulatorTargetData::getInterfaceIntensity (Modulator& slot, bool additive) const
{
    const float i = asModulation (slot) != nullptr ? asModulation (slot)->getIntensity() : 0.0f;
    float u = 0.0f;

    switch (getModeOf (slot))
    {
        case Modulation::GainMode:
        case Modulation::GlobalMode: u = i; break;
        case Modulation::PitchMode:  u = 12.0f * i; break;
        case Modulation::PanMode:    u = 100.0f * i; break;
        default: break;
    }

    return additive ? u * 0.01f : u;
}

// The exact inverse of getInterfaceIntensity; a change to one factor has to be made in both, or a
// value would read back differently from how it was set.
void ScriptModulationMatrix::ModulatorTargetData::setInterfaceIntensity (Modulator& slot, bool additive, float u) const
{
    auto* mod = asModulation (slot);

    if (mod == nullptr)
        return;

    const float x = additive ? u * 100.0f : u;

    switch (getModeOf (slot))
    {
        case Modulation::GainMode:
        case Modulation::GlobalMode: mod->setIntensity (x); break;
        case Modulation::PitchMode:  mod->setIntensity (x / 12.0f); break;
        case Modulation::PanMode:    mod->setIntensity (x / 100.0f); break;
        default: break;
    }
}

juce::String ScriptModulationMatrix::ModulatorTargetData::getSlotModeName (Modulator& slot) const
{
    // A slot that is no Modulation also ends here, because getModeOf falls back to GainMode.
    if (getModeOf (slot) == Modulation::GainMode)
        return getValueModeName (Scale);

    auto* mod = asModulation (slot);
    return getValueModeName (mod != nullptr && mod->isBipolar() ? Bipolar : Unipolar);
}

bool ScriptModulationMatrix::ModulatorTargetData::canConnect (const juce::String& sourceId) const
{
    auto* m = matrix.get();
    auto* source = m != nullptr ? m->getSourceModulator (sourceId) : nullptr;

    if (source == nullptr || findSlotConnectedTo (source) != nullptr)
        return false;

    // The search covers the source's own kind, so a free envelope slot does not help a voice-start
    // source.
    return forEachSlot (source, [] (Modulator& slot, bool) { return ! isConnectedSlot (slot); });
}

bool ScriptModulationMatrix::ModulatorTargetData::connect (const juce::String& sourceId, bool add)
{
    auto* m = matrix.get();
    auto* source = m != nullptr ? m->getSourceModulator (sourceId) : nullptr;

    if (source == nullptr)
        return false;

    const auto connectionText = getConnectionText (sourceId);

    return forEachSlot (source, [&] (Modulator& slot, bool)
    {
        auto* g = asGlobal (slot);

        if (g == nullptr)
            return false;

        if (! g->isConnected())
        {
            // When removing, free slots are passed over; when adding, a slot that refuses the
            // connection is passed over too and the next one is tried.
            if (! add || ! g->connectToGlobalModulator (connectionText))
                return false;

            m->sendConnectionEvent (sourceId, targetId, ConnectionEvent::Add);
            return true;
        }

        if (g->getOriginalModulator() != source)
            return false;

        // If the slot already follows the source, adding changes nothing, sends no event and still
        // returns true.
        if (! add)
        {
            g->disconnect();
            m->sendConnectionEvent (sourceId, targetId, ConnectionEvent::Delete);
        }

        return true;
    });
}

// Answers one of two questions about a source given by its index in the matrix: whether it is
// connected here, or whether a slot of its kind is free. An index out of range or a source whose
// modulator is gone gives false.
bool ScriptModulationMatrix::ModulatorTargetData::isConnectedOrAvailable (int sourceIndex, bool connectedQuery) const
{
    auto* m = matrix.get();

    if (m == nullptr || ! juce::isPositiveAndBelow (sourceIndex, m->getSources().size()))
        return false;

    auto* source = dynamic_cast<Modulator*> (m->getSources()[sourceIndex]->modulator.get());

    if (source == nullptr)
        return false;

    if (connectedQuery)
        return findSlotConnectedTo (source) != nullptr;

    return forEachSlot (source, [] (Modulator& slot, bool) { return ! isConnectedSlot (slot); });
}

// More than a query: it also brings the bypass state of the slots in line with their connections,
// so that unconnected slots do not run. An unknown source returns before any of that.
bool ScriptModulationMatrix::ModulatorTargetData::isConnectedTo (const juce::String& sourceId)
{
    auto* m = matrix.get();
    auto* source = m != nullptr ? m->getSourceModulator (sourceId) : nullptr;

    if (source == nullptr)
        return false;

    constexpr auto async = dispatch::DispatchType::async;

    if (chainMode == FilterFrequencyChain)
    {
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < slotModes[(size_t) k].size(); ++i)
            {
                const bool additive = slotModes[(size_t) k][i] != Scale;

                // The choice is the reverse of the one in forEachSlot: here it picks the partner
                // that the position's mode leaves idle.
                if (auto* unused = (additive ? slots[(size_t) k] : addSlots[(size_t) k])[i].get())
                    unused->setBypassed (true, async);
            }
        }
    }

    const int kind = getKind (source);
    bool result = false;
    int position = 0;

    // The callback returns false throughout so that every slot of this kind gets its bypass state,
    // even after the source has been found. position counts the slots visited, which
    // isProtectedSlot needs to recognise the first.
    forEachSlot (source, [&] (Modulator& slot, bool)
    {
        const bool connected = isConnectedSlot (slot);

        if (connected || ! isProtectedSlot (kind, position))
            slot.setBypassed (! connected, async);

        result = result || slotFollows (slot, source);
        ++position;
        return false;
    });

    return result;
}

bool ScriptModulationMatrix::ModulatorTargetData::setIntensity (const juce::String& sourceId, float value)
{
    auto* m = matrix.get();
    bool additive = false;
    auto* slot = findSlotConnectedTo (m != nullptr ? m->getSourceModulator (sourceId) : nullptr, &additive);

    if (slot == nullptr)
        return false;

    setInterfaceIntensity (*slot, additive, value);
    return true;
}

juce::var ScriptModulationMatrix::ModulatorTargetData::getIntensitySliderData (const juce::String& sourceId) const
{
    juce::var o;

    switch (chainMode)
    {
        case PitchChain:
        {
            double step = 0.0;

            if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()); sc != nullptr && sc->getIndexForId ("stepSize") >= 0)
                step = parser_text::toDouble (sc->getPropertyValue ("stepSize"));

            // A step that is not finite (a property text that reads as NaN, say) becomes 0.
            o = makeRangeObject (-12.0, 12.0, std::isfinite (step) ? step : 0.0);
            break;
        }
        case PanChain: o = makeRangeObject (-100.0, 100.0, 1.0); break;
        default:       o = makeRangeObject (0.0, 1.0, 0.0); break;
    }

    auto* d = o.getDynamicObject();
    d->setProperty ("defaultValue", 0);

    auto* m = matrix.get();
    bool additive = false;

    if (auto* slot = findSlotConnectedTo (m != nullptr ? m->getSourceModulator (sourceId) : nullptr, &additive))
    {
        // Additive slots can also pull downwards, so their range becomes -1 to 1.
        if (additive)
            d->setProperty ("MinValue", -1.0);

        d->setProperty ("Value", getInterfaceIntensity (*slot, additive));
    }
    else
    {
        d->setProperty ("Value", 0);
    }

    return o;
}

juce::var ScriptModulationMatrix::ModulatorTargetData::getValueModeData (const juce::String& sourceId) const
{
    juce::var o (new juce::DynamicObject());
    auto* d = o.getDynamicObject();

    // The choices follow from the chain: gain can just scale, pitch and pan can just add, and a
    // filter frequency can do both because it has slots in two chains.
    if (chainMode == GainChain)
        d->setProperty ("items", juce::Array<juce::var> { "Scale" });
    else if (chainMode == FilterFrequencyChain)
        d->setProperty ("items", juce::Array<juce::var> { "Scale", "Unipolar", "Bipolar" });
    else
        d->setProperty ("items", juce::Array<juce::var> { "Unipolar", "Bipolar" });

    if (chainMode == GainChain)
    {
        d->setProperty ("Value", "Scale");
        return o;
    }

    auto* m = matrix.get();

    // For a source that is not connected, "Value" is left out.
    if (auto* slot = findSlotConnectedTo (m != nullptr ? m->getSourceModulator (sourceId) : nullptr))
        d->setProperty ("Value", getSlotModeName (*slot));

    return o;
}

bool ScriptModulationMatrix::ModulatorTargetData::setValueMode (const juce::String& sourceId, ValueMode mode)
{
    auto* m = matrix.get();
    auto* source = m != nullptr ? m->getSourceModulator (sourceId) : nullptr;
    bool additive = false;
    auto* slot = findSlotConnectedTo (source, &additive);

    if (slot == nullptr)
        return false;

    // Outside a filter the slot stays where it is and just its polarity can change. False means
    // nothing was changed: a gain slot, or a polarity that is already set.
    if (chainMode != FilterFrequencyChain)
    {
        auto* mod = asModulation (*slot);

        if (mod == nullptr || mod->getMode() == Modulation::GainMode || mod->isBipolar() == (mode == Bipolar))
            return false;

        mod->setBipolar (mode == Bipolar);
        return true;
    }

    const int kind = getKind (source);
    const auto& list = additive ? addSlots[(size_t) kind] : slots[(size_t) kind];
    int position = -1;

    // The position links the two lists: the same index names the slot, its partner in the other
    // chain and the entry in slotModes.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].get() == slot)
            position = i;

    if (position < 0 || position >= slotModes[(size_t) kind].size())
        return false;

    const int oldMode = slotModes[(size_t) kind][position];
    Modulator* carrier = slot;

    // Changing between Scale and an additive mode moves the connection to the partner slot;
    // changing between Unipolar and Bipolar stays in the same slot.
    if ((oldMode == Scale) != (mode == Scale))
    {
        auto* next = dynamic_cast<Modulator*> ((mode == Scale ? slots : addSlots)[(size_t) kind][position].get());

        // Checked before anything is touched, so a missing partner leaves the old connection as it
        // was.
        if (next == nullptr)
            return false;

        // The cast cannot fail here, since findSlotConnectedTo returns just slots that are global
        // modulators. The intensity is not carried over to the partner; updateFromJSON sets it
        // afterwards.
        asGlobal (*slot)->disconnect();
        slot->setBypassed (true, dispatch::DispatchType::async);

        if (auto* g = asGlobal (*next))
            g->connectToGlobalModulator (getConnectionText (sourceId));

        next->setBypassed (false, dispatch::DispatchType::async);
        carrier = next;
    }

    // From here on forEachSlot looks in the other list for this position, so the entry must change
    // together with the connection.
    slotModes[(size_t) kind].set (position, (int) mode);

    if (mode != Scale)
        if (auto* mod = asModulation (*carrier))
            mod->setBipolar (mode == Bipolar);

    return true;
}

void ScriptModulationMatrix::ModulatorTargetData::clearConnections()
{
    // The null source makes the walk cover all three kinds. Intensities go back to 0 for pan and
    // to 1 for the other modes.
    forEachSlot (nullptr, [] (Modulator& slot, bool)
    {
        if (auto* g = asGlobal (slot))
            g->disconnect();

        if (auto* mod = asModulation (slot))
            mod->setIntensity (mod->getMode() == Modulation::PanMode ? 0.0f : 1.0f);

        return false;
    });

    repaintComponent();
}

// Applies a record to a connection that already exists and makes none itself: without one it
// returns false and changes nothing.
bool ScriptModulationMatrix::ModulatorTargetData::updateFromJSON (const juce::var& record)
{
    const auto sourceId = record.getProperty ("Source", {}).toString();
    auto* m = matrix.get();
    auto* source = m != nullptr ? m->getSourceModulator (sourceId) : nullptr;

    if (findSlotConnectedTo (source) == nullptr)
        return false;

    const float u = getIntensityFromJSON (record);
    // The mode goes first, because it decides which slot carries the connection and whether the
    // intensity is scaled as additive; set earlier, the intensity would stay behind in the old
    // slot.
    setValueMode (sourceId, getValueModeFromName (record.getProperty ("Mode", {}).toString()));
    setIntensity (sourceId, u);

    // A filter target's mode change may have moved the connection: the carrying slot now.
    if (auto* slot = findSlotConnectedTo (source))
        slot->setAttribute (globalModulatorInverted, (float) (int) record.getProperty ("Inverted", 0),
                            dispatch::DispatchType::allQueues);

    return true;
}

juce::var ScriptModulationMatrix::ModulatorTargetData::getConnectionData() const
{
    juce::Array<juce::var> records;

    forEachSlot (nullptr, [&] (Modulator& slot, bool additive)
    {
        auto* g = asGlobal (slot);
        auto* original = g != nullptr ? g->getOriginalModulator() : nullptr;

        // The original can be null, so it is checked before its id is read.
        if (original == nullptr || ! g->isConnected())
            return false;

        juce::var r (new juce::DynamicObject());
        auto* d = r.getDynamicObject();
        d->setProperty ("Source", original->getId());
        d->setProperty ("Target", targetId);
        d->setProperty ("Mode", getSlotModeName (slot));
        d->setProperty ("Intensity", getInterfaceIntensity (slot, additive));
        d->setProperty ("Inverted", slot.getAttribute (globalModulatorInverted));
        records.add (r);
        return false;
    });

    return records;
}

// Combines the chain's present output with the control's base value, in a way that depends on the
// chain's mode. Without a chain the result is 0.
float ScriptModulationMatrix::ModulatorTargetData::getModValue() const
{
    auto* chain = getChain();

    if (chain == nullptr)
        return 0.0f;

    const double v = chain->getDisplayValues().outL;
    const double base = range.convertTo0to1 ((double) baseValue.load(), false);

    switch (chainMode)
    {
        case PitchChain:
        {
            // Zero has no logarithm, so the base position stands in for it.
            if (v == 0.0)
                return (float) base;

            auto pitchRange = range;
            // The step is removed from a copy of the range, so that the modulated position is not
            // snapped to the control's steps. A factor of 2 is 12 semitones, a factor of 0.5 is
            // -12.
            pitchRange.rng.interval = 0.0;
            return (float) juce::jlimit (0.0, 1.0, pitchRange.convertTo0to1 (std::log2 (v) * 12.0, false));
        }
        case PanChain:
        {
            // Looks for the nearest sound generator above the chain. While it plays no voices, or
            // when there is none, the base position is used instead of the chain's output.
            for (auto* p = chain->getParentProcessor(); p != nullptr; p = p->getParentProcessor())
                if (auto* synth = dynamic_cast<ModulatorSynth*> (p))
                    return synth->getNumActiveVoices() > 0 ? (float) juce::jlimit (0.0, 1.0, v) : (float) base;

            return (float) base;
        }
        case FilterFrequencyChain:
        {
            // Stays 0, and so adds nothing, when the additive chain is absent, bypassed or empty.
            // With a base of 0.5, an additive output of 0.25 and a scaling output of 0.8 the
            // result is 0.6.
            double e = 0.0;

            if (auto* p = processor.get())
                if (auto* bipolarChain = dynamic_cast<ModulatorChain*> (p->getChildProcessor (filterBipolarChain)))
                    if (! bipolarChain->isBypassed() && bipolarChain->getHandler()->getNumProcessors() > 0)
                        e = bipolarChain->getDisplayValues().outL;

            return (float) juce::jlimit (0.0, 1.0, (e + base) * v);
        }
        default:
        {
            // Gain and other modes multiply the component's own value by the chain's output; this
            // result is not limited to 0 to 1.
            auto* sc = dynamic_cast<ScriptComponent*> (component.getObject());
            return sc != nullptr ? (float) (parser_text::toDouble (sc->getValue()) * v) : (float) v;
        }
    }
}

} // namespace quor::ScriptingObjects
