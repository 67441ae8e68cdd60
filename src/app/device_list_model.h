#pragma once

// The device list of the main window: the rows own their entries, and each
// row keeps what it shows so that a refresh can tell whether anything visible
// changed. Cells carry image indices; the window turns them into pictures.

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "devices/device_entry.h"
#include "devices/device_rows.h"

enum TDeviceColumn {
  kColumnStatus,
  kColumnAddress,
  kColumnSerial,
  kColumnStation,
  kColumnStorage,
  kDeviceColumnCount
};

struct TDeviceColumnLayout {
  int Width;
  Qt::Alignment Alignment;
};

inline constexpr TDeviceColumnLayout kDeviceColumnLayout[kDeviceColumnCount] = {
    {60, Qt::AlignLeft | Qt::AlignVCenter},  {60, Qt::AlignRight | Qt::AlignVCenter},
    {140, Qt::AlignLeft | Qt::AlignVCenter}, {160, Qt::AlignLeft | Qt::AlignVCenter},
    {166, Qt::AlignLeft | Qt::AlignVCenter},
};

// "Status", "Adresse", ... translated.
QString DeviceColumnCaption(int column);

// State images: bit 0 active, bit 1 online, bit 2 firmware not supported.
inline constexpr int kStateImageCount = 8;
inline constexpr int kStateImageWidth = 50;
// Sub-item images: 0..15 the storage modes, then single and grouped serials
// of OKTAVIS 6148 and, in their own look, of LEVANTIS 2875.
inline constexpr int kStorageModeCount = 16;
inline constexpr int kSerialImageSingle = 16;
inline constexpr int kSerialImageGrouped = 17;
inline constexpr int kSerialImageLevantisSingle = 18;
inline constexpr int kSerialImageLevantisGrouped = 19;
inline constexpr int kSubItemImageCount = 20;

// The tick box of the state image, in pixels from the row's left edge.
inline constexpr int kCheckAreaLeft = 4;
inline constexpr int kCheckAreaRight = 16;
inline bool InCheckArea(int x) {
  return x >= kCheckAreaLeft && x <= kCheckAreaRight;
}

int DeviceStateImage(const TDeviceEntry& entry);
// What a state image says, one translated line per bit; empty outside 0..7.
QString DeviceStateText(int stateImage);
int SerialImage(const TDeviceEntry& entry);

// What one row shows.
struct TDeviceRow {
  int StateImage = 0;
  QString Address;
  QString Serial;
  int SerialImage = kSerialImageSingle;
  QString Station;
  QString Storage;
  int StorageImage = 0;
  friend bool operator==(const TDeviceRow&, const TDeviceRow&) = default;
};

TDeviceRow DeviceRow(const TDeviceEntry& entry);

// The device operations (search, registration, address change) work on the
// model itself as their rows: what they add or change is shown at once and
// marks the list modified when a visible value changed.
class TDeviceListModel : public QAbstractTableModel, public IDeviceRows {
  Q_OBJECT

 public:
  // Image index of a cell (int), absent for cells without an image.
  static constexpr int kImageRole = Qt::UserRole + 1;

  explicit TDeviceListModel(QObject* parent = nullptr);
  ~TDeviceListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int Count() const override { return static_cast<int>(rows_.size()); }
  TDeviceEntry& Entry(int row) override { return *rows_.at(static_cast<std::size_t>(row)).Entry; }
  const TDeviceEntry& Entry(int row) const {
    return *rows_.at(static_cast<std::size_t>(row)).Entry;
  }
  const TDeviceRow& Shown(int row) const { return rows_.at(static_cast<std::size_t>(row)).Shown; }

  // Appends an empty row that owns the entry; returns its index. The row
  // shows nothing until Refresh.
  int Append(std::unique_ptr<TDeviceEntry> entry);
  // Appends the row and shows it (so the list counts as modified).
  int Add(std::unique_ptr<TDeviceEntry> entry) override;
  // Rewrites the row from its entry; true when a visible value changed,
  // which marks the list modified.
  bool Refresh(int row) override;
  // Redraws only the state image (the active tick does not count as a change).
  void RefreshStateImage(int row);
  // Rewrites the storage-mode texts and the captions after a language change.
  void Retranslate();
  // Frees the entry with its row.
  void Remove(int row);
  void Clear() override;
  // Emits InstrumentFound for the window to play the sound.
  void PlayFound() override;

  // Set = changed since the last full save or load.
  bool Modified() const { return modified_; }
  void SetModified(bool modified);

 signals:
  // The number of rows or the modified flag changed (the status bar shows both).
  void ListChanged();
  // A registration wants the "found" sound.
  void InstrumentFound();

 private:
  struct TRow {
    std::unique_ptr<TDeviceEntry> Entry;
    TDeviceRow Shown;
  };

  void EmitRowChanged(int row);

  std::vector<TRow> rows_;
  bool modified_ = false;
};
