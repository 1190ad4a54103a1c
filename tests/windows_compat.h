// Forced into every test program of the Windows build: the POSIX helpers that the tests'
// fixtures call (setenv, mkdtemp), made of the C runtime's own, and the user and owner calls
// of cases that the Windows build leaves out, there only so that their sources compile.
#pragma once

#ifdef _WIN32
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

// The trailing "XXXXXX" of pattern becomes a new folder's unique name.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(pattern + length - 6, "XXXXXX", 6);
        if (::_mktemp_s(pattern, length + 1) != 0)
            return nullptr;
        if (::_mkdir(pattern) == 0)
            return pattern;
    }
    return nullptr;
}

// No user is root here: the cases that ask run as an ordinary user would.
inline unsigned geteuid() {
    return 1000;
}
inline int chown(const char*, unsigned, unsigned) {
    return -1;
}
#endif
