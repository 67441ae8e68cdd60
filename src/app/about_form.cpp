/*
 * A modal about dialog: the constructor builds the logo, a large bold title, selectable details
 * and an OK button in a fixed-size vertical layout. Execute fills in the translated texts and
 * current figures before showing it, with the first line of AboutLines as the title and the rest
 * as the details.
 */
#include "app/about_form.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/about_info.h"
#include "platform/translation.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  // At its own size: scaled down, the small print of the logo blurs.
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("Logo"));
  logo->setPixmap(QPixmap(QStringLiteral(":/app/splash_logo.png")));
  Title = new QLabel(this);
  QFont big = Title->font();
  // The title is 1.6 times the default point size and bold.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  Title->setFont(big);
  Details = new QLabel(this);
  Details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(Title);
  layout->addWidget(Details);
  layout->addWidget(buttons);
  // SetFixedSize keeps the dialog at the size its contents need, so it cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAboutForm::Fill() {
  setWindowTitle(Translate(QStringLiteral("Info über Trivalon")));
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // Without a program translator, dates and numbers follow the German locale.
  const TTranslator* translator = ProgramTranslator();
  const QLocale locale =
      ProgramLocale(translator != nullptr ? translator->Language() : TTranslator::kGerman);
  QStringList lines = AboutLines(DisplayName(), ProgramVersion(), program.lastModified(),
                                 CurrentMemoryFigures(), locale);
  Title->setText(lines.takeFirst());
  Details->setText(lines.join(QLatin1Char('\n')));
  // The OK caption is set here rather than in the constructor so that it follows the current
  // language on each call.
  if (auto* ok = findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)) {
    ok->setText(Translate(QStringLiteral("OK")));
  }
}

void TAboutForm::Execute() {
  Fill();
  // Resizes to the new texts before the modal loop starts.
  adjustSize();
  exec();
}
