// The reader of today's page state as it was built on nlohmann-json's SAX parser, with the
// entity decoder it used: the oracle the faster reader must agree with, kept for fuzzing only.
// It reads what the program reads, written plainly: JSON.parse's leniency as a text pass
// before nlohmann-json, a search by picture, "&amp;" read as "&", at most 64 copies a result,
// and the state attribute's name in any case with white space around "=".
#pragma once

#include "extract/results_parser.h"
#include "extract/serp_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace lovidar::reference {

std::string decodeHtmlEntities(std::string_view text);
std::optional<SerpState> readSerpState(std::string_view stateJson);
// True when a state that mentions "serpList" before the one delivered was no JSON.
bool parseSerpStatePage(std::string_view pageText, const PageSinks& sinks);

} // namespace lovidar::reference
