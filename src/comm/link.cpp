/*
 * Drives the instrument protocol over a serial port: OpenLink creates and configures a port from
 * the factory and arms the link, Transfer runs the protocol machine through RunSteps and retries
 * on errors, and CloseLink drops the port. Replies reach the shared reply buffer through
 * TWire::Deliver. ProbeAddress and InitialiseProgram talk to the port directly and first tell the
 * machine that the line was disturbed.
 */
#include "comm/link.h"

#include <algorithm>
#include <cctype>

#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// Longest single wait for a reply byte: the machine's time-outs are checked
// at least this often.
constexpr int kInputWaitMs = 10;

}  // namespace

void TLinkUserSettings::SetOmit(std::string_view omit) {
  omit_.assign(omit);
  // Omit is kept in upper case, whatever case the settings hold.
  std::transform(omit_.begin(), omit_.end(), omit_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

bool IsLinkError(int code) {
  // Only results above 3 count as errors.
  return code > 3;
}

QString LinkResultText(int code) {
  switch (code) {
    case kLinkNoError:
      return QStringLiteral("NO ERROR");
    case kLinkNoBlockcheck:
      return QStringLiteral("WARNING: NO BLOCKCHECK");
    case kLinkNoCleanup:
      return QStringLiteral("WARNING: NO CLEANUP (EOT/STX MISSING)");
    case kLinkNotAccepted:
      return QStringLiteral("WARNING: COMMAND NOT ACCEPTED");
    case kLinkBadBlockcheck:
      return QStringLiteral("ERROR: BAD BLOCKCHECK");
    case kLinkTimeOut:
      return QStringLiteral("ERROR: TIME OUT (ETX MISSING)");
    case kLinkNoAnswer:
      return QStringLiteral("ERROR: NO ANSWER (STX MISSING)");
    case kLinkNoResponse:
      return QStringLiteral("ERROR: NO RESPONSE (ACK MISSING)");
    case kLinkStacked:
      return QStringLiteral("ERROR: STACKED COMMAND");
    case kLinkReplyTooLong:
      return QStringLiteral("ERROR: REPLY TOO LONG");
    default:
      return {};
  }
}

void TLink::TWire::Send(std::string_view bytes) {
  link_.port_->Send(bytes);
}

void TLink::TWire::Purge(bool waitForSilence) {
  link_.Purge(waitForSilence);
}

// Every reply the machine delivers replaces the shared reply buffer.
void TLink::TWire::Deliver(std::string_view reply) {
  SetReply(reply);
}

TLink::TLink(TPortFactory portFactory, IUserPrompts& prompts, TTickClock& clock)
    : portFactory_(std::move(portFactory)), prompts_(prompts), clock_(clock) {}

TLink::~TLink() {
  if (port_) {
    port_->SetActive(false);
  }
}

void TLink::SetRecorder(ITrafficRecorder* recorder) {
  recorder_ = recorder;
  if (port_) {
    port_->SetRecorder(recorder);
  }
}

void TLink::ConfigureLink(const TLinkConfig& config) {
  // Only stored; OpenLink and SetLinkBaud read it, so a change reaches the line at the next open.
  config_ = config;
}

void TLink::PublishSampleMode(int mode) {
  if (settings_ != nullptr) {
    settings_->SetSampleMode(mode);
  }
}

bool TLink::OpenLink(int retries, int mode) {
  if (LinkOpen()) {
    // Reopening always starts from a new port from the factory.
    CloseLink();
  }
  if (config_.Port <= 0) {
    return false;
  }
  port_ = portFactory_();
  machine_.LineDisturbed();
  port_->SetPort(config_.Port);
  port_->SetRecorder(recorder_);
  port_->SetParams(config_.Baud, 8, config_.Parity, 1);
  port_->SetActive(true);
  const int error = port_->LastError();
  if (error != 0) {
    // Both placeholders get the same port error code.
    const QString message = Translate(QStringLiteral("Schnittstellenfehler!")) +
                            QStringLiteral("\n\n") +
                            Translate(QStringLiteral("Fehlercode: %0:d / %1:d"))
                                .replace(QStringLiteral("%0:d"), QString::number(error))
                                .replace(QStringLiteral("%1:d"), QString::number(error));
    LogMessage(kLevelWarning, QStringToAnsi(message));
    // The port is dropped and the link disarmed before the user is told.
    CloseLink();
    prompts_.Beep();
    prompts_.MessageBox(DisplayName(), message, TPromptIcon::Error, TPromptButtons::Ok);
    return false;
  }
  // Connection 1 (RS-485 half duplex in the link settings) gets RTS toggling.
  if (config_.Connection == 1) {
    port_->SetRtsToggle(true);
  }
  retries_ = retries;
  // Mode 1 runs without pauses between steps; every other mode pauses.
  pollPause_ = mode != 1;
  PublishSampleMode(-1);
  armed_ = true;
  return true;
}

void TLink::CloseLink() {
  if (port_) {
    port_->SetActive(false);
    port_.reset();
  }
  armed_ = false;
  PublishSampleMode(0);
}

void TLink::SetLinkBaud(int baud) {
  if (port_) {
    machine_.LineDisturbed();
    // -1 goes back to the configured baud rate.
    port_->SetParams(baud == -1 ? config_.Baud : baud, 8, config_.Parity, 1);
  }
}

void TLink::Purge(bool waitForSilence) {
  uint8_t byte = 0;
  if (waitForSilence) {
    // ReceiveByte may wait for a byte (the fake port advances its clock 1 ms per miss), so this
    // reads until a wait brings nothing; the other branch takes only what is already buffered.
    while (port_->ReceiveByte(byte)) {
    }
  } else {
    while (port_->ReceiveBufferedByte(byte)) {
    }
  }
}

void TLink::LinkStep() {
  if (machine_.State() == kStateIdle) {
    machine_.SendRequest();
    return;
  }
  uint8_t byte = 0;
  // Every byte that has come is fed until the machine's state is idle or below; then its time-out
  // is checked.
  while (machine_.State() > kStateIdle && port_->ReceiveByte(byte)) {
    machine_.Feed(byte);
  }
  machine_.CheckTimeout();
}

void TLink::RunSteps(bool pause) {
  // The loop ends only once the machine's state falls below idle.
  while (machine_.State() >= kStateIdle) {
    // When no input comes within the wait, the step below still runs and checks the time-out.
    if (pause && machine_.State() > kStateIdle && port_->WaitForInput(kInputWaitMs)) {
      // Waiting for the reply: take what has come, without waiting per byte.
      uint8_t byte = 0;
      while (machine_.State() > kStateIdle && port_->ReceiveBufferedByte(byte)) {
        machine_.Feed(byte);
      }
      machine_.CheckTimeout();
      continue;
    }
    if (pause) {
      // Keeps long searches and batches from occupying the processor.
      clock_.Sleep(1);
    }
    LinkStep();
  }
}

bool TLink::Transfer(int address, std::string_view command, bool expectReply) {
  if (!armed_ || !port_) {
    return false;
  }
  machine_.SetOmit(settings_ != nullptr ? settings_->Omit() : std::string());
  for (int attempt = 1;; ++attempt) {
    machine_.Prepare(address, command, expectReply);
    RunSteps(pollPause_);
    // Results below kLinkBadBlockcheck end the loop at once; worse ones are retried, for retries_
    // + 1 attempts in all, so retries 2 allows three.
    if (machine_.Result() < kLinkBadBlockcheck || attempt >= retries_ + 1) {
      break;
    }
  }
  const int result = machine_.Result();
  // The batch advances once per transfer, however many attempts it took.
  if (batch_ != nullptr && batch_->Showing()) {
    batch_->Step(1);
    if (config_.AbortOnError && result >= kLinkBadBlockcheck) {
      batch_->ShowError();
    }
  }
  // Warnings also return false; only a transfer without any warning is true.
  return result == kLinkNoError;
}

bool TLink::SendCommand(int address, std::string_view command) {
  return Transfer(address, command, false);
}

bool TLink::QueryCommand(int address, std::string_view command) {
  return Transfer(address, command, true);
}

int TLink::ReceiveNextBlock() {
  // 0 when no further block is pending or there is no port, -1 when the block failed, 1 when it
  // arrived.
  if (machine_.State() != kStateMoreBlocks || !port_) {
    return 0;
  }
  machine_.BeginReply();
  RunSteps(false);
  return machine_.Result() != kLinkNoError ? -1 : 1;
}

bool TLink::ProbeAddress(int address) {
  if (!port_) {
    return false;
  }
  machine_.LineDisturbed();
  Purge(true);
  port_->Send(ProbeFrame(address));
  const uint32_t deadline = Deadline(kAnswerTimeoutMs, clock_);
  uint8_t byte = 0;
  // Any byte within the answer time-out counts as an answer, whatever it is.
  while (!DeadlinePassed(deadline, clock_)) {
    if (port_->ReceiveByte(byte)) {
      return true;
    }
  }
  return false;
}

std::string TLink::BuildInterfaceCommand(int address) const {
  return ::BuildInterfaceCommand(config_, address);
}

bool TLink::AdaptInterface(int address) {
  // The interface command goes out only when something answered the probe.
  return ProbeAddress(address) && SendCommand(address, BuildInterfaceCommand(address));
}

void TLink::ReselectProgram(int address) {
  // A failed query sends nothing.
  if (QueryCommand(address, "rp")) {
    SendCommand(address, "sp " + NextToken());
  }
}

void TLink::InitialiseProgram(int address) {
  if (!port_) {
    return;
  }
  machine_.LineDisturbed();
  port_->Send(RequestFrame(address, "ip"));
  const uint32_t deadline = Deadline(kInitialiseTimeoutMs, clock_);
  uint8_t byte = 0;
  bool rejected = false;
  while (!DeadlinePassed(deadline, clock_)) {
    // Bytes other than ACK and NAK are skipped; the wait ends at the first ACK or NAK.
    if (port_->ReceiveByte(byte) && (byte == kAck || byte == kNak)) {
      rejected = byte == kNak;
      break;
    }
  }
  // ACK, and no answer before the deadline, both leave the program as it is.
  if (!rejected) {
    return;
  }
  // The instrument has no windows for this program yet: give it ten neutral ones.
  for (int i = 1; i <= 10; ++i) {
    SendCommand(address,
                "ww " + std::to_string(i) + " 1 0.000000 1.000000 0.000000 1.000000 0 1 0");
  }
}
