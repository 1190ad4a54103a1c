// What becomes of each whole picture in a folder that keeps no picture twice by content, and
// the record of where each kept picture came from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/download_dispatcher.h"
#include "download/download_outcome.h"
#include "lists/metadata_log.h"
#include "lists/noted_list_file.h"
#include "lists/picture_hashes.h"

namespace lovidar {

class PictureKeeper {
public:
    struct Parts {
        std::function<std::string()> page;  // the results page's address
        std::function<std::string()> query; // the words searched for; empty: none
    };
    explicit PictureKeeper(Parts parts);

    // None: pictures are not compared.
    void setUnique(std::optional<UniqueMode> mode) { m_unique = mode; }
    void setMetadata(bool on) { m_metadata = on; }
    void setDigester(PictureHashes::Digester digest) { m_digest = std::move(digest); }
    void setSizeReader(PictureHashes::SizeReader sizeOf) { m_sizeOf = std::move(sizeOf); }
    void setSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_saveFailed = std::move(report);
    }
    // Whether whole pictures are read at all.
    bool active() const { return m_unique.has_value() || m_metadata; }

    // A run's folder is ready: its files are read (once per folder), and with comparisons on,
    // the hashes are brought up to date with the folder, telling `progress` (hashed, to hash)
    // and ending early when `stop` says so. False with the file that could not be read.
    struct Unreadable {
        std::string path;
        int error = 0;
    };
    std::optional<Unreadable> folderReady(const std::string& folder,
                                          const std::function<void(int, int)>& progress,
                                          const std::function<bool()>& stop);

    // On the main thread, of a whole picture whose outcome carries its digest: removes it
    // again when the folder holds it already (outcome.duplicateOf), or removes the near copies
    // it replaces (outcome.replaced); records a kept one.
    void pictureWhole(const DownloadEntry& entry, DownloadOutcome& outcome);

private:
    void saved(bool ok, const std::string& path, int error);
    // A save of the records file that took out lines.
    void logSaved(bool ok);
    // Whether the file under `name` still shows the stamp its line holds.
    bool lineHolds(const std::string& name);
    // Reads the file under `name` again and knows it as it is now; a name whose file is gone
    // joins `gone`.
    void readAgain(const std::string& name, std::vector<std::string>& gone);

    Parts m_parts;
    std::optional<UniqueMode> m_unique;
    bool m_metadata = false;
    PictureHashes::Digester m_digest;
    PictureHashes::SizeReader m_sizeOf;
    std::function<void(const ListSaveFailure&)> m_saveFailed;
    std::optional<std::string> m_folder; // the folder whose files are open
    PictureHashes m_hashes;
    MetadataLog m_log;
};

} // namespace lovidar
