#pragma once

// "Trivalon Hilfe": the help window. Contents on the left, the page on the
// right, a tool bar with back, forward, contents and a search within the
// page. One window for the whole program; ShowTopic brings it up.

#include <QPalette>
#include <QUrl>
#include <QWidget>

class QAction;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QToolBar;
class THelpSystem;

class THelpForm : public QWidget {
  Q_OBJECT

 public:
  // The window stays a window of its own even with a parent, which owns it.
  explicit THelpForm(THelpSystem& help, QWidget* parent = nullptr);

  // Shows the page of Topic (or its fallback), then shows, raises and
  // activates the window. Captions and contents follow the current program
  // and help language.
  void ShowTopic(int topic);
  // Changes the help language; an open window switches to the page of the
  // same topic in the new language.
  void SetHelpLanguage(int language);
  void Retranslate();

  // The topic of the page on show; -1 when none is.
  int CurrentTopic() const;

  // Looks for Text in the page from the cursor on, wrapping at the end;
  // selects the match and marks every other one. False when the page lacks
  // it, which the find field shows in its colour.
  bool Find(const QString& text, bool backward = false);
  bool FindFailed() const { return findFailed_; }

  void ButtonBackClick();
  void ButtonForwardClick();
  void ButtonHomeClick();
  void ButtonFindNextClick();
  void ButtonFindPreviousClick();
  // Links to other pages go through the topic fallbacks; web and mail links
  // go to the desktop's handlers.
  void BrowserAnchorClick(const QUrl& link);

  QTreeWidget* ContentsList;
  QTextBrowser* Browser;
  QLineEdit* EditFind;
  QToolBar* ToolBar;
  QAction* ActionBack;
  QAction* ActionForward;
  QAction* ActionHome;
  QAction* ActionFindNext;
  QAction* ActionFindPrevious;

 private:
  void ShowPage(int topic, const QString& fragment = QString());
  void LoadContents();
  void SelectContentsItem(int topic);
  void ContentsItemClick(QTreeWidgetItem* item);
  void BrowserSourceChanged(const QUrl& source);
  void EditFindChanged(const QString& text);
  void MarkMatches(const QString& text);
  void SetFindFailed(bool failed);

  THelpSystem& help_;
  QPalette findPalette_;
  int contentsLanguage_ = -1;
  bool findFailed_ = false;
  bool missing_ = false;  // the page says the help is missing
};
