// A picture file made ready to be sent to the search service: decoded at most 1 600 pixels on
// its long side, turned as its EXIF orientation says, laid on white and encoded anew as JPEG,
// so that nothing of the file but its pixels leaves the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lovidar {

inline constexpr int kUploadLongSide = 1600;
// The most a picture sent may weigh (its form's lines go with it, within the service's 5 MiB).
inline constexpr std::size_t kUploadMostBytes = 5 * 1024 * 1024 - 4096;

struct PictureForUpload {
    enum class Problem {
        None,
        Missing,      // no such file (`error`)
        Unreadable,   // it cannot be opened or read (`error`), or is a folder
        NotPicture,   // its bytes start no picture format
        NoReader,     // a picture (`format`) that no image reader here takes
        CannotDecode, // a picture (`format`) that its reader could not decode
        CannotEncode, // no JPEG came out within kUploadMostBytes
    };
    Problem problem = Problem::None;
    int error = 0;      // errno of Missing and Unreadable
    std::string format; // the file's format by its bytes: "jpg", "png", "heic", ... (as
                        // pictureExtension names it)
    std::uint64_t fileBytes = 0;
    int fileWidth = 0, fileHeight = 0; // as the file holds it (before its orientation)
    std::string jpeg;                  // what is sent
    int width = 0, height = 0;         // of what is sent
    int quality = 0;                   // its JPEG quality
};

// Reads and converts the picture at `path` (in the tool's code page); safe on any thread. A
// reader that can decode at a fraction of the size (JPEG) never decodes a large picture whole.
// The JPEG's quality goes down from 90 in steps of 10 until it weighs at most `mostBytes`.
PictureForUpload preparePictureForUpload(const std::string& path,
                                         std::size_t mostBytes = kUploadMostBytes);

} // namespace lovidar
