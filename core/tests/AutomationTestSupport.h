#pragma once

#include "TestProcessors.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MPEData.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"

#include <zstd.h>

namespace quor::test
{

/** A range with the fields set as given (start, end, interval, skew). */
inline juce::NormalisableRange<double> makeRange (double start, double end, double interval = 0.0, double skew = 1.0)
{
    juce::NormalisableRange<double> r (start, end, interval);
    r.skew = skew;
    return r;
}

/** A root container that holds the macros, as the root synth chain does. */
class TestMacroChain : public TestContainer,
                       public MacroControlBroadcaster
{
public:
    TestMacroChain (MainController* mc, const juce::String& id) : TestContainer (mc, id), MacroControlBroadcaster (this) {}
};

/** An MPE modulator with two attributes; counts its resets. */
class TestMPEModulator : public Processor,
                         public MPEData::Modulator
{
public:
    TestMPEModulator (MainController* mc, const juce::String& id) : Processor (mc, id, 1)
    {
        parameterNames.add ("Intensity");
        parameterNames.add ("SmoothingTime");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "TestMPEModulator"; }
    float getAttribute (int i) const override { return i == 0 ? intensity : (i == 1 ? smoothing : 0.0f); }

    void setAttributeDirect (int i, float v) override
    {
        if (i == 0) intensity = v;
        if (i == 1) smoothing = v;
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    juce::String getDescription() const override { return "A test MPE modulator."; }

    juce::ValueTree saveToValueTree() const override
    {
        auto v = Processor::saveToValueTree();
        v.setProperty ("Intensity", (double) intensity, nullptr);
        v.setProperty ("SmoothingTime", (double) smoothing, nullptr);
        return v;
    }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        Processor::loadFromValueTree (v);
        intensity = (float) (double) v.getProperty ("Intensity", 1.0);
        smoothing = (float) (double) v.getProperty ("SmoothingTime", 0.0);
    }

    void resetToDefaultSettings() override
    {
        ++numResets;
        intensity = 1.0f;
        smoothing = 0.0f;
    }

    void mpeEnabledChanged (bool) override {}
    void modulatorConnectionChanged (MPEData::Modulator*, bool connected) override { connectedCalls += connected ? 1 : -1; }
    void mpeDataRestored() override {}

    float intensity = 1.0f;
    float smoothing = 0.0f;
    int numResets = 0;
    int connectedCalls = 0;
};

/** A controller whose root is a macro chain with a gain ("Gain1": Gain, Balance) and a
    filter ("Filter1": Frequency, Q, Mode), registered as the macro chain. */
struct AutomationFixture
{
    AutomationFixture() : root (std::make_unique<TestMacroChain> (&mc, "Master Chain"))
    {
        tree_services::setRootProcessor (mc, root.get());
        mc.getMacroManager().setMacroChain (root.get());
        gain = add<TestGain> ("Gain1");
        filter = add<TestFilter> ("Filter1");
    }

    ~AutomationFixture()
    {
        // As the controller's own teardown: the loading thread stops before the tree goes.
        mc.getSampleManager().stopLoadingThread (5000);
        mc.getMacroManager().setMacroChain (nullptr);
        root.reset();
        tree_services::setRootProcessor (mc, nullptr);
        TreeFixture::waitForDeferredDeletions();
    }

    template <class T>
    T* add (const juce::String& id)
    {
        auto* p = new T (&mc, id);
        root->getHandler()->add (p, nullptr);
        return p;
    }

    MidiControllerAutomationHandler& midi() { return mc.getMacroManager().getMidiControlAutomationHandler(); }

    MainController mc;
    std::unique_ptr<TestMacroChain> root;
    TestGain* gain = nullptr;
    TestFilter* filter = nullptr;
};

/** The tree inside a converter text: "<byte count>.<Base64 of a zstd frame of the binary tree>". */
inline juce::ValueTree decodeConverterText (const juce::String& text)
{
    juce::MemoryBlock frame;

    if (! frame.fromBase64Encoding (text))
        return {};

    const auto size = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return {};

    juce::MemoryBlock data ((size_t) size);

    if (ZSTD_isError (ZSTD_decompress (data.getData(), data.getSize(), frame.getData(), frame.getSize())))
        return {};

    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}

/** One-line XML of a tree, without the declaration, for comparing with golden text. */
inline juce::String toGoldenXml (const juce::ValueTree& v)
{
    auto xml = v.createXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) : juce::String();
}

/** Replaces every value of the named attribute with a marker, so the rest of a tree can be
    compared with golden text once the attribute was checked on its own. */
inline juce::ValueTree withMarkedProperty (juce::ValueTree v, const juce::Identifier& id, const juce::String& marker)
{
    v = v.createCopy();

    std::function<void (juce::ValueTree)> mark = [&] (juce::ValueTree t) {
        if (t.hasProperty (id))
            t.setProperty (id, marker, nullptr);

        for (auto c : t)
            mark (c);
    };

    mark (v);
    return v;
}

} // namespace quor::test
