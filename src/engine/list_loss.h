// What a list file that could not be saved takes with it; each front end words it.
#pragma once

#include <string_view>

namespace lovidar {

enum class ListLoss {
    FolderMemory,       // stopurls.txt: the folder forgets the addresses of this run
    CollectedAddresses, // urls.txt of a run that collects addresses: they are not in it
    FirstLine,          // urls.txt of a download run: only its first line, a note for the user
};

// `path`: the list file's; `onlyUrls`: the run collects addresses and downloads nothing.
ListLoss listLoss(std::string_view path, bool onlyUrls);

} // namespace lovidar
