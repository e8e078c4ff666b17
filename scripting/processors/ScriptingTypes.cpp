#include "scripting/processors/ScriptingTypes.h"

#include "core/main_controller/MainController.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "scripting/native_midi/HardcodedScriptFactoryType.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"

namespace quor
{

namespace
{
/** The script side of one main controller. The notifier is made first and the pool
    deleted first, as the controller did when it held them itself. */
class ControllerScriptServices : public MainController::ScriptServices
{
public:
    explicit ControllerScriptServices (MainController& mc)
    {
        editNotifier = std::make_unique<ScriptComponentEditNotifier>();
        threadPool = std::make_unique<JavascriptThreadPool> (&mc);
        threadPool->startThread (juce::Thread::Priority::high);

        auto& loader = mc.getModuleTreeLoader();

        if (! loader.compileAllScripts)
            loader.compileAllScripts = [] (Processor& root) { JavascriptProcessor::compileAllScripts (root); };
    }

    ~ControllerScriptServices() override
    {
        threadPool.reset();
        editNotifier.reset();
    }

    JavascriptThreadPool& getThreadPool() override { return *threadPool; }
    ScriptComponentEditNotifier& getEditNotifier() override { return *editNotifier; }
    void cancelAllJobs() override { threadPool->cancelAllJobs(); }

private:
    std::unique_ptr<ScriptComponentEditNotifier> editNotifier;
    std::unique_ptr<JavascriptThreadPool> threadPool;
};
} // namespace

void registerScriptingTypes()
{
    MidiProcessorChainFactoryType::registerType (JavascriptMidiProcessor::getClassType(), "Script Processor",
                                                 [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                 { return new JavascriptMidiProcessor (mc, id); });

    MidiProcessorChainFactoryType::setBuiltInFactoryMaker (&HardcodedScriptFactoryType::make);

    MainController::setScriptServicesFactory ([] (MainController& mc) -> std::unique_ptr<MainController::ScriptServices>
                                              { return std::make_unique<ControllerScriptServices> (mc); });
}

} // namespace quor
