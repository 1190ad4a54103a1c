// Where a picture's body goes: held until it shows a picture, then into its target file, with
// the size cap, the minimum size and the format's end checked on the way.
#include "net/picture_sink.h"

#include "net/picture_signature.h"

namespace lovidar {

PictureSink::PictureSink(HttpOutcome& outcome, const TransferLimits& limits,
                         const std::optional<PictureSize>& minimumSize)
    : m_outcome(outcome), m_limits(limits), m_minimumSize(minimumSize) {}

void PictureSink::open(std::string fileName) {
    m_fileName = std::move(fileName);
}

PictureSink::Failure PictureSink::refusal(std::uint64_t received, std::string_view part) {
    if (received + part.size() > m_limits.maxFileBytes) {
        return Failure::TooLargePicture; // what the file holds goes with it
    }
    if (showsTooSmall(part)) {
        return Failure::TooSmall; // the rest of the picture is never fetched
    }
    return Failure::None;
}

void PictureSink::hold(std::string_view part) {
    m_held.append(part);
}

PictureSink::Failure PictureSink::deliver(bool refused) {
    // File mode writes each delivery at once, not each part; the parts taken so far reach the
    // file, so that it always holds what the progress notices reported.
    if (m_writing) {
        const Failure failure = keepInFile(m_held);
        m_held.clear();
        return failure;
    }
    return refused ? Failure::None : sniff(false);
}

// Decides from the leading bytes held so far; a picture's file is created and they go into it.
PictureSink::Failure PictureSink::sniff(bool complete) {
    switch (pictureSignature(m_held, complete)) {
    case PictureSignature::NeedMore:
        return Failure::None;
    case PictureSignature::NotPicture:
        // Compressed SVG is not taken: its end could not be checked on the way.
        m_outcome.gzipBody = m_held.starts_with("\x1F\x8B");
        return Failure::NotPicture;
    case PictureSignature::Picture:
        break;
    }
    switch (m_file.create(m_fileName)) {
    case TargetFile::Created::Yes:
        m_writing = true;
        break;
    case TargetFile::Created::NameTaken:
        return Failure::NameTaken;
    case TargetFile::Created::Failed:
        m_outcome.systemError = m_file.error();
        return Failure::FileError;
    }
    const Failure failure = keepInFile(m_held);
    m_held.clear();
    return failure;
}

PictureSink::Failure PictureSink::keepInFile(std::string_view data) {
    m_end.take(data);
    if (m_file.write(data)) {
        return Failure::None;
    }
    m_outcome.systemError = m_file.error();
    return Failure::FileError;
}

// Whether the body so far, ending with `part`, shows a picture below the minimum size.
bool PictureSink::showsTooSmall(std::string_view part) {
    if (!m_minimumSize || m_header.state() != PictureHeaderSize::State::NotYetKnown ||
        m_header.feed(part) != PictureHeaderSize::State::Known) {
        return false;
    }
    const PictureSize size = m_header.size();
    m_outcome.pictureSize = size;
    return size.width < m_minimumSize->width || size.height < m_minimumSize->height;
}

// A picture counts only when its format's end has arrived.
PictureSink::Failure PictureSink::finish(bool endMarked) {
    if (!m_writing) {
        const Failure failure = sniff(true);
        if (failure != Failure::None || !m_writing) {
            return failure;
        }
    }
    m_outcome.pictureFormat = m_end.format();
    switch (m_end.verdict(endMarked)) {
    case PictureEnd::Verdict::Whole:
        return Failure::None;
    case PictureEnd::Verdict::Broken:
        return Failure::NotPicture;
    case PictureEnd::Verdict::Short:
        // Libcurl drops bytes past a Content-Length: a body whose length was met ends short
        // for good; one ended by a closed connection may come whole when asked again.
        return endMarked ? Failure::Unfinished : Failure::CutOff;
    }
    return Failure::NotPicture;
}

void PictureSink::close(bool keep) {
    // A stopped download keeps what it received; any other failure keeps nothing.
    if (keep) {
        m_outcome.fileKept = m_file.created();
        m_file.close();
    } else {
        m_file.remove();
    }
}

} // namespace lovidar
