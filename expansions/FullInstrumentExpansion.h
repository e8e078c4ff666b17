#pragma once

namespace quor
{

class MainController;

/** Full-instrument expansions replace the project's pools, presets and interface with the
    current expansion's. They need the project's expansion type "Full", which this build never
    accepts (the product's type is "Disabled"). */
struct FullInstrumentExpansion
{
    /** True when the controller's expansion handler runs with the project's type "Full". */
    static bool isEnabled (const MainController* mc);
};

} // namespace quor
