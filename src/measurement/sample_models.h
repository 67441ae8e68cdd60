#pragma once

// What the measurement window lists: one row per instrument of the run, the
// messages and the action rules. Plain models, filled by the session on the
// UI thread; any view may show them.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

#include "measurement/loop_host.h"

class TActionList;

// Extra roles beside display and decoration.
inline constexpr int kRowStateRole = Qt::UserRole + 1;     // production: int 0..4 (column 0)
inline constexpr int kGroupMasterRole = Qt::UserRole + 2;  // production: bool (column 0)
inline constexpr int kWarningRole = Qt::UserRole + 3;      // production: bool on a marked cell
inline constexpr int kMessageKindRole = Qt::UserRole + 4;  // messages: int kind

enum TProductionColumn {
  kColStation,
  kColCycleTime,
  kColProgram,
  kColComponent,
  kColBatch,
  kColResult,
  kColCurveValues,
  kColTransferTime,
  kColCurveTime,
  kColErrorCode,
  kProductionColumnCount
};

class TProductionModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Clear();
  void Insert(int row, const QString& station, bool groupMaster);
  void SetState(int row, int state);
  void SetCells(int row, const TRowCells& cells);
  void SetCycleTime(int row, const QString& text);

  int State(int row) const { return rows_.at(static_cast<std::size_t>(row)).State; }
  // The text of a cell as shown.
  QString Text(int row, int column) const;

 private:
  struct TRow {
    QString Station;
    QString CycleTime;
    TRowCells Cells;
    int State = kRowIdle;
    bool GroupMaster = false;
  };
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  std::vector<TRow> rows_;
};

// Rows of text under fixed (translated) headers: the messages and the
// actions.
class TTextRowsModel : public QAbstractTableModel {
 public:
  // Header gives the translated caption of a column.
  using THeader = QString (*)(int column);
  TTextRowsModel(int columns, THeader header, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Clear();
  // Tag: the message kind, or 1 for an action row that carries its icon.
  void Append(const QStringList& cells, int tag = 0);
  QString Text(int row, int column) const;
  int Tag(int row) const;

 private:
  struct TRow {
    QStringList Cells;
    int Tag = 0;
  };
  int columns_;
  THeader header_;
  std::vector<TRow> rows_;
};

// "Datum / Uhrzeit", "Ereignis"
QString MessageHeader(int column);
// "Bezeichnung", "Wann und wie oft"
QString ActionHeader(int column);

// The action rows of the list as the page shows them.
void FillActionRows(TTextRowsModel& model, const TActionList& actions);
