#include "devices/device_entry.h"

#include "platform/translation.h"

TDeviceEntry NewDeviceEntry(std::string_view serialNumber, int family, int32_t address) {
  TDeviceEntry entry;
  entry.SerialNumber = CutText(serialNumber, kShortTextLength);
  entry.Family = static_cast<int16_t>(family);
  entry.GroupMaster = entry.SerialNumber;
  entry.Online = true;
  entry.Address = address;
  entry.StationName = CutText(
      QStringToAnsi(Translate(QStringLiteral("Station %1")).arg(AnsiToQString(entry.SerialNumber))),
      kNameTextLength);
  entry.AcquisitionFlags = DefaultAcquisitionFlags(family);
  entry.IndexMode = kDefaultIndexMode;
  return entry;
}

uint32_t DefaultAcquisitionFlags(int family) {
  return family == kFamilyOktavis ? kDefaultAcquisitionFlags & ~kLevantisOnlyFlags
                                  : kDefaultAcquisitionFlags;
}

void CutEntryTexts(TDeviceEntry& entry) {
  for (std::string* text : {&entry.SerialNumber, &entry.GroupMaster, &entry.DuoPartner}) {
    *text = CutText(*text, kShortTextLength);
  }
  for (std::string* text :
       {&entry.StationName, &entry.Remark, &entry.Component, &entry.Batch, &entry.Index,
        &entry.Ident4List, &entry.Ident5List, &entry.ZoomText, &entry.RemarkOverride}) {
    *text = CutText(*text, kNameTextLength);
  }
  for (std::string& text : entry.WindowTexts) {
    text = CutText(text, kNameTextLength);
  }
  entry.UnitXText = CutText(entry.UnitXText, kUnitTextLength);
  entry.UnitYText = CutText(entry.UnitYText, kUnitTextLength);
}

QString FamilyName(const TDeviceEntry& entry) {
  return entry.Family == kFamilyLevantis ? QStringLiteral("LEVANTIS 2875")
                                         : QStringLiteral("OKTAVIS 6148");
}

bool FirmwareSupported(const TDeviceEntry& entry) {
  return entry.FirmwareVersion > (entry.Family == kFamilyLevantis ? 200499 : 200100);
}

QString EntryCaption(const TDeviceEntry* entry) {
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
