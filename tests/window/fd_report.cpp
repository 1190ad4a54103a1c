// Stands in for the browser in the window tests: writes the address it was given and every
// descriptor it inherited beyond 0-2 into the file that LOVIDAR_FD_REPORT names.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* reportPath = std::getenv("LOVIDAR_FD_REPORT");
    if (reportPath == nullptr || argc != 2)
        return 2;
    std::string report = std::string(argv[1]) + "\n";
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 3;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == ::dirfd(folder))
            continue;
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        [[maybe_unused]] const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        report += std::to_string(fd) + " " + target + "\n";
    }
    ::closedir(folder);
    // Whole or not at all: the test waits for the file to appear.
    const std::string part = std::string(reportPath) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr)
        return 4;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    return std::rename(part.c_str(), reportPath) == 0 ? 0 : 5;
}
