// The temporary name under which a picture is written until it is whole: its final name and a
// suffix of ours, so that a cut picture never stands under a picture's name.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

inline constexpr std::string_view kPartSuffix = ".part";

inline std::string partName(const std::string& finalName) {
    return finalName + std::string(kPartSuffix);
}

} // namespace lovidar
