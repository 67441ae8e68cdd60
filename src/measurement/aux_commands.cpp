/*
 * Parses and runs the host's auxiliary command lines. TAuxLineFramer cuts incoming bytes into
 * trimmed lines. ExecuteAuxCommand upper-cases the first two characters of a line's first argument
 * and looks them up in kCommands. The matching row pulls its own arguments from the same
 * TAuxCommandLine cursor and calls IAuxTarget. The TAuxResult returned carries the reply number
 * plus the Quit and Restore flags, and when "UF" sets Restore the caller runs RunAuxRestore after
 * sending the reply.
 */
#include "measurement/aux_commands.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/ansi.h"
#include "measurement/aux_channel.h"
#include "parameters/backup_job.h"
#include "platform/log_message.h"

namespace fs = std::filesystem;

// Accepts only an optional sign followed by digits. A bare sign, an empty text, any other byte or
// a magnitude above 2147483648 gives 0. The bound lets "-2147483648" through so that it negates to
// the smallest int32.
int AuxNumber(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // A lone "+" or "-" counts as no number.
  if (pos == text.size()) {
    return 0;
  }
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + (c - '0');
    // Checked per digit so that long runs cannot overflow the accumulator.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      return 0;
    }
  }
  if (negative) {
    value = -value;
  }
  // Only a positive 2147483648 can get here out of range; its negated form fits and is kept.
  if (value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int>(value);
}

// Every byte up to 32 counts as blank, including tab, CR and LF. The cast to unsigned char keeps
// Windows-1252 bytes above 127 from reading as negative, so they are kept. A text that is all
// blank gives an empty string.
std::string AuxTrim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string TAuxCommandLine::Argument() {
  std::string argument;
  // A quoted start drops both marks and then appends whatever follows up to the next blank, so
  // "\"a b\"c d" yields "a bc" and leaves "d".
  if (pos_ < line_.size() && line_[pos_] == '"') {
    const std::size_t close = line_.find('"', pos_ + 1);
    // An unclosed mark takes the rest of the line, blanks included.
    if (close == std::string::npos) {
      argument = line_.substr(pos_ + 1);
      pos_ = line_.size();
      return argument;
    }
    argument = line_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
  }
  const std::size_t blank = line_.find(' ', pos_);
  if (blank == std::string::npos) {
    // The min keeps the start of substr within the line, since substr throws for a start past the
    // end.
    argument += line_.substr(std::min(pos_, line_.size()));
    pos_ = line_.size();
  } else {
    argument += line_.substr(pos_, blank - pos_);
    pos_ = blank + 1;
  }
  return argument;
}

std::string TAuxCommandLine::Rest() {
  // The cursor is left at the end, so later Argument or Number calls give empty text and 0.
  std::string rest = pos_ < line_.size() ? AuxTrim(std::string_view(line_).substr(pos_)) : "";
  pos_ = line_.size();
  return rest;
}

std::string AuxRestoreFile(const std::string& name, const std::string& folder) {
  std::string_view bare = name;
  // A name in quotation marks, as "CA" texts are sent; Windows names never
  // contain them.
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = bare.substr(1, bare.size() - 2);
  }
  // An empty conversion result means there is no file.
  std::string utf8 = AnsiToUtf8(bare);
  if (utf8.empty()) {
    return {};
  }
  // Hosts on Windows send backslashes.
  for (char& c : utf8) {
    if (c == '\\') {
      c = '/';
    }
  }
  // A relative name is joined to folder as plain text; no separator is inserted.
  const std::string path = fs::path(utf8).is_absolute() ? utf8 : folder + utf8;
  // The exact name is tried before the ".txt" variant. The error_code makes a missing or
  // unreadable path fail the test instead of throwing.
  for (const std::string& candidate : {path, path + ".txt"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

namespace {

using TCommandRun = int (*)(TAuxCommandLine& args, IAuxTarget& target, TAuxResult& result);

// Code holds the two upper-case letters that are compared; Run returns the reply number.
struct TCommand {
  const char* Code;
  TCommandRun Run;
};

int Bool(bool value) {
  return value ? 1 : 0;
}

// The host's command table; the first two characters of the first
// argument, upper-cased, select the row.
constexpr std::array<TCommand, 10> kCommands{{
    {"GM", [](TAuxCommandLine&, IAuxTarget& target, TAuxResult&) { return target.SampleMode(); }},
    {"SM",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult& result) {
       // -1 ends the program with reply 1 and does not touch the target. Modes 0 to 2 go to
       // RemoteControl. Any other number, including one that does not parse, replies 0.
       const int mode = args.Number();
       if (mode == -1) {
         result.Quit = true;
         return 1;
       }
       return mode >= 0 && mode <= 2 ? Bool(target.RemoteControl(mode)) : 0;
     }},
    {"SS",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       // Any nonzero number shows the windows normally. The reply echoes the number, so "SS 5"
       // replies 5.
       const int show = args.Number();
       target.ShowWindows(show != 0);
       return show;
     }},
    {"XC",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       // Rest keeps inner blanks, so the command text runs to the line end before being cut to
       // kAuxCommandTextLength.
       const int address = args.Number();
       return Bool(target.SetCommand(address, CutText(args.Rest(), kAuxCommandTextLength)));
     }},
    {"SP",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       const int address = args.Number();
       const int program = args.Number();
       return Bool(target.SetProgramm(address, program));
     }},
    {"CA",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       // Argument allows a quoted text with blanks; anything after it on the line is ignored.
       const int address = args.Number();
       return Bool(target.SetContainerA(address, CutText(args.Argument(), kAuxContainerLength)));
     }},
    {"CB",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       const int address = args.Number();
       return Bool(target.SetContainerB(address, CutText(args.Argument(), kAuxContainerLength)));
     }},
    {"RM",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       const int address = args.Number();
       return Bool(target.SetRemark(address, CutText(args.Argument(), kAuxCommandTextLength)));
     }},
    {"UN",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult&) {
       return Bool(target.SetUserName(CutText(args.Rest(), kAuxCommandTextLength)));
     }},
    {"UF",
     [](TAuxCommandLine& args, IAuxTarget& target, TAuxResult& result) {
       const int address = args.Number();
       const std::string name = args.Rest();
       // Only with the link closed: the restore opens it itself.
       IPlcRestore* restore = target.SampleMode() == 0 ? target.PlcRestore() : nullptr;
       if (restore == nullptr) {
         return 0;
       }
       // A name with no matching file is logged and replied 0. Otherwise Restore is set so that
       // the caller runs RunAuxRestore after replying.
       const std::string file = AuxRestoreFile(name, target.ParameterFolder());
       if (file.empty()) {
         LogMessage(kLevelWarning, "TAuxForm: no parameter file " + name);
         return 0;
       }
       result.Restore = restore->PrepareRestore(address, file);
       return Bool(result.Restore);
     }},
}};

}  // namespace

// Only the first two characters decide, so "smx" selects "SM". A shorter first argument or an
// unknown code leaves Reply empty, and no reply is sent.
TAuxResult ExecuteAuxCommand(const std::string& line, IAuxTarget& target) {
  TAuxResult result;
  TAuxCommandLine args(line);
  const std::string command = args.Argument();
  if (command.size() < 2) {
    return result;
  }
  const char code[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(command[0]))),
                        static_cast<char>(std::toupper(static_cast<unsigned char>(command[1])))};
  for (const TCommand& entry : kCommands) {
    if (entry.Code[0] == code[0] && entry.Code[1] == code[1]) {
      result.Reply = entry.Run(args, target, result);
      return result;
    }
  }
  return result;
}

// Fails when the target offers no restore object at the time of the call.
std::string RunAuxRestore(IAuxTarget& target) {
  IPlcRestore* restore = target.PlcRestore();
  const bool done = restore != nullptr && restore->ExecuteRestore();
  return done ? "Upload done successfully." : "Upload failed.";
}

// A line of exactly kAuxLineLimit bytes is still kept. The next byte empties the buffer, counts
// one overflow and ignores everything up to the next line end.
void TAuxLineFramer::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Line ends are tested before discarding, so an overlong line still ends and discarding stops
    // there.
    if (byte == '\r' || byte == '\n' || (anyControlEnds_ && byte < ' ')) {
      EndLine(lines);
      continue;
    }
    if (discarding_) {
      continue;
    }
    if (buffer_.size() >= kAuxLineLimit) {
      buffer_.clear();
      discarding_ = true;
      ++overflows_;
      continue;
    }
    buffer_ += c;
  }
}

// Ending a discarded line only resets discarding_ and emits nothing. Consecutive ends such as CR
// LF produce empty lines, which are dropped here.
void TAuxLineFramer::EndLine(std::vector<std::string>& lines) {
  if (discarding_) {
    discarding_ = false;
    return;
  }
  std::string line = AuxTrim(buffer_);
  buffer_.clear();
  if (!line.empty()) {
    lines.push_back(std::move(line));
  }
}

// Flushes the pending bytes as one line. A line that is being discarded yields empty text and ends
// the discarding.
std::string TAuxLineFramer::TakeRest() {
  std::vector<std::string> lines;
  EndLine(lines);
  return lines.empty() ? std::string() : lines.front();
}

// overflows_ is not reset here.
void TAuxLineFramer::Clear() {
  buffer_.clear();
  discarding_ = false;
}
