#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "relocator/main_form.h"
#include "relocator/qt_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("relocator"));
  // The window's own texts are English by design. Qt's parts (standard
  // buttons, the folder browser) follow the user's locale, as the sizes and
  // dates in the tool's questions already do.
  QTranslator qtTexts;
  relocator::InstallQtTranslations(qtTexts, QLocale::system());
  relocator::TMainForm mainForm;
  // Closing the window, by "Cancel", Escape or the frame, ends the tool.
  QObject::connect(&mainForm, &QDialog::finished, &app, &QCoreApplication::quit);
  mainForm.show();
  return QApplication::exec();
}
