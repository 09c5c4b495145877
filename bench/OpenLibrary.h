#pragma once
// The measuring tools' start: the plug-in library loaded (or a message on
// standard error and null), and host options that keep no call log.
#include "tools/testhost/VstHost.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vk::bench {

inline std::shared_ptr<host::Library> openLibrary(const std::string& path)
{
    std::string error;
    auto library = host::Library::open(path, &error);
    if (library == nullptr)
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
    return library;
}

inline host::HostOptions quietHostOptions()
{
    host::HostOptions options;
    options.logHostCalls = false;
    return options;
}

} // namespace vk::bench
