// The reader of today's page state as it was built on nlohmann-json's SAX parser, with the
// entity decoder it used: the oracle the faster reader must agree with, kept for fuzzing only.
#pragma once

#include "extract/results_parser.h"
#include "extract/serp_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace lovidar::reference {

std::string decodeHtmlEntities(std::string_view text);
std::optional<SerpState> readSerpState(std::string_view stateJson);
void parseSerpStatePage(std::string_view pageText, const PageSinks& sinks);

} // namespace lovidar::reference
