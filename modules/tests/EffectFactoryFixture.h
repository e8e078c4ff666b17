#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace quor::test
{

/** A test with a main controller whose effect chains know the module types, and effects
    made the way a module tree makes them: by an effect-chain factory, from the type id. */
struct EffectFactoryFixture : public ::testing::Test
{
    // Before the main controller: its chains copy the registered types when they are built.
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    };

    /** A new effect of the type as T (null when the factory makes none or another class). */
    template <typename T = EffectProcessor>
    std::unique_ptr<T> createAs (const juce::String& type, const juce::String& id)
    {
        EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());
        std::unique_ptr<Processor> p (factory.createProcessor (factory.getProcessorTypeIndex (type), id));
        std::unique_ptr<T> fx (dynamic_cast<T*> (p.get()));

        if (fx != nullptr)
            p.release();

        return fx;
    }

    std::unique_ptr<EffectProcessor> create (const juce::String& type, const juce::String& id) { return createAs<> (type, id); }

    Registration registration;
    MainController mc;
};

} // namespace quor::test
