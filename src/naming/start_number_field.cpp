// The start number field "Начать с:": digits only, resetting the file number counter.
#include "naming/start_number_field.h"

#include <algorithm>
#include <limits>

namespace lovidar {

StartNumberField::StartNumberField(FileNumberCounter& counter) : m_counter(counter) {}

void StartNumberField::userChanged(std::string text, int caret) {
    // The view may report the text we just gave it as a change of its own.
    if (m_showing)
        return;
    if (text.empty()) {
        m_text = "0";
        m_caret = 1;
        show();
        return;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        show();
        return;
    }
    m_text = std::move(text);
    m_caret = caret;
    m_counter.reset(startNumber());
}

std::int64_t StartNumberField::digitsValue(std::string_view digits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            continue;
        const int digit = c - '0';
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

void StartNumberField::show() {
    if (!m_view)
        return;
    m_showing = true;
    m_view->showText(m_text, m_caret);
    m_showing = false;
}

} // namespace lovidar
