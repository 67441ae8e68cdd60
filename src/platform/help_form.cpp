/*
 * Builds the help window from a tool bar, a contents tree and a text browser, and drives them from
 * THelpSystem. ShowPage turns a topic into a page file and sets the browser source; the browser's
 * sourceChanged signal then selects the matching tree entry and reapplies the search marks. The
 * tree is rebuilt only when the help language differs from contentsLanguage_. Find moves the
 * browser selection with wrap-around, marks every match as extra selections and tints the find
 * field when nothing is found.
 */
#include "platform/help_form.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <vector>

#include "platform/help_system.h"
#include "platform/help_topics.h"
#include "platform/translation.h"

namespace {

// Background of every match, and below it the base colour of the find field after a failed search.
const QColor kMatchColour(0xff, 0xe0, 0x6a);
const QColor kNotFoundColour(0xff, 0xc4, 0xc4);
// Item data role holding the topic number of each contents entry.
constexpr int kTopicRole = Qt::UserRole;

}  // namespace

THelpForm::THelpForm(THelpSystem& help, QWidget* parent)
    : QWidget(parent, Qt::Window), help_(help) {
  setObjectName(QStringLiteral("HelpForm"));

  ToolBar = new QToolBar(this);
  ToolBar->setIconSize(QSize(20, 20));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ActionBack = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
  ActionBack->setShortcut(QKeySequence::Back);
  // Back and forward start disabled; the browser's backwardAvailable and forwardAvailable signals
  // switch them later.
  ActionBack->setEnabled(false);
  ActionForward = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
  ActionForward->setShortcut(QKeySequence::Forward);
  ActionForward->setEnabled(false);
  ActionHome =
      ToolBar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QString());
  ToolBar->addSeparator();
  EditFind = new QLineEdit(ToolBar);
  EditFind->setObjectName(QStringLiteral("EditFind"));
  EditFind->setClearButtonEnabled(true);
  EditFind->setMaximumWidth(260);
  ToolBar->addWidget(EditFind);
  // The untouched palette is kept so that SetFindFailed can restore it after tinting.
  findPalette_ = EditFind->palette();
  ActionFindPrevious = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QString());
  ActionFindPrevious->setShortcut(QKeySequence::FindPrevious);
  ActionFindNext = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QString());
  ActionFindNext->setShortcut(QKeySequence::FindNext);
  // An action on the form itself, so the Find shortcut reaches the search field from anywhere in
  // this window.
  auto* focusFind = new QAction(this);
  focusFind->setShortcut(QKeySequence::Find);
  addAction(focusFind);

  ContentsList = new QTreeWidget(this);
  ContentsList->setObjectName(QStringLiteral("ContentsList"));
  ContentsList->setHeaderHidden(true);
  ContentsList->setColumnCount(1);
  ContentsList->setSelectionMode(QAbstractItemView::SingleSelection);

  Browser = new QTextBrowser(this);
  Browser->setObjectName(QStringLiteral("Browser"));
  // Links are followed here, so that a page missing in one language still
  // leads to the fallback rather than to an empty view.
  Browser->setOpenLinks(false);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(ContentsList);
  splitter->addWidget(Browser);
  // Only the browser stretches, so extra width goes to the page while the contents keep theirs.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({280, 640});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(ToolBar);
  layout->addWidget(splitter, 1);
  resize(920, 640);

  connect(ActionBack, &QAction::triggered, this, &THelpForm::ButtonBackClick);
  connect(ActionForward, &QAction::triggered, this, &THelpForm::ButtonForwardClick);
  connect(ActionHome, &QAction::triggered, this, &THelpForm::ButtonHomeClick);
  connect(ActionFindNext, &QAction::triggered, this, &THelpForm::ButtonFindNextClick);
  connect(ActionFindPrevious, &QAction::triggered, this, &THelpForm::ButtonFindPreviousClick);
  connect(focusFind, &QAction::triggered, this, [this] {
    EditFind->setFocus(Qt::ShortcutFocusReason);
    EditFind->selectAll();
  });
  connect(EditFind, &QLineEdit::textEdited, this, &THelpForm::EditFindChanged);
  // Return in the find field searches forward, like Find Next.
  connect(EditFind, &QLineEdit::returnPressed, this, &THelpForm::ButtonFindNextClick);
  connect(Browser, &QTextBrowser::backwardAvailable, ActionBack, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ActionForward, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::anchorClicked, this, &THelpForm::BrowserAnchorClick);
  connect(Browser, &QTextBrowser::sourceChanged, this, &THelpForm::BrowserSourceChanged);
  connect(ContentsList, &QTreeWidget::itemClicked, this, &THelpForm::ContentsItemClick);
  // Both a click and an activation (Enter or double click) open the entry's page.
  connect(ContentsList, &QTreeWidget::itemActivated, this, &THelpForm::ContentsItemClick);

  // The actions were created without text; Retranslate gives them and the window their captions.
  Retranslate();
}

void THelpForm::Retranslate() {
  setWindowTitle(Translate(QStringLiteral("Trivalon Hilfe")));
  ActionBack->setText(Translate(QStringLiteral("Zurück")));
  ActionForward->setText(Translate(QStringLiteral("Vorwärts")));
  ActionHome->setText(Translate(QStringLiteral("Inhalt")));
  ActionFindNext->setText(Translate(QStringLiteral("Nächste Fundstelle")));
  ActionFindPrevious->setText(Translate(QStringLiteral("Vorherige Fundstelle")));
  EditFind->setPlaceholderText(Translate(QStringLiteral("Suchen")));
  EditFind->setToolTip(Translate(QStringLiteral("Suchen")));
}

void THelpForm::ShowTopic(int topic) {
  // Captions follow a program language that may have changed since the window was last shown.
  Retranslate();
  // Also true on the first call, since contentsLanguage_ starts at -1 and no language has that
  // index.
  if (contentsLanguage_ != help_.Language()) {
    LoadContents();
  }
  ShowPage(topic);
  // A minimized window needs showNormal; show alone would leave it minimized.
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void THelpForm::SetHelpLanguage(int language) {
  help_.SetLanguage(language);
  // The language is compared after clamping: SetHelpLanguage(5) while English is on clamps to 1
  // and reloads nothing.
  if (contentsLanguage_ == help_.Language()) {
    return;
  }
  LoadContents();
  // Read after the reload; while no page is on show or the missing notice is, this is -1 and no
  // page is loaded.
  const int topic = CurrentTopic();
  if (topic >= 0) {
    ShowPage(topic);
  }
}

int THelpForm::CurrentTopic() const {
  const QUrl source = Browser->source();
  // The missing notice comes from setHtml, so missing_ makes it report -1 whatever source()
  // returns.
  return missing_ || source.isEmpty() ? -1 : THelpSystem::TopicOfPage(source.fileName());
}

void THelpForm::ShowPage(int topic, const QString& fragment) {
  const QString file = help_.PageFile(topic);
  // PageFile is empty only when no contents page exists in either language.
  if (file.isEmpty()) {
    // The history would lead into a folder that is gone.
    Browser->clearHistory();
    missing_ = true;
    Browser->setHtml(
        QStringLiteral("<p>%1</p><p>%2</p>")
            .arg(
                Translate(QStringLiteral("Die Hilfeseiten wurden nicht gefunden:")).toHtmlEscaped(),
                help_.HelpFolder().toHtmlEscaped()));
    return;
  }
  missing_ = false;
  QUrl url = QUrl::fromLocalFile(file);
  // An anchor belongs to the page it was written for, not to a fallback.
  if (!fragment.isEmpty() && THelpSystem::TopicOfPage(QFileInfo(file).fileName()) == topic) {
    url.setFragment(fragment);
  }
  Browser->setSource(url);
}

void THelpForm::LoadContents() {
  contentsLanguage_ = help_.Language();
  ContentsList->clear();
  // Each created item paired with its topic; Contents is in ascending order and a parent's topic
  // is lower than its tab pages', so parents exist before their children. An entry whose parent is
  // absent goes to the top level.
  std::vector<std::pair<int, QTreeWidgetItem*>> parents;
  for (const THelpContentsItem& page : help_.Contents()) {
    QTreeWidgetItem* parent = nullptr;
    for (const auto& [topic, item] : parents) {
      if (topic == page.ParentTopic) {
        parent = item;
      }
    }
    auto* item =
        parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ContentsList);
    item->setText(0, page.Title);
    item->setToolTip(0, page.Title);
    item->setData(0, kTopicRole, page.Topic);
    parents.emplace_back(page.Topic, item);
  }
  ContentsList->expandAll();
  // clear() dropped the selection, so the page on show is selected again.
  SelectContentsItem(CurrentTopic());
}

void THelpForm::SelectContentsItem(int topic) {
  // The tree emits no signals while the selection is set from code.
  const QSignalBlocker block(ContentsList);
  ContentsList->clearSelection();
  // The first entry in tree order with the topic wins; -1 matches none and leaves nothing
  // selected.
  for (QTreeWidgetItemIterator it(ContentsList); *it != nullptr; ++it) {
    if ((*it)->data(0, kTopicRole).toInt() == topic) {
      ContentsList->setCurrentItem(*it);
      ContentsList->scrollToItem(*it);
      return;
    }
  }
}

void THelpForm::ContentsItemClick(QTreeWidgetItem* item) {
  if (item != nullptr) {
    ShowPage(item->data(0, kTopicRole).toInt());
  }
}

void THelpForm::BrowserSourceChanged(const QUrl& source) {
  // A page outside the help's naming gives -1, which clears the selection.
  SelectContentsItem(THelpSystem::TopicOfPage(source.fileName()));
  // The search text stays; its marks belong to the new page.
  SetFindFailed(false);
  MarkMatches(EditFind->text());
}

void THelpForm::ButtonBackClick() {
  Browser->backward();
}

void THelpForm::ButtonForwardClick() {
  Browser->forward();
}

void THelpForm::ButtonHomeClick() {
  ShowPage(kHelpContents);
}

void THelpForm::ButtonFindNextClick() {
  Find(EditFind->text());
}

void THelpForm::ButtonFindPreviousClick() {
  Find(EditFind->text(), true);
}

void THelpForm::BrowserAnchorClick(const QUrl& link) {
  // Resolved against the page on show; a result still relative has no base (for instance under the
  // missing notice) and is ignored.
  const QUrl url = Browser->source().resolved(link);
  if (url.isRelative()) {
    return;
  }
  // Web, mail and other non-file links go to the desktop; a failure is reported in a warning.
  if (!url.isLocalFile()) {
    if (!QDesktopServices::openUrl(url)) {
      QMessageBox::warning(
          this, windowTitle(),
          Translate(QStringLiteral("Der Verweis \"%1\" kann nicht geöffnet werden."))
              .arg(url.toString()));
    }
    return;
  }
  const QFileInfo target(url.toLocalFile());
  const int topic = THelpSystem::TopicOfPage(target.fileName());
  // Help page names go through ShowPage for its fallbacks; other local files are shown only if
  // they exist.
  if (topic >= 0) {
    ShowPage(topic, url.fragment());
  } else if (target.isFile()) {
    Browser->setSource(url);
  }
}

void THelpForm::EditFindChanged(const QString& text) {
  // Typing extends the current match rather than jumping past it.
  QTextCursor cursor = Browser->textCursor();
  // Collapsing to the selection start makes the next find begin at the current match, so a match
  // of "ab" grows to "abc" in place.
  cursor.setPosition(cursor.selectionStart());
  Browser->setTextCursor(cursor);
  Find(text);
}

bool THelpForm::Find(const QString& text, bool backward) {
  // Empty text clears the marks and the failure colour and counts as found.
  if (text.isEmpty()) {
    MarkMatches(text);
    SetFindFailed(false);
    return true;
  }
  const QTextDocument::FindFlags flags =
      backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  bool found = Browser->find(text, flags);
  if (!found) {
    // Nothing after the cursor: restart from the start (or from the end when searching backward)
    // and search once more.
    QTextCursor cursor = Browser->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    Browser->setTextCursor(cursor);
    found = Browser->find(text, flags);
  }
  // A failed search leaves no marks.
  MarkMatches(found ? text : QString());
  SetFindFailed(!found);
  return found;
}

void THelpForm::MarkMatches(const QString& text) {
  QList<QTextEdit::ExtraSelection> marks;
  if (!text.isEmpty()) {
    QTextDocument* document = Browser->document();
    // Each find from a cursor continues after that match; a null cursor ends the loop.
    for (QTextCursor match = document->find(text); !match.isNull();
         match = document->find(text, match)) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = match;
      mark.format.setBackground(kMatchColour);
      marks.append(mark);
    }
  }
  // Replaces the previous marks; an empty list removes them all.
  Browser->setExtraSelections(marks);
}

void THelpForm::SetFindFailed(bool failed) {
  findFailed_ = failed;
  // Starting from the saved palette means clearing the failure restores the original colours.
  QPalette palette = findPalette_;
  if (failed) {
    palette.setColor(QPalette::Base, kNotFoundColour);
  }
  EditFind->setPalette(palette);
}
