#pragma once

// A module tree for the modulation matrix and builder tests: a global modulator container
// "Container" holding an LFO "Lfo", a velocity modulator "Vel", an AHDSR "Env" and a second
// voice-start modulator "Key"; a looper synth "Synth" with a gain effect "Gain" and a filter
// "Filter" in its effect chain; and the interface script processor "Interface" in the root's
// MIDI chain, whose scripts report through Test.hit(name, value).

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "modules/ModuleTypes.h"
#include "modules/synths/AudioLooper.h"
#include "modules/tests/ModulatorTestSupport.h"
#include "quor_test/MessagePump.h"
#include "scripting/api_objects/ScriptModulationMatrix.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor::matrix_test
{

using Matrix = ScriptingObjects::ScriptModulationMatrix;
using script_processor_test::InterfaceProcessor;

struct MatrixTree
{
    MatrixTree()
    {
        auto* root = mc.getMainSynthChain();

        container = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (root, "GlobalModulatorContainer", -1));
        container->setId ("Container");

        // The container's default envelope would be a fifth source.
        auto* handler = container->getModulatorChain()->getHandler();
        handler->remove (handler->getProcessor (0));

        // Bypassed from the start, as the matrix keeps unconnected sources: so nothing renders
        // them before a test connects them (the LFO starts at its first rendered block).
        for (auto [type, id] : { std::pair<const char*, const char*> { "LFO", "Lfo" }, { "Velocity", "Vel" }, { "AHDSR", "Env" }, { "KeyNumber", "Key" } })
        {
            auto* m = createModuleInChain (container, type, ModulatorSynth::GainModulation);
            m->setId (id);
            m->setBypassed (true, dispatch::DispatchType::async);
        }

        looper = test::addConstantLooper (mc, "Synth");

        createModuleInChain (looper, "SimpleGain", ModulatorSynth::EffectChain)->setId ("Gain");
        createModuleInChain (looper, "PolyphonicFilter", ModulatorSynth::EffectChain)->setId ("Filter");

        script = new InterfaceProcessor (&mc);
        root->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        audio = std::make_unique<script_processor_test::AudioHarness> (mc);
    }

    /** Stops the audio thread (before tests that write the cables themselves or render). */
    void stopAudio() { audio->stop(); }

    /** After stopAudio: steps engine blocks from a short-lived thread until the kill state
        runs, so synths rendered directly handle their events. */
    bool runEngine()
    {
        auto& k = mc.getKillStateHandler();

        for (int i = 0; i < 1000 && k.getCurrentState() != KillStateHandler::AudioRunning; ++i)
            std::thread ([&k] { k.advanceKillState(); k.endOfBlock(); }).join();

        return k.getCurrentState() == KillStateHandler::AudioRunning;
    }

    Processor* find (const juce::String& id) { return findProcessorWithId (mc.getMainSynthChain(), id); }

    /** Compiles the onInit text (the other callbacks empty) and waits for the result. */
    juce::Result compile (const juce::String& onInit)
    {
        if (! script->parseSnippetsFromString (script_processor_test::makeScript (onInit)))
            return juce::Result::fail (script->getLastParseError());

        return script_processor_test::compileAndWait (*script).r;
    }

    /** Runs the statements on the scripting thread and waits for their result. */
    juce::Result run (const juce::String& code)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        auto result = std::make_shared<juce::Result> (juce::Result::ok());

        mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, script,
                                             [code, done, result] (JavascriptProcessor* jp)
        {
            *result = jp->getScriptEngine()->execute (code, false);
            done->store (true);
            return *result;
        });

        EXPECT_TRUE (test::pumpUntil ([done] { return done->load(); }, 10000)) << code;
        return *result;
    }

    juce::Array<juce::var> hits (const juce::String& name) const
    {
        juce::Array<juce::var> values;

        for (auto& h : script->hitsNamed (name))
            values.add (h.value);

        return values;
    }

    void clearHits() { script->clearHits(); }

    /** The value of the expression, evaluated on the scripting thread. */
    juce::var eval (const juce::String& expression)
    {
        clearHits();
        EXPECT_TRUE (run ("Test.hit(\"eval\", " + expression + ");").wasOk()) << expression;
        auto h = hits ("eval");
        return h.isEmpty() ? juce::var ("<no value>") : h.getLast();
    }

    /** The matrix a script reported as hit "matrix". */
    Matrix* reportedMatrix() const
    {
        auto h = hits ("matrix");
        return h.isEmpty() ? nullptr : dynamic_cast<Matrix*> (h.getLast().getObject());
    }

    // The factories copy the registered types when the controller builds its chains.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    std::unique_ptr<script_processor_test::AudioHarness> audio;
    GlobalModulatorContainer* container = nullptr;
    AudioLooper* looper = nullptr;
    InterfaceProcessor* script = nullptr;
};

} // namespace quor::matrix_test
