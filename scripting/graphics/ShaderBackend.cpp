/*
 * Keeps one process-wide pointer to the backend in use and falls back to a built-in one that fails
 * every compile while the pointer is null. The pointer is not owned here, so a backend must
 * outlive its time as the engine's.
 */
#include "scripting/graphics/ShaderBackend.h"

#include <atomic>

namespace quor
{

juce::var ShaderBackend::makeInactiveStatistics()
{
    // Reference-counted: the returned var holds the object and frees it with the last reference.
    auto* o = new juce::DynamicObject();
    o->setProperty ("VersionString", "0.0");
    o->setProperty ("Major", 0);
    o->setProperty ("Minor", 0);
    o->setProperty ("Vendor", "Inactive");
    o->setProperty ("Renderer", "Inactive");
    o->setProperty ("GLSL Version", "0.0.0");
    return juce::var (o);
}

namespace
{
/** The engine's backend in a program without OpenGL: every graphics is its own, so each new
    program is compiled once, and fails with notAvailableMessage; nothing is filled or read. */
class BackendWithoutOpenGL : public ShaderBackend
{
public:
    struct NoProgram : public Program
    {
        void uploadFloats (const juce::String&, const float*, int) override {}
        void uploadInt (const juce::String&, int) override {}
        void uploadFloatArray (const juce::String&, const float*, int) override {}
    };

    bool isActive (juce::Graphics&) const override { return true; }
    juce::var makeStatistics() const override { return makeInactiveStatistics(); }
    std::unique_ptr<Program> createProgram (const juce::String&) override { return std::make_unique<NoProgram>(); }
    juce::Result compile (Program&, juce::Graphics&) override { return juce::Result::fail (notAvailableMessage); }
    void fill (Program&, juce::Graphics&, juce::Rectangle<int>, BlendFunction) override {}
    // A default juce::Image is null, so isValid() is false for the result.
    juce::Image readPixels (juce::Rectangle<int>) override { return {}; }
};

std::atomic<ShaderBackend*> engineBackend { nullptr };
} // namespace

ShaderBackend& ShaderBackend::getEngineBackend() noexcept
{
    static BackendWithoutOpenGL withoutOpenGL;

    // Loaded once into a local, so a concurrent reset to null cannot come between test and
    // dereference.
    if (auto* b = engineBackend.load())
        return *b;

    return withoutOpenGL;
}

ShaderBackend* ShaderBackend::setEngineBackend (ShaderBackend* backend) noexcept
{
    // One atomic step: no other set can slip between reading the old pointer and storing the new
    // one.
    return engineBackend.exchange (backend);
}

} // namespace quor
