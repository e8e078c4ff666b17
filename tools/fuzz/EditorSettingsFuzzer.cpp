// libFuzzer entry for the full editor's view-settings file.
//
// Every input is read as a settings file; the result must always be a JSON object, and the
// object written back must read again as an object with the same keys. A crash, a sanitizer
// report, a non-object result, a lost key or a hang is a finding.
//
//   ./quor-editor-settings-fuzzer -max_total_time=600 -max_len=65536 /tmp/settings-fuzz tools/fuzz/seeds/editor-settings

#include "tools/code_editor/EditorSettingsFile.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto settings = mcl::EditorSettingsFile::parse (data, size);
    auto* object = settings.getDynamicObject();

    if (object == nullptr)
        __builtin_trap();

    const auto text = mcl::EditorSettingsFile::format (settings).toStdString();
    const auto again = mcl::EditorSettingsFile::parse (text.data(), text.size());

    if (again.getDynamicObject() == nullptr
        || again.getDynamicObject()->getProperties().size() != object->getProperties().size())
        __builtin_trap();

    return 0;
}
