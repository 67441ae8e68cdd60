/*
 * Loads the demo bus configuration and builds the simulated bus from it. It then hooks the bus
 * transcript so that every request an instrument reports is appended to the caller's vector.
 */
#include "demo_bus_helpers.h"

#include <gtest/gtest.h>

#include <QString>
#include <regex>
#include <string_view>

#include "sim/bus_config.h"

namespace sim = trivalon::sim;

bool BuildDemoBus(sim::TSimBus& bus, std::vector<std::string>& requests) {
  sim::TBusConfig config;
  std::string error;
  const bool built = sim::LoadBusConfig(QStringLiteral(TRIVALON_DEMO_BUS), config, error) &&
                     sim::BuildBus(config, bus, error);
  EXPECT_TRUE(built) << error;
  // The lambda holds requests by reference, so the vector must outlive every transcript call the
  // bus makes.
  bus.SetTranscript([&requests](sim::TMillis, std::string_view event) {
    static const std::regex request(R"(request to (\d\d): \"(.*)\")");
    std::smatch match;
    const std::string line(event);
    if (std::regex_search(line, match, request)) {
      requests.push_back(match[1].str() + " " + match[2].str());
    }
  });
  return built;
}
