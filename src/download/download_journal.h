// The save folder's journal of its running downloads, ".lovidar-journal": each download's
// temporary file (with the identity of the file it created) and address. It is there while
// downloads run, or after a crash; the next run into the folder reads it, removes exactly the
// cut files it names and forgets their addresses, so that they are fetched whole again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/journal_file.h"
#include "net/target_file.h"

namespace lovidar {

class DownloadJournal {
public:
    static constexpr const char* kFileName = ".lovidar-journal";

    DownloadJournal();
    // Journals with downloads still open in them stay on disk for the next run.
    ~DownloadJournal();
    DownloadJournal(const DownloadJournal&) = delete;
    DownloadJournal& operator=(const DownloadJournal&) = delete;

    // Main thread, before the address is recorded in the stop list: a download of `address`
    // into the temporary file `partPath` begins. Its folder's journal is opened with the first.
    void begin(const std::string& partPath, const std::string& address);
    // Any thread: the download has created its temporary file, and this is the file.
    void created(const std::string& partPath, const FileIdentity& identity);
    // Main thread: the download's file is gone or has its final name, and its address is
    // known or forgotten as it should be. Noted with the next beginning; with the last download
    // of a folder its journal goes.
    void end(const std::string& partPath);
    // Downloads begun and not yet ended.
    std::size_t openCount() const;

    // After a crash: reads the journal left in the folder of `folderText` (unless a run that
    // is still going holds it), removes the temporary files it names that are still the files
    // that run created, hands the addresses of the downloads that left no picture to `forget`,
    // and then removes the journal. A journal that is a link, another user's or not in our
    // format is left alone.
    void recover(const std::string& folderText,
                 const std::function<void(const std::vector<std::string>&)>& forget);

private:
    struct Folder {
        JournalFile file;
        std::size_t open = 0;
        // It held downloads of an earlier run that were never recovered: it stays for the next
        // run into the folder, which recovers them.
        bool inherited = false;
        std::string pending; // lines that go with the next write
    };

    struct Running {
        Folder* folder;
        int count; // downloads of this temporary name (an empty address repeats the last name)
    };

    mutable std::mutex m_lock;
    std::map<std::string, std::unique_ptr<Folder>> m_folders; // by folder text
    std::map<std::string, Running> m_downloads;               // by temporary file path
};

} // namespace lovidar
