#pragma once

// Pieces the small dialogs of this folder share.

#include <QString>
#include <initializer_list>

#include "parameters/access_control.h"

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// Password fields show one "*" per character, whatever the style's default.
void ShowAsStars(QLineEdit* edit);

// "Hilfe" in the button box, opening topic through help (when given).
QPushButton* AddHelpButton(QDialogButtonBox* buttons, const THelpOpener& help,
                           const QString& topic);

// Enter presses only `main`; the others are never chosen as default.
void MakeOnlyDefault(QPushButton* main, std::initializer_list<QPushButton*> others);
