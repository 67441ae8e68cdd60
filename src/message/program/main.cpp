#include <QApplication>
#include <QDir>
#include <QTranslator>

#include "message/event_file.h"
#include "message/instance_lock.h"
#include "message/message_prompts_ui.h"
#include "message/message_start.h"
#include "message/notice_form.h"
#include "message/qt_translations.h"

// The application name stays the file name: the lock file records it, and a
// lock whose name differs from the running program's counts as stale.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own buttons speak the windows' German; without the files, English.
  QTranslator qtTexts;
  InstallQtTranslations(qtTexts, MessageLocale());
  TWidgetMessagePrompts prompts;
  TInstanceLock lock(MessageLockFile(RuntimeFolder()));
  // The export plug-in writes its events beside this program.
  const QString folder = QCoreApplication::applicationDirPath();
  const TEventFile events(folder);
  if (StartMessage(prompts, lock, events) == TMessageStart::End) {
    return 0;
  }
  TNoticeForm notice(events, prompts, QDir(folder).filePath(QString::fromLatin1(kHelpFileName)));
  QObject::connect(&notice, &TNoticeForm::ProgramEnd, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  notice.show();
  return QApplication::exec();
}
