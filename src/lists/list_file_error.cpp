// The wording of list file errors.
#include "lists/list_file_error.h"

#include <cstring>

namespace lovidar {

// Puts a stored list file error into words, here in English and below in Russian. The two negative
// refusals have fixed texts; any other value is taken as an errno number and left to strerror().
std::string listErrorText(int error) {
    switch (error) {
    case kForeignLink:
        return "a symbolic link of another user";
    case kNotRegularFile:
        return "not a regular file";
    default:
        return std::strerror(error);
    }
}

std::string listErrorTextRu(int error) {
    switch (error) {
    case kForeignLink:
        return "символическая ссылка другого пользователя";
    case kNotRegularFile:
        return "не обычный файл";
    default:
        return std::strerror(error);
    }
}

} // namespace lovidar
