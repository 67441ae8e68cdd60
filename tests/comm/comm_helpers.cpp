/*
 * Builds byte strings for the link tests and runs a scripted instrument on a pseudo-terminal.
 * TPtyInstrument opens the master side raw and starts a thread that answers accumulated writes by
 * the script, one line after another.
 */
#include "comm_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "comm/link_machine.h"

std::string Hex(std::string_view bytes) {
  std::string text;
  char part[4];
  for (const char c : bytes) {
    // Casting to unsigned char keeps bytes above 0x7F at two digits, so 0xFC prints as "FC".
    std::snprintf(part, sizeof part, "%02X", static_cast<unsigned char>(c));
    if (!text.empty()) {
      text.push_back(' ');
    }
    text += part;
  }
  return text;
}

std::string Byte(uint8_t value) {
  return std::string(1, static_cast<char>(value));
}

std::string ReplyBlock(std::string_view text, bool withBcc) {
  std::string block = Byte(kStx);
  block += text;
  block += Byte(kEtx);
  if (withBcc) {
    // The check covers the text and ETX but not STX, hence substr(1).
    block += Byte(BlockCheck(block.substr(1)));
  }
  return block;
}

TPtyInstrument::TPtyInstrument(TScript script) : script_(std::move(script)) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On failure slave_ stays empty and no thread starts; the destructor still closes a master that
  // was opened.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    return;
  }
  slave_ = ::ptsname(master_);
  termios tio{};
  ::tcgetattr(master_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(master_, TCSANOW, &tio);
  thread_ = std::thread([this] { Run(); });
}

TPtyInstrument::~TPtyInstrument() {
  // Set before join so Run leaves its loop within one 10 ms poll.
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  if (master_ >= 0) {
    ::close(master_);
  }
}

void TPtyInstrument::Run() {
  // Caps the thread at ten seconds even if stop_ is never set.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string pending;
  std::size_t next = 0;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) {
      continue;
    }
    char buffer[256];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    // A write split over several reads accumulates in pending until it equals the whole expected
    // write.
    if (next < script_.size() && pending == script_[next].first) {
      const std::string& answer = script_[next].second;
      if (!answer.empty() && ::write(master_, answer.data(), answer.size()) < 0) {
        return;
      }
      pending.clear();
      // Counted only after the answer was written.
      answered_ = ++next;
    }
  }
}
