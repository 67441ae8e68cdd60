// Input of the test translations_check_fails: one literal without English text.
#pragma once
#include "platform/translation.h"
inline QString Caption() {
  return Translate(QStringLiteral("Kein englischer Text"));
}
