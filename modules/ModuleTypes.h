#pragma once

namespace quor
{

/** Registers the module types of this library with the chain factories that create
    them by type id ("Hardcoded Master FX" with the effect-chain factory). Call once at
    start-up on the message thread, before any module tree is built; further calls
    change nothing. */
void registerModuleTypes();

} // namespace quor
