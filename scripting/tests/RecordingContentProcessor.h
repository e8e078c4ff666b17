#pragma once

#include "ContentTestProcessor.h"

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::content_test
{

/** The content test processor with Engine, FileSystem and Buffer registered, keeping every
    soft error (console line) its script objects report. */
struct RecordingContentProcessor : public ContentTestProcessor
{
    RecordingContentProcessor()
    {
        registerExtraObjects = [this] (QuorJavascriptEngine& e)
        {
            e.registerApiClass (new ScriptingApi::Engine (this));
            e.registerApiClass (new ScriptingApi::FileSystem (this));
            e.registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
        };
    }

    void writeSoftError (const juce::String& text) override
    {
        const juce::ScopedLock sl (lock);
        softErrors.add (text);
    }

    /** Whether a reported line contains the text. */
    bool saw (const juce::String& text)
    {
        const juce::ScopedLock sl (lock);

        for (auto& e : softErrors)
            if (e.contains (text))
                return true;

        return false;
    }

    juce::CriticalSection lock;
    juce::StringArray softErrors;
};

} // namespace quor::content_test
