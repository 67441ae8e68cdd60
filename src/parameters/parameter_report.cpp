/*
 * Turns a parameter file into a report of fixed-width text lines and paints those lines onto
 * pages. TParameterReport::Open loads the file into an ini store and takes the device family from
 * the security section's Info text. It then checks the signature, reads every key into a parameter
 * set and sorts each program slot into absent, unnamed or named. CreateReport writes a header and
 * then runs TReportBuilder over the ticked parts. The builder decides from the file whether a key
 * is present, takes the printed value from the parsed set, and hands each line to TLines, which
 * holds the heading level and wraps anything longer than 80 characters. PaintReportLines cuts the
 * finished list into pages of ReportLinesPerPage rows.
 */
#include "parameters/parameter_report.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "common/units.h"
#include "parameters/help_text.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_keys.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "settings/program_settings.h"
#include "settings/user_ini.h"

namespace {

// Labels are padded or cut to this width, so every value starts in this column, and wrapped
// continuation lines are indented to it as well.
constexpr int kLabelWidth = 49;  // the value starts here
constexpr int kLineWidth = 80;
// Height of one printed row in device units. ReportLinesPerPage divides the page body's height by
// it, and PaintReportLines steps each row down by it.
constexpr double kLineHeight = 16.0;
constexpr int kFontPixels = 14;  // 80 characters take 674 of 680 pixels

// Replaces every "%n:d" and "%n:s" marker with the n-th argument, counting from 0. Example:
// "Programm Nr %0:s  %1:s" with {"03", "Test"} gives "Programm Nr 03  Test".
QString Format(QString pattern, std::initializer_list<QString> args) {
  int n = 0;
  for (const QString& arg : args) {
    const QString marker = QLatin1Char('%') + QString::number(n) + QLatin1Char(':');
    pattern.replace(marker + QLatin1Char('d'), arg).replace(marker + QLatin1Char('s'), arg);
    ++n;
  }
  return pattern;
}

// Pads with a zero to at least two digits: 3 gives "03" and 12 gives "12". A wider number is not
// cut, and -1 gives "-1".
QString TwoDigits(int number) {
  return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// What a person reads of a stored name: blanks for "_".
QString ShownName(const std::string& stored) {
  // The text is trimmed after the replacement, so leading and trailing '_' disappear as well.
  // Example: "__Test_1_" shows as "Test 1".
  return AnsiToQString(stored).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
}

// Treats a name as unnamed if it is blank after trimming or equals kUnnamedProgram. The slot
// states and the main-menu line both depend on this.
bool IsUnnamed(const std::string& stored) {
  const std::string name = TrimText(stored);
  return name.empty() || name == kUnnamedProgram;
}

QString OnOff(bool on) {
  return on ? Translate(QStringLiteral("Ein")) : Translate(QStringLiteral("Aus"));
}

// A name of a small code table, empty outside it.
QString Pick(std::initializer_list<QString> names, int code, int first = 0) {
  // Maps code to its entry by subtracting first. Example: Pick({"I/O-Port", "PROFIBUS"}, 2, 1)
  // gives "PROFIBUS", while code 0 or 3 gives an empty value column.
  const int index = code - first;
  if (index < 0 || index >= static_cast<int>(names.size())) {
    return {};
  }
  return names.begin()[index];
}

// Calendar months later; a day past the month's end becomes its last day.
TSystemTime AddMonths(TSystemTime date, int months) {
  // Counts months from year 0, so a month or year boundary needs no special case. Example: 31 Jan
  // 2024 + 1 gives a total of 2024*12 + 0 + 1, which is February 2024; that is a leap year, so the
  // day is capped at 29. Only Day, Month and Year are changed.
  const int total = date.Year * 12 + (date.Month - 1) + months;
  date.Year = static_cast<uint16_t>(total / 12);
  date.Month = static_cast<uint16_t>(total % 12 + 1);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[date.Month - 1];
  const bool leap = (date.Year % 4 == 0 && date.Year % 100 != 0) || date.Year % 400 == 0;
  if (date.Month == 2 && leap) {
    last = 29;
  }
  date.Day = static_cast<uint16_t>(std::min<int>(date.Day, last));
  return date;
}

QString DateOf(const TSystemTime& date) {
  return AnsiToQString(DateTimeText(date, 8, 0, ""));
}

// The display flags in the order the report lists them, as positions in
// the stored value. Nine flags are the editor's order; shorter values are
// the instrument's own.
struct TDisplayLine {
  // Label printed for the flag.
  QString Label;
  // Index of the flag when the stored value has kDisplayFlags fields.
  int EditorPosition;
  // Index of the flag when the value has any other length.
  int InstrumentPosition;
};
// LEVANTIS rows in the order they are printed. The last row sits at instrument position 8, so an
// eight-field instrument value shows it unticked, because a position past the stored fields reads
// as off.
const TDisplayLine kLevantisDisplay[] = {
    {Translate(QStringLiteral("Graphisch")), kDisplayGraphic, 0},
    {Translate(QStringLiteral("Numerisch 1")), kDisplayNumeric1, 1},
    {Translate(QStringLiteral("Numerisch 2")), kDisplayNumeric2, 2},
    {Translate(QStringLiteral("Numerisch 3")), kDisplayNumeric3, 3},
    {Translate(QStringLiteral("Numerisch 4")), kDisplayNumeric4, 4},
    {Translate(QStringLiteral("Numerisch 5")), kDisplayNumeric5, 5},
    {Translate(QStringLiteral("Schaltereignisse")), kDisplaySwitchTest, 6},
    {Translate(QStringLiteral("Statistik")), kDisplayStatistics, 7},
    {Translate(QStringLiteral("Kurvenschar")), kDisplayCurveFamily, 8},
};
// The first six positions agree in both orders.
const TDisplayLine kOktavisDisplay[] = {
    {Translate(QStringLiteral("Graphisch")), kDisplayGraphic, 0},
    {Translate(QStringLiteral("Numerisch 1")), kDisplayNumeric1, 1},
    {Translate(QStringLiteral("Numerisch 2")), kDisplayNumeric2, 2},
    {Translate(QStringLiteral("Numerisch 3")), kDisplayNumeric3, 3},
    {Translate(QStringLiteral("Numerisch 4 / Keine Anzeige")), kDisplayNumeric4, 5},
    {Translate(QStringLiteral("Statistik")), kDisplayStatistics, 4},
};

// The access value holds user 1's eleven flags first and user 2's eleven flags after them, so user
// 2's flag for an area sits at this offset plus the area.
constexpr int kAccessAreaCount = 11;

// Splits at blanks and tabs, and runs of them count as one separator. The extra blank appended to
// the text flushes the last field. Example: "1  0\t1" gives {"1", "0", "1"}, and an empty text
// gives no fields.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : text + ' ') {
    if (c == ' ' || c == '\t') {
      if (!field.empty()) {
        fields.push_back(field);
        field.clear();
      }
    } else {
      field += c;
    }
  }
  return fields;
}

// Builds the lines with the current heading level.
class TLines {
 public:
  // Appends to the caller's list through a reference, so that list must outlive this object.
  // decimal replaces the point in every number this object formats.
  explicit TLines(QStringList& lines, QChar decimal) : lines_(lines), decimal_(decimal) {}

  // Sets the level for the entries that follow. Every heading starts with a blank line, then is
  // indented 6 blanks per level and upper-cased. Example: level 2 gives 12 blanks, then "*** " and
  // the text.
  void Heading(int level, const QString& text) {
    level_ = level;
    Add({});
    Add(QString(6 * level, QLatin1Char(' ')) + QStringLiteral("*** ") + text.toUpper());
  }
  // Label indented 6 blanks past the heading's indent.
  void Entry(const QString& label, const QString& value) { Item(6, label, value); }
  // Label indented 4 blanks deeper than an Entry, for the lines that belong to the entry above.
  void SubEntry(const QString& label, const QString& value) { Item(10, label, value); }
  // Text at the labels' indentation, without a value column.
  void Line(const QString& text) { Add(QString(6 * level_ + 6, QLatin1Char(' ')) + text); }
  // Trailing blanks are dropped first. Otherwise a label padded to the value column, followed by
  // an empty value, would end in blanks that count towards the width.
  void Add(QString line) {
    while (line.endsWith(QLatin1Char(' '))) {
      line.chop(1);
    }
    // A long value goes on below its own column, broken at a blank when
    // the value has one.
    while (line.size() > kLineWidth) {
      // Looks for the last blank at or before column 80. A blank inside the label column is not
      // taken and the line is cut hard at 80. This also skips the indent of a continuation line,
      // which would otherwise be chosen again and again without shortening the line. Example: a
      // 100-character line with its last early blank at 60 prints 60 characters, then 49 blanks
      // followed by the rest.
      qsizetype cut = line.lastIndexOf(QLatin1Char(' '), kLineWidth);
      if (cut <= kLabelWidth) {
        cut = kLineWidth;
      }
      QString head = line.left(cut);
      while (head.endsWith(QLatin1Char(' '))) {
        head.chop(1);
      }
      lines_ << head;
      // The rest can still be longer than 80 characters, so the loop repeats on this continuation
      // line.
      line = QString(kLabelWidth, QLatin1Char(' ')) + line.mid(cut).trimmed();
    }
    lines_ << line;
  }

  // Every '.' in FloatToFixed's text becomes the chosen decimal character. Example: 2.5 with 3
  // decimals and ',' is printed as the digits with a comma.
  QString Number(double value, int decimals) const {
    return QString::fromLatin1(FloatToFixed(decimals, value)).replace(QLatin1Char('.'), decimal_);
  }
  // The unit follows after one blank. An empty unit leaves the bare number, as in a gradient whose
  // X and Y units are the same.
  QString Value(double value, int decimals, const QString& unit) const {
    return unit.isEmpty() ? Number(value, decimals)
                          : Number(value, decimals) + QLatin1Char(' ') + unit;
  }

 private:
  // leftJustified with truncation cuts a label longer than the column, so the value never starts
  // later than column 49.
  void Item(int indent, const QString& label, const QString& value) {
    const QString head = QString(6 * level_ + indent, QLatin1Char(' ')) + label;
    Add(head.leftJustified(kLabelWidth, QLatin1Char(' '), true) + value);
  }

  QStringList& lines_;
  QChar decimal_;
  // Stays at 0 until the first Heading, so entries written before any heading get the level-0
  // indent.
  int level_ = 0;
};

// Writes the report sections into the shared line list. Whether a line is printed depends on the
// raw file (file_), while the values come from the parsed set (set_). Interface settings come from
// options_. All three are held by reference and must outlive the builder.
class TReportBuilder {
 public:
  TReportBuilder(const TIniStore& file, const TParameterSet& set, const TReportOptions& options,
                 QStringList& lines)
      : file_(file), set_(set), options_(options), out_(lines, options.DecimalChar) {}

  void Common();
  void Program(int slot, bool helpTexts);

 private:
  // Presence check in the common section. A key that is present but empty still counts.
  bool Has(std::string_view key) const { return file_.ValueExists(kCommonSection, key); }
  // Raw text of a common key, empty when the key is missing.
  std::string Raw(std::string_view key) const { return file_.ReadString(kCommonSection, key, ""); }
  // Unit names are resolved against the common section's Unit1 and Unit2, so the program's unit
  // codes print as the user-defined units where they apply.
  QString Unit(int code) const {
    return AnsiToQString(UnitText(code, set_.Common.Unit1, set_.Common.Unit2));
  }

  void MainMenu();
  void DeviceSettings();
  void Passwords();
  void Access();
  void Display();
  void Interface();
  void Statistics();
  void Profibus();

  void ChannelX(const TProgramRec& p);
  void ChannelY(const TProgramRec& p);
  void Calibration(const TProgramRec& p, const std::string& section);
  void Method(const TProgramRec& p, const std::string& section);
  void Windows(const TProgramRec& p, const std::string& section, bool helpTexts);
  void SwitchTest(const TProgramRec& p, const std::string& section);
  void SwitchPoints(const TProgramRec& p);
  void Output(const TProgramRec& p, const std::string& section);

  const TIniStore& file_;
  const TParameterSet& set_;
  const TReportOptions& options_;
  TLines out_;
};

// The call order fixes the printed order. The main menu is at level 0, device settings at level 1,
// and the following sections at levels 2 and 3 below it.
void TReportBuilder::Common() {
  MainMenu();
  out_.Heading(1, Translate(QStringLiteral("Gerätegrundeinstellung (Menü 10)")));
  DeviceSettings();
  Passwords();
  Access();
  Display();
  Interface();
  Statistics();
  Profibus();
}

// The heading is printed even when the file has no active program. A blank "program" value prints
// only the heading.
void TReportBuilder::MainMenu() {
  out_.Heading(0, Translate(QStringLiteral("Haupmenü (Menü 01)")));
  if (!Has("program")) {
    return;
  }
  const std::string number = TrimText(Raw("program"));
  if (number.empty()) {
    return;
  }
  // Example: "3" prints "03", followed by two blanks and the slot's name if that section exists
  // and is named. Numbers outside the slot range print the number alone.
  const int active = TextToInt(number);
  QString value = TwoDigits(active);
  if (active >= 0 && active < kProgramSlots && file_.SectionExists(ProgramSectionName(active))) {
    const std::string name = file_.ReadString(ProgramSectionName(active), "name", "");
    if (!IsUnnamed(name)) {
      value += QStringLiteral("  ") + ShownName(name);
    }
  }
  out_.Entry(Translate(QStringLiteral("Programm")), value);
}

void TReportBuilder::DeviceSettings() {
  const TCommonSettings& c = set_.Common;
  // Each line appears only if its key is in the file, so a partial file gives a partial section.
  if (Has("contrast")) {
    out_.Entry(Translate(QStringLiteral("LCD-Kontrast")), QStringLiteral("%1 %").arg(c.Contrast));
  }
  if (Has("inverse")) {
    // The "inverse" value is read from the raw text, and its codes start at 2: 2 prints Positiv, 3
    // prints Negativ, and anything else leaves the value blank.
    out_.Entry(Translate(QStringLiteral("Anzeige")),
               Pick({Translate(QStringLiteral("Positiv")), Translate(QStringLiteral("Negativ"))},
                    TextToInt(Raw("inverse")), 2));
  }
  if (Has("reset")) {
    out_.Entry(Translate(QStringLiteral("Rücksetzen")),
               Pick({Translate(QStringLiteral("Power On (Alle Progr.)")),
                     Translate(QStringLiteral("Manuell (Alle Progr.)")),
                     Translate(QStringLiteral("Manuell (Akt. Progr.)"))},
                    c.Reset));
  }
  if (Has("language")) {
    out_.Entry(
        Translate(QStringLiteral("Sprache")),
        Pick({Translate(QStringLiteral("Deutsch")), Translate(QStringLiteral("Englisch")),
              Translate(QStringLiteral("Französisch")), Translate(QStringLiteral("Spanisch")),
              Translate(QStringLiteral("Italienisch")), Translate(QStringLiteral("Portugiesisch")),
              Translate(QStringLiteral("Tschechisch"))},
             c.Language));
  }
}

// The whole section, including the heading, depends on the "passwords" key. Only whether
// protection is active comes from the parsed set.
void TReportBuilder::Passwords() {
  if (!Has("passwords")) {
    return;
  }
  out_.Heading(2, Translate(QStringLiteral("Passwortvergabe (Menü 11)")));
  // The passwords themselves never reach paper.
  const QString placeholder = Translate(QStringLiteral("__ __ __ __ (ggf. eintragen)"));
  out_.Entry(Translate(QStringLiteral("Masterpasswort")), placeholder);
  out_.Entry(Translate(QStringLiteral("Passwort User 1")), placeholder);
  out_.Entry(Translate(QStringLiteral("Passwort User 2")), placeholder);
  out_.Entry(Translate(QStringLiteral("Passwortschutz")),
             set_.Common.PasswordsActive ? Translate(QStringLiteral("Aktiviert"))
                                         : Translate(QStringLiteral("Deaktiviert")));
}

void TReportBuilder::Access() {
  if (!Has("access")) {
    return;
  }
  const std::vector<std::string> flags = Fields(Raw("access"));
  // A missing field counts as off, so a short access value prints blanks for the areas it lacks.
  const auto flag = [&](int i) {
    return i < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(i)] == "1";
  };
  // Heading level 3 nests this table under the password section's heading.
  out_.Heading(3, Translate(QStringLiteral("Zugriffsberechtigung (Menü 111)")));
  out_.Entry(Translate(QStringLiteral("<Zugriffsart>")),
             Translate(QStringLiteral("<User1>  <User2>")));
  // "Kalibirieren" as the instrument's menu spells it.
  const QString areas[kAccessAreaCount] = {
      Translate(QStringLiteral("Grundeinstellung")),  Translate(QStringLiteral("Kanaleinstellung")),
      Translate(QStringLiteral("Kalibirieren")),      Translate(QStringLiteral("Messverfahren")),
      Translate(QStringLiteral("Bewertungsgrenzen")), Translate(QStringLiteral("Schaltpunkte")),
      Translate(QStringLiteral("Einrichtbetrieb")),   Translate(QStringLiteral("Datenausgabe")),
      Translate(QStringLiteral("Rücksetzen")),        Translate(QStringLiteral("Programmkopie")),
      Translate(QStringLiteral("Tarierung")),
  };
  for (int area = 0; area < kAccessAreaCount; ++area) {
    // The first "X" sits under "<User1>" and the second, nine columns further on, sits under
    // "<User2>". When user 1 is off, a leading blank keeps user 2's "X" in its column, because Add
    // only trims trailing blanks.
    QString value = flag(area) ? QStringLiteral("X") : QStringLiteral(" ");
    if (flag(kAccessAreaCount + area)) {
      value += QStringLiteral("        X");
    }
    out_.Entry(areas[area], value);
  }
}

void TReportBuilder::Display() {
  if (!Has("display")) {
    return;
  }
  const std::vector<std::string> flags = Fields(Raw("display"));
  // Only a value with exactly kDisplayFlags fields is read in editor order. Any other length uses
  // the instrument positions.
  const bool editorOrder = flags.size() == static_cast<std::size_t>(kDisplayFlags);
  out_.Heading(2, Translate(QStringLiteral("Freigabe der Anzeigemodi (Menü 12)")));
  out_.Entry(Translate(QStringLiteral("<Anzeigemodus>")), Translate(QStringLiteral("<Freigabe>")));
  const auto show = [&](const TDisplayLine& line) {
    const int position = editorOrder ? line.EditorPosition : line.InstrumentPosition;
    const bool on = position < static_cast<int>(flags.size()) &&
                    flags[static_cast<std::size_t>(position)] == "1";
    out_.Entry(line.Label, on ? QStringLiteral("X") : QString());
  };
  // The family from the security Info chooses the list, whatever the value's length.
  if (IsLevantis(set_.Family)) {
    std::for_each(std::begin(kLevantisDisplay), std::end(kLevantisDisplay), show);
  } else {
    std::for_each(std::begin(kOktavisDisplay), std::end(kOktavisDisplay), show);
  }
}

// Everything here except the device address comes from the report options, not from the file.
// Connection 0 prints RS-232, and any other value is RS-485, with Halfduplex deciding which kind.
// Data bits, stop bits and ready mode are printed as fixed text.
void TReportBuilder::Interface() {
  out_.Heading(2, Translate(QStringLiteral("Einstellen der seriellen Schnittstelle (Menü 13)")));
  out_.Entry(Translate(QStringLiteral("Schnittstellentyp")),
             options_.Connection == 0 ? Translate(QStringLiteral("RS-232"))
             : options_.Halfduplex    ? Translate(QStringLiteral("RS-485 (Halbduplex)"))
                                      : Translate(QStringLiteral("RS-485 (Vollduplex)")));
  // A baud index outside 0..3 leaves the value blank.
  out_.Entry(Translate(QStringLiteral("Baudrate")),
             Pick({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                   QStringLiteral("57600")},
                  options_.BaudIndex));
  out_.Entry(Translate(QStringLiteral("Parität")),
             Pick({Translate(QStringLiteral("Keine")), Translate(QStringLiteral("Gerade")),
                   Translate(QStringLiteral("Ungerade"))},
                  options_.Parity));
  if (Has("address")) {
    out_.Entry(Translate(QStringLiteral("Geräteadresse")), TwoDigits(TextToInt(Raw("address"))));
  }
  out_.Entry(Translate(QStringLiteral("Blockcheck")), OnOff(options_.Blockcheck));
  out_.Entry(Translate(QStringLiteral("Ready-Mode")), Translate(QStringLiteral("Normal")));
  out_.Entry(Translate(QStringLiteral("Datenbits")), QStringLiteral("8"));
  out_.Entry(Translate(QStringLiteral("Stoppbits")), QStringLiteral("1"));
}

void TReportBuilder::Statistics() {
  // The whole table depends on slot 0's section holding "statistics". The key in other slots only
  // adds their own rows.
  if (!file_.ValueExists(ProgramSectionName(0), "statistics")) {
    return;
  }
  out_.Heading(2, Translate(QStringLiteral("Statistik Konfiguration")));
  out_.Entry(QString(), Translate(QStringLiteral("<Fenster-Nummer>")));
  out_.Entry(Translate(QStringLiteral("<Programm-Nummer>")),
             QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (!file_.ValueExists(ProgramSectionName(slot), "statistics")) {
      continue;
    }
    const TProgramRec& p = set_.Slots[static_cast<std::size_t>(slot)].Program;
    QString columns;
    // Each window adds two characters, so window n's "X" lines up under n in the header. Window
    // 10's "X" falls under the "1" of "10".
    for (const TWindowDefinition& window : p.Windows) {
      columns += window.Statistics ? QStringLiteral("X ") : QStringLiteral("  ");
    }
    out_.Entry(TwoDigits(slot), columns);
  }
}

void TReportBuilder::Profibus() {
  if (!Has("profibus")) {
    return;
  }
  const TCommonSettings& c = set_.Common;
  out_.Heading(2, Translate(QStringLiteral("Profibus Konfiguration")));
  out_.Entry(Translate(QStringLiteral("Stationsadresse")), QString::number(c.ProfibusAddress));
  out_.Entry(Translate(QStringLiteral("Interne Überwachung")), OnOff(c.ProfibusWatch));
  out_.Entry(Translate(QStringLiteral("Steuerungsübertragung")),
             Pick({Translate(QStringLiteral("I/O-Port")), Translate(QStringLiteral("PROFIBUS"))},
                  c.ProfibusSource, 1));
}

void TReportBuilder::Program(int slot, bool helpTexts) {
  const std::string section = ProgramSectionName(slot);
  const TProgramRec& p = set_.Slots[static_cast<std::size_t>(slot)].Program;
  const std::string name = file_.ReadString(section, "name", "");
  // A blank stored name prints the kUnnamedProgram text. Any other name is shown with blanks for
  // '_'.
  const QString shown = TrimText(name).empty() ? AnsiToQString(kUnnamedProgram) : ShownName(name);
  out_.Heading(0, Format(Translate(QStringLiteral("Programm Nr %0:s  %1:s (Menü 01)")),
                         {TwoDigits(slot), shown}));
  const auto has = [&](std::string_view key) { return file_.ValueExists(section, key); };

  // Calibration, method and output always print their headings. The channel, window and
  // switch-point sections appear only when the file holds their keys. The switch test appears only
  // for LEVANTIS.
  out_.Heading(1, Translate(QStringLiteral("Kanaleinstellung (Menü 20)")));
  if (has("input-x")) {
    ChannelX(p);
  }
  if (has("input-y")) {
    ChannelY(p);
  }
  Calibration(p, section);
  Method(p, section);
  // Windows are printed only for functions 0..3, the same functions for which Method prints the
  // sample step and the values that follow it.
  if (has("mode") && p.Function <= 3) {
    Windows(p, section, helpTexts);
  }
  if (IsLevantis(set_.Family)) {
    SwitchTest(p, section);
  }
  if (has("switch")) {
    out_.Heading(1, Translate(QStringLiteral("Echtzeit Schaltpunkte (Menü 60)")));
    SwitchPoints(p);
  }
  Output(p, section);
}

// Sensor codes 4 and 5 use the millivolt input ranges and millivolt calibration values.
bool IsLvdtOrDvr(int sensor) {
  return sensor == 4 || sensor == 5;
}

// Sensor codes 7..9 have no input range or supply lines. Their calibration is a graduation period
// and a reference point instead of scale values.
bool IsIncremental(int sensor) {
  return sensor >= 7 && sensor <= 9;
}

void TReportBuilder::ChannelX(const TProgramRec& p) {
  out_.Heading(2, Translate(QStringLiteral("Kanal X")));
  out_.Entry(Translate(QStringLiteral("Sensortyp")), SensorXName(p.SensorX));
  if (IsLvdtOrDvr(p.SensorX)) {
    // The range code indexes this table, so 2 gives "100 mV". Codes past the table print no range
    // line.
    static constexpr int kMillivolts[] = {25, 50, 100, 250, 500, 1000};
    if (p.RangeX < std::size(kMillivolts)) {
      out_.Entry(Translate(QStringLiteral("Eingangsbereich")),
                 QStringLiteral("%1 mV").arg(kMillivolts[p.RangeX]));
    }
  } else if (!IsIncremental(p.SensorX)) {
    // For the remaining sensors, range 0 prints 5 V and range 1 prints 10 V. Any other range
    // prints no line, but the supply line is still printed.
    if (p.RangeX <= 1) {
      out_.Entry(Translate(QStringLiteral("Eingangsbereich")),
                 out_.Value(p.RangeX == 0 ? 5.0 : 10.0, 2, QStringLiteral("V")));
    }
    out_.Entry(
        Translate(QStringLiteral("Speisung")),
        Pick({Translate(QStringLiteral("5 V")), Translate(QStringLiteral("10 V"))}, p.SupplyX, 1));
  }
}

void TReportBuilder::ChannelY(const TProgramRec& p) {
  out_.Heading(2, Translate(QStringLiteral("Kanal Y")));
  out_.Entry(Translate(QStringLiteral("Sensortyp")), SensorYName(p.SensorY));
  QString range;
  if (p.SensorY == 0) {
    // Sensor 0 maps range codes 0..6 to this table, so 3 gives "16 mV".
    static constexpr int kMillivolts[] = {2, 4, 8, 16, 32, 64, 128};
    if (p.RangeY < std::size(kMillivolts)) {
      range = QStringLiteral("%1 mV").arg(kMillivolts[p.RangeY]);
    }
  } else if (p.SensorY == 1) {
    static constexpr int kNanocoulombs[] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
    // Sensor 1's range codes start at 4. Example: RangeY 6 gives index 2, which is "5 nC".
    if (p.RangeY >= 4 && p.RangeY - 4 < static_cast<int>(std::size(kNanocoulombs))) {
      range = QStringLiteral("%1 nC").arg(kNanocoulombs[p.RangeY - 4]);
    }
  } else if (p.SensorY == 2 && p.RangeY >= 2 && p.RangeY <= 4) {
    // Sensor 2 maps range codes 2..4 to 3, 6 and 12 V. Other sensors and ranges print no range
    // line.
    static constexpr double kVolts[] = {3.0, 6.0, 12.0};
    range = out_.Value(kVolts[p.RangeY - 2], 2, QStringLiteral("V"));
  }
  if (!range.isEmpty()) {
    out_.Entry(Translate(QStringLiteral("Eingangsbereich")), range);
  }
  // Sensor 1 has no supply line. For the others, code 0 prints "2,5 V" and code 1 prints "5 V".
  if (p.SensorY != 1) {
    out_.Entry(
        Translate(QStringLiteral("Speisung")),
        Pick({Translate(QStringLiteral("2,5 V")), Translate(QStringLiteral("5 V"))}, p.SupplyY));
  }
}

// The unit of a channel's calibration values: what its sensor delivers.
QString SensorUnitX(int sensor) {
  return IsLvdtOrDvr(sensor) ? QStringLiteral("mV") : QStringLiteral("V");
}

// Sensor 0 gives mV, sensor 1 gives nC, and every other code gives V, matching the input ranges
// that ChannelY prints.
QString SensorUnitY(int sensor) {
  return sensor == 0   ? QStringLiteral("mV")
         : sensor == 1 ? QStringLiteral("nC")
                       : QStringLiteral("V");
}

void TReportBuilder::Calibration(const TProgramRec& p, const std::string& section) {
  const auto has = [&](std::string_view key) { return file_.ValueExists(section, key); };
  out_.Heading(1, Translate(QStringLiteral("Kalibrieren (Menü 30)")));
  // A single "units" key controls the unit lines of both channels.
  const bool units = has("units");
  const QString unitX = Unit(p.UnitX);
  const QString unitY = Unit(p.UnitY);
  out_.Heading(2, Translate(QStringLiteral("Messkanal X")));
  if (units) {
    out_.Entry(Translate(QStringLiteral("Masseinheit")), unitX);
  }
  if (has("calibration-x")) {
    const auto& v = p.CalibrationX;
    // An incremental X sensor uses v[0] as the graduation period and v[1] as the reference point.
    // The reference point is printed only while the reference mark is on.
    if (IsIncremental(p.SensorX)) {
      out_.Entry(Translate(QStringLiteral("Teilungsperiode")), out_.Value(v[0], 3, unitX));
      out_.Entry(Translate(QStringLiteral("Zählrichtung")),
                 p.CountNegative ? Translate(QStringLiteral("Negativ"))
                                 : Translate(QStringLiteral("Positiv")));
      out_.Entry(Translate(QStringLiteral("Referenzmarke")), OnOff(p.ReferenceMark));
      out_.Entry(Translate(QStringLiteral("Referenzpunkt")),
                 p.ReferenceMark ? out_.Value(v[1], 3, unitX) : Translate(QStringLiteral("Aus")));
    } else {
      // The scale values are in the user's unit and the calibration values in the unit the sensor
      // delivers. Example: an X sensor with code 4 prints its calibration values in mV.
      const QString sensor = SensorUnitX(p.SensorX);
      out_.Entry(Translate(QStringLiteral("Unterer Skalenwert")), out_.Value(v[0], 3, unitX));
      out_.Entry(Translate(QStringLiteral("Oberer Skalenwert")), out_.Value(v[1], 3, unitX));
      out_.Entry(Translate(QStringLiteral("Unterer Kalibrierwert")), out_.Value(v[2], 3, sensor));
      out_.Entry(Translate(QStringLiteral("Oberer Kalibrierwert")), out_.Value(v[3], 3, sensor));
    }
  }
  // A negative start mode means the setting is not available, so nothing is printed for it.
  if (IsIncremental(p.SensorX) && has("incremental") && p.IncrementalStartMode >= 0) {
    out_.Entry(Translate(QStringLiteral("Inkrementalsensor")),
               Pick({Translate(QStringLiteral("Reset bei Start")),
                     Translate(QStringLiteral("Auf Startwert gesetzt")),
                     Translate(QStringLiteral("Freilaufend"))},
                    p.IncrementalStartMode));
    out_.Entry(Translate(QStringLiteral("Startwert")),
               p.IncrementalStartMode == 0 ? Translate(QStringLiteral("AUS"))
                                           : out_.Value(p.IncrementalStartValue, 5, unitX));
  }
  out_.Heading(2, Translate(QStringLiteral("Messkanal Y")));
  if (units) {
    out_.Entry(Translate(QStringLiteral("Masseinheit")), unitY);
  }
  if (has("calibration-y")) {
    const auto& v = p.CalibrationY;
    const QString sensor = SensorUnitY(p.SensorY);
    out_.Entry(Translate(QStringLiteral("Unterer Skalenwert")), out_.Value(v[0], 3, unitY));
    out_.Entry(Translate(QStringLiteral("Oberer Skalenwert")), out_.Value(v[1], 3, unitY));
    out_.Entry(Translate(QStringLiteral("Unterer Kalibrierwert")), out_.Value(v[2], 3, sensor));
    out_.Entry(Translate(QStringLiteral("Oberer Kalibrierwert")), out_.Value(v[3], 3, sensor));
  }
  if (has("shunt")) {
    out_.Entry(Translate(QStringLiteral("Shunt")), ShuntName(p.Shunt));
  }
  out_.Heading(2, Translate(QStringLiteral("Kalibriernachweis (Menü 31)")));
  if (has("calibration")) {
    // A date of 0 means the program was never calibrated. Then only the interval is printed, with
    // no calibration date and no next date.
    const bool dated = p.CalibrationDate != 0;
    const TSystemTime date = SecondsToDate(p.CalibrationDate);
    if (dated) {
      out_.Entry(Translate(QStringLiteral("Kalibrierdatum")), DateOf(date));
    }
    out_.Entry(Translate(QStringLiteral("Kalibrierintervall")),
               Translate(QStringLiteral("%d Monate"))
                   .replace(QStringLiteral("%d"), QString::number(p.CalibrationInterval)));
    if (dated) {
      // Example: calibrated on 15 Mar 2024 with an interval of 12 gives 15 Mar 2025 as the next
      // date. A day past the end of the target month moves back to that month's last day.
      out_.Entry(Translate(QStringLiteral("Nächste Kalibrierung")),
                 DateOf(AddMonths(date, p.CalibrationInterval)));
    }
  }
  out_.Heading(2, Translate(QStringLiteral("Sensortest (Menü 32)")));
  const QString tolerance = Translate(QStringLiteral("Zulässige Abweichung +/-"));
  // Each sensor-test line depends on its own key, so a reference can appear without its tolerance.
  if (has("reference-x")) {
    out_.Entry(Translate(QStringLiteral("Kanal X")), out_.Value(p.ReferenceX, 3, unitX));
  }
  if (has("tolerance-x")) {
    out_.Entry(tolerance, out_.Value(p.ToleranceX, 3, unitX));
  }
  if (has("reference-y")) {
    out_.Entry(Translate(QStringLiteral("Kanal Y")), out_.Value(p.ReferenceY, 3, unitY));
  }
  if (has("tolerance-y")) {
    out_.Entry(tolerance, out_.Value(p.ToleranceY, 3, unitY));
  }
}

void TReportBuilder::Method(const TProgramRec& p, const std::string& section) {
  const auto has = [&](std::string_view key) { return file_.ValueExists(section, key); };
  out_.Heading(1, Translate(QStringLiteral("Messverfahren (Menü 40)")));
  // Without "mode" the section is only its heading.
  if (!has("mode")) {
    return;
  }
  out_.Entry(Translate(QStringLiteral("Funktion")), FunctionName(p.Function));
  // Functions above 3 print their name and nothing more.
  if (p.Function > 3) {
    return;
  }
  const QString unitX = Unit(p.UnitX);
  const QString unitY = Unit(p.UnitY);
  // Function 0 samples in X units, function 3 in seconds, and functions 1 and 2 in milliseconds.
  const QString stepUnit = p.Function == 0   ? unitX
                           : p.Function == 3 ? QStringLiteral("s")
                                             : QStringLiteral("ms");
  out_.Entry(Translate(QStringLiteral("Abtastschritt")), out_.Value(p.SampleStep, 3, stepUnit));
  out_.Entry(Translate(QStringLiteral("Filter X")), FilterName(p.FilterX));
  out_.Entry(Translate(QStringLiteral("Filter Y")), FilterName(p.FilterY));
  out_.Entry(Translate(QStringLiteral("Bezug")),
             Pick({Translate(QStringLiteral("Absolut")), Translate(QStringLiteral("Trigger-X")),
                   Translate(QStringLiteral("Trigger-Y")), Translate(QStringLiteral("Endkraft")),
                   Translate(QStringLiteral("Blockfenster"))},
                  p.ReferenceMode));
  // The trigger point is in X units for reference mode 1 and in Y units for mode 2. Other modes
  // have no trigger point.
  if (p.ReferenceMode == 1 || p.ReferenceMode == 2) {
    out_.Entry(Translate(QStringLiteral("Triggerpunkt")),
               out_.Value(p.TriggerPoint, 3, p.ReferenceMode == 1 ? unitX : unitY));
  }
  if (has("return")) {
    out_.Entry(Translate(QStringLiteral("Umkehrpunkt")),
               Pick({Translate(QStringLiteral("X-Max")), Translate(QStringLiteral("Y-Max"))},
                    p.ReversalPoint));
  }
  if (has("sample")) {
    out_.Entry(Translate(QStringLiteral("Kurve erfassen bis")),
               Pick({Translate(QStringLiteral("Gesamt")), Translate(QStringLiteral("Umkehrpunkt"))},
                    p.CurveUntil));
  }
  // A negative timeout prints nothing, 0 prints Aus, and a positive value prints seconds with one
  // decimal.
  if (has("timeout") && p.Timeout >= 0.0) {
    out_.Entry(Translate(QStringLiteral("Timeout")),
               p.Timeout > 0.0 ? out_.Value(p.Timeout, 1, QStringLiteral("s"))
                               : Translate(QStringLiteral("Aus")));
  }
  out_.Entry(Translate(QStringLiteral("Startmode")),
             Pick({Translate(QStringLiteral("Extern")), Translate(QStringLiteral("Intern X")),
                   Translate(QStringLiteral("Intern Y"))},
                  p.StartMode));
  // Only the internal start modes have thresholds: mode 1 in X units and mode 2 in Y units.
  if (p.StartMode == 1 || p.StartMode == 2) {
    const QString unit = p.StartMode == 1 ? unitX : unitY;
    out_.Entry(Translate(QStringLiteral("Start")), out_.Value(p.StartThreshold, 3, unit));
    out_.Entry(Translate(QStringLiteral("Ende")), out_.Value(p.EndThreshold, 3, unit));
  }
}

// Which of entry, exit and direction a window kind uses.
struct TWindowFields {
  bool Entry = false;
  bool Exit = false;
  bool Direction = false;
};

// Kinds 1, 4, 10 and 11 print all three lines. Kind 3 prints direction only, kind 5 prints entry
// only, and every other kind prints none.
TWindowFields FieldsOfKind(int kind) {
  switch (kind) {
    case 1:
    case 4:
    case 10:
    case 11:
      return {true, true, true};
    case 3:
      return {false, false, true};
    case 5:
      return {true, false, false};
    default:
      return {};
  }
}

void TReportBuilder::Windows(const TProgramRec& p, const std::string& section, bool helpTexts) {
  out_.Heading(1, Translate(QStringLiteral("Bewertungsfenster (Menü 50)")));
  const QString unitX = Unit(p.UnitX);
  const QString unitY = Unit(p.UnitY);
  const bool statistics = file_.ValueExists(section, "statistics");
  for (int n = 1; n <= kProgramWindows; ++n) {
    const TWindowDefinition& w = p.Windows[static_cast<std::size_t>(n - 1)];
    // Builds "window01" .. "window10" from n. Example: n = 10 puts '1' and '0' in the last two
    // places.
    char key[] = "window00";
    key[6] = static_cast<char>('0' + n / 10);
    key[7] = static_cast<char>('0' + n % 10);
    if (!file_.ValueExists(section, key)) {
      continue;
    }
    out_.Heading(2, Translate(QStringLiteral("Bewertungsfenster Nummer %d"))
                        .replace(QStringLiteral("%d"), QString::number(n)));
    // Kind 0, or a kind whose name comes back empty, prints AUS.
    const QString kind = w.Kind == 0 ? QString() : WindowKindName(w.Kind);
    out_.Entry(Translate(QStringLiteral("Fenstertyp")),
               kind.isEmpty() ? Translate(QStringLiteral("AUS")) : kind);
    const auto& v = w.Values;
    // Kinds 1, 4, 5, 6, 7, 10 and 11 print all four bounds. Kind 2 prints v[0], v[2] and v[3] and
    // leaves v[1] out. Other kinds print no values.
    switch (w.Kind) {
      case 1:
      case 4:
      case 5:
      case 6:
      case 7:
      case 10:
      case 11:
        out_.Entry(Translate(QStringLiteral("X-Min")), out_.Value(v[0], 3, unitX));
        out_.Entry(Translate(QStringLiteral("X-Max")), out_.Value(v[1], 3, unitX));
        out_.Entry(Translate(QStringLiteral("Y-Min")), out_.Value(v[2], 3, unitY));
        out_.Entry(Translate(QStringLiteral("Y-Max")), out_.Value(v[3], 3, unitY));
        break;
      case 2:
        out_.Entry(Translate(QStringLiteral("Hysteresepunkt")), out_.Value(v[0], 3, unitX));
        out_.Entry(Translate(QStringLiteral("Min-Hysterese")), out_.Value(v[2], 3, unitY));
        out_.Entry(Translate(QStringLiteral("Max-Hysterese")), out_.Value(v[3], 3, unitY));
        break;
      case 3: {
        // The gradient's unit is Y per X. When both units are the same it has no unit, and the
        // value prints bare.
        const QString slope = unitX == unitY ? QString() : unitY + QLatin1Char('/') + unitX;
        out_.Entry(Translate(QStringLiteral("X1")), out_.Value(v[0], 3, unitX));
        out_.Entry(Translate(QStringLiteral("X2")), out_.Value(v[1], 3, unitX));
        out_.Entry(Translate(QStringLiteral("Min. Gradient")), out_.Value(v[2], 3, slope));
        out_.Entry(Translate(QStringLiteral("Max. Gradient")), out_.Value(v[3], 3, slope));
        break;
      }
      default:
        break;
    }
    const TWindowFields fields = FieldsOfKind(w.Kind);
    if (fields.Entry) {
      out_.Entry(WindowEntryLabel(w.Kind), WindowEntryName(w.Kind, w.Entry));
    }
    if (fields.Exit) {
      out_.Entry(WindowExitLabel(w.Kind), WindowEntryName(w.Kind, w.Exit));
    }
    if (fields.Direction) {
      out_.Entry(WindowDirectionLabel(w.Kind), WindowDirectionName(w.Kind, w.Direction));
    }
    // The statistics line needs the section's "statistics" key and a kind from 1 to 5.
    if (statistics && w.Kind >= 1 && w.Kind <= 5) {
      out_.Entry(Translate(QStringLiteral("Statistik")), OnOff(w.Statistics));
    }
    if (helpTexts) {
      std::vector<std::string> help = HelpTextLines(w.Help);
      // Blank lines at the end of the help text are dropped. If nothing remains, a single "---"
      // line is printed.
      while (!help.empty() && help.back().empty()) {
        help.pop_back();
      }
      if (help.empty()) {
        out_.Entry(Translate(QStringLiteral("Hilfstext")), QStringLiteral("---"));
      }
      for (std::size_t i = 0; i < help.size(); ++i) {
        out_.Entry(i == 0 ? Translate(QStringLiteral("Hilfstext")) : QString(),
                   AnsiToQString(help[i]));
      }
    }
  }
}

void TReportBuilder::SwitchTest(const TProgramRec& p, const std::string& section) {
  const auto has = [&](std::string_view key) { return file_.ValueExists(section, key); };
  // The heading is always printed for LEVANTIS. Each block below depends on its own key, and the
  // forward and return lines alternate in the order shown.
  out_.Heading(1, Translate(QStringLiteral("Schaltertest (Menü 101-105)")));
  const QString unitX = Unit(p.UnitX);
  const QString unitY = Unit(p.UnitY);
  if (has("switch-window")) {
    out_.Entry(Translate(QStringLiteral("Messfenster Vorlauf")),
               QString::number(p.SwitchWindows[0]));
  }
  if (has("switch-minmax")) {
    out_.Entry(Translate(QStringLiteral("Kraftdifferenz Vorlauf")),
               out_.Value(p.ForceDifferences[0], 3, unitY));
  }
  if (has("switch-window")) {
    out_.Entry(Translate(QStringLiteral("Messfenster Rücklauf")),
               QString::number(p.SwitchWindows[1]));
  }
  if (has("switch-minmax")) {
    out_.Entry(Translate(QStringLiteral("Kraftdifferenz Rücklauf")),
               out_.Value(p.ForceDifferences[1], 3, unitY));
  }
  // Prints a checkbox line at label indent, then the maximum and, if a minimum label is given, the
  // minimum as sub-entries. Bounce times pass an empty label and show only a maximum.
  const auto test = [&](const TLimitCheck& check, const QString& monitor, const QString& maximum,
                        const QString& minimum, const QString& unit) {
    out_.Line((check.Monitor ? QStringLiteral("[X] ") : QStringLiteral("[ ] ")) + monitor);
    out_.SubEntry(maximum, out_.Value(check.Max, 3, unit));
    if (!minimum.isEmpty()) {
      out_.SubEntry(minimum, out_.Value(check.Min, 3, unit));
    }
  };
  if (has("switch-test1")) {
    // The printed order 0, 3, 5, 2, 1, 4 differs from the order of the stored travel limits. Each
    // label names the entry it prints.
    const auto& t = p.TravelLimits;
    test(t[0], Translate(QStringLiteral("Vorlaufweg überwachen")),
         Translate(QStringLiteral("Max Vorlaufweg")), Translate(QStringLiteral("Min Vorlaufweg")),
         unitX);
    test(t[3], Translate(QStringLiteral("Rücklaufweg überwachen")),
         Translate(QStringLiteral("Max Rücklaufweg")), Translate(QStringLiteral("Min Rücklaufweg")),
         unitX);
    test(t[5], Translate(QStringLiteral("Differenzweg überwachen")),
         Translate(QStringLiteral("Max Differenzweg")),
         Translate(QStringLiteral("Min Differenzweg")), unitX);
    test(t[2], Translate(QStringLiteral("Leerlaufweg überwachen")),
         Translate(QStringLiteral("Max Leerlaufweg")), Translate(QStringLiteral("Min Leerlaufweg")),
         unitX);
    test(t[1], Translate(QStringLiteral("Nachlaufweg überwachen")),
         Translate(QStringLiteral("Max Nachlaufweg")), Translate(QStringLiteral("Min Nachlaufweg")),
         unitX);
    test(t[4], Translate(QStringLiteral("Gesamtweg überwachen")),
         Translate(QStringLiteral("Max Gesamtweg")), Translate(QStringLiteral("Min Gesamtweg")),
         unitX);
  }
  if (has("switch-test2")) {
    const auto& f = p.ForceLimits;
    test(f[0], Translate(QStringLiteral("Schaltbetätigungskraft überwachen")),
         Translate(QStringLiteral("Max Schaltbetätigungskraft")),
         Translate(QStringLiteral("Min Schaltbetätigungskraft")), unitY);
    test(f[1], Translate(QStringLiteral("Rückschaltkraft überwachen")),
         Translate(QStringLiteral("Max Rückschaltkraft")),
         Translate(QStringLiteral("Min Rückschaltkraft")), unitY);
    test(f[2], Translate(QStringLiteral("Differenzkraft überwachen")),
         Translate(QStringLiteral("Max Differenzkraft")),
         Translate(QStringLiteral("Min Differenzkraft")), unitY);
  }
  if (has("switch-test3")) {
    const QString ms = QStringLiteral("ms");
    test(p.BounceLimits[0], Translate(QStringLiteral("Prellzeit Vorlauf überwachen")),
         Translate(QStringLiteral("Max Prellzeit Vorlauf")), QString(), ms);
    test(p.BounceLimits[1], Translate(QStringLiteral("Prellzeit Rücklauf überwachen")),
         Translate(QStringLiteral("Max Prellzeit Rücklauf")), QString(), ms);
  }
  if (has("switch-window")) {
    out_.Entry(Translate(QStringLiteral("Zuordnung der Schaltfenster")), QString());
    out_.SubEntry(Translate(QStringLiteral("Schaltfenster Positiv")),
                  QString::number(p.SwitchWindows[2]));
    out_.SubEntry(Translate(QStringLiteral("Schaltfenster Negativ")),
                  QString::number(p.SwitchWindows[3]));
  }
  // a[2] is printed after the electric switch windows, and both a[0] and a[1] and a[2] depend on
  // "switch-test4".
  const auto& a = p.AdditionalTests;
  if (has("switch-test4")) {
    test(a[0], Translate(QStringLiteral("Click Ratio überwachen")),
         Translate(QStringLiteral("Max Click Ratio")), Translate(QStringLiteral("Min Click Ratio")),
         QStringLiteral("%"));
    // The force-travel ratio is in Y units per X unit, joined with '/' even when both are the
    // same.
    test(a[1], Translate(QStringLiteral("Kraft-Weg-Verhältnis überwachen")),
         Translate(QStringLiteral("Max Kraft-Weg-Verhältnis")),
         Translate(QStringLiteral("Min Kraft-Weg-Verhältnis")), unitY + QLatin1Char('/') + unitX);
  }
  if (has("switch-electric")) {
    out_.Entry(Translate(QStringLiteral("Schaltfenster Differenzweg (el)")), QString());
    out_.SubEntry(Translate(QStringLiteral("Erstes Schaltfenster")),
                  QString::number(p.ElectricWindows[0]));
    out_.SubEntry(Translate(QStringLiteral("Zweites Schaltfenster")),
                  QString::number(p.ElectricWindows[1]));
  }
  if (has("switch-test4")) {
    test(a[2], Translate(QStringLiteral("Differenzweg (el) überwachen")),
         Translate(QStringLiteral("Max Differenzweg (el)")),
         Translate(QStringLiteral("Min Differenzweg (el)")), unitX);
  }
}

void TReportBuilder::SwitchPoints(const TProgramRec& p) {
  out_.Entry(QString(), QStringLiteral("Wert      Kanal  Aktiv  Bezug"));
  for (int n = 0; n < kSwitchPoints; ++n) {
    const TSwitchPoint& s = p.Switches[static_cast<std::size_t>(n)];
    // The value is padded to 8 and followed by two blanks, and each of the other fields is 7
    // characters, so the columns line up under the header. A number longer than 8 characters moves
    // the rest of its row to the right.
    const QString value =
        out_.Number(s.Value, 3).leftJustified(8) + QStringLiteral("  ") +
        (s.ChannelY ? QStringLiteral("Y      ") : QStringLiteral("X      ")) +
        (s.ActiveHigh ? QStringLiteral("High   ") : QStringLiteral("Low    ")) +
        (s.ReferenceTrigger ? QStringLiteral("Trigger") : QStringLiteral("Absolut"));
    out_.Entry(Translate(QStringLiteral("Schaltpunkt")) + QLatin1Char(' ') + QString::number(n + 1),
               value);
  }
}

void TReportBuilder::Output(const TProgramRec& p, const std::string& section) {
  const auto has = [&](std::string_view key) { return file_.ValueExists(section, key); };
  const auto cross = [](bool on) { return on ? QStringLiteral("X") : QString(); };
  out_.Heading(1, Translate(QStringLiteral("Datenausgabe (Menü 70)")));
  // The medium, filter, interval, output choice and printer delay all depend on the "output" key.
  if (has("output")) {
    out_.Entry(Translate(QStringLiteral("Ausgabemedium")), OutputMediumName(p.OutputMedium));
    out_.Entry(Translate(QStringLiteral("Ausgabefilter")),
               Pick({Translate(QStringLiteral("Alle")), Translate(QStringLiteral("NIO")),
                     Translate(QStringLiteral("IO"))},
                    p.OutputFilter, 1));
    out_.Entry(Translate(QStringLiteral("Ausgabeintervall")), QString::number(p.OutputInterval));
    out_.Entry(Translate(QStringLiteral("Ausgabe von")),
               Pick({Translate(QStringLiteral("Kurve")), Translate(QStringLiteral("Werte")),
                     Translate(QStringLiteral("Kurve + Werte"))},
                    p.OutputOf, 1));
    // Output-of codes start at 1. The value flags are printed only for 2 (Werte) and 3 (Kurve +
    // Werte).
    if (p.OutputOf == 2 || p.OutputOf == 3) {
      const auto& f = p.OutputFlags;
      if (IsLevantis(set_.Family)) {
        out_.Entry(Translate(QStringLiteral("Allgemeine Kurvenwerte")), cross(f[0]));
        out_.Entry(Translate(QStringLiteral("Ein-Austritt")), cross(f[1]));
        out_.Entry(Translate(QStringLiteral("Min/Max")), cross(f[2]));
        // For LEVANTIS the Num4 and Num5 page flags come from the page fields, and a page counts
        // as ticked only when it is 1.
        out_.Entry(Translate(QStringLiteral("Seite Num4")), cross(p.Numeric4Page == 1));
        out_.Entry(Translate(QStringLiteral("Seite Num5")), cross(p.Numeric5Page == 1));
      } else {
        out_.Entry(Translate(QStringLiteral("Y-Minimum")), cross(f[0]));
        out_.Entry(Translate(QStringLiteral("Y-Maximum")), cross(f[1]));
        out_.Entry(Translate(QStringLiteral("X-Maximum")), cross(f[2]));
        out_.Entry(Translate(QStringLiteral("Letzter Wert")), cross(f[3]));
        out_.Entry(Translate(QStringLiteral("Ein-Austritt")), cross(f[4]));
        out_.Entry(Translate(QStringLiteral("Min/Max")), cross(f[5]));
        // A Numeric4Page of -1 means the instrument does not have the setting, so the line is left
        // out.
        if (has("numeric4") && p.Numeric4Page >= 0) {
          out_.Entry(Translate(QStringLiteral("Seite Num4")), cross(p.Numeric4Page == 1));
        }
      }
    }
  }
  out_.Heading(2, Translate(QStringLiteral("Drucker Einstellungen (Menü 71)")));
  if (has("output")) {
    out_.Entry(Translate(QStringLiteral("Drucker Verzögerung")),
               QStringLiteral("%1 ms").arg(p.PrinterDelay));
  }
  // A negative value means the setting is not available, and the line is left out. The same rule
  // applies to the measurements per page below.
  if (has("lines") && p.LinesPerPage >= 0) {
    out_.Entry(Translate(QStringLiteral("Drucker Seitenlänge")),
               Translate(QStringLiteral("%d Zeilen"))
                   .replace(QStringLiteral("%d"), QString::number(p.LinesPerPage)));
  }
  if (has("page") && p.MeasurementsPerPage >= 0) {
    out_.Entry(Translate(QStringLiteral("Messungen pro Seite")),
               Pick({Translate(QStringLiteral("Einzeln")), Translate(QStringLiteral("Mehrere"))},
                    p.MeasurementsPerPage, 1));
  }
  // Prints a level-2 heading and one line per display-value code, numbered from 1. It takes any
  // container with size() and indexing, so all three value lists use it.
  const auto values = [&](const QString& heading, const auto& codes) {
    out_.Heading(2, heading);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      out_.Entry(Translate(QStringLiteral("Wert")) + QLatin1Char(' ') + QString::number(i + 1),
                 DisplayValueName(codes[i]));
    }
  };
  if (has("values-n")) {
    values(Translate(QStringLiteral("Werteanzeige Numerisch 4 (Menü 72)")), p.ValuesN);
  }
  if (has("values-5")) {
    values(Translate(QStringLiteral("Werteanzeige Numerisch 5 (Menü 73)")), p.Values5);
  }
  if (has("values-g")) {
    values(Translate(QStringLiteral("Werteanzeige Grafik (Menü 73/74)")), p.ValuesG);
  }
  // When "limit2" has a factor above 0, its section replaces the XN one, and factor 1 means off.
  // Otherwise "limit" is used, where 0 and 8000 both print "Nicht aktiv" and a negative value
  // prints nothing.
  if (has("limit2") && p.ReductionFactor > 0) {
    out_.Heading(2, Translate(QStringLiteral("Datenreduktion bei KX/KY-Befehl")));
    out_.Entry(Translate(QStringLiteral("Reduzierungsfaktor")),
               p.ReductionFactor == 1 ? Translate(QStringLiteral("Nicht aktiv"))
                                      : QString::number(p.ReductionFactor));
  } else if (has("limit") && p.TransferLimit >= 0) {
    out_.Heading(2, Translate(QStringLiteral("Datenreduktion bei XN-Befehl")));
    out_.Entry(Translate(QStringLiteral("Gewünschte Wertepaare")),
               p.TransferLimit == 0 || p.TransferLimit == 8000
                   ? Translate(QStringLiteral("Nicht aktiv"))
                   : QString::number(p.TransferLimit));
  }
}

// The monospace style hint and fixed pitch keep the 80-column layout even when this font family is
// not installed.
QFont ReportFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(kFontPixels);
  return font;
}

}  // namespace

// Maps the program and manual settings onto the report options. AllPrograms comes from Noname. A
// Decimal setting of 0 gives '.' and any other value gives ','.
TReportOptions ReportOptionsOf(const TProgramSettings& settings, const TManualOptions& manual) {
  TReportOptions options;
  options.AllPrograms = settings.Noname;
  options.HelpTexts = settings.HelpTexts;
  options.Connection = settings.Connection;
  options.Halfduplex = manual.Halfduplex;
  options.BaudIndex = settings.Baud1;
  options.Parity = settings.Parity;
  options.Blockcheck = manual.Blockcheck;
  options.DecimalChar = settings.Decimal == 0 ? QLatin1Char('.') : QLatin1Char(',');
  return options;
}

QString UnreadableReportText(const std::string& path) {
  return Translate(QStringLiteral("Die Datei \"%s\" kann nicht gelesen werden."))
      .replace(QStringLiteral("%s"), QString::fromStdString(path));
}

// The report is reset before anything is read. A file that cannot be read therefore leaves an
// empty report with no path and returns false.
bool TParameterReport::Open(const std::string& path, const TReportOptions& options) {
  *this = TParameterReport();
  path_ = path;
  options_ = options;
  std::string bytes;
  if (!ReadParameterBytes(path, bytes)) {
    path_.clear();
    return false;
  }
  file_.LoadFromText(bytes);

  hasSecurity_ = file_.SectionExists(kSecuritySection);
  const std::string info = file_.ReadString(kSecuritySection, "Info", "");
  // A LEVANTIS file is recognised only by "LEVANTIS" appearing in Info. Any other Info, including
  // none, is treated as OKTAVIS.
  family_ = info.find("LEVANTIS") != std::string::npos ? kFamilyLevantis : kFamilyOktavis;
  if (info.empty()) {
    // statusSymbol_ is 0 when the file gives no Info and 1 when it gives one.
    statusText_ = Translate(QStringLiteral("UNKNOWN DEVICE TYPE. OKTAVIS 6148 ASSUMED."));
    statusSymbol_ = 0;
  } else {
    statusText_ = AnsiToQString(info);
    statusSymbol_ = 1;
  }
  if (file_.ValueExists(kSecuritySection, "Date")) {
    const int32_t stamp = file_.ReadInteger(kSecuritySection, "Date", 0);
    dateText_ = Translate(QStringLiteral("Datum: %s"))
                    .replace(QStringLiteral("%s"),
                             AnsiToQString(DateTimeText(SecondsToDate(stamp), 8, 1, " ")));
  }
  // SignatureText reads the result by sign: above 0 is valid, below 0 is invalid, and 0 means no
  // signature was found.
  signature_ = VerifySignature(file_);

  // Every key as the editor reads it; which keys the file holds decides
  // what is printed.
  TParameterFileOptions read;
  // Help texts are always read. Whether they are printed is decided later by helpTexts_.
  read.HelpTexts = true;
  ReadParameterSet(file_, path, set_, read);
  // Family and Level are set before the slots are cleared and read again, so each
  // ReadProgramSection call gets a set that already carries them.
  set_.Family = family_;
  set_.Level = FamilyLevelOfInfo(info).Level;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(set_, slot);
    ReadProgramSection(file_, ProgramSectionName(slot), set_, slot, read);
  }

  hasCommon_ = file_.SectionExists(kCommonSection);
  // The common part starts ticked whenever the file has a common section.
  commonTicked_ = hasCommon_;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    const std::string section = ProgramSectionName(slot);
    auto& state = slots_[static_cast<std::size_t>(slot)];
    if (!file_.SectionExists(section)) {
      state = TSlotState::Absent;
    } else {
      state = IsUnnamed(file_.ReadString(section, "name", "")) ? TSlotState::Unnamed
                                                               : TSlotState::Named;
    }
  }
  helpTexts_ = options.HelpTexts;
  // This must come after the slot states are set, because the ticks are derived from them.
  SetAllPrograms(options.AllPrograms);
  return true;
}

// A present slot is shown as "03: " followed by its name with '_' as blanks. An absent slot shows
// only "03".
QString TParameterReport::SlotCaption(int slot) const {
  QString caption = TwoDigits(slot);
  if (SlotState(slot) != TSlotState::Absent) {
    caption +=
        QStringLiteral(": ") + ShownName(file_.ReadString(ProgramSectionName(slot), "name", ""));
  }
  return caption;
}

void TParameterReport::SetSlotTicked(int slot, bool on) {
  // An absent slot can never be ticked.
  ticked_[static_cast<std::size_t>(slot)] = on && SlotState(slot) != TSlotState::Absent;
}

// Named slots are always ticked and absent slots never are. Unnamed slots follow the flag. Any
// single tick set earlier is overwritten.
void TParameterReport::SetAllPrograms(bool on) {
  allPrograms_ = on;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    const TSlotState state = SlotState(slot);
    ticked_[static_cast<std::size_t>(slot)] =
        state == TSlotState::Named || (state == TSlotState::Unnamed && on);
  }
}

QString TParameterReport::SignatureText() const {
  if (signature_ > 0) {
    return Translate(
        QStringLiteral("Signatur OK. Die Datei wurde nach der Erstellung nicht geändert."));
  }
  if (signature_ < 0) {
    return Translate(QStringLiteral(
        "Signatur ungültig! Die Datei könnte nach der Erstellung manipuliert sein."));
  }
  return Translate(QStringLiteral("Keine Signatur gefunden!"));
}

// Rebuilds the list from scratch on every call. The header goes through TLines so that it wraps,
// and the builder's own TLines then appends to the same list.
void TParameterReport::CreateReport() {
  LogTrace("TReportForm.CreateReport");
  lines_.clear();
  TLines out(lines_, options_.DecimalChar);
  out.Add(QString(kLineWidth, QLatin1Char('=')));
  // The status, signature and date lines appear only when the file has a security section, and a
  // dashed rule closes them off.
  if (hasSecurity_) {
    out.Add(statusText_);
    out.Add(SignatureText());
    if (!dateText_.isEmpty()) {
      out.Add(dateText_);
    }
    out.Add(QString(kLineWidth, QLatin1Char('-')));
  }
  TReportBuilder builder(file_, set_, options_, lines_);
  if (commonTicked_) {
    builder.Common();
  }
  // Ticked slots are printed in slot order after the common part.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (SlotTicked(slot)) {
      builder.Program(slot, helpTexts_);
    }
  }
}

// Truncates toward zero. Example: a body 1000 units high holds 62 rows.
int ReportLinesPerPage() {
  return static_cast<int>(ReportBodyRect().height() / kLineHeight);
}

int ReportPageCount(int lineCount) {
  const int perPage = ReportLinesPerPage();
  // Rounds up and never returns fewer than one page, so an empty list still gives a page. Example:
  // 130 lines at 62 per page gives (130 + 61) / 62 = 3.
  return std::max(1, (lineCount + perPage - 1) / perPage);
}

TPaintResult PaintReportLines(QPagedPaintDevice& device, const QStringList& lines,
                              const TReportHeader& header,
                              const std::function<bool(int page)>& proceed) {
  const int perPage = ReportLinesPerPage();
  const QFont font = ReportFont();
  return PaintReport(
      device, header, ReportPageCount(static_cast<int>(lines.size())),
      [&](QPainter& painter, int page, const QRectF& body) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int first = page * perPage;
        const int last = std::min<int>(static_cast<int>(lines.size()), first + perPage);
        for (int i = first; i < last; ++i) {
          // Each line gets its own row, one kLineHeight below the previous one, and is drawn
          // left-aligned on a single line, centred vertically in its row.
          const QRectF row(body.left(), body.top() + (i - first) * kLineHeight, body.width(),
                           kLineHeight);
          painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
        }
      },
      proceed);
}
