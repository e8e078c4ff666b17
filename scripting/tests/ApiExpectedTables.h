#pragma once

// The registration tables of the script objects as the interface documents them: names in
// registration order with their argument counts. They are kept as data files, one per object
// ("api_<Object>.txt", a line "name argc" each), which the completeness test of the front end
// reads as well.

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef QUOR_COMPLETENESS_DIR
 #error "QUOR_COMPLETENESS_DIR names the folder of the documented tables"
#endif

namespace quor::api_test
{

struct MethodRow
{
    juce::String name;
    int numArgs;
};

using MethodTable = std::vector<MethodRow>;

/** The documented table of the object; empty when its file is missing (the tests that use
    it then fail on the count). */
inline MethodTable readMethodTable (const char* objectName)
{
    MethodTable rows;
    std::ifstream in (std::string (QUOR_COMPLETENESS_DIR) + "/api_" + objectName + ".txt");
    std::string name;
    int numArgs = 0;

    while (in >> name >> numArgs)
        rows.push_back ({ juce::String (name), numArgs });

    return rows;
}

inline const MethodTable engineMethods = readMethodTable ("Engine");
inline const MethodTable synthMethods = readMethodTable ("Synth");
inline const MethodTable samplerMethods = readMethodTable ("Sampler");
inline const MethodTable messageMethods = readMethodTable ("Message");
inline const MethodTable settingsMethods = readMethodTable ("Settings");
inline const MethodTable serverMethods = readMethodTable ("Server");
inline const MethodTable filesystemMethods = readMethodTable ("FileSystem");
inline const MethodTable threadsMethods = readMethodTable ("Threads");
inline const MethodTable consoleMethods = readMethodTable ("Console");
inline const MethodTable coloursMethods = readMethodTable ("Colours");
inline const MethodTable dateMethods = readMethodTable ("Date");
inline const MethodTable effectMethods = readMethodTable ("Effect");
inline const MethodTable ringBufferMethods = readMethodTable ("DisplayBuffer");

} // namespace quor::api_test
