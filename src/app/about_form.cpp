#include "app/about_form.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/about_info.h"
#include "platform/translation.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap(QStringLiteral(":/app/splash_logo.png"))
                      .scaledToWidth(236, Qt::SmoothTransformation));
  Title = new QLabel(this);
  QFont big = Title->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  Title->setFont(big);
  Details = new QLabel(this);
  Details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(Title);
  text->addWidget(Details);
  text->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(logo, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
}

void TAboutForm::Fill() {
  setWindowTitle(Translate(QStringLiteral("Info über Trivalon")));
  const QFileInfo program(QCoreApplication::applicationFilePath());
  QStringList lines =
      AboutLines(DisplayName(), ProgramVersion(), program.lastModified(), CurrentMemoryFigures());
  Title->setText(lines.takeFirst());
  Details->setText(lines.join(QLatin1Char('\n')));
  if (auto* ok = findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)) {
    ok->setText(Translate(QStringLiteral("OK")));
  }
}

void TAboutForm::Execute() {
  Fill();
  adjustSize();
  exec();
}
