// The stop list holds the folder's memory; urls.txt holds it only in a run that collects.
#include "engine/list_loss.h"

namespace lovidar {

ListLoss listLoss(std::string_view path, bool onlyUrls) {
    if (path.ends_with("stopurls.txt"))
        return ListLoss::FolderMemory;
    return onlyUrls ? ListLoss::CollectedAddresses : ListLoss::FirstLine;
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

const char* listLossTextRu(ListLoss loss) {
    switch (loss) {
    case ListLoss::FolderMemory:
        return "Папка забудет адреса этой закачки!";
    case ListLoss::CollectedAddresses:
        return "Адресов этой закачки в нём нет!";
    case ListLoss::FirstLine:
        break;
    }
    return "В его первой строке нет адреса поиска этой закачки; из адресов, которые помнит "
           "папка, ничего не потеряно.";
}

} // namespace lovidar
