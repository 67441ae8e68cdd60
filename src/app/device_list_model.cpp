/*
 * Table model of the device list: each row owns a device entry and a TDeviceRow of what is shown,
 * derived from the entry by DeviceRow. Views read texts through DisplayRole and picture indices
 * through kImageRole, which the device images turn into pixmaps. Entries change outside the model,
 * so callers bring the shown copy up to date with Refresh, RefreshStateImage or Retranslate.
 * ListChanged fires on inserts, removals, clears and flips of the modified flag.
 */
#include "app/device_list_model.h"

#include <QStringList>

#include "platform/translation.h"

// Captions are translated on each call, so a headerDataChanged after a language switch shows the
// new language; unknown columns get an empty caption.
QString DeviceColumnCaption(int column) {
  switch (column) {
    case kColumnStatus:
      return Translate(QStringLiteral("Status"));
    case kColumnAddress:
      return Translate(QStringLiteral("Adresse"));
    case kColumnSerial:
      return Translate(QStringLiteral("OKTAVIS-SN / Gruppe"));
    case kColumnStation:
      return Translate(QStringLiteral("Stationsname"));
    case kColumnStorage:
      return Translate(QStringLiteral("Datenerfassung"));
    default:
      return {};
  }
}

int DeviceStateImage(const TDeviceEntry& entry) {
  // Example: an active, offline entry with unsupported firmware gives 1 | 4 = 5; bit 2 stands for
  // missing support, not for support.
  return (entry.Active ? 1 : 0) | (entry.Online ? 2 : 0) | (FirmwareSupported(entry) ? 0 : 4);
}

QString DeviceStateText(int stateImage) {
  // Indices outside 0..kStateImageCount-1, such as the -1 of a row not yet refreshed, give an
  // empty tooltip.
  if (stateImage < 0 || stateImage >= kStateImageCount) {
    return {};
  }
  QStringList lines;
  lines << ((stateImage & 1) != 0 ? Translate(QStringLiteral("Aktiv"))
                                  : Translate(QStringLiteral("Inaktiv")));
  lines << ((stateImage & 2) != 0 ? Translate(QStringLiteral("Online"))
                                  : Translate(QStringLiteral("Offline")));
  if ((stateImage & 4) != 0) {
    lines << Translate(QStringLiteral("Firmware wird nicht unterstützt"));
  }
  return lines.join(QLatin1Char('\n'));
}

// Four picture slots: single or grouped, each for the switch-tester family or any other.
int SerialImage(const TDeviceEntry& entry) {
  const bool grouped = IsGrouped(entry);
  if (entry.Family == kFamilyLevantis) {
    return grouped ? kSerialImageLevantisGrouped : kSerialImageLevantisSingle;
  }
  return grouped ? kSerialImageGrouped : kSerialImageSingle;
}

TDeviceRow DeviceRow(const TDeviceEntry& entry) {
  TDeviceRow row;
  row.StateImage = DeviceStateImage(entry);
  row.Address = QString::number(entry.Address);
  row.Serial = AnsiToQString(entry.SerialNumber);
  // Grouped entries show their group master's serial after a slash.
  if (IsGrouped(entry)) {
    row.Serial += QStringLiteral(" / ") + AnsiToQString(entry.GroupMaster);
  }
  row.SerialImage = SerialImage(entry);
  row.Station = AnsiToQString(entry.StationName);
  // The storage mode serves both as the picture index and as the key for its text.
  row.StorageImage = StorageMode(entry);
  row.Storage = StorageModeText(row.StorageImage);
  return row;
}

TDeviceListModel::TDeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

TDeviceListModel::~TDeviceListModel() = default;

int TDeviceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

int TDeviceListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDeviceColumnCount;
}

QVariant TDeviceListModel::data(const QModelIndex& index, int role) const {
  // A row beyond the count, as from a stale index, yields no data.
  if (!index.isValid() || index.row() >= Count()) {
    return {};
  }
  const TDeviceRow& shown = Shown(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kColumnAddress:
          return shown.Address;
        case kColumnSerial:
          return shown.Serial;
        case kColumnStation:
          return shown.Station;
        case kColumnStorage:
          return shown.Storage;
        default:
          return {};
      }
    case kImageRole:
      switch (column) {
        case kColumnStatus:
          return shown.StateImage;
        case kColumnSerial:
          return shown.SerialImage;
        case kColumnStorage:
          return shown.StorageImage;
        default:
          return {};
      }
    case Qt::ToolTipRole:
      // The pictures say what they mean; the family tells the serial
      // picture's two looks apart.
      if (column == kColumnStatus) {
        return DeviceStateText(shown.StateImage);
      }
      // Rows not yet refreshed carry -1 here and get no family tooltip.
      if (column == kColumnSerial && shown.SerialImage >= 0) {
        return FamilyName(Entry(index.row()));
      }
      // The fixed column widths may cut these texts.
      if (column == kColumnStation) {
        return shown.Station;
      }
      if (column == kColumnStorage) {
        return shown.Storage;
      }
      return {};
    case Qt::TextAlignmentRole:
      // The column doubles as the index into the layout table.
      return kDeviceColumnLayout[column].Alignment.toInt();
    default:
      return {};
  }
}

QVariant TDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kDeviceColumnCount) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return DeviceColumnCaption(section);
  }
  if (role == Qt::TextAlignmentRole) {
    return kDeviceColumnLayout[section].Alignment.toInt();
  }
  return {};
}

Qt::ItemFlags TDeviceListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Appends without deriving the shown row; the -1 picture indices mark the row as still empty until
// a Refresh. Returns the new row number.
int TDeviceListModel::Append(std::unique_ptr<TDeviceEntry> entry) {
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back({std::move(entry), TDeviceRow{}});
  // An empty row: no image and no texts until the first refresh.
  rows_.back().Shown.StateImage = -1;
  rows_.back().Shown.SerialImage = -1;
  rows_.back().Shown.StorageImage = -1;
  endInsertRows();
  emit ListChanged();
  return row;
}

// Appends and then fills the row at once; Refresh marks the list modified when the derived row
// differs from the empty one.
int TDeviceListModel::Add(std::unique_ptr<TDeviceEntry> entry) {
  const int row = Append(std::move(entry));
  Refresh(row);
  return row;
}

bool TDeviceListModel::Refresh(int row) {
  // at() throws on a row number outside the list.
  TRow& target = rows_.at(static_cast<std::size_t>(row));
  TDeviceRow fresh = DeviceRow(*target.Entry);
  // An unchanged row emits nothing and leaves the modified flag alone.
  if (fresh == target.Shown) {
    return false;
  }
  target.Shown = std::move(fresh);
  EmitRowChanged(row);
  SetModified(true);
  return true;
}

// Updates only the status cell and does not touch the modified flag.
void TDeviceListModel::RefreshStateImage(int row) {
  TRow& target = rows_.at(static_cast<std::size_t>(row));
  target.Shown.StateImage = DeviceStateImage(*target.Entry);
  const QModelIndex cell = index(row, kColumnStatus);
  emit dataChanged(cell, cell);
}

// Re-derives the storage pictures and texts of every row, then has views fetch the column captions
// again.
void TDeviceListModel::Retranslate() {
  for (TRow& row : rows_) {
    row.Shown.StorageImage = StorageMode(*row.Entry);
    row.Shown.Storage = StorageModeText(row.Shown.StorageImage);
  }
  if (!rows_.empty()) {
    emit dataChanged(index(0, kColumnStorage), index(Count() - 1, kColumnStorage));
  }
  emit headerDataChanged(Qt::Horizontal, 0, kDeviceColumnCount - 1);
}

// The row must exist; every later row moves up by one.
void TDeviceListModel::Remove(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  emit ListChanged();
}

void TDeviceListModel::Clear() {
  // An empty list skips the reset and the ListChanged signal.
  if (rows_.empty()) {
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
  emit ListChanged();
}

// Only emits InstrumentFound; what happens then is up to the connected receivers.
void TDeviceListModel::PlayFound() {
  emit InstrumentFound();
}

void TDeviceListModel::SetModified(bool modified) {
  // ListChanged fires only when the flag actually flips.
  if (modified_ == modified) {
    return;
  }
  modified_ = modified;
  emit ListChanged();
}

// Covers every column of the row.
void TDeviceListModel::EmitRowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, kDeviceColumnCount - 1));
}
