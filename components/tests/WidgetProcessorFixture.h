#pragma once

#include "WidgetTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/Processor.h"

#include <array>
#include <atomic>

namespace quor::test
{

/** A processor with four float attributes ("A" .. "D"), atomics so a worker thread may set
    them, defaults 0.25, 0.5, 0.75 and 1. */
class WidgetTestProcessor : public Processor
{
public:
    explicit WidgetTestProcessor (MainController* mc) : Processor (mc, "WidgetTest", 1)
    {
        for (auto n : { "A", "B", "C", "D" })
            parameterNames.add (n);

        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "WidgetTestProcessor"; }
    float getAttribute (int i) const override { return juce::isPositiveAndBelow (i, 4) ? values[(size_t) i].load() : 0.0f; }
    float getDefaultValue (int i) const override { return 0.25f * (float) (i + 1); }

    void setAttributeDirect (int i, float v) override
    {
        if (juce::isPositiveAndBelow (i, 4))
            values[(size_t) i].store (v);
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    juce::String getDescription() const override { return "widget test"; }

private:
    std::array<std::atomic<float>, 4> values {};
};

/** A main controller with one test processor; the controller's macros live on its main
    synth chain. Widgets made in a test must be destroyed before the fixture. */
struct WidgetProcessorFixture
{
    WidgetProcessorFixture() { processor = std::make_unique<WidgetTestProcessor> (&mc); }

    ~WidgetProcessorFixture() { processor.reset(); }

    MacroControlBroadcaster& macros() { return *mc.getMacroManager().getMacroChain(); }

    /** Connects attribute index of the processor to the macro (not read-only, synchronous). */
    void connectMacro (int macroIndex, int attributeIndex, bool readOnly = false)
    {
        macros().getMacroControlData (macroIndex)->addParameter (processor.get(), attributeIndex, "P", {}, { 0.0, 1.0 },
                                                                  readOnly, false, dispatch::DispatchType::sync);
    }

    MainController mc;
    std::unique_ptr<WidgetTestProcessor> processor;
};

} // namespace quor::test
