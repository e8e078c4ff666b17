#pragma once

#include <typeinfo>

namespace quor
{

/** True when the object's dynamic type is exactly T. Compares the addresses of the two
    type descriptions: the whole program is one linked module, where each class has one.
    (Comparing the descriptions with == falls back to comparing the mangled names with
    strcmp whenever the types differ, which showed in the profile of every script call.)
    Give T an out-of-line virtual function, so that its description is made in one place. */
template <typename T, typename Object>
bool isExactType (const Object* o) noexcept
{
    return o != nullptr && &typeid (*o) == &typeid (T);
}

} // namespace quor
