/*
 * Renders the texts of the acquisition loop from translated patterns. FormatIndexed is the single
 * renderer: each text function turns its numbers and strings into QStrings first and passes them
 * with a pattern. A translation can therefore reorder the arguments by index. File names arrive as
 * UTF-8 and are either shortened to the bare name or appended outside the pattern. Station and
 * component names go through AnsiToQString.
 */
#include "measurement/loop_text.h"

#include <filesystem>

#include "comm/command_catalogue.h"
#include "comm/link.h"
#include "common/ansi.h"
#include "devices/device_entry.h"
#include "platform/translation.h"

namespace {

QString Path(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// Only the last path element is shown; the folder is dropped.
QString NameOnly(const std::string& fileName) {
  return QString::fromStdString(std::filesystem::path(fileName).filename().string());
}

}  // namespace

QString FormatIndexed(const QString& pattern, const QStringList& args) {
  QString out;
  out.reserve(pattern.size() + 32);
  int next = 0;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    // A '%' that is the last character is copied literally.
    if (c != u'%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    if (pattern[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    int index = -1;
    // Consecutive digits build the index, so "%12:s" takes argument 12.
    while (j < pattern.size() && pattern[j].isDigit()) {
      index = (index < 0 ? 0 : index * 10) + pattern[j].digitValue();
      ++j;
    }
    if (index >= 0) {
      // Digits without a following ':' are no placeholder. Only the '%' is copied here, and the
      // digits are copied on the following passes, so "50%3" stays "50%3".
      if (j >= pattern.size() || pattern[j] != u':') {
        out += c;
        continue;
      }
      ++j;
    }
    // Only s, d and x are recognised, and all three render the same way because the arguments are
    // text already. "%f" is copied as it stands.
    if (j >= pattern.size() || (pattern[j] != u's' && pattern[j] != u'd' && pattern[j] != u'x')) {
      out += c;
      continue;
    }
    // Indexed and bare placeholders share one counter, so "%1:s %s" uses argument 1 and then
    // argument 2. An index beyond the list renders as nothing but still advances the counter.
    const int n = index >= 0 ? index : next;
    if (n < args.size()) {
      out += args[n];
    }
    next = n + 1;
    i = j;
  }
  return out;
}

// Example: "sr" gives 0x73 × 256 + 0x72 = 0x7372, shown as "7372". A one-letter command gives just
// that letter's code, and an empty one gives "0".
QString CommandLettersHex(const std::string& command) {
  int value = 0;
  for (std::size_t i = 0; i < 2 && i < command.size(); ++i) {
    value = value * 256 + static_cast<unsigned char>(command[i]);
  }
  return QString::number(value, 16).toUpper();
}

QString DeviceErrorText(const TDeviceEntry* entry, int linkResult, const std::string& command) {
  return FormatIndexed(
      Translate(QStringLiteral("Gerätefehler  --  %0:s  --  %1:d / %2:s  --  %3:x / %4:s")),
      {EntryCaption(entry), QString::number(linkResult), LinkResultText(linkResult),
       CommandLettersHex(command), CommandDescription(command)});
}

QString SecondsText(double seconds) {
  // Always two decimals: 1.254 gives "1.25 Sek".
  return QString::number(seconds, 'f', 2) + u' ' + Translate(QStringLiteral("Sek"));
}

QString MeasurementCountText(int count) {
  return FormatIndexed(Translate(QStringLiteral("%d Messungen")), {QString::number(count)});
}

QString LostPartsText(int64_t first, int64_t last, const std::string& station) {
  return FormatIndexed(Translate(QStringLiteral(
                           "Messungen verloren: Stückzähler %0:d bis %1:d  --  Station \"%2:s\"")),
                       {QString::number(first), QString::number(last), AnsiToQString(station)});
}

QString CounterResetText(int64_t previous, int64_t counter, const std::string& station) {
  return FormatIndexed(
      Translate(QStringLiteral("Stückzähler zurückgesetzt: %0:d nach %1:d  --  Station \"%2:s\"")),
      {QString::number(previous), QString::number(counter), AnsiToQString(station)});
}

QString CurveSizeText(int count, const std::string& component, const std::string& station,
                      const std::string& fileName) {
  return FormatIndexed(Translate(QStringLiteral("Zu viele Kurvenwerte: %0:d  --  Bauteil \"%1:s\"  "
                                                "--  Station \"%2:s\"  --  Datei \"%3:s\"")),
                       {QString::number(count), AnsiToQString(component), AnsiToQString(station),
                        NameOnly(fileName)});
}

QString IncompleteText(uint32_t bits, const std::string& component, const std::string& station,
                       const std::string& fileName) {
  return FormatIndexed(
      Translate(QStringLiteral("Messprotokoll unvollständig! Fehlercode %0:s  --  Bauteil "
                               "\"%1:s\"  --  Station \"%2:s\"  --  Datei \"%3:s\"")),
      {ErrorCodeText(bits), AnsiToQString(component), AnsiToQString(station), NameOnly(fileName)});
}

QString SampleResultText(int address, int program, int result, uint32_t bits,
                         const std::string& fileName) {
  // The file name is appended after formatting, so a '%' in the path is never read as a
  // placeholder. This pattern is not passed through Translate.
  return FormatIndexed(QStringLiteral("%0:d %1:d %2:d %3:d Sample result. "),
                       {QString::number(address), QString::number(program), QString::number(result),
                        QString::number(bits)}) +
         u'"' + Path(fileName) + u'"';
}
