#include "platform/SecureTransport.h"

#include <filesystem>
#include <mutex>

#include "platform/ProgramPath.h"
#include "platform/SharedLibrary.h"

#ifndef UDPT_SECURE_MODULE_DIR
#define UDPT_SECURE_MODULE_DIR "../lib/udptalvane"
#endif

namespace {

struct LoadedModule {
    SharedLibrary library;
    const ISecureTransport* transport = nullptr;
    std::string failure;
};

LoadedModule LoadModule()
{
    LoadedModule loaded;
    const std::filesystem::path folder =
        std::filesystem::path(RunningProgramPath()).parent_path() / UDPT_SECURE_MODULE_DIR;
    const std::string path = (folder.lexically_normal() / kSecureModuleFile).string();
    std::string reason;
    if (!loaded.library.Open(path, reason)) {
        loaded.failure = "TLS and DTLS are not available: their module cannot be loaded (" + reason + ")";
        return loaded;
    }
    auto* entry = reinterpret_cast<SecureModuleEntry*>(loaded.library.Symbol(kSecureModuleEntry));
    if (entry == nullptr) {
        loaded.failure = "TLS and DTLS are not available: " + path + " is not their module";
        return loaded;
    }
    loaded.transport = entry();
    return loaded;
}

} // namespace

const ISecureTransport* LoadSecureTransport(std::string& words)
{
    // Loaded at the first call and kept for the program's life.
    static std::once_flag once;
    static LoadedModule* loaded = nullptr;
    std::call_once(once, [] { loaded = new LoadedModule(LoadModule()); });
    if (!loaded->transport) words = loaded->failure;
    return loaded->transport;
}
