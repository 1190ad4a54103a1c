// The candidate addresses of one picture of a page state, collected best first: the first
// is its address, the others its alternates.
#pragma once

#include "extract/results_parser.h"
#include "extract/serp_state_model.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lovidar::serp {

// One picture's candidates, collected best first.
class Candidates {
public:
    // `offers`: how many texts may be offered; the kept texts never move while they are
    // collected.
    explicit Candidates(std::size_t offers) {
        m_kept.reserve(2 * offers);
        m_sizes.reserve(2 * offers);
    }

    // An address holding "&amp;" is offered as a browser reads it, then as it stands.
    void offer(std::string_view text, const Size& w = {}, const Size& h = {});

    // The first candidate is the address, the others its alternates; candidates that hold
    // control bytes are only told of. Nothing when no candidate is left.
    std::optional<PageImage> take(const PageSinks& sinks);

private:
    void offerAsItStands(std::string_view text, const Size& w, const Size& h);

    // A picture has a handful of candidates, compared one by one; one with many gets an
    // index.
    bool repeated(const std::string& address);

    std::vector<std::string> m_kept;
    std::vector<std::pair<Size, Size>> m_sizes; // each kept address's width and height, if given
    std::optional<std::unordered_set<std::string_view>> m_index;
};

} // namespace lovidar::serp
