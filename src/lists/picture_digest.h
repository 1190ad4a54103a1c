// What the folder knows of one picture's content: its bytes' SHA-256 and, where it could be
// decoded, its difference hash and its size; and the stamp of the file it was read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_stamp.h"

namespace lovidar {

struct PictureDigest {
    std::string sha256; // 64 lower-case hex digits; empty: the file could not be read
    // The 64-bit difference hash of the picture decoded to 9x8 grey pixels; none when it
    // could not be decoded, so that it is compared by its bytes alone.
    std::optional<std::uint64_t> dhash;
    int width = 0; // 0: not known
    int height = 0;
    std::int64_t bytes = 0;
    // The file it was read from, as it stood before and after the read; none when it changed
    // meanwhile or is not known, so that the file is read again before it is trusted.
    std::optional<FileStamp> file = std::nullopt;

    bool operator==(const PictureDigest&) const = default;
};

} // namespace lovidar
