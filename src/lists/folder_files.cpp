// The regular files of a folder, listed by std::filesystem on names in the tool's code page.
#include "lists/folder_files.h"

#include <filesystem>
#include <system_error>

#include "platform/fs_path.h"
#include "platform/path_text.h"

namespace lovidar {

std::optional<std::unordered_set<std::string>> regularFileNames(const std::string& folder) {
    std::unordered_set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(fsPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        // A link or a FIFO that someone put there is no file of ours.
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
            names.insert(pathText(it->path().filename()));
    }
    if (error)
        return std::nullopt;
    return names;
}

} // namespace lovidar
