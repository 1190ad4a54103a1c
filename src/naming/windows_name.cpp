// Characters, device names and trailing dots that Windows refuses in a file name.
#include "naming/windows_name.h"

#include <array>

#include "text/ascii_case.h"

namespace lovidar {

namespace {

// `stem` is the part before the first dot. Trailing spaces are dropped before comparing, so "con "
// matches, while "COM0" and "COM10" do not.
bool reservedDevice(std::string_view stem) {
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : kDevices)
        if (stem.size() == device.size() && startsWithNoCase(stem, device))
            return true;
    return stem.size() == 4 && (startsWithNoCase(stem, "COM") || startsWithNoCase(stem, "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string windowsSafeName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size() + 1);
    const std::size_t dot = name.find('.');
    std::string_view rest = name;
    // Only the stem gives way and the extension stays: "nul.txt" becomes "_.txt", and "CON"
    // without a dot becomes "_".
    if (reservedDevice(name.substr(0, dot))) {
        safe += '_';
        rest = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    }
    for (const char c : rest) {
        // Where char is signed, a byte above 0x7F is negative and would pass for a control byte
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        const bool refused =
            byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        safe += refused ? '_' : c;
    }
    // Changing the last character alone is enough: "a.." becomes "a._". An empty name stays empty.
    if (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
        safe.back() = '_';
    return safe;
}

} // namespace lovidar
