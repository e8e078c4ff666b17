// The web view's first page against an empty display: the time from making a shown display
// until its first paint. The empty display is one without a browser (it paints its text); the
// web view's display loads a page with a box and a line of text from its folder through
// WebKitGTK, and its first paint is the second animation frame after the page's load (reported
// through a bound call). Needs an X display (xvfb-run). The first browser of the program starts
// the GTK thread and is reported on its own; the ratio is the median of the later rounds.

#include "components/script_display/WebKitBrowser.h"
#include "components/script_display/WebViewDisplay.h"
#include "quor_test/MessagePump.h"
#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace
{
using namespace quor;

struct CountingDisplay : public WebViewDisplay
{
    using WebViewDisplay::WebViewDisplay;
    void paint (juce::Graphics& g) override { WebViewDisplay::paint (g); ++paints; }
    int paints = 0;
};

double now() { return juce::Time::getMillisecondCounterHiRes(); }

/** Milliseconds from making the display until the condition holds (negative: timed out). */
template <class Ready>
double timeToFirstPaint (WebViewData::Ptr data, bool withBrowser, Ready ready)
{
    const WebViewDisplay::ScopedBackendFactory choice (withBrowser ? WebViewDisplay::BackendFactory (WebViewDisplay::createDefaultBackend)
                                                                   : WebViewDisplay::noBrowserOnly());
    const auto start = now();
    CountingDisplay display (data, nullptr);
    display.setOpaque (true);
    display.setBounds (40, 40, 400, 300);
    display.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    display.setVisible (true);

    if (! test::pumpUntil ([&] { return ready (display); }, 120000))
        return -1.0;

    return now() - start;
}

using quor::bench::median;
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    if (! test::hasDisplay() || ! webkit_browser::isAvailable())
    {
        std::cout << "web view first page: needs an X display with GTK (run under xvfb-run)\n";
        return 1;
    }

    const auto folder = juce::File::createTempFile ("quor-bench-web-view");
    folder.createDirectory();
    folder.getChildFile ("index.html").replaceWithText (
        "<!DOCTYPE html><html><body style='margin:0;background:#fff'>"
        "<div style='width:120px;height:80px;background:#00c060'></div><p style='font:bold 30px sans-serif'>QUOR PAGE</p>"
        "<script>window.addEventListener('load', function() { requestAnimationFrame(function() {"
        " requestAnimationFrame(function() { painted(); }); }); });</script></body></html>");

    constexpr int rounds = 7;
    std::vector<double> empty, page;
    double cold = 0.0;

    for (int r = 0; r <= rounds; ++r)
    {
        WebViewData::Ptr blank (new WebViewData());
        empty.push_back (timeToFirstPaint (blank, false, [] (CountingDisplay& d) { return d.paints > 0; }));

        bool painted = false;
        WebViewData::Ptr data (new WebViewData());
        data->setRootDirectory (folder);
        data->setIndexFile ("/index.html");
        data->addCallback ("painted", [&painted] (const juce::var&) { painted = true; return juce::var(); });
        const auto t = timeToFirstPaint (data, true, [&painted] (CountingDisplay&) { return painted; });

        if (t < 0.0)
        {
            std::cout << "web view first page: the page did not report its paint\n";
            folder.deleteRecursively();
            return 1;
        }

        if (r == 0)
            cold = t;
        else
            page.push_back (t);
    }

    folder.deleteRecursively();

    const auto base = median (empty);
    std::cout << "empty display, first paint: " << base << " ms (median of " << empty.size() << ")\n";
    std::cout << "web view, first page of the program (starts GTK): " << cold << " ms\n";
    std::cout << "web view, first page: " << median (page) << " ms (median of " << page.size() << ")\n";
    bench::reportRatio ("web view first page / empty display", median (page) / std::max (base, 0.001), 0.0);
    return 0;
}
