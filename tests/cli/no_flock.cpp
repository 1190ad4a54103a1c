// Stands in for flock on a file system without locks (NFS mounted with "nolock"): every lock
// fails with ENOLCK. lovidar-cli gets it through LD_PRELOAD.
#include <cerrno>

extern "C" int flock(int, int) {
    errno = ENOLCK;
    return -1;
}
