// Fuzzes number reading with the page step: any text steps to a plain whole number, or to
// nothing when that number is too long, and plain integers step exactly to the next one.
// The whole input is then stepped as a search address.
#include "search/number_text.h"
#include "search/search_address.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

class LastShown : public lovidar::SearchAddressView {
public:
    void showTextSelected(const std::string& text) override { shown = text; }
    std::string shown;
};

void stepAddress(std::string_view text) {
    lovidar::SearchAddress address("host");
    LastShown view;
    address.setView(&view);
    address.userEdited(std::string(text));
    address.stepPage();
    if (view.shown != address.text())
        std::abort();
    if (text.find("p=") == std::string_view::npos && address.text() != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    stepAddress(text);
    const lovidar::DecimalNumber number = lovidar::readNumber(text);
    if (!number.digits.empty() && (number.digits.front() == '0' || number.digits.back() == '0'))
        std::abort();
    const std::optional<std::string> stepped = lovidar::stepWhole(number);
    if (!stepped)
        return 0;
    const std::string_view whole =
        stepped->starts_with('-') ? std::string_view(*stepped).substr(1) : *stepped;
    if (whole.empty() || whole.size() > lovidar::kMaxWholeDigits ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        (whole.size() > 1 && whole[0] == '0') || *stepped == "-0")
        std::abort();

    std::int64_t plain = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), plain);
    if (error == std::errc() && end == text.data() + text.size() && text.size() <= 18 &&
        *stepped != std::to_string(plain + 1))
        std::abort();
    return 0;
}
