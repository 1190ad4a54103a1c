// Paths held as the tool's texts (ANSI code page bytes) for std::filesystem, and back.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace lovidar {

inline std::filesystem::path fsPath(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(wideFromAnsi(text));
#else
    return std::filesystem::path(text);
#endif
}

// Empty when the ANSI code page cannot hold the name: such a file is none the tool could name.
inline std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    return ansiFromWide(path.native()).value_or(std::string());
#else
    return path.native();
#endif
}

} // namespace lovidar
