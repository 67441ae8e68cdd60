/*
 * Holds the fields of one action rule while the rule dialog edits it, and enforces the dialog's
 * rules on them. Load copies a TActionRec into the fields and builds a TPlugin for each usable
 * item of its Execute text. The setters and plug-in methods then change those fields, and Store
 * writes them back, rebuilding Execute from the plug-in list. Close drops the plug-ins and lets
 * the runner reap setups that have ended; Load calls it first, so each Load starts from an empty
 * list. Printing "Liste" or "Schar" keeps storage at "Speichern" or above in Load, SetPrinting and
 * SetStorage alike.
 */
#include "measurement/action_editor.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "measurement/action_list.h"
#include "measurement/plugin.h"
#include "measurement/plugin_runner.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// True only when value is a valid index into list; negative values and values past the end both
// count as outside.
bool InList(int value, const QStringList& list) {
  return value >= 0 && value < list.size();
}

// Printings that read the file after the measurement is done with it.
bool NeedsFile(int printing) {
  // Indices 1 and 3 are "Liste" and "Schar" in PrintingNames.
  return printing == 1 || printing == 3;
}

// The canonical form where the path exists, so that a link into or out of
// the folder is judged by where it leads.
QString RealPath(const QString& path) {
  // canonicalFilePath is empty for a path that does not exist; the fallback only removes "." and
  // ".." segments and does not resolve links.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

TActionEditor::TActionEditor(TContext context) : context_(std::move(context)) {}

TActionEditor::~TActionEditor() = default;

QStringList TActionEditor::ConditionNames() {
  return {Translate(QStringLiteral("IO + NIO")), Translate(QStringLiteral("NIO")),
          Translate(QStringLiteral("IO"))};
}

QStringList TActionEditor::PrintingNames() {
  return {Translate(QStringLiteral("Aus")), Translate(QStringLiteral("Liste")),
          Translate(QStringLiteral("Seite")), Translate(QStringLiteral("Schar"))};
}

QStringList TActionEditor::StorageNames() {
  return {Translate(QStringLiteral("Aus")), Translate(QStringLiteral("Speichern")),
          Translate(QStringLiteral("Speichern + Öffnen"))};
}

void TActionEditor::Load(const TActionRec& rule) {
  // Without this, plug-ins of a previously loaded rule would stay in the list.
  Close();
  // Copied unchecked: a value outside 0..2 stays until another is chosen, Condition reports it as
  // -1 and Store leaves rule.Selection as it was.
  condition_ = rule.Selection;
  sequence_ = QString::number(rule.Sequence);
  // For example, a stored Printing of 7 loads as 0, "Aus".
  printing_ = InList(rule.Printing, PrintingNames()) ? rule.Printing : 0;
  storage_ = InList(rule.Storage, StorageNames()) ? rule.Storage : 0;
  // Shown as it will be stored.
  if (NeedsFile(printing_) && storage_ == 0) {
    storage_ = 1;
  }
  // Each item's path is appended to PluginFolder; unusable items are dropped here, so a Store
  // after this Load removes them from Execute.
  for (const std::string& item : SplitExecute(rule.Execute)) {
    auto plugin = std::make_unique<TPlugin>(context_.PluginFolder + ExecuteItemPath(item),
                                            context_.PluginFolder, context_.Runner);
    if (plugin->Usable()) {
      plugins_.push_back(std::move(plugin));
    }
  }
  selected_ = plugins_.empty() ? -1 : 0;
}

void TActionEditor::Store(TActionRec& rule) const {
  // Only a condition inside the list is written, so an out-of-range loaded value passes through
  // Store unchanged.
  if (InList(condition_, ConditionNames())) {
    rule.Selection = condition_;
  }
  // A negative number from the typed text is clamped, e.g. "-5" is stored as 0.
  rule.Sequence = std::max(TextToInt(QStringToAnsi(sequence_)), 0);
  rule.Printing = printing_;
  rule.Storage = storage_;
  rule.Execute = ExecuteText();
}

void TActionEditor::Close() {
  // The plug-ins are held by unique_ptr, so clearing the vector destroys them.
  plugins_.clear();
  selected_ = -1;
  // Reaps the setups started from here that have ended; nobody else
  // supervises them.
  if (context_.Runner != nullptr) {
    context_.Runner->Supervise();
  }
}

int TActionEditor::Condition() const {
  return InList(condition_, ConditionNames()) ? condition_ : -1;
}

void TActionEditor::SetCondition(int condition) {
  // Out-of-range choices, including -1 from a combo box without a current item, are ignored and
  // the previous condition kept.
  if (InList(condition, ConditionNames())) {
    condition_ = condition;
  }
}

void TActionEditor::SetPrinting(int printing) {
  if (!InList(printing, PrintingNames())) {
    return;
  }
  printing_ = printing;
  // For example, storage 0 and printing set to 3: storage becomes 1 and the beep marks the change;
  // storage 2 is left as it is.
  if (NeedsFile(printing_) && storage_ == 0) {
    storage_ = 1;
    context_.Prompts.Beep();
  }
}

void TActionEditor::SetStorage(int storage) {
  if (!InList(storage, StorageNames())) {
    return;
  }
  // A refused "Aus" keeps the current storage; the max only matters if storage_ were still 0.
  if (storage == 0 && NeedsFile(printing_)) {
    storage_ = std::max(storage_, 1);
    context_.Prompts.Beep();
    return;
  }
  storage_ = storage;
}

TActionPluginRow TActionEditor::PluginRow(int index) const {
  // An out-of-range index yields an empty row.
  if (index < 0 || index >= PluginCount()) {
    return {};
  }
  const TPlugin& plugin = *plugins_[static_cast<std::size_t>(index)];
  return {QString::fromStdString(plugin.Name()), QString::fromStdString(plugin.RelativeFolder()),
          QString::fromStdString(plugin.PluginVersion())};
}

void TActionEditor::Select(int index) {
  // Any index outside the list, including -1 from a list without a current item, clears the
  // selection.
  selected_ = index >= 0 && index < PluginCount() ? index : -1;
}

TFileDialogRequest TActionEditor::PluginFileRequest() const {
  // Linux plug-ins are ".so" libraries, ".sh" scripts and executables
  // without an extension; a glob cannot say "no extension", so "Anwendungen"
  // shows every file.
  const QStringList filters = {
      Translate(QStringLiteral("Bibliotheken (*.dll, *.dcp)")),
      QStringLiteral("*.dll;*.dcp;*.so"),
      Translate(QStringLiteral("Anwendungen (*.exe)")),
      QStringLiteral("*.exe;*"),
      Translate(QStringLiteral("Scriptdateien (*.bat, *.cmd)")),
      QStringLiteral("*.bat;*.cmd;*.sh"),
      Translate(QStringLiteral("Alle Plug-Ins (*.dll, *.dcp, *.exe. *.bat, *.cmd)")),
      QStringLiteral("*.dll;*.dcp;*.exe;*.bat;*.cmd;*.so;*.sh"),
      Translate(QStringLiteral("Alle Dateien (*.*)")),
      QStringLiteral("*.*"),
  };
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Plug-In auswählen"));
  // The filter string alternates caption and pattern list, all separated by '|'.
  request.Filter = filters.join(QLatin1Char('|'));
  request.Folder = QString::fromStdString(context_.PluginFolder);
  request.MustExist = true;
  return request;
}

bool TActionEditor::AddPluginClick() {
  QString path;
  if (!context_.FileDialogs.OpenFile(PluginFileRequest(), path)) {
    return false;
  }
  return AddPlugin(path);
}

bool TActionEditor::Refuse(const QString& text, bool information) {
  // Only information messages get the warning beep; errors show the box alone.
  if (information) {
    context_.Prompts.Beep(TBeep::Warning);
  }
  context_.Prompts.MessageBox(DisplayName(), text,
                              information ? TPromptIcon::Information : TPromptIcon::Error,
                              TPromptButtons::Ok);
  // Always false, so AddPlugin can return its result directly.
  return false;
}

bool TActionEditor::AddPlugin(const QString& path) {
  // Both sides are resolved first, so a link inside the folder that leads outside yields a path
  // starting with "..". For example, folder /p/ and file /p/sub/a.so give "sub/a.so", while
  // /q/a.so gives "../q/a.so".
  const QString relative = QDir(RealPath(QString::fromStdString(context_.PluginFolder)))
                               .relativeFilePath(RealPath(path));
  // A hidden file inside the folder begins with '.' too; only a way up
  // leads outside.
  if (relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")) ||
      QDir::isAbsolutePath(relative)) {
    return Refuse(Translate(QStringLiteral(
                      "Bitte wählen Sie Plug-Ins nur innerhalb des Plug-In Verzeichnisses.")),
                  true);
  }
  auto plugin =
      std::make_unique<TPlugin>(path.toStdString(), context_.PluginFolder, context_.Runner);
  if (!plugin->Usable()) {
    // The message names the file by its path relative to the plug-in folder.
    return Refuse(Translate(QStringLiteral("Die Datei \"%s\" ist kein Trivalon-Plugin"))
                      .replace(QStringLiteral("%s"), relative),
                  false);
  }
  // A duplicate is matched by name and relative folder; the existing entry is selected, false is
  // returned and the new object is discarded.
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    if (plugins_[i]->Name() == plugin->Name() &&
        plugins_[i]->RelativeFolder() == plugin->RelativeFolder()) {
      selected_ = static_cast<int>(i);
      return false;
    }
  }
  plugins_.push_back(std::move(plugin));
  selected_ = PluginCount() - 1;
  return true;
}

void TActionEditor::RemovePlugin() {
  if (selected_ < 0 || selected_ >= PluginCount()) {
    return;
  }
  plugins_.erase(plugins_.begin() + selected_);
  // For example, with three plug-ins, removing index 2 leaves two and selects index 1; removing
  // the only one gives -1.
  selected_ = std::min(selected_, PluginCount() - 1);
}

bool TActionEditor::SetupEnabled() const {
  return selected_ >= 0 && selected_ < PluginCount() &&
         (plugins_[static_cast<std::size_t>(selected_)]->Capabilities() & kPluginHasSetup) != 0;
}

bool TActionEditor::SetupPlugin() {
  // SetupEnabled is checked first, so CallSetup is never reached without a valid selection.
  return SetupEnabled() && plugins_[static_cast<std::size_t>(selected_)]->CallSetup();
}

std::string TActionEditor::ExecuteText() const {
  std::vector<std::string> items;
  for (const auto& plugin : plugins_) {
    // Relative folder and name are converted from UTF-8 to ANSI, the form Load reads back through
    // SplitExecute.
    items.push_back(Utf8ToAnsi(plugin->RelativeFolder() + plugin->Name()));
  }
  return JoinExecute(items);
}

QStringList ActionRowTexts(const TActionRec& rule) {
  const QStringList conditions = TActionEditor::ConditionNames();
  const QStringList printings = TActionEditor::PrintingNames();
  const QStringList storages = TActionEditor::StorageNames();
  // A selection outside its list shows as empty, while printing and storage fall back to index 0,
  // "Aus".
  return {InList(rule.Selection, conditions) ? conditions[rule.Selection] : QString(),
          QString::number(rule.Sequence),
          printings[InList(rule.Printing, printings) ? rule.Printing : 0],
          storages[InList(rule.Storage, storages) ? rule.Storage : 0], AnsiToQString(rule.Execute)};
}
