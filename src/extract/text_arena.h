// Texts kept as long as their arena lives, copied into a few large blocks: a page state keeps
// hundreds of short decoded texts, which an allocation each would make costly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace lovidar {

class TextArena {
public:
    // A copy of `text` that never moves, also when the arena does.
    std::string_view keep(std::string_view text) {
        if (text.size() > m_left) {
            const std::size_t size = std::max(kBlockSize, text.size());
            m_blocks.emplace_back(new char[size]);
            m_next = m_blocks.back().get();
            m_left = size;
        }
        if (!text.empty()) {
            std::memcpy(m_next, text.data(), text.size());
        }
        const std::string_view kept(m_next, text.size());
        m_next += text.size();
        m_left -= text.size();
        return kept;
    }

private:
    static constexpr std::size_t kBlockSize = 16 * 1024;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

} // namespace lovidar
