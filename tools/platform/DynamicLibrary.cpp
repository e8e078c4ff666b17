/*
 * Opens shared libraries at run time: namesFrom gives the candidate names, openFirst turns them
 * into a handle, and FunctionFinder looks functions up through find.
 */
#include "tools/platform/DynamicLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

namespace quor::dynamic_library
{

Opened openFirst (const std::vector<std::string>& names)
{
    Opened result;

    for (const auto& name : names)
    {
        result.handle = dlopen (name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

        if (result.handle != nullptr)
        {
            result.name = name;
            // Errors from names tried earlier stay in the result, so only handle tells success.
            return result;
        }

        // dlerror clears its message once read, so one call is kept for both the test and the
        // text.
        const char* e = dlerror();
        result.errors += (result.errors.empty() ? "" : "; ") + std::string (e != nullptr ? e : name + ": unknown error");
    }

    return result;
}

void* find (std::initializer_list<void*> handles, const char* name)
{
    for (auto* h : handles)
        if (h != nullptr)
            if (auto* f = dlsym (h, name))
                return f;

    return nullptr;
}

void* FunctionFinder::operator() (const char* name)
{
    auto* f = find ({ handles[0], handles[1] }, name);

    if (f == nullptr && missing.empty())
        missing = name;

    return f;
}

std::vector<std::string> namesFrom (const char* environmentVariable, std::vector<std::string> defaults)
{
    // A set variable replaces the defaults entirely: if its library does not load, they are not
    // tried.
    if (const char* named = std::getenv (environmentVariable); named != nullptr && *named != 0)
        return { named };

    return defaults;
}

} // namespace quor::dynamic_library
