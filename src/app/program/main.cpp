#include <QApplication>

#include "app/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trivalon 6148"));
  TMainForm mainForm;
  mainForm.show();
  return QApplication::exec();
}
