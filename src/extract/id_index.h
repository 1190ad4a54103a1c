// The ids of a page state's entities and their places in page order, in one flat table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lovidar::serp {

// Entity ids and their places in page order. Open addressing over one flat table: a state
// may carry a hundred thousand entities, and a map with a node per id misses the cache on
// nearly every look-up.
class IdIndex {
public:
    // The place of `id`: the one it already has, or the next free one (then `added`).
    std::pair<std::size_t, bool> insert(std::string_view id) {
        if (2 * (m_ids.size() + 1) > m_slots.size()) {
            grow();
        }
        const std::size_t hash = std::hash<std::string_view>{}(id);
        Slot& slot = m_slots[slotOf(id, hash)];
        if (slot.place != 0) {
            return {slot.place - 1, false};
        }
        m_ids.push_back(id);
        slot = {hash, m_ids.size()};
        return {slot.place - 1, true};
    }

    std::optional<std::size_t> find(std::string_view id) const {
        if (m_slots.empty()) {
            return std::nullopt;
        }
        const Slot& slot = m_slots[slotOf(id, std::hash<std::string_view>{}(id))];
        return slot.place != 0 ? std::optional(slot.place - 1) : std::nullopt;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t place = 0; // place + 1, 0 when free
    };

    // The slot that holds `id`, or the free one where it belongs; the table is never more
    // than half full, so there is one.
    std::size_t slotOf(std::string_view id, std::size_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.place == 0 || (slot.hash == hash && m_ids[slot.place - 1] == id)) {
                return i;
            }
        }
    }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * m_slots.size()));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.place != 0) {
                std::size_t i = slot.hash & mask;
                while (m_slots[i].place != 0) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = slot;
            }
        }
    }

    std::vector<std::string_view> m_ids; // by place
    std::vector<Slot> m_slots;           // a power of two long
};

} // namespace lovidar::serp
