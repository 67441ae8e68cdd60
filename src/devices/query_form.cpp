/*
 * Builds the modal "Gerät nicht gefunden" dialog and drives the verifier's repeated query from a
 * timer. WaitForDevice fills the fields through Prepare, starts the timer and runs exec. Each
 * TimerTick calls Repeat on the verifier: success closes the dialog with kVerifyMatch, otherwise
 * the new status text is shown. The two buttons close with kVerifyIgnored and kVerifyCancelled.
 * verifier_ is set by Prepare and cleared when WaitForDevice returns, so a tick outside that time
 * does nothing.
 */
#include "devices/query_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/ansi.h"
#include "platform/translation.h"

namespace {

// Read-only and without focus, so these fields only display the entry and never take keyboard
// input.
QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

}  // namespace

TQueryForm::TQueryForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QueryForm"));
  setWindowTitle(Translate(QStringLiteral("Gerät nicht gefunden")));

  auto* image = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
  image->setAlignment(Qt::AlignTop);

  StationLabel_ = new QLabel(this);
  StationLabel_->setObjectName(QStringLiteral("StationLabel"));
  QFont bold = StationLabel_->font();
  bold.setBold(true);
  StationLabel_->setFont(bold);
  AddressEdit_ = ReadOnlyField(this, "AddressEdit");
  SerialEdit_ = ReadOnlyField(this, "SerialEdit");
  VersionEdit_ = ReadOnlyField(this, "VersionEdit");
  StatusLabel_ = new QLabel(this);
  StatusLabel_->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel_->setWordWrap(true);
  // Reserves four lines of height for the wrapped status text.
  StatusLabel_->setMinimumHeight(StatusLabel_->fontMetrics().lineSpacing() * 4);
  StatusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* fields = new QFormLayout;
  fields->addRow(Translate(QStringLiteral("Adresse")), AddressEdit_);
  fields->addRow(Translate(QStringLiteral("OKTAVIS-SN")), SerialEdit_);
  fields->addRow(Translate(QStringLiteral("Version")), VersionEdit_);

  auto* buttons = new QDialogButtonBox(this);
  IgnoreButton_ =
      buttons->addButton(Translate(QStringLiteral("Ignorieren")), QDialogButtonBox::AcceptRole);
  IgnoreButton_->setObjectName(QStringLiteral("IgnoreButton"));
  CancelButton_ =
      buttons->addButton(Translate(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
  CancelButton_->setObjectName(QStringLiteral("CancelButton"));
  // The buttons call done directly with the verify codes, so exec returns those codes unchanged.
  connect(IgnoreButton_, &QPushButton::clicked, this, [this] { done(kVerifyIgnored); });
  connect(CancelButton_, &QPushButton::clicked, this, [this] { done(kVerifyCancelled); });

  auto* text = new QVBoxLayout;
  text->addWidget(StationLabel_);
  text->addLayout(fields);
  text->addSpacing(6);
  text->addWidget(StatusLabel_);
  auto* top = new QHBoxLayout;
  top->addWidget(image);
  top->addSpacing(8);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(460);

  Timer_.setInterval(kVerifyRepeatMs);
  connect(&Timer_, &QTimer::timeout, this, &TQueryForm::TimerTick);
}

void TQueryForm::Prepare(const TDeviceEntry& entry, TDeviceVerifier& verifier) {
  verifier_ = &verifier;
  StationLabel_->setText(AnsiToQString(entry.StationName));
  AddressEdit_->setText(QString::number(entry.Address));
  SerialEdit_->setText(AnsiToQString(entry.SerialNumber));
  VersionEdit_->setText(QString::number(entry.FirmwareVersion));
  StatusLabel_->setText(verifier.StatusText());
}

int TQueryForm::WaitForDevice(const TDeviceEntry& entry, TDeviceVerifier& verifier) {
  Prepare(entry, verifier);
  Timer_.start();
  // Closing the window by its frame counts as "Abbrechen".
  const int result = exec();
  Timer_.stop();
  // Cleared so that a tick arriving after the dialog returned is ignored.
  verifier_ = nullptr;
  // Rejected is 0, which Escape and the frame's close button produce; mapping it to
  // kVerifyCancelled keeps the result from reading as kVerifyNoEntry, which is also 0.
  return result == QDialog::Rejected ? kVerifyCancelled : result;
}

void TQueryForm::TimerTick() {
  if (verifier_ == nullptr) {
    return;
  }
  // A reply can take longer than the interval; no second tick meanwhile.
  Timer_.stop();
  if (verifier_->Repeat()) {
    done(kVerifyMatch);
    return;
  }
  StatusLabel_->setText(verifier_->StatusText());
  // Restarted only while the dialog is shown; when a test ticks it without exec, the timer stays
  // stopped.
  if (isVisible()) {
    Timer_.start();
  }
}
