/*
 * Creates DSP modules by id for scripts, either from functions registered in the program or from a
 * shared library opened at run time. A LibraryLoader is the script's way in: it asks the handler
 * for a built-in factory first and then for a library file, and its load() has the factory wrap
 * each new module in a DspInstance. Failures travel as error texts or a thrown string until the
 * loader reports them to the script. The handler's lock covers its factory lookups and the opening
 * of a library.
 */
#include "scripting/api_objects/DspFactory.h"

#include "compression/pools/FileHandlerBase.h"
#include "core/main_controller/MainController.h"
#include "dsp_library/script_dsp/DspLibraryInterface.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/QuorCoreDspFactory.h"
#include "tools/text/Utf8.h"

#include <atomic>
#include <sys/stat.h>

namespace quor
{

namespace
{
// Counts the factories of both kinds, since the base class constructor and destructor change it;
// atomic because they may run on different threads.
std::atomic<int> numLiveDspFactories { 0 };

/** Module ids longer than this are not looked up. */
constexpr int maxModuleIdLength = 128;
} // namespace

//==============================================================================
DspFactory::DspFactory()
{
    numLiveDspFactories.fetch_add (1);
}

DspFactory::~DspFactory()
{
    numLiveDspFactories.fetch_sub (1);
}

int DspFactory::getNumLiveFactories() noexcept
{
    return numLiveDspFactories.load();
}

DspInstance::Ptr DspFactory::createModule (const juce::String& moduleId, const juce::String& arguments, ScriptObjectOwner* owner)
{
    // An id that is too long takes the same way out as an unknown one, without a lookup.
    auto* module = moduleId.length() <= maxModuleIdLength ? createDspBaseObject (moduleId, arguments) : nullptr;

    // Thrown as a juce::String, which LibraryLoader::load() catches; other callers must catch it
    // too. The id is cut to 128 characters in the message.
    if (module == nullptr)
        throw juce::String (moduleId.substring (0, maxModuleIdLength) + " wasn't found.");

    return new DspInstance (owner, this, moduleId, module);
}

//==============================================================================
juce::var StaticDspFactory::getModuleList() const
{
    juce::Array<juce::var> ids;

    for (const auto& id : moduleIds)
        ids.add (id.toString());

    return ids;
}

DspBaseObject* StaticDspFactory::createDspBaseObject (const juce::String& moduleId, const juce::String&)
{
    // The index links two arrays: createFunctions[i] belongs to moduleIds[i]. If an id is
    // registered twice, the first one wins. The arguments are not used by built-in modules.
    for (int i = 0; i < moduleIds.size(); ++i)
        if (moduleIds.getReference (i).toString() == moduleId)
            return createFunctions[i]();

    return nullptr;
}

void StaticDspFactory::destroyDspBaseObject (DspBaseObject* module)
{
    // Only for modules this factory made: a dynamic factory's modules go back through their
    // library's own destroy function instead.
    delete module;
}

void StaticDspFactory::registerModule (const juce::Identifier& id, CreateFunction create)
{
    // Both arrays must grow together, or the ids would be paired with the wrong create functions.
    moduleIds.add (id);
    createFunctions.add (create);
}

//==============================================================================
DynamicDspFactory::DynamicDspFactory (const juce::String& libraryName, const juce::File& libraryFile)
    : name (libraryName.isNotEmpty() ? libraryName : juce::String ("unnamed")),
      libraryPath (libraryFile.getFullPathName())
{
    errorText = open (libraryFile);

    // open() can fail after the library is loaded and some functions are resolved. Clearing the
    // pointers before anyone can use them keeps calls from going into a closed library.
    if (errorText.isNotEmpty())
    {
        library.close();
        createFunction = nullptr;
        destroyFunction = nullptr;
        moduleList = juce::Array<juce::var>();
    }
}

DynamicDspFactory::~DynamicDspFactory()
{
    // The library's code is gone after this, so no module it created may still be in use.
    library.close();
}

juce::String DynamicDspFactory::open (const juce::File& libraryFile)
{
    namespace abi = dsp_library_interface;
    const auto fileName = libraryFile.getFileName();
    struct stat info {};

    // Checked before opening, so that a missing file and a folder each get their own message. stat
    // follows symbolic links, so a link to a regular file is accepted.
    if (::stat (libraryFile.getFullPathName().toRawUTF8(), &info) != 0)
        return "The DSP library " + libraryFile.getFullPathName() + " wasn't found.";

    if (! S_ISREG (info.st_mode))
        return fileName + " is not a regular file";

    if (! library.open (libraryFile.getFullPathName()))
        return fileName + " is not a loadable library";

    auto resolve = [this] (const char* function) { return library.getFunction (function); };
    auto* getVersion = reinterpret_cast<abi::GetVersionFunction> (resolve (abi::getVersionName));
    auto* getNumModules = reinterpret_cast<abi::GetNumModulesFunction> (resolve (abi::getNumModulesName));
    auto* getModuleId = reinterpret_cast<abi::GetModuleIdFunction> (resolve (abi::getModuleIdName));
    createFunction = resolve (abi::createObjectName);
    destroyFunction = resolve (abi::destroyObjectName);

    // All five entry points must exist before the first one is called.
    if (getVersion == nullptr || getNumModules == nullptr || getModuleId == nullptr || createFunction == nullptr || destroyFunction == nullptr)
        return fileName + " is not a DSP library (an entry point is missing)";

    // Compared before the module functions are called, as their signatures are only known to match
    // for the same interface version.
    if (const auto version = getVersion(); version != abi::interfaceVersion)
        return fileName + " was built for DSP library interface " + juce::String (version) + ", this build has "
             + juce::String (abi::interfaceVersion);

    juce::Array<juce::var> ids;
    // The count comes from the library: a negative one becomes 0 and gives an empty list, a huge
    // one is cut to the maximum.
    const auto numModules = juce::jlimit (0, abi::maxNumModules, getNumModules());

    for (int i = 0; i < numModules; ++i)
    {
        // One byte longer than the longest id and zero-filled, so there is room for a terminator.
        char id[abi::maxModuleIdLength + 1] = {};
        const auto length = getModuleId (i, id, (int) sizeof (id));

        // An id that is empty, too long or not valid UTF-8 is left out while the rest of the
        // library stays usable, so the list can be shorter than numModules.
        if (juce::String text; length > 0 && length <= abi::maxModuleIdLength && utf8::toText (id, (size_t) length, text).wasOk())
            ids.add (text);
    }

    moduleList = ids;
    return {};
}

DspBaseObject* DynamicDspFactory::createDspBaseObject (const juce::String& moduleId, const juce::String& arguments)
{
    // Null after a failed open; createModule() then reports the module as not found.
    if (createFunction == nullptr)
        return nullptr;

    // The text pointers belong to the two strings and last no longer than they do, so the library
    // has to copy whatever it keeps.
    return reinterpret_cast<dsp_library_interface::CreateObjectFunction> (createFunction) (moduleId.toRawUTF8(), arguments.toRawUTF8());
}

void DynamicDspFactory::destroyDspBaseObject (DspBaseObject* module)
{
    if (module != nullptr && destroyFunction != nullptr)
        reinterpret_cast<dsp_library_interface::DestroyObjectFunction> (destroyFunction) (module);
}

//==============================================================================
DspFactory::Handler::Handler()
{
    registerStaticDspFactories (staticFactories);
}

DspFactory::Handler::~Handler() = default;

DspFactory::Ptr DspFactory::Handler::getStaticFactory (const juce::Identifier& id) const
{
    const juce::ScopedLock sl (lock);

    for (auto* f : staticFactories)
        if (f->getId() == id)
            return f;

    return nullptr;
}

int DspFactory::Handler::getNumStaticFactories() const
{
    const juce::ScopedLock sl (lock);
    return staticFactories.size();
}

DspFactory::Ptr DspFactory::Handler::getStaticFactory (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index out of range gives a null pointer.
    return staticFactories[index];
}

bool DspFactory::Handler::isValidLibraryName (const juce::String& name)
{
    // The name becomes part of a file path. With no slash and no leading dot allowed, names such
    // as "a/b" or ".." cannot lead out of the library folder.
    return name.isNotEmpty() && name.length() <= 64 && ! name.startsWithChar ('.')
        && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
}

DspFactory::Ptr DspFactory::Handler::getLibraryFactory (const juce::File& folder, const juce::String& name, juce::String& error)
{
    if (! isValidLibraryName (name))
    {
        error = "\"" + name.substring (0, 64) + "\" is not a DSP library name";
        return nullptr;
    }

    if (folder == juce::File())
    {
        error = "there is no folder of DSP libraries for " + name;
        return nullptr;
    }

    const auto file = folder.getChildFile (name + dsp_library_interface::fileSuffix);
    // Held from the search to the add, so two threads asking for the same library get one factory
    // instead of opening it twice.
    const juce::ScopedLock sl (lock);

    for (auto* f : libraryFactories)
        if (f->getLibraryPath() == file.getFullPathName())
            return f;

    juce::ReferenceCountedObjectPtr<DynamicDspFactory> f (new DynamicDspFactory (name, file));

    // A factory that failed is not added to the list: it is released on return, and a later
    // request tries the file again.
    if (! f->isUsable())
    {
        error = f->getErrorText();
        return nullptr;
    }

    libraryFactories.add (f.get());
    return f.get();
}

//==============================================================================
namespace
{
juce::var libraryLoaderLoad (const juce::var::NativeFunctionArgs& a)
{
    // A script can call the function with another object as "this", so the type is checked before
    // use.
    auto* loader = dynamic_cast<DspFactory::LibraryLoader*> (a.thisObject.getDynamicObject());

    if (loader == nullptr)
        return juce::var::undefined();

    // Arguments left out arrive as undefined: load() rejects that for the module id and takes it
    // as no arguments for the second.
    return loader->load (a.numArguments > 0 ? a.arguments[0] : juce::var::undefined(),
                         a.numArguments > 1 ? a.arguments[1] : juce::var::undefined());
}

juce::var libraryLoaderList (const juce::var::NativeFunctionArgs& a)
{
    auto* loader = dynamic_cast<DspFactory::LibraryLoader*> (a.thisObject.getDynamicObject());
    return loader != nullptr ? loader->list() : juce::var::undefined();
}
} // namespace

DspFactory::LibraryLoader::LibraryLoader (ScriptObjectOwner* owner) : ScriptingObject (owner)
{
    factory = handler->getStaticFactory (QuorCoreDspFactory::getFactoryId());
    registerMethods();
}

DspFactory::LibraryLoader::LibraryLoader (ScriptObjectOwner* owner, const juce::String& factoryName, const juce::File& libraryFolder)
    : ScriptingObject (owner)
{
    // Built-in factories come first, so a library file with the name of one is not reached. An
    // empty name skips this lookup and is rejected by getLibraryFactory() with an error text.
    if (factoryName.isNotEmpty() && factoryName.length() <= 64)
        factory = handler->getStaticFactory (juce::Identifier (factoryName));

    if (factory == nullptr)
    {
        juce::String error;
        // A folder given by the caller takes precedence over the project's Binaries folder.
        factory = handler->getLibraryFactory (libraryFolder != juce::File() ? libraryFolder : getLibraryFolder (owner), factoryName, error);

        if (factory == nullptr)
            report ("Libraries: " + error);
    }

    registerMethods();
}

DspFactory::LibraryLoader::~LibraryLoader() = default;

void DspFactory::LibraryLoader::registerMethods()
{
    // Without a factory the script object has neither method; the constructor that takes a name
    // has already reported why.
    if (factory == nullptr)
        return;

    setMethod ("load", libraryLoaderLoad);
    setMethod ("list", libraryLoaderList);
}

juce::File DspFactory::LibraryLoader::getLibraryFolder (ScriptObjectOwner* owner)
{
    auto* mc = api_owner::getMainController (dynamic_cast<ProcessorWithScriptingContent*> (owner));
    // The empty File makes getLibraryFactory() answer that there is no folder of DSP libraries.
    return mc != nullptr ? mc->getFrontendHandler().getSubDirectory (FileHandlerBase::Binaries) : juce::File();
}

void DspFactory::LibraryLoader::report (const juce::String& text) const
{
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, text);
}

juce::var DspFactory::LibraryLoader::load (const juce::var& moduleId, const juce::var& arguments)
{
    if (factory == nullptr)
        return juce::var::undefined();

    if (! moduleId.isString())
    {
        report ("Libraries.load: the module id must be a text");
        return juce::var::undefined();
    }

    // Undefined and void mean that no arguments were given and become an empty text below; a
    // number, for instance, is refused.
    if (! (arguments.isString() || arguments.isUndefined() || arguments.isVoid()))
    {
        report ("Libraries.load: the arguments must be a text");
        return juce::var::undefined();
    }

    try
    {
        auto instance = factory->createModule (moduleId.toString(), arguments.isString() ? arguments.toString() : juce::String(), getOwner());
        // The var takes its own reference, so the instance outlives the local pointer.
        return juce::var (instance.get());
    }
    catch (const juce::String& error)
    {
        // Turns the exception from createModule() into a script error, so the script gets
        // undefined and goes on.
        report ("Libraries.load: " + error);
        return juce::var::undefined();
    }
}

juce::var DspFactory::LibraryLoader::list() const
{
    return factory != nullptr ? factory->getModuleList() : juce::var::undefined();
}

//==============================================================================
void registerStaticDspFactories (juce::ReferenceCountedArray<DspFactory>& factories)
{
    auto* core = new QuorCoreDspFactory();
    // Registered before the factory joins the list, so that lookups find it with its modules
    // complete.
    core->registerModules();
    factories.add (core);
}

} // namespace quor
