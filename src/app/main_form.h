#pragma once

#include <QMainWindow>

// The main window. Its lists, menus and commands come with the shell; for
// now it is the window the program lives in.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
};
