// The start number field "Начать с:": digits only; each text the user enters and the field
// accepts resets the file number counter to it. The window's edit mirrors this model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "naming/file_number_counter.h"

namespace lovidar {

class StartNumberFieldView {
public:
    virtual ~StartNumberFieldView() = default;
    // A change the field makes itself: its text becomes `text` with the caret at `caret`.
    virtual void showText(const std::string& text, int caret) = 0;
};

class StartNumberField {
public:
    // Starts with the text "1" (caret after it); the counter is not touched.
    explicit StartNumberField(FileNumberCounter& counter);

    void setView(StartNumberFieldView* view) { m_view = view; }

    // The user changed the text (typing, pasting, deleting); `caret` is where the caret is now.
    // Digits only: accepted, remembered with the caret, and the counter is reset to them.
    // Empty: the field shows "0" and remembers it. Anything else: the last accepted text and
    // caret come back. Reports that arrive while the field shows its own change are ignored.
    void userChanged(std::string text, int caret);

    const std::string& text() const { return m_text; }
    int caret() const { return m_caret; }

    // The start number: the field's digits in decimal. A number past the largest signed 64-bit
    // value counts as that value.
    std::int64_t startNumber() const { return digitsValue(m_text); }

    static std::int64_t digitsValue(std::string_view digits);

private:
    void show();

    FileNumberCounter& m_counter;
    StartNumberFieldView* m_view = nullptr;
    std::string m_text = "1";
    int m_caret = 1;
    bool m_showing = false;
};

} // namespace lovidar
