#include "app/main_form.h"

#include <QLabel>
#include <QStatusBar>

#include "build_info.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Trivalon 6148"));
  resize(800, 560);
  auto* label = new QLabel(QStringLiteral("Trivalon 6148  V" TRIVALON_VERSION_TEXT), this);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  statusBar()->showMessage(QString());
}
