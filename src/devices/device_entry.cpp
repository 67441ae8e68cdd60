/*
 * Helpers around TDeviceEntry. They build a freshly registered entry with its family defaults and
 * cut its texts to their bounds. They also produce captions, titles and storage-mode texts for
 * display, judge firmware by family and clear the run-time fields before measurement. None of
 * these functions keeps state of its own; each works only on the entry or values passed in.
 */
#include "devices/device_entry.h"

#include "platform/translation.h"

TDeviceEntry NewDeviceEntry(std::string_view serialNumber, int family, int32_t address) {
  TDeviceEntry entry;
  // The serial number is cut first, so GroupMaster, copied from it, matches it exactly and
  // IsGrouped is false for the new entry.
  entry.SerialNumber = CutText(serialNumber, kShortTextLength);
  entry.Family = static_cast<int16_t>(family);
  entry.GroupMaster = entry.SerialNumber;
  entry.Online = true;
  entry.Address = address;
  // Built from the already cut serial number, which is converted to QString for the translated
  // pattern and back to a byte string, then cut to kNameTextLength.
  entry.StationName = CutText(
      QStringToAnsi(Translate(QStringLiteral("Station %1")).arg(AnsiToQString(entry.SerialNumber))),
      kNameTextLength);
  entry.AcquisitionFlags = DefaultAcquisitionFlags(family);
  entry.IndexMode = kDefaultIndexMode;
  return entry;
}

uint32_t DefaultAcquisitionFlags(int family) {
  // Only kFamilyOktavis loses bits 5, 8 and 9, giving 1023 - 32 - 256 - 512 = 223. Every other
  // family value, unknown ones included, keeps all of 1023.
  return family == kFamilyOktavis ? kDefaultAcquisitionFlags & ~kLevantisOnlyFlags
                                  : kDefaultAcquisitionFlags;
}

void CutEntryTexts(TDeviceEntry& entry) {
  // There are three bounds: kShortTextLength for serial numbers and group links, kNameTextLength
  // for descriptive texts and window texts, and kUnitTextLength for the two unit texts.
  for (std::string* text : {&entry.SerialNumber, &entry.GroupMaster, &entry.DuoPartner}) {
    *text = CutText(*text, kShortTextLength);
  }
  for (std::string* text :
       {&entry.StationName, &entry.Remark, &entry.Component, &entry.Batch, &entry.Index,
        &entry.Ident4List, &entry.Ident5List, &entry.ZoomText, &entry.RemarkOverride}) {
    *text = CutText(*text, kNameTextLength);
  }
  // Element 0 of WindowTexts, which no window number uses, is cut as well.
  for (std::string& text : entry.WindowTexts) {
    text = CutText(text, kNameTextLength);
  }
  entry.UnitXText = CutText(entry.UnitXText, kUnitTextLength);
  entry.UnitYText = CutText(entry.UnitYText, kUnitTextLength);
}

QString FamilyName(const TDeviceEntry& entry) {
  // Any family other than kFamilyLevantis, not only kFamilyOktavis, gets the second name.
  return entry.Family == kFamilyLevantis ? QStringLiteral("LEVANTIS 2875")
                                         : QStringLiteral("OKTAVIS 6148");
}

bool FirmwareSupported(const TDeviceEntry& entry) {
  // The comparison is strict: version 200499 is not supported for kFamilyLevantis but 200500 is.
  // For any other family, 200100 fails and 200101 passes.
  return entry.FirmwareVersion > (entry.Family == kFamilyLevantis ? 200499 : 200100);
}

QString EntryCaption(const TDeviceEntry* entry) {
  // A null entry gives the placeholder "***" instead of dereferencing.
  if (entry == nullptr) {
    return QStringLiteral("***");
  }
  return Translate(QStringLiteral("%1 (%2)"))
      .arg(AnsiToQString(entry->StationName), AnsiToQString(entry->SerialNumber));
}

QString EntryTitle(const TDeviceEntry* entry) {
  if (entry == nullptr) {
    return QStringLiteral("***");
  }
  return Translate(QStringLiteral("\"%1\" (%2) - V%3"))
      .arg(AnsiToQString(entry->StationName), AnsiToQString(entry->SerialNumber),
           QString::number(entry->FirmwareVersion));
}

QString StorageModeText(int mode) {
  // The mode is 4 times the window choice plus the curve choice, each in the order never, NIO, IO,
  // always. For example, 6 = 4 x 1 + 2 means windows at NIO and curve at IO.
  switch (mode) {
    case 0:
      return Translate(QStringLiteral("Fenster nie, Kurve nie"));
    case 1:
      return Translate(QStringLiteral("Fenster nie, Kurve bei NIO"));
    case 2:
      return Translate(QStringLiteral("Fenster nie, Kurve bei IO"));
    case 3:
      return Translate(QStringLiteral("Fenster nie, Kurve immer"));
    case 4:
      return Translate(QStringLiteral("Fenster bei NIO, Kurve nie"));
    case 5:
      return Translate(QStringLiteral("Fenster bei NIO, Kurve bei NIO"));
    case 6:
      return Translate(QStringLiteral("Fenster bei NIO, Kurve bei IO"));
    case 7:
      return Translate(QStringLiteral("Fenster bei NIO, Kurve immer"));
    case 8:
      return Translate(QStringLiteral("Fenster bei IO, Kurve nie"));
    case 9:
      return Translate(QStringLiteral("Fenster bei IO, Kurve bei NIO"));
    case 10:
      return Translate(QStringLiteral("Fenster bei IO, Kurve bei IO"));
    case 11:
      return Translate(QStringLiteral("Fenster bei IO, Kurve immer"));
    case 12:
      return Translate(QStringLiteral("Fenster immer, Kurve nie"));
    case 13:
      return Translate(QStringLiteral("Fenster immer, Kurve bei NIO"));
    case 14:
      return Translate(QStringLiteral("Fenster immer, Kurve bei IO"));
    case 15:
      return Translate(QStringLiteral("Fenster immer, Kurve immer"));
    default:
      return {};
  }
}

void ResetRunTimeFields(TDeviceEntry& entry) {
  // -1 marks the program as not yet known, unlike the 0 a default-constructed entry has.
  entry.LastProgram = -1;
  entry.ActiveWindows = 0;
  uint16_t all = 0;
  // Sets bits 1..10 and leaves bit 0 clear, matching the 1-based window numbers. With 10 windows
  // the mask is 2^11 - 2 = 2046.
  for (int n = 1; n <= kEvaluationWindows; ++n) {
    all = static_cast<uint16_t>(all | (1u << n));
  }
  entry.WindowsToQuery = all;
  entry.Ident4List.clear();
  entry.Ident5List.clear();
  entry.ZoomText.clear();
  entry.UnitXText.clear();
  entry.UnitYText.clear();
  for (std::string& text : entry.WindowTexts) {
    text.clear();
  }
  entry.MeasurementTime = 0;
  entry.ErrorBits = 0;
  entry.MeasurementResult = 0;
  entry.CurveValueCount = 0;
  entry.MeasurementCount = 0;
  // The entry then points to no group master until one is assigned again.
  entry.Group = nullptr;
  entry.RemarkOverride.clear();
}
