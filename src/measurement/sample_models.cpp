/*
 * Backs the measurement window's tables with Qt item models. One model keeps a row per instrument:
 * station, cycle time, the measured cells, a state number and a group-master flag. The other keeps
 * rows of plain text cells, each with an integer tag. Rows change only through Insert, SetState,
 * SetCells, SetCycleTime, Append and Clear, and each of these emits the insert, reset or
 * dataChanged signals for what it touched, so views repaint only that. data() turns a row into
 * text, a state colour, a bold font or the custom roles, and the header functions give translated
 * captions.
 */
#include "measurement/sample_models.h"

#include <QColor>
#include <QFont>
#include <algorithm>
#include <array>

#include "measurement/action_list.h"
#include "platform/translation.h"

namespace {

// Maps a TProductionColumn to its translated caption; any other section, including
// kProductionColumnCount itself, gives an empty string.
QString ProductionHeader(int column) {
  switch (column) {
    case kColStation:
      return Translate(QStringLiteral("Station"));
    case kColCycleTime:
      return Translate(QStringLiteral("Umlaufzeit"));
    case kColProgram:
      return Translate(QStringLiteral("Programm"));
    case kColComponent:
      return Translate(QStringLiteral("Bauteil"));
    case kColBatch:
      return Translate(QStringLiteral("Charge/Serie"));
    case kColResult:
      return Translate(QStringLiteral("Ergebnis"));
    case kColCurveValues:
      return Translate(QStringLiteral("Kurvenwerte"));
    case kColTransferTime:
      return Translate(QStringLiteral("Übertragungszeit"));
    case kColCurveTime:
      return Translate(QStringLiteral("Kurvenzeit"));
    case kColErrorCode:
      return Translate(QStringLiteral("Fehlercode"));
    default:
      return QString();
  }
}

// The status icon of a row state: a coloured mark, so that the model needs no
// picture files and a view without icons still tells the states apart.
QColor StateColor(int state) {
  // Built once on the first call. An entry's position is its state number, so the five colours
  // cover states 0 to 4 in the order of their comments.
  static const std::array<QColor, 5> kColors = {
      QColor(128, 128, 128),  // no answer
      QColor(0, 160, 0),      // idle
      QColor(230, 180, 0),    // reading
      QColor(0, 90, 200),     // waiting for the group
      QColor(210, 0, 0),      // release failed
  };
  // A state outside 0..4, e.g. -1 or 5, gives a default-constructed, invalid QColor instead of
  // reading past the array.
  return state >= 0 && state < static_cast<int>(kColors.size())
             ? kColors[static_cast<std::size_t>(state)]
             : QColor();
}

// Decoration of a cell whose warning flag is set; only the curve-values and error-code columns can
// carry one.
const QColor kWarningColor(240, 140, 0);

}  // namespace

// The table is flat: a valid parent asks for children, and no row has any.
int TProductionModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TProductionModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kProductionColumnCount;
}

// Columns 2..9 come from the TRowCells bundle that SetCells replaces as a whole, while station and
// cycle time are kept beside it. A row or column out of range gives an empty string.
QString TProductionModel::Text(int row, int column) const {
  if (!Valid(row)) {
    return QString();
  }
  const TRow& r = rows_[static_cast<std::size_t>(row)];
  switch (column) {
    case kColStation:
      return r.Station;
    case kColCycleTime:
      return r.CycleTime;
    case kColProgram:
      return r.Cells.Program;
    case kColComponent:
      return r.Cells.Component;
    case kColBatch:
      return r.Cells.Batch;
    case kColResult:
      return r.Cells.Result;
    case kColCurveValues:
      return r.Cells.CurveValues;
    case kColTransferTime:
      return r.Cells.TransferTime;
    case kColCurveTime:
      return r.Cells.CurveTime;
    case kColErrorCode:
      return r.Cells.ErrorCode;
    default:
      return QString();
  }
}

// Rows out of range give an empty QVariant. The warning flag is worked out once because decoration
// and kWarningRole both use it: a row with CurveValuesWarning set reports true on column 6 and
// false on column 9.
QVariant TProductionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Valid(index.row())) {
    return {};
  }
  const TRow& r = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  const bool warning = (column == kColCurveValues && r.Cells.CurveValuesWarning) ||
                       (column == kColErrorCode && r.Cells.ErrorCodeWarning);
  switch (role) {
    case Qt::DisplayRole:
      return Text(index.row(), column);
    case Qt::DecorationRole:
      // The station column always shows the state colour; other columns are decorated only when
      // flagged.
      if (column == kColStation) {
        return StateColor(r.State);
      }
      return warning ? QVariant(kWarningColor) : QVariant();
    case Qt::FontRole:
      // The group master's row carries the group's mark.
      if (column == kColStation && r.GroupMaster) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    // The row-level roles answer only on the station column; every other column gets an empty
    // variant.
    case kRowStateRole:
      return column == kColStation ? QVariant(r.State) : QVariant();
    case kGroupMasterRole:
      return column == kColStation ? QVariant(r.GroupMaster) : QVariant();
    case kWarningRole:
      return warning;
    default:
      return {};
  }
}

QVariant TProductionModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display captions exist; vertical headers and other roles stay empty.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    return ProductionHeader(section);
  }
  return {};
}

void TProductionModel::Clear() {
  // All rows go at once, so one reset replaces a removal signal per row.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TProductionModel::Insert(int row, const QString& station, bool groupMaster) {
  // The position is clamped into 0..rowCount: row 7 on a 3-row model appends at 3, a negative row
  // goes to the front. The new row has empty cells and state kRowIdle.
  row = std::clamp(row, 0, static_cast<int>(rows_.size()));
  beginInsertRows(QModelIndex(), row, row);
  TRow r;
  r.Station = station;
  r.GroupMaster = groupMaster;
  rows_.insert(rows_.begin() + row, std::move(r));
  endInsertRows();
}

void TProductionModel::SetState(int row, int state) {
  // An unchanged state emits nothing; a change repaints only the station cell's decoration and
  // state role.
  if (!Valid(row) || rows_[static_cast<std::size_t>(row)].State == state) {
    return;
  }
  rows_[static_cast<std::size_t>(row)].State = state;
  const QModelIndex cell = index(row, kColStation);
  emit dataChanged(cell, cell, {Qt::DecorationRole, kRowStateRole});
}

void TProductionModel::SetCells(int row, const TRowCells& cells) {
  if (!Valid(row)) {
    return;
  }
  rows_[static_cast<std::size_t>(row)].Cells = cells;
  // The range kColProgram..kColErrorCode covers every column held in Cells; no roles are named, so
  // views refresh all of them.
  emit dataChanged(index(row, kColProgram), index(row, kColErrorCode));
}

void TProductionModel::SetCycleTime(int row, const QString& text) {
  if (!Valid(row)) {
    return;
  }
  rows_[static_cast<std::size_t>(row)].CycleTime = text;
  const QModelIndex cell = index(row, kColCycleTime);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// Captions of the two-column message table; any other column gives an empty string.
QString MessageHeader(int column) {
  switch (column) {
    case 0:
      return Translate(QStringLiteral("Datum / Uhrzeit"));
    case 1:
      return Translate(QStringLiteral("Ereignis"));
    default:
      return QString();
  }
}

QString ActionHeader(int column) {
  switch (column) {
    case 0:
      return Translate(QStringLiteral("Bezeichnung"));
    case 1:
      return Translate(QStringLiteral("Wann und wie oft"));
    default:
      return QString();
  }
}

// columns fixes columnCount whatever number of cells a row holds. A null header makes headerData
// return nothing.
TTextRowsModel::TTextRowsModel(int columns, THeader header, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), header_(header) {}

int TTextRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTextRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TTextRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
    return {};
  }
  const TRow& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      // QStringList::value gives an empty string past the end of the list, so a row with fewer
      // cells shows blanks.
      return r.Cells.value(index.column());
    // The tag is returned on every column of the row.
    case kMessageKindRole:
      return r.Tag;
    default:
      return {};
  }
}

QVariant TTextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && header_ != nullptr) {
    return header_(section);
  }
  return {};
}

void TTextRowsModel::Clear() {
  // An empty model skips the reset, so views are not reset for nothing.
  if (rows_.empty()) {
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
}

// Rows are only ever added at the end; the cells are kept as given, even when their count differs
// from columns_.
void TTextRowsModel::Append(const QStringList& cells, int tag) {
  const int row = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back({cells, tag});
  endInsertRows();
}

QString TTextRowsModel::Text(int row, int column) const {
  return row >= 0 && row < static_cast<int>(rows_.size())
             ? rows_[static_cast<std::size_t>(row)].Cells.value(column)
             : QString();
}

// Rows out of range give 0, the same as a row appended without a tag.
int TTextRowsModel::Tag(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].Tag
                                                          : 0;
}

// Clears first, so repeated calls replace the rows instead of adding to them. Each rule gives its
// caption and When text, with tag 1 when it has an icon and 0 otherwise.
void FillActionRows(TTextRowsModel& model, const TActionList& actions) {
  model.Clear();
  for (const TActionRule& rule : actions.Rules()) {
    model.Append({rule.Caption, rule.When}, rule.Icon ? 1 : 0);
  }
}
