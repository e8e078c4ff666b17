#include "core/main_controller/MainController.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
/** A MIDI processor type that only this test program registers. */
class RegisteredMidiType : public MidiProcessor
{
public:
    RegisteredMidiType (MainController* mc, const juce::String& id) : MidiProcessor (mc, id) {}

    static juce::Identifier typeId() { return "RegistryTestMidiType"; }
    juce::Identifier getType() const override { return typeId(); }
    juce::String getDescription() const override { return "registry test"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    void processQuorEvent (QuorEvent&) override {}
};

Processor* createRegisteredMidiType (MainController* mc, const juce::String& id, int)
{
    return new RegisteredMidiType (mc, id);
}
} // namespace

// The engine's own programs never register the script side: a controller has none, and the
// MIDI chains list their four own types, which create nothing until a creator is registered.
TEST (MidiChainTypeRegistry, ControllersWithoutScriptSideListTheOwnTypesButCreateNothing)
{
    MainController mc;
    EXPECT_FALSE (mc.hasScriptServices());
    EXPECT_FALSE (MidiProcessorChainFactoryType::isTypeRegistered ("ScriptProcessor"));

    auto* factory = mc.getMainSynthChain()->getMidiProcessorChain()->getFactoryType();
    ASSERT_NE (factory, nullptr);

    const juce::StringArray ownTypes { "ScriptProcessor", "Transposer", "MidiPlayer", "ChokeGroupProcessor" };

    for (int i = 0; i < ownTypes.size(); ++i)
    {
        EXPECT_EQ (factory->getProcessorTypeIndex (juce::Identifier (ownTypes[i])), i);
        EXPECT_EQ (factory->createProcessor (i, "Made"), nullptr) << ownTypes[i];
    }

    juce::StringArray console;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });

    for (const auto& type : ownTypes)
        EXPECT_TRUE (console.contains (type + " is not available in this build")) << console.joinIntoString ("\n");

    EXPECT_TRUE (mc.getModuleTreeLoader().compileAllScripts == nullptr) << "no script side, no compile step";
}

TEST (MidiChainTypeRegistry, ChainsMadeAfterARegistrationCreateTheType)
{
    MidiProcessorChainFactoryType::registerType (RegisteredMidiType::typeId(), "First Name", createRegisteredMidiType);
    MidiProcessorChainFactoryType::registerType (RegisteredMidiType::typeId(), "Registry Test", createRegisteredMidiType);
    MidiProcessorChainFactoryType::registerType ({}, "no id", createRegisteredMidiType);
    MidiProcessorChainFactoryType::registerType ("NoCreator", "no creator", nullptr);

    EXPECT_TRUE (MidiProcessorChainFactoryType::isTypeRegistered (RegisteredMidiType::typeId()));
    EXPECT_FALSE (MidiProcessorChainFactoryType::isTypeRegistered ("NoCreator"));

    MainController mc;
    auto* factory = mc.getMainSynthChain()->getMidiProcessorChain()->getFactoryType();
    ASSERT_NE (factory, nullptr);

    const int index = factory->getProcessorTypeIndex (RegisteredMidiType::typeId());
    ASSERT_GE (index, 0);
    EXPECT_EQ (factory->getTypeNames()[index].name, "Registry Test") << "a second registration replaces the first";

    int numEntries = 0;
    for (const auto& e : factory->getTypeNames())
        numEntries += e.type == RegisteredMidiType::typeId() ? 1 : 0;
    EXPECT_EQ (numEntries, 1);

    std::unique_ptr<Processor> p (factory->createProcessor (index, "Made"));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getType(), RegisteredMidiType::typeId());
    EXPECT_EQ (p->getId(), "Made");
    EXPECT_EQ (p->getMainController(), &mc);

    EXPECT_EQ (factory->createProcessor (factory->getTypeNames().size(), "out of range"), nullptr);
    EXPECT_EQ (factory->createProcessor (-1, "negative"), nullptr);
}
