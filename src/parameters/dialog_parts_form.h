#pragma once

// Pieces the small dialogs of this folder share.

#include <QString>

#include "platform/dialog_base_form.h"

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// Password fields show one "*" per character, whatever the style's default.
void ShowAsStars(QLineEdit* edit);

// "Hilfe" in the button box, opening topic through help (when given).
QPushButton* AddHelpButton(QDialogButtonBox* buttons, const THelpTopicOpener& help, int topic);
