#pragma once

// Windows whose work arrives later. Each exists from start-up on as an empty
// window of its class, so that the creation order and its start-log lines
// hold already; the work that brings a window replaces its entry here.

#include <QDialog>

class TPlaceholderForm : public QDialog {
  Q_OBJECT

 public:
  TPlaceholderForm(const char* objectName, QWidget* parent);
};

#define TRIVALON_PLACEHOLDER_FORM(Class, Name)                                    \
  class Class : public TPlaceholderForm {                                         \
   public:                                                                        \
    explicit Class(QWidget* parent = nullptr) : TPlaceholderForm(Name, parent) {} \
  }

TRIVALON_PLACEHOLDER_FORM(TTeachForm, "TeachForm");
TRIVALON_PLACEHOLDER_FORM(TExtractForm, "ExtractForm");
TRIVALON_PLACEHOLDER_FORM(TProgrammForm, "ProgrammForm");
TRIVALON_PLACEHOLDER_FORM(TExportForm, "ExportForm");
TRIVALON_PLACEHOLDER_FORM(TFileDialogForm, "FileDialogForm");
TRIVALON_PLACEHOLDER_FORM(TStatisticForm, "StatisticForm");
TRIVALON_PLACEHOLDER_FORM(TAbortForm, "AbortForm");
TRIVALON_PLACEHOLDER_FORM(TFolderSelectForm, "FolderSelectForm");

#undef TRIVALON_PLACEHOLDER_FORM
