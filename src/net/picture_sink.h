// Where a picture's body goes: its leading bytes are held until they show a picture, then its
// target file is created and every byte goes into it, followed to its format's end. A body
// past the size cap, or whose header shows it below the minimum size, is refused on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_outcome.h"
#include "net/picture_end.h"
#include "net/picture_header_size.h"
#include "net/target_file.h"
#include "net/transfer_limits.h"

namespace lovidar {

class PictureSink {
public:
    using Failure = HttpOutcome::Failure;

    // The sink notes into `outcome` what it learns (file errors, the picture's size and
    // format, whether the file was kept); `limits` and `minimumSize` are read as they stand
    // at each part.
    PictureSink(HttpOutcome& outcome, const TransferLimits& limits,
                const std::optional<PictureSize>& minimumSize);
    PictureSink(const PictureSink&) = delete;
    PictureSink& operator=(const PictureSink&) = delete;

    // The body is a picture to go into `fileName`; nothing is created yet.
    void open(std::string fileName);

    // Whether `part`, following `received` body bytes, is refused before it is taken: too
    // large a picture, or one whose header shows it too small. None: it may be taken.
    Failure refusal(std::uint64_t received, std::string_view part);
    // Takes a part of one delivery; it reaches the file with deliver().
    void hold(std::string_view part);
    // A delivery's parts are taken: written to the file, or, while the picture is not yet
    // recognised and the transfer goes on (`refused` false), looked at again.
    Failure deliver(bool refused);

    // The transfer ended well: the failure of a body that is no whole picture, or None.
    // `endMarked`: the transport marked the body's end.
    Failure finish(bool endMarked);
    // Closes the file and keeps it (it holds what was received), or removes it.
    void close(bool keep);

private:
    Failure sniff(bool complete);
    Failure keepInFile(std::string_view data);
    bool showsTooSmall(std::string_view part);

    HttpOutcome& m_outcome;
    const TransferLimits& m_limits;
    const std::optional<PictureSize>& m_minimumSize;
    std::string m_fileName;
    bool m_writing = false; // the target file is open and takes every byte
    std::string m_held;     // the leading bytes, or the parts of the delivery in progress
    TargetFile m_file;
    PictureEnd m_end;           // follows the bytes that go into the file
    PictureHeaderSize m_header; // with a minimum size: follows the body's start
};

} // namespace lovidar
