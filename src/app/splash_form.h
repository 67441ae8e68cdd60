#pragma once

#include <QPixmap>
#include <QWidget>

class QPaintEvent;
class QShowEvent;

// The borderless logo window that covers the creation of all other windows.
// The logo's transparent parts show the desktop that lay under the window
// when it appeared, so no compositing window manager is needed.
class TSplashForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 472;
  static constexpr int kHeight = 160;
  // Shown for at least this long.
  static constexpr int kMinimumShowMs = 3000;

  explicit TSplashForm(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap logo_;
  QPixmap desktop_;
};
