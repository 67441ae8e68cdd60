#include "platform/process.h"

#include <QProcess>
#include <QStringList>

bool TProcessStarter::StartProgram(const QString& commandLine, bool /*waitIdle*/, bool waitExit) {
  QStringList arguments = QProcess::splitCommand(commandLine);
  if (arguments.isEmpty()) {
    return false;
  }
  const QString program = arguments.takeFirst();
  if (!waitExit) {
    // Reports a failed exec before it returns, which is all the waiting for
    // the start that Linux offers.
    return QProcess::startDetached(program, arguments);
  }
  QProcess process;
  // Output goes where ours goes instead of piling up in memory unread.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted()) {
    return false;
  }
  process.waitForFinished(-1);
  return true;
}
