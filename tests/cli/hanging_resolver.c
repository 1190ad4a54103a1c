/* A resolver that never answers for names under ".hang.invalid": loaded into lovidar-cli with
 * LD_PRELOAD, it holds the look-up (after marking the file LOVIDAR_TEST_LOOKUP_MARK names, so
 * that a test knows it is waiting) as a resolver that does not answer would. Every other name
 * goes to the system's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
    static const char suffix[] = ".hang.invalid";
    const size_t length = node != NULL ? strlen(node) : 0;
    if (length >= sizeof suffix - 1 && strcmp(node + length - (sizeof suffix - 1), suffix) == 0) {
        const char* mark = getenv("LOVIDAR_TEST_LOOKUP_MARK");
        if (mark != NULL) {
            const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                close(fd);
        }
        for (;;)
            pause(); /* the program's signals are blocked on this thread: never returns */
    }
    int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**) =
        (int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**))dlsym(
            RTLD_NEXT, "getaddrinfo");
    return real(node, service, hints, result);
}
