// How one picture download ended, as the slot reports it to whoever shows it.
#pragma once

#include <string>

namespace lovidar {

struct DownloadOutcome {
    enum class Result {
        Done,      // a whole picture is under the target name
        Failed,    // no candidate delivered one; nothing is under the target name
        Abandoned, // stopped (slot button, exit, Ctrl-C); the file keeps what it received
    };
    Result result = Result::Failed;
    int copy = 0;          // Done: 0 for the entry's own address, N for its N-th other copy
    std::string reason;    // Failed: why the entry's own address failed, in English
    bool tooSmall = false; // Failed: a copy showed itself below the minimum size
    bool leftFile = false; // Abandoned: a part of the picture this download created is on disk
};

} // namespace lovidar
