// File names that Windows can create, whatever an address brings into them.
#include "naming/windows_name.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

using namespace std::string_literals;

TEST(WindowsNameTest, RefusedCharactersDevicesAndTrailingDotsBecomeUnderscores) {
    const struct {
        std::string name, safe;
    } cases[] = {
        {"01.jpg", "01.jpg"},
        {"03. a<b>c:d\"e|f?g*h.jpg", "03. a_b_c_d_e_f_g_h.jpg"},
        {"04. a/b\\c.png", "04. a_b_c.png"},
        {"05. tab\there\x01.gif"s, "05. tab_here_.gif"},
        {"CON", "_"},
        {"con.jpg", "_.jpg"},
        {"Nul .txt.jpg", "_.txt.jpg"},
        {"COM1.png", "_.png"},
        {"lpt9", "_"},
        {"COM0.png", "COM0.png"}, // not a device
        {"CONSOLE.jpg", "CONSOLE.jpg"},
        {"01. CON.jpg", "01. CON.jpg"}, // the device must be the whole stem
        {"26.", "26_"},
        {"07. name ", "07. name_"},
        {"\xCA\xEE\xF2.jpg", "\xCA\xEE\xF2.jpg"}, // Cyrillic in Windows-1251 stays
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowsSafeName(c.name), c.safe) << c.name;
}

} // namespace
} // namespace lovidar
