// The service's answers to an uploaded picture, read with the JSON pull scanner: only the
// members on the way to the search id are kept.
#include "search/upload_answer.h"

#include <algorithm>

#include "extract/json_scanner.h"
#include "extract/percent_decode.h"
#include "net/wire_address.h"
#include "search/search_query.h"

namespace lovidar {

namespace {

using Kind = JsonScanner::Kind;

// An id or an address as the service writes them: printable ASCII without spaces, of a sane
// length. Anything else is no value the tool should put into an address.
bool plainValue(std::string_view text) {
    return !text.empty() && text.size() <= 4096 &&
           std::all_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte > 0x20 && byte < 0x7F;
           });
}

std::string pictureAddressOf(std::string_view text) {
    std::string address(text);
    if (address.starts_with("//"))
        address.insert(0, "https:");
    return plainValue(address) && isWebAddress(address) ? address : std::string();
}

// A string member's value, or nothing when the value is no string (it is passed over).
std::string readText(JsonScanner& json, std::string& buffer) {
    if (json.peek() != Kind::String) {
        json.skipValue();
        return {};
    }
    return std::string(json.readString(buffer));
}

// Calls `member(name)` for each member of the object that comes next; `member` reads the
// value or answers false to have it passed over. Anything but an object is passed over.
template <typename Member> void readObject(JsonScanner& json, Member member) {
    if (json.peek() != Kind::Object) {
        json.skipValue();
        return;
    }
    if (!json.enterObject())
        return;
    do {
        const std::string name(json.key());
        if (!member(name))
            json.skipValue();
    } while (json.nextMember());
}

UploadAnswer searchOf(const std::string& cbirId, std::string_view pictureAddress) {
    UploadAnswer answer;
    if (plainValue(cbirId)) {
        answer.kind = UploadAnswer::Kind::Search;
        answer.cbirId = cbirId;
        answer.pictureAddress = pictureAddressOf(pictureAddress);
    }
    return answer;
}

// One block's params: the id and the copy, or the older ready query.
UploadAnswer readParams(JsonScanner& json, std::string& buffer) {
    std::string cbirId, original, query;
    readObject(json, [&](const std::string& name) {
        if (name == "cbirId")
            cbirId = readText(json, buffer);
        else if (name == "originalImageUrl")
            original = readText(json, buffer);
        else if (name == "url")
            query = readText(json, buffer);
        else
            return false;
        return true;
    });
    if (!cbirId.empty())
        return searchOf(cbirId, original);
    // "cbir_id=…&rpt=imageview&url=…": read as a query of the results page (also when it
    // comes with the page's path).
    const std::string asAddress = query.find('?') != std::string::npos ? query : "?" + query;
    return searchOf(queryParameter(asAddress, "cbir_id"), queryParameter(asAddress, "url"));
}

} // namespace

UploadAnswer readFormUploadAnswer(std::string_view body) {
    JsonScanner json(body);
    std::string buffer;
    std::string type;
    UploadAnswer found;
    readObject(json, [&](const std::string& name) {
        if (name == "type") {
            type = readText(json, buffer);
        } else if (name == "blocks" && json.peek() == Kind::Array) {
            if (json.enterArray()) {
                do {
                    if (found.kind == UploadAnswer::Kind::Search) {
                        json.skipValue();
                        continue;
                    }
                    readObject(json, [&](const std::string& member) {
                        if (member != "params" || found.kind == UploadAnswer::Kind::Search)
                            return false;
                        found = readParams(json, buffer);
                        return true;
                    });
                } while (json.nextElement());
            }
        } else {
            return false;
        }
        return true;
    });
    // A cut or spoilt answer is no answer, whatever its start held.
    if (!json.finish())
        return {};
    if (type == "captcha")
        found = UploadAnswer{UploadAnswer::Kind::Captcha, {}, {}};
    return found;
}

UploadAnswer readRawUploadAnswer(std::string_view body) {
    JsonScanner json(body);
    std::string buffer;
    std::string type, cbirId, original;
    readObject(json, [&](const std::string& name) {
        if (name == "type") {
            type = readText(json, buffer);
        } else if (name == "cbir_id") {
            cbirId = readText(json, buffer);
        } else if (name == "sizes") {
            readObject(json, [&](const std::string& size) {
                if (size != "orig")
                    return false;
                readObject(json, [&](const std::string& member) {
                    if (member != "path")
                        return false;
                    original = readText(json, buffer);
                    return true;
                });
                return true;
            });
        } else {
            return false;
        }
        return true;
    });
    if (!json.finish())
        return {};
    if (type == "captcha")
        return UploadAnswer{UploadAnswer::Kind::Captcha, {}, {}};
    return searchOf(cbirId, original);
}

std::string uploadedPictureSearchAddress(std::string_view base, std::string_view cbirId,
                                         std::string_view pictureAddress) {
    std::string address = std::string(base) +
                          "/images/search?p=0&cbir_id=" + percentEncode(cbirId) + "&rpt=imageview";
    if (!pictureAddress.empty())
        address += "&url=" + percentEncode(pictureAddress);
    return address;
}

bool isServiceCopy(std::string_view address, std::string_view pictureAddress) {
    if (pictureAddress.empty())
        return false;
    if (address == pictureAddress)
        return true;
    // "https://host/get-images-cbir/1750003/3b0v…/orig": the folder after the host holds at
    // least three levels, so that it is this picture's own and not the host's.
    const std::size_t host = pictureAddress.find("://");
    const std::size_t path =
        pictureAddress.find('/', host == std::string_view::npos ? 0 : host + 3);
    const std::size_t last = pictureAddress.rfind('/');
    if (path == std::string_view::npos || last <= path ||
        pictureAddress.find('?') != std::string_view::npos)
        return false;
    const std::string_view folder = pictureAddress.substr(0, last + 1);
    const auto levels =
        std::count(folder.begin() + static_cast<std::ptrdiff_t>(path), folder.end(), '/');
    return levels >= 4 && address.starts_with(folder);
}

} // namespace lovidar
