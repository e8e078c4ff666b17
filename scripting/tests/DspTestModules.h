#pragma once

// DSP modules and a static factory "test" for the DSP instance tests: an object that only
// counts and names its two parameters (the base's defaults do the rest), one that shares a
// table with scripts, and one whose prepare can be held on a gate to keep the module lock
// taken.

#include "RecordingContentProcessor.h"
#include "dsp_library/script_dsp/DspBaseObject.h"
#include "scripting/api_objects/DspFactory.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace quor::dsp_test
{

/** Two parameters and two constants named "First" and "Second"; no typed constant forms,
    no string parameters. Counts what reaches it. */
struct TwoParameterObject : public DspBaseObject
{
    void prepareToPlay (double, int) override { ++numPrepares; }
    void processBlock (float**, int, int) override { ++numBlocks; }
    int getNumParameters() const override { return 2; }
    float getParameter (int index) const override { return values[index]; }

    void setParameter (int index, float v) override
    {
        ++numSets;
        values[index] = v;
    }

    int getNumConstants() const override { return 2; }

    void getConstantId (int index, char* name, int& size) const override
    {
        const char* n = index == 0 ? "First" : "Second";
        std::strcpy (name, n);
        size = (int) std::strlen (n);
    }

    ~TwoParameterObject() override { ++numDestroyed; }

    float values[2] = { 0.25f, 0.75f };
    int numPrepares = 0, numBlocks = 0, numSets = 0;
    static inline std::atomic<int> numDestroyed { 0 };
};

/** A table of one block of samples (made by prepare) shared as the buffer constant
    "Table"; processing adds the table to channel 0. Constant 1 "Name" is a text. */
struct TableObject : public DspBaseObject
{
    void prepareToPlay (double, int samplesPerBlock) override { table.assign ((size_t) samplesPerBlock, 0.0f); }

    void processBlock (float** data, int numChannels, int numSamples) override
    {
        for (int i = 0; i < numSamples && numChannels > 0; ++i)
            data[0][i] += table[(size_t) i];
    }

    int getNumParameters() const override { return 0; }
    float getParameter (int) const override { return 0.0f; }
    void setParameter (int, float) override {}
    int getNumConstants() const override { return 2; }

    void getConstantId (int index, char* name, int& size) const override
    {
        const char* n = index == 0 ? "Table" : "Name";
        std::strcpy (name, n);
        size = (int) std::strlen (n);
    }

    bool getConstant (int index, char* text, size_t& size) const override
    {
        if (index != 1)
            return false;

        std::strcpy (text, "a table");
        size = 7;
        return true;
    }

    bool getConstant (int index, float*& data, int& size) override
    {
        if (index != 0)
            return false;

        data = table.data();
        size = (int) table.size();
        return true;
    }

    using DspBaseObject::getConstant;

    int getNumDataTables() const override { return 1; }

    void getDataTable (int index, float*& data, int& size) override
    {
        data = index == 0 ? table.data() : nullptr;
        size = index == 0 ? (int) table.size() : 0;
    }

    std::vector<float> table;
};

/** A gain of 2 whose prepare waits for the gate while holdPrepare is set (signalling
    enteredPrepare first), so a test can keep the instance's module lock taken. */
struct GatedObject : public DspBaseObject
{
    void prepareToPlay (double, int) override
    {
        if (holdPrepare.load())
        {
            enteredPrepare.signal();
            gate.wait (10000);
        }
    }

    void processBlock (float** data, int numChannels, int numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] *= 2.0f;
    }

    int getNumParameters() const override { return 1; }
    float getParameter (int) const override { return value; }
    void setParameter (int, float v) override { value = v; }

    float value = 1.0f;
    static inline std::atomic<bool> holdPrepare { false };
    static inline juce::WaitableEvent enteredPrepare { false }, gate { false };
};

/** The factory "test" of the three modules. */
struct TestDspFactory : public StaticDspFactory
{
    TestDspFactory() { registerModules(); }

    juce::Identifier getId() const override { return "test"; }

    void registerModules() override
    {
        if (getNumModules() > 0)
            return;

        registerModule ("two_parameters", [] () -> DspBaseObject* { return new TwoParameterObject(); });
        registerModule ("table", [] () -> DspBaseObject* { return new TableObject(); });
        registerModule ("gated", [] () -> DspBaseObject* { return new GatedObject(); });
    }
};

/** The content test processor with "Libraries" (the core factory) and "Buffer". */
struct LibrariesProcessor : public content_test::RecordingContentProcessor
{
    LibrariesProcessor()
    {
        auto base = registerExtraObjects;
        registerExtraObjects = [this, base] (QuorJavascriptEngine& e)
        {
            base (e);
            e.registerNativeObject (DspFactory::LibraryLoader::scriptName, juce::var (new DspFactory::LibraryLoader (this)));
        };
    }
};

} // namespace quor::dsp_test
