// The entry point JUCE's VST3 wrapper calls to create one plug-in instance.
#include "project/frontend/PluginCreation.h"

namespace
{
// The library's thread-local block (the engine's thread-local values, a few hundred bytes)
// belongs in the loader's static reserve, where every thread has it from its start: left to
// the loader's default, each host thread that first touches it gets it from malloc, in the
// middle of that thread's first block. The loader places a library's block there when it
// binds a thread-local reference of the descriptor kind and the reserve has room (else the
// block stays dynamic, as before); it binds those when it loads the library. This file is
// compiled to make such references (-mtls-dialect=gnu2, plugin/CMakeLists.txt), and this
// value is one, used where an instance is made so the linker keeps it.
thread_local int instancesMadeOnThisThread = 0;
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ++instancesMadeOnThisThread;
    return quor::createPluginFilterBody();
}
