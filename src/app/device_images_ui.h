#pragma once

// The pictures of the device list, drawn once on first use: eight state
// images (tick box, online lamp, firmware warning) and the sub-item images.

#include <QPixmap>

// Index 0..7 (bit 0 active, bit 1 online, bit 2 firmware not supported);
// a null pixmap outside.
QPixmap DeviceStatePixmap(int index);
// 0..15 storage modes, 16 single, 17 grouped, 18 and 19 the same for
// LEVANTIS 2875; a null pixmap outside.
QPixmap DeviceSubItemPixmap(int index);
