#pragma once

// The host's command language of the auxiliary channel, without sockets or
// ports: the arguments of one command line, the command table and the
// framing of a byte stream into command lines. Texts are Windows-1252.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IAuxTarget;

// Longest command line kept; the rest of a longer one is thrown away.
inline constexpr std::size_t kAuxLineLimit = 4096;
// "XC", "RM", "UN"
inline constexpr std::size_t kAuxCommandTextLength = 63;
// "CA", "CB"
inline constexpr std::size_t kAuxContainerLength = 50;

// A decimal integer with an optional sign that fits 32 bits; 0 otherwise.
int AuxNumber(std::string_view text);

// Bytes of 32 and below cut off both ends.
std::string AuxTrim(std::string_view text);

// Takes arguments from the front of a command line. An argument is a run
// up to the next blank or, when it starts with a double quotation mark, the
// text up to the closing mark (an unclosed one runs to the end) followed by
// whatever stands before the next blank. The blank that ends an argument is
// consumed, so two blanks in a row give an empty argument.
class TAuxCommandLine {
 public:
  explicit TAuxCommandLine(std::string line) : line_(std::move(line)) {}

  std::string Argument();
  int Number() { return AuxNumber(Argument()); }
  // All that is left, trimmed; nothing is left afterwards.
  std::string Rest();
  bool AtEnd() const { return pos_ >= line_.size(); }

 private:
  std::string line_;
  std::size_t pos_ = 0;
};

// What one command line did.
struct TAuxResult {
  // ":" + Reply goes back; none for unknown commands.
  std::optional<int> Reply;
  // "SM -1": the program is to end.
  bool Quit = false;
  // "UF" was prepared: after the reply RunAuxRestore does the restore.
  bool Restore = false;
};

// Executes one command line (already trimmed) against Target.
TAuxResult ExecuteAuxCommand(const std::string& line, IAuxTarget& target);
// The restore "UF" prepared; the text of the spontaneous message kind 2.
std::string RunAuxRestore(IAuxTarget& target);

// "UF": the file a host's name stands for (UTF-8), or empty when there is
// no such regular file. Relative names are taken from Folder; without a
// file of that name, Folder + name + ".txt" is tried.
std::string AuxRestoreFile(const std::string& name, const std::string& folder);

// Cuts a byte stream into command lines. Over TCP CR or LF ends a line;
// over a serial port any control byte does and control bytes never belong
// to a line. Empty lines are dropped. A line over kAuxLineLimit bytes is
// thrown away up to its end.
class TAuxLineFramer {
 public:
  explicit TAuxLineFramer(bool anyControlEnds) : anyControlEnds_(anyControlEnds) {}

  // Complete lines of the bytes, trimmed, appended to Lines.
  void Feed(std::string_view bytes, std::vector<std::string>& lines);
  // The rest without a line end (the pause after it ended it); empty when
  // none.
  std::string TakeRest();
  // Bytes of an unfinished line wait (or are being thrown away).
  bool Pending() const { return !buffer_.empty() || discarding_; }
  // How many overlong lines were thrown away; a caller logs each once.
  int Overflows() const { return overflows_; }
  void Clear();

 private:
  void EndLine(std::vector<std::string>& lines);

  bool anyControlEnds_;
  std::string buffer_;
  bool discarding_ = false;
  int overflows_ = 0;
};
