#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/DspInstance.h"

#include <juce_core/juce_core.h>

namespace quor
{

class DspBaseObject;

/** A factory of DSP modules that scripts load by id: the built-in core factory
    (QuorCoreDspFactory, "core") and the factories of loadable libraries (DynamicDspFactory).

    A factory makes and destroys its modules (a module made by a library is freed by that
    library) and wraps a new module in a DspInstance, which keeps a reference to the factory
    until it unloads the module: a factory, and a library with it, lives as long as one of
    its modules.

    Failures of createModule are thrown as texts (juce::String) for the caller to report.

    Thread contract: module lists are fixed once a factory is made; modules are created and
    destroyed on the message or scripting thread.
*/
class DspFactory : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspFactory>;

    DspFactory();
    ~DspFactory() override;

    virtual juce::Identifier getId() const = 0;

    /** The ids of the modules, as an array of texts, in the factory's order. */
    virtual juce::var getModuleList() const = 0;

    /** A new module of the id (the arguments go to a library as they are); null for an id
        the factory does not know. */
    virtual DspBaseObject* createDspBaseObject (const juce::String& moduleId, const juce::String& arguments) = 0;

    /** Frees a module this factory made. */
    virtual void destroyDspBaseObject (DspBaseObject* module) = 0;

    /** The module of the id in a new script object reporting to the owner; throws
        "<id> wasn't found." (a juce::String) for an id the factory does not make. */
    DspInstance::Ptr createModule (const juce::String& moduleId, const juce::String& arguments,
                                   ScriptObjectOwner* owner = nullptr);

    /** Factories of any kind that exist now (a count for tests). */
    static int getNumLiveFactories() noexcept;

    class Handler;
    class LibraryLoader;
};

/** A factory whose modules are compiled in: an id array and, at the same indexes, the
    functions that make them. registerModules (called once, after construction, by whoever
    makes the factory) fills both; the module list is the id array in order. */
class StaticDspFactory : public DspFactory
{
public:
    using CreateFunction = DspBaseObject* (*)();

    /** Registers the modules; a factory that has modules already ignores further calls. */
    virtual void registerModules() = 0;

    juce::var getModuleList() const override;
    DspBaseObject* createDspBaseObject (const juce::String& moduleId, const juce::String& arguments) override;
    void destroyDspBaseObject (DspBaseObject* module) override;

    int getNumModules() const noexcept { return moduleIds.size(); }

protected:
    void registerModule (const juce::Identifier& id, CreateFunction create);

private:
    juce::Array<juce::Identifier> moduleIds;
    juce::Array<CreateFunction> createFunctions;
};

/** The factory of one loadable library (see dsp_library/script_dsp/DspLibraryInterface.h),
    named after its file ("gain_x64.so" gives "gain"). The library is opened by the
    constructor and closed by the destructor; a file that is missing, is no regular file, is
    no shared object, lacks an entry point or reports another interface version gives a
    factory that is not usable (getErrorText says why) and makes nothing. */
class DynamicDspFactory : public DspFactory
{
public:
    DynamicDspFactory (const juce::String& name, const juce::File& libraryFile);
    ~DynamicDspFactory() override;

    /** The library's name. */
    juce::Identifier getId() const override { return name; }

    bool isUsable() const noexcept { return errorText.isEmpty(); }
    const juce::String& getErrorText() const noexcept { return errorText; }
    const juce::String& getLibraryPath() const noexcept { return libraryPath; }

    juce::var getModuleList() const override { return moduleList; }
    DspBaseObject* createDspBaseObject (const juce::String& moduleId, const juce::String& arguments) override;
    void destroyDspBaseObject (DspBaseObject* module) override;

private:
    juce::String open (const juce::File& libraryFile);

    const juce::Identifier name;
    const juce::String libraryPath;
    juce::DynamicLibrary library;
    juce::String errorText;
    juce::var moduleList;
    void* createFunction = nullptr;
    void* destroyFunction = nullptr;
};

/** The shared holder of the DSP factories: the static factories (the core factory and
    whatever registerStaticDspFactories adds) and the loaded library factories. One exists
    while anyone holds it through a juce::SharedResourcePointer (the library loaders of
    scripts, networks and main controllers): the first holder makes it with its factories,
    the last one deletes it.

    Thread contract: made and released under the shared pointer's own lock; lookups and
    loads run on the message or scripting thread under the holder's critical section. */
class DspFactory::Handler
{
public:
    Handler();
    ~Handler();

    /** The static factory with that id, else null. */
    DspFactory::Ptr getStaticFactory (const juce::Identifier& id) const;

    int getNumStaticFactories() const;
    DspFactory::Ptr getStaticFactory (int index) const;

    /** The library "<name>_x64.so" of the folder: the factory loaded before from the same
        file, else a newly loaded one (kept for later loads). Null with the reason in error
        when the name is no plain file name or the library is missing or unusable. */
    DspFactory::Ptr getLibraryFactory (const juce::File& folder, const juce::String& name, juce::String& error);

    /** Whether the name may name a library file: letters, digits, "_", "-" and ".", not
        starting with "." and at most 64 characters (no path can be made from it). */
    static bool isValidLibraryName (const juce::String& name);

private:
    mutable juce::CriticalSection lock;
    juce::ReferenceCountedArray<DspFactory> staticFactories;
    juce::ReferenceCountedArray<DynamicDspFactory> libraryFactories;
};

/** "Libraries": the script object through which scripts load DSP modules from one factory.

    - "load" (module id, arguments): the module in a DspInstance for the loader's owner;
      an id the factory does not know, or an argument that is no text (arguments may be
      left out), gives undefined and one console line. Called on another object it gives
      undefined.
    - "list" (): the factory's module ids (an array of texts); undefined on another object.

    A loader is bound to one factory when it is made: the core factory, or a named one (a
    static factory's id, else the library of that name in the owner's project "Binaries"
    folder or in the folder given). A loader without a factory (the library is missing or
    unusable) registers neither method and says why on the console.

    Thread contract: made and called on the thread that compiles or runs scripts (never the
    audio thread: loading allocates).
*/
class DspFactory::LibraryLoader : public juce::DynamicObject,
                                  public ScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LibraryLoader>;

    /** The name of the script object. */
    static constexpr const char* scriptName = "Libraries";

    /** A loader of the core factory. */
    explicit LibraryLoader (ScriptObjectOwner* owner);

    /** A loader of the named factory (see the class notes); an empty folder means the
        owner's project "Binaries" folder. */
    LibraryLoader (ScriptObjectOwner* owner, const juce::String& factoryName, const juce::File& libraryFolder = {});

    ~LibraryLoader() override;

    /** Null when the loader found no factory. */
    DspFactory* getFactory() const noexcept { return factory.get(); }

    juce::var load (const juce::var& moduleId, const juce::var& arguments);
    juce::var list() const;

    /** The project's folder of loadable libraries for the owner ("Binaries" below the
        product's data folder); empty without a main controller. */
    static juce::File getLibraryFolder (ScriptObjectOwner* owner);

private:
    void registerMethods();
    void report (const juce::String& text) const;

    juce::SharedResourcePointer<Handler> handler;
    DspFactory::Ptr factory;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};

/** Adds the build's static DSP factories to the list: one QuorCoreDspFactory, its modules
    registered, with one reference taken by the list. The factory holder calls it when it is
    made; a build with more compiled-in factories adds them here. */
void registerStaticDspFactories (juce::ReferenceCountedArray<DspFactory>& factories);

} // namespace quor
