#pragma once

#include "compression/pools/PoolHost.h"

namespace quor
{

class MainController;

/** The pools' view of one main controller: the product's folders (its front-end handler), the
    installed expansions of its expansion handler and its console.

    Thread contract: the loading threads call it while they load pool entries; the folder
    answers and the expansion lists are safe there (see ExpansionServices).
*/
class ControllerPoolHost : public PoolHost
{
public:
    explicit ControllerPoolHost (MainController& m) : mc (m) {}

    const FileHandlerBase& getProjectFileHandler() const override;
    const FileHandlerBase* getExpansionFileHandler (const juce::String& name) const override;
    juce::StringArray getExpansionNames() const override;
    void logMessage (const juce::String& message) override;

private:
    MainController& mc;
};

} // namespace quor
