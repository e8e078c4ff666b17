// A control value that another thread writes while a recompile runs (after the recompile
// kept the values it brings back, before onInit ends) is the value the control keeps: the
// values kept from before the recompile never overwrite a later write. Every processor kind
// that recompiles with interface content is checked.

#include "ScriptModuleTestSupport.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

#include <functional>
#include <memory>
#include <thread>

namespace quor::control_writes_during_recompile_tests
{
using namespace script_module_test;

/** The switch and count of the host writes below, whatever the processor kind. */
struct HostWrites
{
    std::atomic<bool> armed { false };
    std::atomic<int> numWrites { 0 };
};

/** Adds "Host.write(index, value)" to the processor's scripts: while armed, the value is set
    through the content holder from a thread of its own (as a host's parameter change comes
    in) and the call returns once that thread has set it. Unarmed, it does nothing. */
template <class Base>
class WithHostWrites : public Base,
                       public HostWrites
{
public:
    using Base::Base;

    void registerApiObjects (QuorJavascriptEngine& engine) override
    {
        Base::registerApiObjects (engine);
        auto* host = new juce::DynamicObject();

        host->setMethod ("write", [this] (const juce::var::NativeFunctionArgs& a)
        {
            if (! armed.load() || a.numArguments < 2)
                return juce::var();

            auto& holder = dynamic_cast<ProcessorWithScriptingContent&> (*this);
            const auto index = (int) a.arguments[0];
            const auto value = (float) (double) a.arguments[1];
            std::thread writer ([&holder, index, value] { holder.setComponentValue (index, value); });
            writer.join();
            numWrites.fetch_add (1);
            return juce::var();
        });

        engine.registerNativeObject ("Host", juce::var (host));
    }
};

struct Kind
{
    const char* name;
    std::function<std::unique_ptr<Processor> (MainController&)> make;
};

template <class Module, typename... Args>
Kind kindOf (const char* name, Args... args)
{
    return { name, [=] (MainController& mc) -> std::unique_ptr<Processor>
             { return std::make_unique<WithHostWrites<Module>> (&mc, args...); } };
}

using Midi = JavascriptMidiProcessor;
using Synth = WithTestNodes<JavascriptSynthesiser>;
using MasterFx = WithTestNodes<JavascriptMasterEffect>;
using PolyFx = WithTestNodes<JavascriptPolyphonicEffect>;
using Envelope = WithTestNodes<JavascriptEnvelopeModulator>;
using TimeVariant = WithTestNodes<JavascriptTimeVariantModulator>;
using VoiceStart = WithTestNodes<JavascriptVoiceStartModulator>;

const juce::String onInit = "const var written = Content.addKnob(\"Written\", 0, 0);\n"
                            "const var kept = Content.addKnob(\"Kept\", 0, 50);\n"
                            "Host.write(0, 0.8);\n";

juce::Result compileOnInit (Processor& p)
{
    auto& script = dynamic_cast<JavascriptProcessor&> (p);

    if (dynamic_cast<ScriptModuleBase*> (&p) != nullptr)
        return compileModule (script, { { "onInit", onInit } }).r;

    if (! script.parseSnippetsFromString (script_processor_test::makeScript (onInit)))
        return juce::Result::fail ("parse: " + script.getLastParseError());

    return script_processor_test::compileAndWait (script).r;
}

TEST (ControlWritesDuringRecompile, AWriteFromAnotherThreadDuringTheRecompileIsKept)
{
    const Kind kinds[] = {
        kindOf<Midi> ("interface script", "Interface"),
        kindOf<Synth> ("script synthesiser", "synth", 16),
        kindOf<MasterFx> ("script effect", "fx"),
        kindOf<PolyFx> ("polyphonic script effect", "poly", 16),
        kindOf<Envelope> ("script envelope", "env", 16, Modulation::GainMode),
        kindOf<TimeVariant> ("time-variant script modulator", "tv", Modulation::GainMode),
        kindOf<VoiceStart> ("voice-start script modulator", "vs", 16, Modulation::GainMode),
    };

    MainController mc;
    test::DeferredDeletionWaiter waiter;

    for (const auto& kind : kinds)
    {
        auto p = kind.make (mc);
        auto& holder = dynamic_cast<ProcessorWithScriptingContent&> (*p);
        auto& host = dynamic_cast<HostWrites&> (*p);

        ASSERT_TRUE (compileOnInit (*p).wasOk()) << kind.name;
        ASSERT_EQ (holder.getScriptingContent()->getNumComponents(), 2) << kind.name;
        holder.setComponentValue (0, 0.25f);
        holder.setComponentValue (1, 0.5f);

        // The second compile keeps 0.25 and 0.5; onInit's host write of 0.8 comes after that.
        host.armed.store (true);
        ASSERT_TRUE (compileOnInit (*p).wasOk()) << kind.name;
        host.armed.store (false);
        ASSERT_EQ (host.numWrites.load(), 1) << kind.name << ": the host write ran inside the recompile";

        EXPECT_FLOAT_EQ (holder.getComponentValue (0), 0.8f) << kind.name << ": the later host write stays";
        EXPECT_FLOAT_EQ (holder.getComponentValue (1), 0.5f) << kind.name << ": a control nobody wrote gets its kept value";

        // The next recompile keeps the host's value like any other.
        ASSERT_TRUE (compileOnInit (*p).wasOk()) << kind.name;
        EXPECT_FLOAT_EQ (holder.getComponentValue (0), 0.8f) << kind.name;
        EXPECT_FLOAT_EQ (holder.getComponentValue (1), 0.5f) << kind.name;
    }
}

} // namespace quor::control_writes_during_recompile_tests
