#include "modules/effects/SlotFX.h"

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModuleTree.h"
#include "modules/effects/EmptyFX.h"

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

    clearEffect();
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

    const auto pair = readChannelPair();
    const bool otherPair = buffer.getNumChannels() > 2 && pair.left != -1 && pair.right != -1
                           && pair.left + pair.right != 1
                           && pair.left < buffer.getNumChannels() && pair.right < buffer.getNumChannels();

    if (otherPair)
    {
        float* channels[2] = { buffer.getWritePointer (pair.left), buffer.getWritePointer (pair.right) };
        juce::AudioBuffer<float> view (channels, 2, buffer.getNumSamples()); // refers, no copy
        wrappedEffect->processWholeBuffer (view);
        return;
    }

    wrappedEffect->processWholeBuffer (buffer);
}

void SlotFX::loadFromValueTree (const juce::ValueTree& v)
{
    const auto children = v.getChildWithName (module_tree::ids::ChildProcessors);
    const auto node = children.isValid() ? children.getChild (0) : juce::ValueTree();
    const auto type = node.isValid() ? node[module_tree::ids::Type].toString() : juce::String();

    if (! node.isValid() || type == EmptyFX::typeId)
        clearEffect();
    else if (! setEffect (type, true))
        juce::Logger::writeToLog ("Effect slot " + getId() + ": the saved effect type \"" + type + "\" cannot be held; the slot stays empty");

    MasterEffectProcessor::loadFromValueTree (v);

    // The base restores the child only when the saved id matches the held one.
    if (wrappedEffect != nullptr && node.isValid() && node[module_tree::ids::ID].toString() != wrappedEffect->getId()
        && (type == wrappedEffect->getType().toString()))
        wrappedEffect->loadFromValueTree (node);
}

juce::String SlotFX::getCurrentEffectId() const
{
    return juce::isPositiveAndBelow (currentIndex, moduleList.size()) ? moduleList[currentIndex] : juce::String (noEffectText);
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
    const bool placeholder = dynamic_cast<EmptyFX*> (newEffect.get()) != nullptr;
    auto* mc = getMainController();
    std::unique_ptr<juce::ScopedLock> sl;

    if (mc != nullptr)
        sl = std::make_unique<juce::ScopedLock> (mc->getAudioLockSection());

    auto old = std::move (wrappedEffect);
    wrappedEffect = std::move (newEffect);
    currentIndex = wrappedEffect != nullptr ? newIndex : -1;
    isClear = wrappedEffect == nullptr || placeholder;
    return old;
}

void SlotFX::adopt (MasterEffectProcessor& effect, const juce::String& ownId)
{
    if (! effect.areModulationChainsAttached())
        effect.attachModulationChains();

    effect.setParentProcessor (this);
    effect.setId (getId() + "_" + ownId);
    effect.setCrossfadeBuffer (&crossfadeScratch);

    if (getSampleRate() > 0.0)
        effect.prepareToPlay (getSampleRate(), getLargestBlockSize());
}

void SlotFX::clearEffect()
{
    auto placeholder = std::make_unique<EmptyFX> (getMainController(), "Empty");
    adopt (*placeholder, "Empty");

    auto old = exchange (std::move (placeholder), -1);
    old.reset(); // outside the audio lock
}

bool SlotFX::setEffect (const juce::String& effectTypeId, bool /*synchronously*/)
{
    const int index = moduleList.indexOf (effectTypeId);

    if (index < 0)
    {
        clearEffect();
        return false;
    }

    if (index == currentIndex)
        return true; // already held: nothing changes

    EffectProcessorChainFactoryType factory (128, this);
    std::unique_ptr<Processor> created (factory.createProcessor (factory.getProcessorTypeIndex (effectTypeId), effectTypeId));
    std::unique_ptr<MasterEffectProcessor> effect (dynamic_cast<MasterEffectProcessor*> (created.get()));

    if (effect == nullptr)
    {
        created.reset(); // what is no master effect is deleted here
        clearEffect();
        return false;
    }

    created.release();
    adopt (*effect, effectTypeId);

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
