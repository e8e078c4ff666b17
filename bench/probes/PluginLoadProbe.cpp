// A host process as small as a plug-in scanner: it links nothing of the plug-in's libraries, loads
// the bundle's module with dlopen, enters it, and makes the first instance of its audio component
// (created and initialised, as a host does on insert). It prints, in one line:
//   load_ms=<dlopen + entry> instance_ms=<first instance> rss_growth_kb=<resident growth> objects=<shared objects added>
// then ends at once (the figures are taken; a host's unloading is not measured).
//   plugin-load-probe <bundle.vst3>
#include "bench/ResidentSize.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace
{

int sharedObjects()
{
    int n = 0;
    dl_iterate_phdr ([] (dl_phdr_info*, size_t, void* count) { ++*static_cast<int*> (count); return 0; }, &n);
    return n;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

int fail (const char* what, const char* detail)
{
    std::fprintf (stderr, "plugin-load-probe: %s%s%s\n", what, detail != nullptr ? ": " : "", detail != nullptr ? detail : "");
    return 1;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: plugin-load-probe <bundle.vst3>", nullptr);

    char* resolved = realpath (argv[1], nullptr);

    if (resolved == nullptr)
        return fail ("no such bundle", argv[1]);

    const std::string bundle = resolved;
    std::free (resolved);

    const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto module = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.size() - std::strlen (".vst3")) + ".so";

    const long residentBefore = quor::bench::residentKilobytes();
    const int objectsBefore = sharedObjects();
    const auto start = std::chrono::steady_clock::now();

    void* handle = dlopen (module.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail ("the module does not load", dlerror());

    using ModuleEntry = bool (*) (void*);
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        return fail ("the module has no VST3 entry", nullptr);

    const double loadMs = millisecondsSince (start);
    const auto instanceStart = std::chrono::steady_clock::now();
    auto* factory = getFactory();

    if (factory == nullptr)
        return fail ("the module gives no factory", nullptr);

    static const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    Steinberg::Vst::IComponent* component = nullptr;

    for (Steinberg::int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        Steinberg::PClassInfo info {};

        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, componentIid, reinterpret_cast<void**> (&component));
    }

    if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
        return fail ("no audio component could be made", nullptr);

    const double instanceMs = millisecondsSince (instanceStart);

    std::printf ("load_ms=%.3f instance_ms=%.3f rss_growth_kb=%ld objects=%d\n", loadMs, instanceMs,
                 quor::bench::residentKilobytes() - residentBefore, sharedObjects() - objectsBefore);
    std::fflush (stdout);
    std::_Exit (0);
}
