// The stop list holds the folder's memory; urls.txt holds it only in a run that collects.
#include "engine/list_loss.h"

namespace lovidar {

ListLoss listLoss(std::string_view path, bool onlyUrls) {
    if (path.ends_with("stopurls.txt"))
        return ListLoss::FolderMemory;
    return onlyUrls ? ListLoss::CollectedAddresses : ListLoss::FirstLine;
}

} // namespace lovidar
