// Fuzzes what a web view's resource server reads from outside: the page's request paths and
// a restored "WebViewResources" tree. The input's first line is a request (NULs kept), the
// rest a value tree in JUCE's binary form, read as every tree from outside is read: by the
// bounded value-tree reader (JUCE's own reader believes any count it meets, so 28 bytes kept
// it looping for minutes, and no caller ever hands the web view a tree read that way); the
// request is served from a small folder, then from the restored resources.

#include "scripting/content/WebViewData.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <cstring>

namespace
{

juce::File servedFolder()
{
    // This process's own, removed when it ends.
    static const quor::ScopedUniqueFolder own ("quor-webview-fuzz-root");
    static const juce::File folder = []
    {
        const auto& f = own.get();
        f.getChildFile ("sub").createDirectory();
        f.getChildFile ("index.html").replaceWithText ("<html></html>");
        f.getChildFile ("sub/a.js").replaceWithText ("let a = 1;");
        return f;
    }();

    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    const auto* text = reinterpret_cast<const char*> (data);
    const auto* newline = static_cast<const char*> (std::memchr (text, '\n', size));
    const auto requestSize = newline != nullptr ? (size_t) (newline - text) : size;
    const auto* tree = newline != nullptr ? newline + 1 : text + size;
    const auto treeSize = size - (size_t) (tree - text);

    WebViewData::Ptr d (new WebViewData (servedFolder().getFullPathName()));
    d->setErrorFunction ([] (const juce::String&) {});
    d->setRootDirectory (servedFolder());
    d->setIndexFile ("/index.html");

    const auto fromFolder = d->fetchRequest (text, requestSize);

    // Whatever is served from the folder is a file below it.
    if (fromFolder.found && fromFolder.data.getSize() > WebViewData::maxResourceBytes)
        __builtin_trap();

    // A refused tree stays invalid, which the restore must ignore.
    juce::ValueTree restored;
    BoundedValueTreeReader::read (tree, treeSize, restored);
    d->restoreFromValueTree (restored);

    if (d->getCachedBytes() > WebViewData::maxCachedBytes || d->getNumCachedResources() > WebViewData::maxRestoredResources + 1)
        __builtin_trap();

    d->fetchRequest (text, requestSize);
    d->reset();
    return 0;
}
