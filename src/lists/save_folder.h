// Makes sure the save folder of a run exists (creating it with its parents) and is not in use
// by another copy of the program and, when both hold, has the stop list and the URL-only
// export load their files from it. Holds the locks of the folders that runs write into.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lists/folder_lock.h"
#include "platform/system_files.h"

namespace lovidar {

class StopList;
class UrlExport;

// On failure, `error` (when given) receives why, as an errno value.
bool createFolders(const std::string& path, int* error = nullptr);

// Why a run could not use its save folder, or (Unlocked) what it should know about it.
struct FolderProblem {
    enum class Kind { NoFolder, Busy, ListUnreadable, Unlocked };
    Kind kind;
    std::string folder; // the save folder text
    int error = 0;      // why, as an errno value (ListUnreadable: or a list refusal)
    std::string file;   // ListUnreadable: the list file's path
};

class SaveFolder {
public:
    // folderText: the save folder field's text exactly as typed, read at every preparation.
    SaveFolder(std::function<std::string()> folderText, StopList& stopList, UrlExport& urlExport);
    ~SaveFolder();

    // Told of each problem as it happens: the window shows it in its error box, the command
    // line on standard error.
    void setProblemReport(std::function<void(const FolderProblem&)> report) {
        m_problemReport = std::move(report);
    }
    // Told when a preparation has made the folder ready and the lists are open.
    void setReadyReport(std::function<void()> report) { m_readyReport = std::move(report); }

    // Also locks the folder; it stays locked until no run writes into it (releaseIdleFolders)
    // or the program ends. A folder that cannot be locked at all (no locks on its file system)
    // is said once and used all the same. A list file there that cannot be read stops the run.
    void prepareSaveFolder();
    bool saveFolderReady() const { return m_ready; }

    // A download into the folder prepared last starts: that folder stays locked until it ends,
    // also when later runs go into other folders. Answers what to hand endDownload.
    int beginDownload();
    void endDownload(int folderKey);
    // Gives every folder that no download uses back to other copies (the one prepared last
    // too unless `keepLast`).
    void releaseIdleFolders(bool keepLast = false);
    bool holdsFolder() const { return !m_held.empty(); }
    bool holdsFolder(const std::string& path) const;

private:
    struct HeldFolder;

    bool lockFolder(const std::string& folder);
    bool openLists(const std::string& folder);
    void fail(const FolderProblem& problem);
    void tell(const FolderProblem& problem);

    std::function<std::string()> m_folderText;
    StopList& m_stopList;
    UrlExport& m_urlExport;
    std::function<void(const FolderProblem&)> m_problemReport;
    std::function<void()> m_readyReport;
    std::vector<HeldFolder> m_held;
    int m_lastKey = 0;
    int m_currentKey = 0; // the folder prepared last; 0 when it is not locked
    std::set<std::string> m_toldUnlocked;
    bool m_ready = false;
};

} // namespace lovidar
