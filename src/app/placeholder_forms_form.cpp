/*
 * Gives each placeholder window only a parent and an object name.
 */
#include "app/placeholder_forms_form.h"

TPlaceholderForm::TPlaceholderForm(const char* objectName, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(objectName));
}
