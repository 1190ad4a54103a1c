// Makes sure the save folder of a run exists (creating it with its parents) and, when it
// does, has the stop list and the URL-only export load their files from it.
#pragma once

#include <functional>
#include <string>

namespace lovidar {

class MessageBoxService;
class StopList;
class UrlExport;

enum class PathKind { Missing = 0, Folder = 1, OtherFile = 2 };

PathKind pathKind(const std::string& path);
bool createFolders(const std::string& path);

class SaveFolder {
public:
    // folderText: the save folder field's text exactly as typed, read at every preparation.
    SaveFolder(std::function<std::string()> folderText, MessageBoxService& messages,
               StopList& stopList, UrlExport& urlExport);

    void prepareSaveFolder();
    bool saveFolderReady() const { return m_ready; }

private:
    std::function<std::string()> m_folderText;
    MessageBoxService& m_messages;
    StopList& m_stopList;
    UrlExport& m_urlExport;
    bool m_ready = false;
};

} // namespace lovidar
