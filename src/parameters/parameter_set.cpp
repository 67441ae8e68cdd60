/*
 * Supports the parameter set's records with firmware-level bookkeeping, program defaults, the
 * packed filter code and the translated names that the editor and report show for numeric codes. A
 * level is derived from a firmware version by fixed thresholds. For each level, InfoOfFamilyLevel
 * writes a version from kLevelVersions that FirmwareLevelOf maps back to that same level.
 * DefaultProgram and ClearProgram depend on the set's family and level, so both must be set before
 * slots are cleared. The name functions are plain code-to-text tables passed through Translate,
 * and they give the empty text for any code they do not list.
 */
#include "parameters/parameter_set.h"

#include <algorithm>

#include "devices/identification.h"
#include "platform/translation.h"

namespace {

// A version number inside each level, so that a saved file's Info gives back
// the level it was saved at. Older files said only "OKTAVIS 6148" and so
// reopened every set as level 0.
constexpr int32_t kLevelVersions[kNewestFirmwareLevel + 1] = {199906, 200202, 200301, 200401,
                                                              200801};

// Kinds 10 and 11 are the switch windows ("S-Positiv", "S-Negativ" in WindowKindName); for them
// the label and name functions below swap in the switch-window wording.
bool IsSwitchWindow(int kind) {
  return kind == 10 || kind == 11;
}

}  // namespace

// Each threshold sits just below an entry of kLevelVersions, so each entry maps back to its own
// index: 199906 gives 0, 200202 gives 1, 200301 gives 2, 200401 gives 3 and 200801 gives 4. A
// boundary value such as 200400 still gives 2, since level 3 needs more than 200400.
int FirmwareLevelOf(int32_t version) {
  if (version > 200799) {
    return 4;
  }
  if (version > 200400) {
    return 3;
  }
  if (version > 200300) {
    return 2;
  }
  if (version > 200200) {
    return 1;
  }
  return 0;
}

TFamilyLevel FamilyLevelOfInfo(std::string_view info) {
  TFamilyLevel result;
  // An empty or all-blank text keeps the defaults, OKTAVIS at level 0, without being parsed.
  if (info.find_first_not_of(' ') == std::string_view::npos) {
    return result;
  }
  const TIdentification id = ParseIdentification(info);
  // Any family other than LEVANTIS, an unknown one included, is taken as OKTAVIS.
  result.Family = id.Family == kFamilyLevantis ? kFamilyLevantis : kFamilyOktavis;
  result.Level = FirmwareLevelOf(id.FirmwareVersion);
  return result;
}

std::string InfoOfFamilyLevel(const TFamilyLevel& which) {
  // Clamping keeps the table index in range: a level of 7 writes 200801, and a negative level
  // writes 199906.
  const int level = std::clamp(which.Level, 0, kNewestFirmwareLevel);
  // Every non-LEVANTIS family is written as OKTAVIS, which matches how FamilyLevelOfInfo reads it
  // back.
  std::string info = IsLevantis(which.Family) ? "LEVANTIS 2875" : "OKTAVIS 6148";
  info += " VERSION: ";
  info += std::to_string(kLevelVersions[level]);
  return info;
}

TProgramRec DefaultProgram(int family, int level) {
  TProgramRec program;
  // Level 0 and below mark the fields that level lacks with -1; from level 1 on, the TProgramRec
  // defaults stand unchanged.
  if (level <= 0) {
    program.IncrementalStartMode = -1;
    program.LinesPerPage = -1;
    program.MeasurementsPerPage = -1;
    program.ValuesG.fill(-1);
    program.ValuesN.fill(-1);
    program.TransferLimit = -1;
    program.ReductionFactor = -1;
    program.Numeric4Page = -1;
  }
  // Set at every level, since only LEVANTIS has the fifth numeric page.
  program.Numeric5Page = IsLevantis(family) ? 0 : -1;
  return program;
}

void ClearProgram(TParameterSet& set, int slot) {
  // An out-of-range slot is ignored silently, and the caller gets no error for it.
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  TProgramSlot& target = set.Slots[static_cast<std::size_t>(slot)];
  // Uses the set's current family and level, so changing either later leaves slots cleared earlier
  // with the old defaults.
  target.Program = DefaultProgram(set.Family, set.Level);
  target.Present = false;
  target.Selected = false;
  target.Calibrate = false;
}

int PackFilters(int filterX, int filterY) {
  // Only the low three bits count, which is the range of FilterName's codes 0..7.
  const int x = filterX & 7;
  const int y = filterY & 7;
  // The three equal pairs 0/0, 4/4 and 7/7 get the short codes 0, 1 and 2.
  if (x == 0 && y == 0) {
    return 0;
  }
  if (x == 4 && y == 4) {
    return 1;
  }
  if (x == 7 && y == 7) {
    return 2;
  }
  // Every other pair gives 136 + 16x + y, which is at least 136 and so never meets a short code.
  // Example: x 3 and y 5 give 128 + 8 + 48 + 5 = 189; UnpackFilters then takes (189 / 16) & 7 = 11
  // & 7 = 3 and 189 & 7 = 5.
  return 128 + 8 + 16 * x + y;
}

void UnpackFilters(int code, uint8_t& filterX, uint8_t& filterY) {
  switch (code) {
    case 0:
      filterX = filterY = 0;
      return;
    case 1:
      filterX = filterY = 4;
      return;
    case 2:
    // Code 3 is read as 7/7 like code 2, although PackFilters never produces it.
    case 3:
      filterX = filterY = 7;
      return;
    // Codes from 4 to 135 also land here and are split by the same bit arithmetic.
    default:
      filterX = static_cast<uint8_t>((code / 16) & 7);
      filterY = static_cast<uint8_t>(code & 7);
      return;
  }
}

QString WindowKindName(int kind) {
  switch (kind) {
    case 0:
      return Translate(QStringLiteral("Aus"));
    case 1:
      return Translate(QStringLiteral("Durchlauf"));
    case 2:
      return Translate(QStringLiteral("Hysterese"));
    case 3:
      return Translate(QStringLiteral("Gradient"));
    case 4:
      return Translate(QStringLiteral("Online"));
    case 5:
      return Translate(QStringLiteral("Block"));
    case 6:
      return Translate(QStringLiteral("Nicht"));
    case 7:
      return Translate(QStringLiteral("Letzt"));
    case 10:
      return Translate(QStringLiteral("S-Positiv"));
    case 11:
      return Translate(QStringLiteral("S-Negativ"));
    default:
      return {};
  }
}

// The entry, exit and direction label functions share the switch-window test, so their rows change
// wording together.
QString WindowEntryLabel(int kind) {
  return IsSwitchWindow(kind) ? Translate(QStringLiteral("Nur 1. Schaltp."))
                              : Translate(QStringLiteral("Eintritt"));
}

QString WindowExitLabel(int kind) {
  return IsSwitchWindow(kind) ? Translate(QStringLiteral("Rest löschen"))
                              : Translate(QStringLiteral("Austritt"));
}

QString WindowDirectionLabel(int kind) {
  return IsSwitchWindow(kind) ? Translate(QStringLiteral("Halbkurve"))
                              : Translate(QStringLiteral("Richtung"));
}

// Switch windows use 0/1 as no/yes, and other windows use 0..4 as side codes; any other code gives
// the empty text.
QString WindowEntryName(int kind, int code) {
  if (IsSwitchWindow(kind)) {
    switch (code) {
      case 0:
        return Translate(QStringLiteral("Nein"));
      case 1:
        return Translate(QStringLiteral("Ja"));
      default:
        return {};
    }
  }
  switch (code) {
    case 0:
      return Translate(QStringLiteral("Links"));
    case 1:
      return Translate(QStringLiteral("Rechts"));
    case 2:
      return Translate(QStringLiteral("Oben"));
    case 3:
      return Translate(QStringLiteral("Unten"));
    case 4:
      return Translate(QStringLiteral("Egal"));
    default:
      return {};
  }
}

QString WindowDirectionName(int kind, int code) {
  if (IsSwitchWindow(kind)) {
    switch (code) {
      case 0:
        return Translate(QStringLiteral("Hinlaufend"));
      case 1:
        return Translate(QStringLiteral("Rücklaufend"));
      default:
        return {};
    }
  }
  switch (code) {
    case 0:
      return Translate(QStringLiteral("Positiv"));
    case 1:
      return Translate(QStringLiteral("Negativ"));
    default:
      return {};
  }
}

namespace {

// Items come in X/Y pairs per position (entry, exit, minimum, maximum); DisplayValueName supplies
// the index 0..7.
QString WindowValueItem(int item) {
  switch (item) {
    case 0:
      return Translate(QStringLiteral("Eintritt (X)"));
    case 1:
      return Translate(QStringLiteral("Eintritt (Y)"));
    case 2:
      return Translate(QStringLiteral("Austritt (X)"));
    case 3:
      return Translate(QStringLiteral("Austritt (Y)"));
    case 4:
      return Translate(QStringLiteral("Minimum (X)"));
    case 5:
      return Translate(QStringLiteral("Minimum (Y)"));
    case 6:
      return Translate(QStringLiteral("Maximum (X)"));
    case 7:
      return Translate(QStringLiteral("Maximum (Y)"));
    default:
      return {};
  }
}

QString SwitchTestName(int code) {
  switch (code) {
    case 129:
      return Translate(QStringLiteral("Vorlaufweg"));
    case 130:
      return Translate(QStringLiteral("Nachlaufweg"));
    case 131:
      return Translate(QStringLiteral("Leerlaufweg"));
    case 132:
      return Translate(QStringLiteral("Rücklaufweg"));
    case 133:
      return Translate(QStringLiteral("Gesamtweg"));
    case 134:
      return Translate(QStringLiteral("Differenzweg"));
    case 135:
      return Translate(QStringLiteral("Schaltbetätigungskraft"));
    case 136:
      return Translate(QStringLiteral("Endbetätigungskraft"));
    case 137:
      return Translate(QStringLiteral("Rückschaltkraft"));
    case 138:
      return Translate(QStringLiteral("Differenzkraft"));
    case 139:
      return Translate(QStringLiteral("1. Schaltvorg. hinlaufende Kurve (X)"));
    case 140:
      return Translate(QStringLiteral("1. Schaltvorg. hinlaufende Kurve (Y)"));
    case 141:
      return Translate(QStringLiteral("1. Schaltvorg. rücklaufende Kurve (X)"));
    case 142:
      return Translate(QStringLiteral("1. Schaltvorg. rücklaufende Kurve (Y)"));
    case 143:
      return Translate(QStringLiteral("Prellzeit hinlaufende Kurve"));
    case 144:
      return Translate(QStringLiteral("Prellzeit rücklaufende Kurve"));
    case 145:
      return Translate(QStringLiteral("Click Ratio"));
    case 146:
      return Translate(QStringLiteral("Kraft-Weg-Ratio"));
    case 147:
      return Translate(QStringLiteral("Differenzweg (elektrisch)"));
    default:
      return {};
  }
}

}  // namespace

QString DisplayValueName(int code) {
  // Codes 9..88 are ten windows times eight items. Example: code 27 gives (27 - 9) / 8 + 1 = 3 and
  // (27 - 9) % 8 = 2, so the name is "F3 Austritt (X)".
  if (code >= 9 && code <= 88) {
    return QStringLiteral("F") + QString::number((code - 9) / 8 + 1) + QLatin1Char(' ') +
           WindowValueItem((code - 9) % 8);
  }
  // Codes 89..128 are twenty switching events, with odd codes for X and even codes for Y. Example:
  // 89 and 90 both give (code + 1) / 2 - 44 = 1, and 128 gives 20.
  if (code >= 89 && code <= 128) {
    const QString name = code % 2 != 0 ? Translate(QStringLiteral("Schaltvorgang (X)"))
                                       : Translate(QStringLiteral("Schaltvorgang (Y)"));
    return QString::number((code + 1) / 2 - 44) + QStringLiteral(". ") + name;
  }
  // Codes above 147 fall through to SwitchTestName's default and get the empty text.
  if (code >= 129) {
    return SwitchTestName(code);
  }
  // Negative codes also reach this switch and get the empty text.
  switch (code) {
    case 0:
      return Translate(QStringLiteral("Keine Anzeige"));
    case 1:
      return Translate(QStringLiteral("Y-Minimum (X)"));
    case 2:
      return Translate(QStringLiteral("Y-Minimum (Y)"));
    case 3:
      return Translate(QStringLiteral("Y-Maximum (X)"));
    case 4:
      return Translate(QStringLiteral("Y-Maximum (Y)"));
    case 5:
      return Translate(QStringLiteral("X-Maximum (X)"));
    case 6:
      return Translate(QStringLiteral("X-Maximum (Y)"));
    case 7:
      return Translate(QStringLiteral("Letzter Wert (X)"));
    case 8:
      return Translate(QStringLiteral("Letzter Wert (Y)"));
    default:
      return {};
  }
}

QString SensorXName(int type) {
  // Types 0 and 1 have no X name; they appear only as Y sensor types in SensorYName.
  switch (type) {
    case 2:
      return Translate(QStringLiteral("Normsignal"));
    case 3:
      return Translate(QStringLiteral("Poti"));
    case 4:
      return Translate(QStringLiteral("LVDT"));
    case 5:
      return Translate(QStringLiteral("DVR"));
    case 6:
      return Translate(QStringLiteral("DC/DC"));
    case 7:
      return Translate(QStringLiteral("Inkremental Sinus"));
    case 8:
      return Translate(QStringLiteral("Inkremental TTL"));
    case 9:
      return Translate(QStringLiteral("Inkremental Drehmoment"));
    default:
      return {};
  }
}

QString SensorYName(int type) {
  switch (type) {
    case 0:
      return Translate(QStringLiteral("DMS"));
    case 1:
      return Translate(QStringLiteral("Piezo"));
    case 2:
      return Translate(QStringLiteral("Normsignal"));
    default:
      return {};
  }
}

QString ShuntName(int code) {
  switch (code) {
    case 0:
      return Translate(QStringLiteral("Aus"));
    case 1:
      return Translate(QStringLiteral("59 kOhm"));
    case 2:
      return Translate(QStringLiteral("80 kOhm"));
    case 3:
      return Translate(QStringLiteral("100 kOhm"));
    case 4:
      return Translate(QStringLiteral("300 kOhm"));
    default:
      return {};
  }
}

QString FunctionName(int function) {
  switch (function) {
    case 0:
      return Translate(QStringLiteral("Y = f(X)"));
    case 1:
      return Translate(QStringLiteral("Y = f(X,t)"));
    case 2:
      return Translate(QStringLiteral("Y = f(t)"));
    case 3:
      return Translate(QStringLiteral("X = f(t)"));
    case 4:
      return Translate(QStringLiteral("Klassier-X"));
    case 5:
      return Translate(QStringLiteral("Klassier-Y"));
    default:
      return {};
  }
}

// The codes match the three-bit filter values that PackFilters keeps.
QString FilterName(int code) {
  switch (code) {
    case 0:
      return Translate(QStringLiteral("Aus"));
    case 1:
      return Translate(QStringLiteral("5 Hz"));
    case 2:
      return Translate(QStringLiteral("10 Hz"));
    case 3:
      return Translate(QStringLiteral("25 Hz"));
    case 4:
      return Translate(QStringLiteral("50 Hz"));
    case 5:
      return Translate(QStringLiteral("100 Hz"));
    case 6:
      return Translate(QStringLiteral("200 Hz"));
    case 7:
      return Translate(QStringLiteral("400 Hz"));
    default:
      return {};
  }
}

QString OutputMediumName(int code) {
  switch (code) {
    case 1:
      return Translate(QStringLiteral("Drucker"));
    case 2:
      return Translate(QStringLiteral("PC-Term"));
    case 3:
      return Translate(QStringLiteral("Trivalon"));
    default:
      return {};
  }
}
