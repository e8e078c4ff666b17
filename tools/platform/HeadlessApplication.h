#pragma once

namespace quor
{

/** For console programs with a plain main() that may open windows (the test
    programs, the host program): registers a do-nothing JUCEApplicationBase
    factory. Without one JUCE does not install its X11 error handlers, and the first
    harmless X error ends the process. Call before JUCE is initialised. */
void installHeadlessApplicationFactory();

} // namespace quor
