#include "modules/effects/SlotFX.h"

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModuleTree.h"

namespace quor
{

SlotFX::Constrainer::Constrainer()
{
    for (const char* t : { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono", "StereoFX", "RouteFX", "SlotFX" })
        forbiddenModules.add ({ juce::Identifier (t), juce::String (t) });
}

SlotFX::SlotFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    attachModulationChains();

    // The list of offered types is taken once, from a temporary factory of this slot.
    {
        EffectProcessorChainFactoryType factory (128, this);
        factory.setConstrainer (new Constrainer());

        for (const auto& e : factory.getAllowedTypes())
            moduleList.add (e.type.toString());
    }
}

SlotFX::~SlotFX()
{
    wrappedEffect.reset();
}

bool SlotFX::hasTail() const
{
    return ! isClear && wrappedEffect != nullptr && wrappedEffect->hasTail();
}

void SlotFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    crossfadeScratch.setSize (2, juce::jmax (0, samplesPerBlock));

    if (wrappedEffect != nullptr)
        wrappedEffect->prepareToPlay (sampleRate, samplesPerBlock);
}

void SlotFX::reset()
{
    if (! isClear && wrappedEffect != nullptr)
        wrappedEffect->reset();
}

bool SlotFX::isHostedEffectRunning() const noexcept
{
    return ! isClear && wrappedEffect != nullptr && ! wrappedEffect->isSoftBypassed();
}

void SlotFX::handleQuorEvent (const QuorEvent& e)
{
    MasterEffectProcessor::handleQuorEvent (e);

    if (isHostedEffectRunning())
        wrappedEffect->handleQuorEvent (e);
}

void SlotFX::processWholeBuffer (juce::AudioBuffer<float>& buffer)
{
    if (! isHostedEffectRunning())
        return;

    wrappedEffect->setEventBuffer (eventBuffer);
    wrappedEffect->renderNextBlock (buffer, 0, buffer.getNumSamples());
    wrappedEffect->processWholeBuffer (buffer);
}

void SlotFX::loadFromValueTree (const juce::ValueTree& v)
{
    const auto children = v.getChildWithName (module_tree::ids::ChildProcessors);
    const auto node = children.isValid() ? children.getChild (0) : juce::ValueTree();

    if (children.isValid())
    {
        const auto type = node.isValid() ? node[module_tree::ids::Type].toString() : juce::String();

        if (node.isValid() && ! setEffect (type, true))
            juce::Logger::writeToLog ("Effect slot " + getId() + ": the saved effect type \"" + type + "\" cannot be hosted; the slot stays empty");
        else if (! node.isValid())
            clearEffect();
    }

    MasterEffectProcessor::loadFromValueTree (v);

    // The base restores the child only when the saved id matches the hosted one.
    if (wrappedEffect != nullptr && node.isValid() && node[module_tree::ids::ID].toString() != wrappedEffect->getId())
        wrappedEffect->loadFromValueTree (node);
}

juce::String SlotFX::getCurrentEffectId() const
{
    return isClear || wrappedEffect == nullptr ? juce::String (noEffectText) : wrappedEffect->getType().toString();
}

juce::var SlotFX::getParameterProperties() const
{
    juce::Array<juce::var> list;

    if (wrappedEffect != nullptr)
    {
        for (int i = 0; i < wrappedEffect->getNumParameters(); ++i)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("text", wrappedEffect->getAttributeId (i).toString());
            o->setProperty ("defaultValue", wrappedEffect->getDefaultValue (i));
            list.add (juce::var (o));
        }
    }

    return list;
}

std::unique_ptr<MasterEffectProcessor> SlotFX::exchange (std::unique_ptr<MasterEffectProcessor> newEffect, int newIndex)
{
    std::unique_ptr<MasterEffectProcessor> old;
    auto* mc = getMainController();
    std::unique_ptr<juce::ScopedLock> sl;

    if (mc != nullptr)
        sl = std::make_unique<juce::ScopedLock> (mc->getAudioLockSection());

    old = std::move (wrappedEffect);
    wrappedEffect = std::move (newEffect);
    currentIndex = wrappedEffect != nullptr ? newIndex : -1;
    isClear = wrappedEffect == nullptr;
    return old;
}

void SlotFX::clearEffect()
{
    auto old = exchange (nullptr, -1);
    old.reset(); // outside the audio lock
}

bool SlotFX::setEffect (const juce::String& effectTypeId, bool /*synchronously*/)
{
    const int index = moduleList.indexOf (effectTypeId);

    if (index >= 0 && index == currentIndex && ! isClear)
        return true; // already hosted: nothing changes

    if (index < 0)
    {
        clearEffect();
        return false;
    }

    EffectProcessorChainFactoryType factory (128, this);
    std::unique_ptr<Processor> created (factory.createProcessor (factory.getProcessorTypeIndex (effectTypeId), getId() + "_" + effectTypeId));
    std::unique_ptr<MasterEffectProcessor> effect (dynamic_cast<MasterEffectProcessor*> (created.get()));

    if (effect == nullptr)
    {
        clearEffect(); // `created` deletes what is no master effect
        return false;
    }

    created.release();

    if (! effect->areModulationChainsAttached())
        effect->attachModulationChains();

    effect->setParentProcessor (this);
    effect->setCrossfadeBuffer (&crossfadeScratch);

    if (getSampleRate() > 0.0)
        effect->prepareToPlay (getSampleRate(), getLargestBlockSize());

    auto old = exchange (std::move (effect), index);
    old.reset();
    return true;
}

bool SlotFX::swap (HotswappableProcessor* other)
{
    auto* o = dynamic_cast<SlotFX*> (other);

    if (o == nullptr || o == this)
        return false;

    {
        auto* mc = getMainController();
        std::unique_ptr<juce::ScopedLock> sl;

        if (mc != nullptr)
            sl = std::make_unique<juce::ScopedLock> (mc->getAudioLockSection());

        std::swap (wrappedEffect, o->wrappedEffect);
        std::swap (currentIndex, o->currentIndex);
        std::swap (isClear, o->isClear);

        // Each hosted effect now lives in the other slot: its scratch follows.
        for (auto* s : { this, o })
            if (s->wrappedEffect != nullptr)
                s->wrappedEffect->setCrossfadeBuffer (&s->crossfadeScratch);
    }

    for (auto* s : { this, o })
        if (s->wrappedEffect != nullptr)
            s->wrappedEffect->setParentProcessor (s);

    return true;
}

} // namespace quor
