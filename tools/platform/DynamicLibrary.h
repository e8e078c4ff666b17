#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace quor::dynamic_library
{

/** A shared library opened with dlopen on first use instead of being linked, so that a program
    that never uses it never loads it (nor the libraries under it).

    Libraries are opened RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE: every function is bound at once
    (a missing one fails the open, not a later call), nothing of them is visible to other code,
    and they stay loaded for the life of the process, since the threads some of them start would
    otherwise lose their code when a host unloads the plug-in. */
struct Opened
{
    void* handle = nullptr;  ///< nullptr when none of the names loaded
    std::string name;        ///< the name that loaded
    std::string errors;      ///< the loader's message for each name that did not, joined by "; "
};

/** Opens the first of the names that loads. */
Opened openFirst (const std::vector<std::string>& names);

/** The function of that name in the first of the handles that has it, else nullptr. */
void* find (std::initializer_list<void*> handles, const char* name);

/** Looks functions up in one or two opened libraries (in turn) for a loader's table, and keeps
    the name of the first function neither has. */
class FunctionFinder
{
public:
    explicit FunctionFinder (void* first, void* second = nullptr) : handles { first, second } {}

    /** The function of that name, or nullptr (the first such name is kept in missing). */
    void* operator() (const char* name);

    std::string missing;

private:
    void* handles[2];
};

/** The names a loader tries: the one in the environment variable when it is set and not empty
    (the tests name another library there, or one that does not exist), else the defaults. */
std::vector<std::string> namesFrom (const char* environmentVariable, std::vector<std::string> defaults);

} // namespace quor::dynamic_library
