// How one picture download ended, as the slot reports it to whoever shows it.
#pragma once

#include <string>

namespace lovidar {

struct DownloadOutcome {
    enum class Result {
        Done,      // a whole picture is under the target name
        Failed,    // no candidate delivered one; nothing is under the target name
        Abandoned, // stopped (slot button, exit, Ctrl-C) before the picture was whole
    };
    Result result = Result::Failed;
    int copy = 0;       // Done: 0 for the entry's own address, N for its N-th other copy
    std::string reason; // Failed: why the entry's own address failed, in English
    // Failed for a reason on this machine (no room, a name too long, the folder gone, the name
    // taken meanwhile), not the server's: another try may well deliver it.
    bool localFailure = false;
    // Abandoned: what it received stands under the target name (kept, as the window keeps it).
    bool leftFile = false;
};

} // namespace lovidar
