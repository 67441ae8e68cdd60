#include "sim/faults.h"

#include <array>
#include <utility>

namespace trivalon::sim {

namespace {

constexpr std::array<std::pair<TFaultKind, std::string_view>, 10> kKindNames{{
    {TFaultKind::NakRequest, "nak"},
    {TFaultKind::NoAck, "no-ack"},
    {TFaultKind::NoReply, "no-reply"},
    {TFaultKind::CorruptBcc, "corrupt-bcc"},
    {TFaultKind::NoBlockCheck, "no-bcc"},
    {TFaultKind::BreakOff, "break-off"},
    {TFaultKind::StackedStx, "stacked-stx"},
    {TFaultKind::LoseByte, "lose-byte"},
    {TFaultKind::CorruptByte, "corrupt-byte"},
    {TFaultKind::Reply, "reply"},
}};

}  // namespace

std::string_view FaultKindName(TFaultKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) {
      return name;
    }
  }
  return "?";
}

bool FaultKindFromName(std::string_view name, TFaultKind& kind) {
  for (const auto& [k, n] : kKindNames) {
    if (n == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool TFaultPlan::Strike(TFaultKind kind, std::string_view command, const TFaultRule** struck) {
  for (auto& rule : Rules) {
    if (rule.Kind != kind || rule.Count == 0) {
      continue;
    }
    if (!rule.Command.empty() && rule.Command != command) {
      continue;
    }
    if (rule.Skip > 0) {
      // Skipped occasions draw nothing: where a rule starts striking does
      // not depend on the seed.
      --rule.Skip;
      continue;
    }
    if (rule.Probability < 1.0) {
      // Draw only for probabilistic rules so that counted rules never shift
      // the random sequence of the others.
      std::uniform_real_distribution<double> draw(0.0, 1.0);
      if (draw(Random) >= rule.Probability) {
        continue;
      }
    }
    if (rule.Count > 0) {
      --rule.Count;
    }
    if (struck != nullptr) {
      *struck = &rule;
    }
    return true;
  }
  return false;
}

}  // namespace trivalon::sim
