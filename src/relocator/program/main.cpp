#include <QApplication>

#include "relocator/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("relocator"));
  relocator::TMainForm mainForm;
  // Closing the window, by "Cancel", Escape or the frame, ends the tool.
  QObject::connect(&mainForm, &QDialog::finished, &app, &QCoreApplication::quit);
  mainForm.show();
  return QApplication::exec();
}
