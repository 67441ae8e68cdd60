/*
 * Checks how device entries become list rows: the free functions DeviceStateImage, StorageModeText
 * and DeviceRow turn a TDeviceEntry into pictures and texts, and TDeviceListModel serves those
 * rows to a view through its roles, tool tips, header and alignment. The model keeps a shown copy
 * of each row that is built only by Refresh, which also reports whether anything visible changed.
 * Through the IDeviceRows interface that RegisterDevice uses, the model marks itself modified and
 * emits ListChanged and InstrumentFound. Tests that install a program translator set it back to
 * nullptr at their end.
 */
#include "app/device_list_model.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <vector>

#include "app/device_images_ui.h"
#include "devices/device_registration.h"
#include "platform/translation.h"

namespace {

// Address 12 and firmware 200301, which lies above the Oktavis limit of 200101 in the state image
// table, so this entry's firmware counts as supported.
TDeviceEntry SupportedEntry() {
  TDeviceEntry entry = NewDeviceEntry("4711", kFamilyOktavis, 12);
  entry.FirmwareVersion = 200301;
  return entry;
}

// German words for the four values of a two-bit storage field, in order 0 to 3.
const char* const kWhen[] = {"nie", "bei NIO", "bei IO", "immer"};

}  // namespace

TEST(DeviceRowTest, StateImageCombinesActiveOnlineAndFirmware) {
  struct TCase {
    bool active;
    bool online;
    int family;
    int32_t firmware;
    int image;
  };
  // The expected image adds 1 for active, 2 for online and 4 for unsupported firmware: Oktavis
  // below 200101, Levantis below 200500. So active, online and 200100 give 1 + 2 + 4 = 7, and an
  // online Levantis at 200499 gives 2 + 4 = 6.
  const TCase cases[] = {
      {false, false, kFamilyOktavis, 200101, 0}, {true, false, kFamilyOktavis, 200101, 1},
      {false, true, kFamilyOktavis, 200101, 2},  {true, true, kFamilyOktavis, 200101, 3},
      {false, false, kFamilyOktavis, 200100, 4}, {true, true, kFamilyOktavis, 200100, 7},
      {false, true, kFamilyLevantis, 200499, 6}, {false, true, kFamilyLevantis, 200500, 2},
  };
  for (const TCase& c : cases) {
    TDeviceEntry entry;
    entry.Active = c.active;
    entry.Online = c.online;
    entry.Family = static_cast<int16_t>(c.family);
    entry.FirmwareVersion = c.firmware;
    EXPECT_EQ(DeviceStateImage(entry), c.image)
        << c.active << c.online << " " << c.family << " " << c.firmware;
  }
}

TEST(DeviceRowTest, StorageModeTextsFollowTheTwoFields) {
  // Bits 2-3 say when the windows are stored, bits 0-1 the same for the curve.
  for (int mode = 0; mode < kStorageModeCount; ++mode) {
    const QString expected =
        QStringLiteral("Fenster %1, Kurve %2")
            .arg(QString::fromUtf8(kWhen[mode >> 2]), QString::fromUtf8(kWhen[mode & 3]));
    EXPECT_EQ(StorageModeText(mode), expected) << mode;
  }
  // Values outside 0 to 15 give no text instead of reading past the table.
  EXPECT_TRUE(StorageModeText(16).isEmpty());
  EXPECT_TRUE(StorageModeText(-1).isEmpty());
}

TEST(DeviceRowTest, RowShowsTheEntry) {
  TDeviceEntry entry = SupportedEntry();
  // The byte 0xDC must come out as "Ü", so station names are read as Latin-1 rather than UTF-8.
  entry.StationName =
      "Einpressen \xDC"
      "bergabe";
  entry.AcquisitionFlags = 0x3F0 | 9;  // only the low four bits choose the text
  const TDeviceRow row = DeviceRow(entry);
  // Image 2 means online and not active, the state NewDeviceEntry leaves a fresh entry in.
  EXPECT_EQ(row.StateImage, 2);
  EXPECT_EQ(row.Address, QStringLiteral("12"));
  EXPECT_EQ(row.Serial, QStringLiteral("4711"));
  EXPECT_EQ(row.SerialImage, kSerialImageSingle);
  EXPECT_EQ(row.Station, QStringLiteral("Einpressen Übergabe"));
  // The storage picture index is the same low four bits as the text, here 9.
  EXPECT_EQ(row.StorageImage, 9);
  EXPECT_EQ(row.Storage, QStringLiteral("Fenster bei IO, Kurve bei NIO"));
}

TEST(DeviceRowTest, GroupedEntryShowsItsMaster) {
  TDeviceEntry entry = SupportedEntry();
  entry.GroupMaster = "4700";
  const TDeviceRow row = DeviceRow(entry);
  // A grouped entry shows its own serial, a slash and its master's serial.
  EXPECT_EQ(row.Serial, QStringLiteral("4711 / 4700"));
  EXPECT_EQ(row.SerialImage, kSerialImageGrouped);
}

TEST(DeviceRowTest, SerialPictureTellsTheFamilyAndTheGroup) {
  struct TCase {
    int family;
    bool grouped;
    int image;
  };
  const TCase cases[] = {
      {kFamilyOktavis, false, kSerialImageSingle},
      {kFamilyOktavis, true, kSerialImageGrouped},
      {kFamilyLevantis, false, kSerialImageLevantisSingle},
      {kFamilyLevantis, true, kSerialImageLevantisGrouped},
  };
  for (const TCase& c : cases) {
    TDeviceEntry entry = NewDeviceEntry("61007", c.family, 3);
    if (c.grouped) {
      entry.GroupMaster = "61000";
    }
    EXPECT_EQ(DeviceRow(entry).SerialImage, c.image) << c.family << " " << c.grouped;
  }
}

// Add refreshes each row after appending it, because an appended row stays empty until Refresh
// builds it.
class DeviceListModelTest : public ::testing::Test {
 protected:
  int Add(const TDeviceEntry& entry) {
    const int row = model_.Append(std::make_unique<TDeviceEntry>(entry));
    model_.Refresh(row);
    return row;
  }
  QVariant Data(int row, int column, int role) const {
    return model_.data(model_.index(row, column), role);
  }

  TDeviceListModel model_;
};

TEST_F(DeviceListModelTest, CellsCarryTextsImagesAndAlignment) {
  TDeviceEntry entry = SupportedEntry();
  entry.Active = true;
  entry.GroupMaster = "4700";
  entry.AcquisitionFlags = 14;
  const int row = Add(entry);
  EXPECT_EQ(model_.rowCount(), 1);
  EXPECT_EQ(model_.columnCount(), kDeviceColumnCount);

  // The status column is a picture only, while address and station are text only.
  EXPECT_FALSE(Data(row, kColumnStatus, Qt::DisplayRole).isValid());
  EXPECT_EQ(Data(row, kColumnStatus, TDeviceListModel::kImageRole).toInt(), 3);
  EXPECT_EQ(Data(row, kColumnAddress, Qt::DisplayRole).toString(), QStringLiteral("12"));
  EXPECT_FALSE(Data(row, kColumnAddress, TDeviceListModel::kImageRole).isValid());
  EXPECT_EQ(Data(row, kColumnSerial, Qt::DisplayRole).toString(), QStringLiteral("4711 / 4700"));
  EXPECT_EQ(Data(row, kColumnSerial, TDeviceListModel::kImageRole).toInt(), kSerialImageGrouped);
  EXPECT_EQ(Data(row, kColumnStation, Qt::DisplayRole).toString(), QStringLiteral("Station 4711"));
  EXPECT_FALSE(Data(row, kColumnStation, TDeviceListModel::kImageRole).isValid());
  EXPECT_EQ(Data(row, kColumnStorage, Qt::DisplayRole).toString(),
            QStringLiteral("Fenster immer, Kurve bei IO"));
  // 14 is binary 1110: the windows take value 3 ("immer") and the curve value 2 ("bei IO").
  EXPECT_EQ(Data(row, kColumnStorage, TDeviceListModel::kImageRole).toInt(), 14);

  // Numbers are right-aligned and names are not.
  const int address = Data(row, kColumnAddress, Qt::TextAlignmentRole).toInt();
  EXPECT_TRUE((address & Qt::AlignRight) != 0);
  EXPECT_TRUE((Data(row, kColumnStation, Qt::TextAlignmentRole).toInt() & Qt::AlignRight) == 0);
}

TEST_F(DeviceListModelTest, PicturesSayWhatTheyMeanAsToolTips) {
  struct TCase {
    bool active;
    bool online;
    int32_t firmware;
    const char* german;
    const char* english;
  };
  // The tool tip puts one line for active, one for online and, only for unsupported firmware, a
  // third line, joined by newlines.
  const TCase cases[] = {
      {false, false, 200301, "Inaktiv\nOffline", "Inactive\nOffline"},
      {true, false, 200301, "Aktiv\nOffline", "Active\nOffline"},
      {false, true, 200301, "Inaktiv\nOnline", "Inactive\nOnline"},
      {true, true, 100100, "Aktiv\nOnline\nFirmware wird nicht unterstützt",
       "Active\nOnline\nFirmware not supported"},
  };
  TTranslator translator;
  translator.LoadFromText(
      "Aktiv\tAktiv\tActive\nInaktiv\tInaktiv\tInactive\nOnline\tOnline\tOnline\n"
      "Offline\tOffline\tOffline\n"
      "Firmware wird nicht unterstützt\tFirmware wird nicht unterstützt\tFirmware not "
      "supported\n");
  SetProgramTranslator(&translator);
  for (const TCase& c : cases) {
    TDeviceEntry entry = SupportedEntry();
    entry.Active = c.active;
    entry.Online = c.online;
    entry.FirmwareVersion = c.firmware;
    const int row = Add(entry);
    // The language changes between the two reads without a refresh, so the tip is translated when
    // it is asked for.
    translator.SetLanguage(TTranslator::kGerman);
    EXPECT_EQ(Data(row, kColumnStatus, Qt::ToolTipRole).toString(), QString::fromUtf8(c.german));
    translator.SetLanguage(TTranslator::kEnglish);
    EXPECT_EQ(Data(row, kColumnStatus, Qt::ToolTipRole).toString(), QString::fromUtf8(c.english));
  }
  SetProgramTranslator(nullptr);
  // An index one past the last state image gives an empty text.
  EXPECT_TRUE(DeviceStateText(kStateImageCount).isEmpty());

  // The serial's picture differs by family; its tip names the family.
  const int levantis = Add(NewDeviceEntry("61007", kFamilyLevantis, 7));
  EXPECT_EQ(Data(levantis, kColumnSerial, Qt::ToolTipRole).toString(),
            QStringLiteral("LEVANTIS 2875"));
  // Row 0 is the first entry added in the loop above, an Oktavis.
  EXPECT_EQ(Data(0, kColumnSerial, Qt::ToolTipRole).toString(), QStringLiteral("OKTAVIS 6148"));
  // An empty row has no picture to explain.
  const int empty = model_.Append(std::make_unique<TDeviceEntry>(SupportedEntry()));
  EXPECT_TRUE(Data(empty, kColumnStatus, Qt::ToolTipRole).toString().isEmpty());
  EXPECT_TRUE(Data(empty, kColumnSerial, Qt::ToolTipRole).toString().isEmpty());
}

TEST(DeviceImagesTest, EverySerialPictureLooksDifferent) {
  const int serials[] = {kSerialImageSingle, kSerialImageGrouped, kSerialImageLevantisSingle,
                         kSerialImageLevantisGrouped};
  std::vector<QImage> images;
  for (const int index : serials) {
    images.push_back(DeviceSubItemPixmap(index).toImage());
    ASSERT_FALSE(images.back().isNull()) << index;
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (std::size_t j = i + 1; j < images.size(); ++j) {
      // Every pair is compared once, so any two pictures that look alike fail.
      EXPECT_NE(images[i], images[j]) << serials[i] << " " << serials[j];
    }
  }
  // An index one past the last picture gives a null pixmap.
  EXPECT_TRUE(DeviceSubItemPixmap(kSubItemImageCount).isNull());
}

TEST_F(DeviceListModelTest, HeaderHasTheFiveCaptionsAndWidths) {
  const char* const captions[] = {"Status", "Adresse", "OKTAVIS-SN / Gruppe", "Stationsname",
                                  "Datenerfassung"};
  const int widths[] = {60, 60, 140, 160, 166};
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    EXPECT_EQ(model_.headerData(column, Qt::Horizontal).toString(),
              QString::fromUtf8(captions[column]));
    EXPECT_EQ(kDeviceColumnLayout[column].Width, widths[column]);
  }
}

TEST_F(DeviceListModelTest, AppendedRowIsEmptyUntilRefreshed) {
  const int row = model_.Append(std::make_unique<TDeviceEntry>(SupportedEntry()));
  EXPECT_TRUE(Data(row, kColumnStation, Qt::DisplayRole).toString().isEmpty());
  EXPECT_TRUE(model_.Refresh(row));
  EXPECT_EQ(Data(row, kColumnStation, Qt::DisplayRole).toString(), QStringLiteral("Station 4711"));
}

TEST_F(DeviceListModelTest, RefreshReportsOnlyVisibleChanges) {
  const int row = Add(SupportedEntry());
  // Add has already refreshed the row, so a second Refresh without any change reports false.
  EXPECT_FALSE(model_.Refresh(row));

  model_.Entry(row).Remark = "not shown in the list";
  // Bit 8 lies above the four storage bits, so neither the remark nor this bit changes the row.
  model_.Entry(row).AcquisitionFlags |= 0x100;  // outside the storage mode
  EXPECT_FALSE(model_.Refresh(row));

  model_.Entry(row).Address = 13;
  EXPECT_TRUE(model_.Refresh(row));
  // Flipping bit 0 changes the curve field, which the storage text and picture show.
  model_.Entry(row).AcquisitionFlags ^= 1;
  EXPECT_TRUE(model_.Refresh(row));
  model_.Entry(row).Online = false;
  EXPECT_TRUE(model_.Refresh(row));
}

TEST_F(DeviceListModelTest, StateImageRedrawDoesNotCountAsChange) {
  const int row = Add(SupportedEntry());
  model_.Entry(row).Active = true;
  // RefreshStateImage writes the new picture into the shown row, so the next Refresh finds nothing
  // to report.
  model_.RefreshStateImage(row);
  EXPECT_EQ(Data(row, kColumnStatus, TDeviceListModel::kImageRole).toInt(), 3);
  EXPECT_FALSE(model_.Refresh(row));
}

TEST_F(DeviceListModelTest, RemoveAndClearDropRows) {
  Add(NewDeviceEntry("1", kFamilyOktavis, 1));
  Add(NewDeviceEntry("2", kFamilyOktavis, 2));
  Add(NewDeviceEntry("3", kFamilyOktavis, 3));
  // Removing the middle row moves the last one up to index 1.
  model_.Remove(1);
  ASSERT_EQ(model_.Count(), 2);
  EXPECT_EQ(model_.Entry(0).SerialNumber, "1");
  EXPECT_EQ(model_.Entry(1).SerialNumber, "3");
  model_.Clear();
  EXPECT_EQ(model_.rowCount(), 0);
}

TEST_F(DeviceListModelTest, RetranslateRewritesStorageTextsAndCaptions) {
  TTranslator translator;
  translator.LoadFromText(
      "Fenster nie, Kurve immer\tFenster nie, Kurve immer\tWindows never, curve always\n"
      "Datenerfassung\tDatenerfassung\tData acquisition\n");
  SetProgramTranslator(&translator);
  TDeviceEntry entry = SupportedEntry();
  // Flags 3 give windows value 0 ("nie") and curve value 3 ("immer"), the key in the table.
  entry.AcquisitionFlags = 3;
  const int row = Add(entry);
  translator.SetLanguage(TTranslator::kEnglish);
  model_.Retranslate();
  EXPECT_EQ(Data(row, kColumnStorage, Qt::DisplayRole).toString(),
            QStringLiteral("Windows never, curve always"));
  EXPECT_EQ(model_.headerData(kColumnStorage, Qt::Horizontal).toString(),
            QStringLiteral("Data acquisition"));
  // Retranslating changes nothing the list counts as modified.
  EXPECT_FALSE(model_.Refresh(row));
  SetProgramTranslator(nullptr);
}

TEST_F(DeviceListModelTest, AsTheRowsOfTheDeviceOperationsItShowsAndMarksWhatTheyChange) {
  int listChanges = 0;
  int foundSounds = 0;
  QObject::connect(&model_, &TDeviceListModel::ListChanged, [&] { ++listChanges; });
  QObject::connect(&model_, &TDeviceListModel::InstrumentFound, [&] { ++foundSounds; });
  // RegisterDevice works on the list only through IDeviceRows.
  IDeviceRows& rows = model_;

  // Added rows show at once and mark the list.
  EXPECT_EQ(rows.Add(std::make_unique<TDeviceEntry>(SupportedEntry())), 0);
  EXPECT_EQ(Data(0, kColumnStation, Qt::DisplayRole).toString(), QStringLiteral("Station 4711"));
  EXPECT_TRUE(model_.Modified());
  EXPECT_GE(listChanges, 1);

  // A registration that changes nothing visible leaves the list unmarked.
  model_.SetModified(false);
  listChanges = 0;
  const std::string known = "OKTAVIS 6148 VERSION: 200301 SN: 4711 CAL.DAT.: 15.03.2024 HW: 0x0000";
  // The same identity at the same address leaves every shown field as it was, so no signal and no
  // mark follow.
  EXPECT_EQ(RegisterDevice(rows, 12, known, true).Index, 0);
  EXPECT_FALSE(model_.Modified());
  EXPECT_EQ(listChanges, 0);
  EXPECT_EQ(foundSounds, 0);

  // The instrument answered at another address: the row shows it, with the sound.
  EXPECT_EQ(RegisterDevice(rows, 13, known, false).Index, 0);
  EXPECT_EQ(Data(0, kColumnAddress, Qt::DisplayRole).toString(), QStringLiteral("13"));
  EXPECT_TRUE(model_.Modified());
  EXPECT_EQ(listChanges, 1);
  EXPECT_EQ(foundSounds, 1);

  const std::string fresh = "LEVANTIS 2875 VERSION: 200501 SN: 61007 CAL.DAT.: 01.12.2019";
  // An unknown serial is appended as row 1 and plays the found sound again.
  EXPECT_EQ(RegisterDevice(rows, 7, fresh, false).Index, 1);
  EXPECT_EQ(model_.rowCount(), 2);
  EXPECT_EQ(Data(1, kColumnSerial, Qt::DisplayRole).toString(), QStringLiteral("61007"));
  EXPECT_EQ(foundSounds, 2);

  listChanges = 0;
  // Clearing fires ListChanged once, not once per row.
  rows.Clear();
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_EQ(listChanges, 1);
}

TEST(DeviceListCheckAreaTest, ClickToggleAreaIsFourToSixteen) {
  struct TCase {
    int x;
    bool inside;
  };
  for (const TCase c :
       {TCase{3, false}, {4, true}, {10, true}, {16, true}, {17, false}, {-1, false}}) {
    EXPECT_EQ(InCheckArea(c.x), c.inside) << c.x;
  }
}
