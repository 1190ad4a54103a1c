// Helper of the kill test: records addresses in a folder's stop list and prints each one
// (with its number) once the list has answered that it was new, until it is killed.
#include <string>
#include <unistd.h>

#include "lists/stop_list.h"

namespace {

std::string address(long i) {
    std::string text = "http://img" + std::to_string(i % 7) + ".example.net/pictures/" +
                       std::to_string(i) + "/" + std::string(60, 'a' + static_cast<char>(i % 26));
    if (i % 50 == 0)
        text += std::string(1, '\0') + "nul"; // a page's "%00", decoded
    return text + ".jpg";
}

void print(long i, const std::string& text) {
    // One write per line: a pipe keeps lines this short whole.
    const std::string line = std::to_string(i) + " " + text + "\n";
    if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ::_exit(3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string folder = argv[1];
    const long first = std::stol(argv[2]);
    const long count = std::stol(argv[3]);
    long stamps = 0;
    lovidar::StopList list(
        [&] { return "https://yandex.ru/images/search?p=" + std::to_string(stamps) + "&text=x"; });
    list.openStopList(folder);
    // Addresses printed by earlier runs must all be known now.
    for (long i = first >= 30 ? first - 30 : 0; i < first + count; ++i) {
        const std::string text = address(i);
        if (list.checkStopList(text) == lovidar::StopCheck::New)
            print(i, text);
        if (i % 25 == 24) {
            ++stamps;
            list.stampStopList();
        }
    }
    return 0;
}
