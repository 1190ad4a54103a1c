// The few file and console calls lovidar-cli makes itself. On Windows names are ANSI code page
// text and go through the wide-character calls.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lovidar {

constexpr int kStdinDescriptor = 0;

// Standard input gives bytes as they are; the console shows the program's texts (Windows only:
// it sets the output code page and lets the progress lines redraw themselves with escapes).
void prepareConsole();
// Gives the console back the output code page and mode that prepareConsole found, once; a
// second call, also from another thread, returns when the first has done it.
void restoreConsole();

// The arguments after the program's name. Windows reads them wide and gives them as UTF-8: its
// narrow ones hold look-alikes or "?" for what the ANSI code page lacks.
std::vector<std::string> programArguments(int argc, char** argv);

// A descriptor, or -1 with errno set. `probe`: opened only to be looked at, so that a FIFO
// does not wait for a writer.
int openForReading(const std::string& name, bool probe = false);
// The number of bytes read, 0 at the end, or -1 with errno set.
std::ptrdiff_t readSome(int fd, char* buffer, std::size_t size);
void closeFile(int fd);
bool isDirectory(int fd);
bool isTerminal(std::FILE* stream);

// Whether a (non-empty) folder text names the folder without the current one.
bool isAbsolute(const std::string& folder);
// The current folder: empty when it cannot be told; none when (on Windows) the ANSI code page
// lacks a character of its name, which no look-alike may stand for.
std::optional<std::string> currentFolder();

} // namespace lovidar
