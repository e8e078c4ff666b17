#pragma once

namespace quor
{

/** Registers the engine's HTTP transfer (HttpTransfer over libcurl) as the tools' download
    entry point (tools/platform/WebDownload.h): GET only, redirects followed within the
    address's origin, the request's time-out for the whole transfer and its abort flag
    honoured. Call once at start-up; tests call it in their set-up. */
void registerWebDownloadTransfer();

} // namespace quor
