/*
 * Forwards each query to the link at one instrument address and copies the reply or block text at
 * once, clearing it on failure.
 */
#include "protocols/measurement_queries.h"

#include "comm/link.h"
#include "common/reply_buffer.h"

bool TLinkQueries::Query(std::string_view command) {
  const bool ok = link_.QueryCommand(address_, command);
  reply_ = ok ? ReplyText() : std::string();
  return ok;
}

std::string TLinkQueries::Reply() const {
  return reply_;
}

int TLinkQueries::NextBlock() {
  const int result = link_.ReceiveNextBlock();
  reply_ = result == 1 ? ReplyText() : std::string();
  return result;
}
