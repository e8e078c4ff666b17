// HTTP where libcurl cannot be loaded (it is opened on first use, never linked): run by the test
// commands that hide the library in a mount namespace or name one that does not exist
// (scripting/CMakeLists.txt); skipped where libcurl loads.

#include "ScriptTestSupport.h"
#include "core/main_controller/MainController.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/CurlLibrary.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/api_objects/HttpTransfer.h"
#include "scripting/api_objects/WebDownloadTransfer.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tools/platform/WebDownload.h"

#include <gtest/gtest.h>

namespace quor::script_processor_test
{
namespace
{

struct AnyReceiver : HttpBodyReceiver
{
    bool responseStarted (int, const juce::StringPairArray&, juce::int64) override { return started = true; }
    bool receive (const void*, size_t) override { return true; }
    bool started = false;
};

TEST (HttpTransferWithoutTheLibrary, EveryCallerFailsWithHttpNotAvailableAndTheRestWorks)
{
    if (CurlLibrary::load() != nullptr)
        GTEST_SKIP() << "run by its test commands, where libcurl cannot be loaded";

    const auto failure = CurlLibrary::getLoadFailure();
    EXPECT_FALSE (failure.empty());

    for (const auto& name : CurlLibrary::candidateNames())
        EXPECT_NE (failure.find (name), std::string::npos) << failure;

    EXPECT_FALSE (HttpTransfer::isLibraryInitialised());
    const auto unavailable = HttpTransfer::getUnavailableError();
    EXPECT_TRUE (unavailable.startsWith ("HTTP is not available: libcurl could not be loaded (")) << unavailable;

    const juce::String address ("http://127.0.0.1:1/file");
    HttpRequest request;
    request.url = juce::URL (address);
    const HttpOrigin origin { "http", "127.0.0.1", 1 };
    auto folder = test::createUniqueTemporaryFolder ("http-without-curl");
    const auto target = folder.getChildFile ("download.bin");
    registerWebDownloadTransfer();
    MainController mc;

    // Every way a request is made: the transfer's own entry points, the tools' download door
    // (to memory and to a file) and the scripts' server, whose base URL is checked first.
    const std::vector<std::pair<const char*, std::function<juce::String()>>> callers {
        { "perform", [&] { AnyReceiver r; return HttpTransfer().perform (request, r).error; } },
        { "performFollowingRedirects", [&] { AnyReceiver r; return HttpTransfer().performFollowingRedirects (request, r).error; } },
        { "performWithinOrigin", [&] { AnyReceiver r; return HttpTransfer().performWithinOrigin (request, origin, r).error; } },
        { "WebDownload::toMemory", [&] { juce::MemoryBlock body; WebRequest w; w.url = request.url; return WebDownload::toMemory (w, body).error; } },
        { "WebDownload::toFile", [&] { WebRequest w; w.url = request.url; return WebDownload::toFile (w, target).error; } },
        { "GlobalServer::setBaseURL", [&] { return mc.getJavascriptThreadPool().getGlobalServer().setBaseURL ("http://127.0.0.1:1/").getErrorMessage(); } },
    };

    for (const auto& [name, call] : callers)
    {
        const auto error = call();
        EXPECT_EQ (error, unavailable) << name;
    }

    EXPECT_FALSE (target.existsAsFile() && target.getSize() > 0) << "nothing was written";
    EXPECT_FALSE (HttpOrigin::of (address).has_value());
    EXPECT_EQ (HttpOrigin::resolve (address, "/next"), "");

    // What needs no network keeps working.
    EXPECT_EQ (HttpTransfer::toText ("abc", 3), "abc");
    EXPECT_TRUE (HttpTransfer::isRedirect (302));
    EXPECT_FALSE (HttpTransfer::isLibraryInitialised());
    folder.deleteRecursively();
}

} // namespace
} // namespace quor::script_processor_test
