#pragma once

// Fault injection of one simulated instrument. A rule names what goes wrong,
// for which command code (empty = every command), how often (Count; -1 =
// without end) and with which probability per occasion; the random draws
// come from a seeded generator so that a run can be repeated. Skip lets the
// first occasions pass untouched, so that a line can fail part way through
// a long run (no ACK from the 200th "gw" on).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace trivalon::sim {

enum class TFaultKind {
  NakRequest,    // reject a correct request with NAK (the command is not executed)
  NoAck,         // ignore a request completely: neither ACK nor NAK
  NoReply,       // acknowledge and execute, but stay silent on every poll
  CorruptBcc,    // send a reply block with a wrong block check character
  NoBlockCheck,  // send a reply block without block check character
  BreakOff,      // stop a reply after Param blocks, in the middle of the next one
  StackedStx,    // start a further block after the last one of a reply was acknowledged
  LoseByte,      // drop a byte on its way to the master
  CorruptByte,   // flip a bit of a byte on its way to the master
  Reply,         // acknowledge and execute, but answer with Text in one well-formed block
};

struct TFaultRule {
  TFaultKind Kind = TFaultKind::NakRequest;
  std::string Command;  // two lower-case letters, empty for all
  int Count = 1;        // occasions left; -1 = unlimited
  double Probability = 1.0;
  int Param = 0;
  std::string Text = {};  // the reply of Reply
  int Skip = 0;           // occasions still to pass before the rule may strike
};

// Names used in the configuration and on the control interface.
std::string_view FaultKindName(TFaultKind kind);
bool FaultKindFromName(std::string_view name, TFaultKind& kind);

class TFaultPlan {
 public:
  explicit TFaultPlan(uint64_t seed = 1) : Random(seed) {}

  void Add(const TFaultRule& rule) { Rules.push_back(rule); }
  void Clear() { Rules.clear(); }
  void Reseed(uint64_t seed) { Random.seed(seed); }
  const std::vector<TFaultRule>& AllRules() const { return Rules; }

  // Whether a fault of this kind strikes now for the command code; a rule
  // that strikes uses up one occasion. An occasion is one call for the
  // rule's kind and command: a request (nak, no-ack, no-reply, reply,
  // break-off), a reply block (corrupt-bcc, no-bcc), a reply's end
  // (stacked-stx) or a byte (lose-byte, corrupt-byte). While a rule has
  // skips left an occasion only uses one of them and passes on to the next
  // rule. The rule that struck is handed back through `struck` (its
  // parameter, its text).
  bool Strike(TFaultKind kind, std::string_view command, const TFaultRule** struck = nullptr);

 private:
  std::vector<TFaultRule> Rules;
  std::mt19937_64 Random;
};

}  // namespace trivalon::sim
