/*
 * Shows the requests as modal Qt file dialogs. Each request is turned into QFileDialog settings,
 * and each confirmed choice comes back as a cleaned path.
 */
#include "platform/file_dialogs_ui.h"

#include <QDir>
#include <QFileDialog>

bool TWidgetFileDialogs::OpenFile(const TFileDialogRequest& request, QString& path) {
  return Run(request, false, path);
}

bool TWidgetFileDialogs::SaveFile(const TFileDialogRequest& request, QString& path) {
  return Run(request, true, path);
}

bool TWidgetFileDialogs::OpenFiles(const TFileDialogRequest& request, QStringList& paths) {
  QFileDialog dialog(parent_, request.Title, request.Folder, QtFileFilter(request.Filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Every chosen file must already exist here.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(request.DefaultExtension);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  paths.clear();
  for (const QString& file : dialog.selectedFiles()) {
    // cleanPath removes "." parts, resolves ".." and joins doubled separators, e.g. "/a/./b//c"
    // gives "/a/b/c".
    paths << QDir::cleanPath(file);
  }
  return !paths.isEmpty();
}

bool TWidgetFileDialogs::Run(const TFileDialogRequest& request, bool save, QString& path) {
  QFileDialog dialog(parent_, request.Title, request.Folder, QtFileFilter(request.Filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Only opening with MustExist requires an existing file; saving, and opening without it, accept
  // any name.
  dialog.setFileMode(save || !request.MustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.DefaultExtension);
  // Qt asks before overwriting by default, so asking is switched off unless the request wants it.
  if (!request.AskOverwrite) {
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  if (!request.FileName.isEmpty()) {
    dialog.selectFile(request.FileName);
  }
  // An accepted dialog with nothing selected counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  path = QDir::cleanPath(dialog.selectedFiles().first());
  return true;
}
