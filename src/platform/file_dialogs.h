#pragma once

// The program's file choosers. The windows ask through this interface so
// that tests answer for the person.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

struct TFileDialogRequest {
  QString Title;
  // Pairs of caption and patterns, all separated by '|':
  // "Gerätelisten (*.inf)|*.inf|Alle Dateien (*.*)|*.*".
  QString Filter;
  QString DefaultExtension;   // without the dot
  QString Folder;             // where the dialog starts
  QString FileName;           // proposed name
  bool MustExist = false;     // open: only existing files
  bool AskOverwrite = false;  // save: ask before replacing a file
};

// The filter in Qt's form: "Gerätelisten (*.inf);;Alle Dateien (*)". A
// pattern list "*.a;*.b" becomes "*.a *.b"; "*.*" means every file.
QString QtFileFilter(const QString& pipeFilter);

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // True with the chosen path (UTF-8 text) when the person confirmed.
  virtual bool OpenFile(const TFileDialogRequest& request, QString& path) = 0;
  virtual bool SaveFile(const TFileDialogRequest& request, QString& path) = 0;
  // Several existing files at once; true with at least one chosen.
  virtual bool OpenFiles(const TFileDialogRequest& request, QStringList& paths) = 0;
};

// Answers prepared by a test; an empty answer means "cancelled". Without
// answers left every dialog is cancelled. OpenFiles takes one answer and
// splits it at line ends.
class TScriptedFileDialogs : public IFileDialogs {
 public:
  void Answer(const QString& path) { answers_.push_back(path); }
  bool OpenFile(const TFileDialogRequest& request, QString& path) override;
  bool SaveFile(const TFileDialogRequest& request, QString& path) override;
  bool OpenFiles(const TFileDialogRequest& request, QStringList& paths) override;

  std::vector<TFileDialogRequest> asked;

 private:
  bool Next(const TFileDialogRequest& request, QString& path);
  std::deque<QString> answers_;
};
