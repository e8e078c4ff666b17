#pragma once

#include "dsp_library/script_dsp/DspBaseObject.h"

/** What a loadable DSP library exports, so that scripts can load its modules like the
    built-in ones.

    A library is a shared object named "<name>_x64.so" in the project's "Binaries" folder.
    It exports these C functions (extern "C", default visibility):

        int getDspLibraryVersion();                        // must return interfaceVersion
        int getNumDspModules();
        int getDspModuleId (int index, char* buffer, int capacity);
        quor::DspBaseObject* createDspObject (const char* moduleId, const char* arguments);
        void destroyDspObject (quor::DspBaseObject* module);

    - getDspModuleId writes module index's id NUL-terminated into the buffer (at most
      capacity bytes with the NUL) and returns its length, or -1 for an index without one.
    - createDspObject makes the module of that id (null for an id it does not know); the
      arguments are the script's text, handed through unchanged.
    - destroyDspObject deletes a module the library made: modules are always freed by the
      library that allocated them.

    Modules derive from quor::DspBaseObject and are called through its virtual table, so a
    library must be built with the same compiler and headers as the host; the version tells
    a library of another interface apart before any of its objects is touched.

    Threads: the host calls these on the message or scripting thread only.
*/
namespace quor::dsp_library_interface
{

static constexpr int interfaceVersion = 1;

/** The file-name suffix of a library on this platform. */
static constexpr const char* fileSuffix = "_x64.so";

/** The longest module id the host reads. */
static constexpr int maxModuleIdLength = 128;

/** The most modules the host lists of one library. */
static constexpr int maxNumModules = 1024;

using GetVersionFunction = int (*)();
using GetNumModulesFunction = int (*)();
using GetModuleIdFunction = int (*) (int index, char* buffer, int capacity);
using CreateObjectFunction = DspBaseObject* (*) (const char* moduleId, const char* arguments);
using DestroyObjectFunction = void (*) (DspBaseObject* module);

static constexpr const char* getVersionName = "getDspLibraryVersion";
static constexpr const char* getNumModulesName = "getNumDspModules";
static constexpr const char* getModuleIdName = "getDspModuleId";
static constexpr const char* createObjectName = "createDspObject";
static constexpr const char* destroyObjectName = "destroyDspObject";

} // namespace quor::dsp_library_interface
