// Makes sure the save folder of a run exists (creating it with its parents) and is not in use
// by another copy of the program and, when both hold, has the stop list and the URL-only
// export load their files from it.
#pragma once

#include <functional>
#include <string>

#include "lists/folder_lock.h"
#include "platform/system_files.h"

namespace lovidar {

class MessageBoxService;
class StopList;
class UrlExport;

// On failure, `error` (when given) receives why, as an errno value.
bool createFolders(const std::string& path, int* error = nullptr);

// Why a run could not use its save folder.
struct FolderProblem {
    enum class Kind { NoFolder, Busy };
    Kind kind;
    std::string text;   // the error box's text
    std::string folder; // the save folder text
    int error = 0;      // NoFolder: why, as an errno value
};

class SaveFolder {
public:
    static constexpr const char* kNoFolderText = "Нет папки сохранения и не удалось её создать!";
    static constexpr const char* kBusyText = "Папка уже занята другой копией программы";
    static constexpr const char* kErrorCaption = "Ошибка";

    // folderText: the save folder field's text exactly as typed, read at every preparation.
    SaveFolder(std::function<std::string()> folderText, MessageBoxService& messages,
               StopList& stopList, UrlExport& urlExport);

    // Told of a problem instead of the error box (the command line says more than the box).
    void setProblemReport(std::function<void(const FolderProblem&)> report) {
        m_problemReport = std::move(report);
    }

    // Also locks the folder; it stays locked until releaseFolder, the next preparation of
    // another folder, or the end of the program.
    void prepareSaveFolder();
    bool saveFolderReady() const { return m_ready; }

    // No run writes into the folder any more: other copies may use it.
    void releaseFolder() { m_lock.release(); }
    bool holdsFolder() const { return m_lock.held(); }

private:
    void fail(const FolderProblem& problem);

    std::function<std::string()> m_folderText;
    MessageBoxService& m_messages;
    StopList& m_stopList;
    UrlExport& m_urlExport;
    std::function<void(const FolderProblem&)> m_problemReport;
    FolderLock m_lock;
    bool m_ready = false;
};

} // namespace lovidar
