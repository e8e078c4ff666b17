#pragma once

// Scripts driving a real sampler: a script MIDI processor in the sampler's MIDI chain (so its
// global "Sampler" is bound to it), a project whose sample folder holds the fixture WAVs of
// known constants, and helpers that run script text and read its results.

#include "SamplerTestSupport.h"

#include "quor_test/TemporaryAppData.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/ScriptingTypes.h"
#include "scripting/tests/MidiScriptTestSupport.h"

#include <optional>

namespace sampler_script_tests
{
using namespace sampler_tests;
using namespace quor;

/** Runs functions as engine blocks on one long-lived thread that the controller counts as
    its audio thread (MIDI callbacks, setActiveGroupForEventId). */
using AudioThread = midi_script_test::AudioThreadRunner;

/** A sampler at 48 kHz, blocks of 512, with a script processor "Script" whose "Out" object
    takes the script's results. */
struct ScriptedSampler : public SamplerFixture
{
    void SetUp() override
    {
        SamplerFixture::SetUp();
        scriptingTypes.emplace(); // the controller takes its script thread from them
        appData = std::make_unique<test::TemporaryAppData>();
        samples = folder.getChildFile ("Samples");
        samples.createDirectory();
        mc = std::make_unique<MainController>();
        mc->getFrontendHandler().writeSampleFolderRedirect (samples);
        // In the module tree, so scripts find it by its id ("Sampler").
        sampler = createSampler().release();
        mc->getMainSynthChain()->getHandler()->add (sampler, nullptr);
        sampler->prepareToPlay (48000.0, 512);
        sampler->setNonRealtime (true);
    }

    void TearDown() override
    {
        // The root chain owns the sampler, the sampler's MIDI chain the script processor.
        script = nullptr;
        sampler = nullptr;
        test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
        mc.reset();
        scriptingTypes.reset();
        appData.reset();
        SamplerFixture::TearDown();
    }

    /** The sampler of the fixture (8 voices), made in SetUp. */
    virtual std::unique_ptr<ModulatorSampler> createSampler() { return makeSampler (*mc, 8); }

    /** A WAV of 48 kHz, 16 bits, every sample of channel c at levels[c]. */
    juce::File constantWav (const juce::String& name, std::initializer_list<float> levels, int numSamples = 24000)
    {
        juce::AudioBuffer<float> b ((int) levels.size(), numSamples);
        int c = 0;

        for (auto level : levels)
            juce::FloatVectorOperations::fill (b.getWritePointer (c++), level, numSamples);

        return writeWav (samples.getChildFile (name), b);
    }

    /** Compiles onInit (the other callbacks empty; onNoteOn's body given). */
    void compile (const juce::String& onInit, const juce::String& onNoteOn = {})
    {
        if (script == nullptr)
        {
            script = new JavascriptMidiProcessor (mc.get(), "Script");
            auto outObject = out;
            script->apiObjectRegistration = [outObject] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine) {
                p.registerInterfaceObjects (engine);
                engine.registerNativeObject ("Out", juce::var (outObject.get()));
            };

            sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
            script->prepareToPlay (48000.0, 512);
        }

        ASSERT_TRUE (script->parseSnippetsFromString (script_processor_test::makeScript (onInit, onNoteOn))) << script->getLastParseError();
        const auto r = script_processor_test::compileAndWait (*script);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    /** Runs script text on this thread (outside any callback); the error text, or empty.
        The run has the compile job's time-out in thread CPU seconds, stretched by the
        sanitizer's factor: a list of a million entries is built well inside 5 s, but not
        when every access is instrumented. */
    juce::String run (const juce::String& code)
    {
        auto* engine = script->getScriptEngine();
        engine->maximumExecutionTime = GlobalScriptCompileBroadcaster::defaultCompileTimeout * test::sanitizerTimeFactor;
        const auto r = engine->execute (code, false);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    /** The value of a script expression. */
    juce::var eval (const juce::String& expression)
    {
        const auto error = run ("Out.result = (" + expression + ");");
        EXPECT_TRUE (error.isEmpty()) << expression << ": " << error;
        return out->getProperty ("result");
    }

    /** The console lines since the last call (soft errors included). */
    juce::StringArray console()
    {
        script->getSoftErrorQueue().drain();
        juce::StringArray lines;
        mc->getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }

    bool consoleHas (const juce::String& text)
    {
        for (auto& line : console())
            if (line.contains (text))
                return true;

        return false;
    }

    /** The sampler's sound count, read under its sound lock: the loading thread fills and
        clears the sounds while a test waits for a count. */
    int numSounds() const
    {
        const ReadWriteSpinLock::ScopedReadLock sl (sampler->getSoundLock());
        return sampler->getNumSounds();
    }

    /** Pumps the message loop (and so the loading thread's deferred work) until it holds. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000) { return test::pumpUntil (condition, timeoutMs); }

    std::unique_ptr<test::TemporaryAppData> appData;
    juce::File samples;
    std::optional<ScopedScriptingTypes> scriptingTypes; // ends after the controller
    std::unique_ptr<MainController> mc;
    ModulatorSampler* sampler = nullptr;
    JavascriptMidiProcessor* script = nullptr;
    juce::DynamicObject::Ptr out = new juce::DynamicObject();
};

} // namespace sampler_script_tests
