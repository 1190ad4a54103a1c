// The command line's words for a list file that could not be read or saved.
#include "cli/list_failure_text.h"

#include <cstring>

#include "lists/list_file_error.h"

namespace lovidar {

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

const char* listLossText(ListLoss loss) {
    switch (loss) {
    case ListLoss::FolderMemory:
        return "The folder will forget the addresses of this run.";
    case ListLoss::CollectedAddresses:
        return "The addresses of this run are not in it.";
    case ListLoss::FirstLine:
        break;
    }
    return "Its first line does not name this run's search address; no address the folder "
           "remembers is lost with it.";
}

} // namespace lovidar
