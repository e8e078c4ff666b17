#pragma once

namespace quor
{

/** The product's fixed identity, the same constants the plug-in build reports to hosts. */
struct ProductInfo
{
    static constexpr const char* productName = "KLV ORVO VIVA";
    static constexpr const char* companyName = "KELVOR";
    static constexpr const char* version = "1.0.0";
    static constexpr const char* vst3Category = "Fx|Fx|Dynamics";
    static constexpr const char* manufacturerCode = "Kvlr";
    static constexpr const char* pluginCode = "Kovc";
    static constexpr const char* frameworkFolderName = "QUOR";
    static constexpr const char* frameworkVersion = "4.1.0";
    static constexpr const char* expansionType = "Disabled";
};

} // namespace quor
