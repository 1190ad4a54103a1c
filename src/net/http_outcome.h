// How one request of the HTTP getter ended: the facts a caller judges it by, and their
// description for the command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/picture_header_size.h"
#include "net/transfer_limits.h"

namespace lovidar {

struct HttpOutcome {
    enum class Failure {
        None,             // memory mode: the whole body; file mode: a whole picture, kept
        NotFetched,       // not an http or https address; nothing was sent
        UnknownHost,      // the host name did not resolve
        NoConnection,     // refused, unreachable, reset, or closed before any answer
        TimedOut,         // no connection in time
        TooSlow,          // less than the speed floor over its window; not tried again
        Overdue,          // not finished by the deadline; not tried again
        SecureChannel,    // the TLS handshake or the certificate check failed
        TooManyRedirects, // the redirect chain did not end
        NoAnswer,         // any other failure before an answer arrived
        CutOff,           // the body broke off before its end (or, file mode, the connection
                          // closed before the picture's format reached its end)
        TooLarge,         // memory mode: the body passed the size limit; the rest was not read
        HttpStatus,       // file mode: the final answer's status is not 2xx; nothing was kept
        TooLargePicture,  // file mode: larger than the size cap (or announced so); nothing kept
        NotPicture,       // file mode: the body does not start as a picture, or breaks the rules
                          // of the format it starts as; nothing was kept
        TooSmall,         // file mode: its header showed it below the minimum size; the rest
                          // was not fetched, nothing was kept
        Unfinished,       // file mode: the body ended where the transport said it would, before
                          // its picture's end; nothing was kept
        NameTaken,        // file mode: a file of the target name appeared meanwhile; not touched
        FileError,        // file mode: the file could not be created or written; nothing kept
        Stopped,          // the stop flag or an abort ended the transfer
    };

    Failure failure = Failure::NoAnswer;
    long status = 0;                        // of the final answer; 0 without one
    std::string contentType;                // of the final answer
    std::uint64_t received = 0;             // body bytes
    std::optional<std::uint64_t> announced; // the final answer's Content-Length
    std::optional<long> retryAfterSeconds;  // the final answer's Retry-After
    int systemError = 0;                    // errno of a failed connect or file operation
    std::optional<PictureSize> pictureSize; // file mode with a minimum size: read from its header
    TransferLimits limits;                  // the limits the transfer kept
    std::string pictureFormat;              // file mode: the format the body started as
    bool gzipBody = false; // file mode, NotPicture: the body is gzip data, as .svgz files are
    bool fileKept = false; // file mode: this request created the target file and left it
    std::string detail;    // the HTTP library's own words, where they help

    // A failure that may pass if the same address is asked again a little later (in memory
    // mode, also an answer whose status says so).
    bool transient() const;
};

// Short English text for the command line: "connection refused", "HTTP 404",
// "not a picture: text/html", "cut off after 3000 of 8000 bytes", "too slow: less than 1 KiB/s
// over 30 s", ... (The window words the outcome in its own language.)
std::string describeFailure(const HttpOutcome& outcome);

// A limit as its texts give it, in the largest unit it is a whole number of: "256 MiB",
// "1 KiB", "1000 bytes"; "10 min", "30 s", "250 ms".
struct SizeInUnits {
    enum class Unit { Bytes, KiB, MiB };
    std::uint64_t count;
    Unit unit;
};
SizeInUnits sizeInUnits(std::uint64_t bytes);
struct DurationInUnits {
    enum class Unit { Milliseconds, Seconds, Minutes };
    std::int64_t count;
    Unit unit;
};
DurationInUnits durationInUnits(std::chrono::milliseconds duration);

} // namespace lovidar
