#include "lossless_codec/archive/VorcArchiver.h"

#include <mutex>

namespace vorc
{

namespace
{

/** The archiver of this build: no ".qa1" reader, so every extraction ends in its error. */
struct UnavailableArchiver : public VorcArchiver
{
    bool extractSampleData (const ExtractionData& data) override
    {
        if (data.listener != nullptr)
            data.listener->onCriticalError (unavailableMessage);

        return false;
    }
};

std::mutex factoryLock;

VorcArchiver::Factory& factory()
{
    static VorcArchiver::Factory f;
    return f;
}

} // namespace

std::unique_ptr<VorcArchiver> VorcArchiver::createDefault()
{
    Factory f;

    {
        const std::lock_guard<std::mutex> sl (factoryLock);
        f = factory();
    }

    if (f)
        if (auto a = f())
            return a;

    return std::make_unique<UnavailableArchiver>();
}

VorcArchiver::Factory VorcArchiver::setFactory (Factory f)
{
    const std::lock_guard<std::mutex> sl (factoryLock);
    return std::exchange (factory(), std::move (f));
}

} // namespace vorc
