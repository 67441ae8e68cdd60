#include "app/splash_form.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      logo_(QStringLiteral(":/app/splash_logo.png")) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(kWidth, kHeight);
  // The whole window is painted from one composed picture; erasing first
  // would only flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
}

void TSplashForm::showEvent(QShowEvent* event) {
  // The window is not mapped yet, so the screen still shows what lies under it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    desktop_ = screen->grabWindow(0, x(), y(), kWidth, kHeight);
  }
  QWidget::showEvent(event);
}

void TSplashForm::paintEvent(QPaintEvent* /*event*/) {
  QPixmap composed(size());
  composed.fill(palette().color(QPalette::Window));
  {
    QPainter p(&composed);
    if (!desktop_.isNull()) {
      p.drawPixmap(0, 0, desktop_);
    }
    p.drawPixmap(0, 0, logo_);
  }
  QPainter(this).drawPixmap(0, 0, composed);
}
