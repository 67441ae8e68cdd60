/*
 * Draws the device list's small pictures into images and caches them in function-local statics on
 * first call. State images combine three bits into a tick box, an online lamp and a warning
 * triangle; storage images show two coloured bars; serial images show one or two devices, with a
 * rounded amber body for the switch-tester family. The public functions convert a cached image to
 * a pixmap on each call and return a null pixmap for any index outside the table.
 */
#include "app/device_images_ui.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "app/device_list_model.h"

namespace {

// All pictures are 16 pixels high; storage and serial pictures are square.
constexpr int kImageHeight = 16;

// Colours of "never", "on NIO", "on IO" and "always".
const std::array<QColor, 4> kWhenColours = {QColor(0xc8, 0xc8, 0xc8), QColor(0xd0, 0x30, 0x30),
                                            QColor(0x20, 0xa0, 0x40), QColor(0x20, 0x60, 0xd0)};

// Images rather than pixmaps in the caches: pixmaps must not outlive the
// application object, and static caches do.
QImage NewImage(int width) {
  // Transparent premultiplied ARGB, so only the drawn parts cover the row behind.
  QImage image(width, kImageHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Bit 0 draws the tick, bit 1 lights the lamp green, bit 2 adds the warning triangle; index 5, for
// example, gives a ticked box, a grey lamp and the triangle.
QImage DrawState(int index) {
  QImage image = NewImage(kStateImageWidth);
  QPainter p(&image);
  // The box is drawn without antialiasing so that its edges stay on whole pixels.
  p.setRenderHint(QPainter::Antialiasing, false);
  // The tick box covers exactly the pixels where a click toggles "active".
  const QRect box(kCheckAreaLeft, 2, kCheckAreaRight - kCheckAreaLeft, 12);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawRect(box);
  if ((index & 1) != 0) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 2));
    p.drawPolyline(
        QPolygonF({QPointF(box.left() + 3, box.top() + 6), QPointF(box.left() + 5.5, box.top() + 9),
                   QPointF(box.left() + 10, box.top() + 3)}));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF lamp(21, 2.5, 11, 11);
  // The gradient's centre lies up and left of the lamp's centre, giving the lamp a highlight.
  QRadialGradient glow(lamp.center() - QPointF(2, 2), 7);
  const bool online = (index & 2) != 0;
  glow.setColorAt(0, online ? QColor(0xb0, 0xff, 0xb0) : QColor(0xf0, 0xf0, 0xf0));
  glow.setColorAt(1, online ? QColor(0x10, 0x90, 0x20) : QColor(0x80, 0x80, 0x80));
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.setBrush(glow);
  p.drawEllipse(lamp);
  if ((index & 4) != 0) {
    QPainterPath triangle;
    triangle.moveTo(42, 2);
    triangle.lineTo(48, 14);
    triangle.lineTo(36, 14);
    triangle.closeSubpath();
    p.setPen(QColor(0x80, 0x50, 0x00));
    p.setBrush(QColor(0xff, 0xc8, 0x20));
    p.drawPath(triangle);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(42, 6), QPointF(42, 10));
    p.drawPoint(QPointF(42, 12.3));
  }
  return image;
}

// Two bars: evaluation windows on the left, curve on the right, coloured by
// when they are stored.
QImage DrawStorage(int mode) {
  // Bits 2 and 3 of the mode colour the left bar, bits 0 and 1 the right one. Example: mode 6
  // gives colour 1 ("on NIO") left and colour 2 ("on IO") right.
  QImage image = NewImage(kImageHeight);
  QPainter p(&image);
  p.setPen(QColor(0x50, 0x50, 0x50));
  p.setBrush(kWhenColours[static_cast<std::size_t>((mode >> 2) & 3)]);
  p.drawRect(2, 2, 5, 12);
  p.setBrush(kWhenColours[static_cast<std::size_t>(mode & 3)]);
  p.drawRect(9, 2, 5, 12);
  return image;
}

void DrawDevice(QPainter& p, const QRect& body) {
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.setBrush(QColor(0x5a, 0x7d, 0xa8));
  p.drawRect(body);
  // The inner upper part, inside a 2-pixel margin and down to half the body's height from the
  // bottom, is filled light.
  p.fillRect(body.adjusted(2, 2, -2, -body.height() / 2), QColor(0xd8, 0xe8, 0xd0));
}

// A switch tester: an amber, rounded body with a toggle lever on top, so that
// LEVANTIS rows stand apart from the blue OKTAVIS monitors.
void DrawSwitchTester(QPainter& p, const QRectF& body, bool lever) {
  p.setRenderHint(QPainter::Antialiasing, true);
  if (lever) {
    // The lever rises from the middle of the body's top edge, up and to the right.
    const QPointF pivot(body.center().x(), body.top());
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, pivot + QPointF(3, -4));
  }
  p.setPen(QColor(0x50, 0x30, 0x00));
  p.setBrush(QColor(0xe8, 0x94, 0x1a));
  p.drawRoundedRect(body, 2.5, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.drawEllipse(QPointF(body.left() + body.width() * 0.3, body.center().y() + 0.5), 1.3, 1.3);
}

QImage DrawSerial(bool grouped, bool levantis) {
  QImage image = NewImage(kImageHeight);
  QPainter p(&image);
  if (levantis) {
    // Grouped: the lever of the one behind shows above the one in front.
    if (grouped) {
      DrawSwitchTester(p, QRectF(5.5, 5.5, 9.5, 6), true);
      DrawSwitchTester(p, QRectF(1.5, 9.5, 9.5, 6), false);
    } else {
      DrawSwitchTester(p, QRectF(2.5, 6.5, 11, 8), true);
    }
  } else if (grouped) {
    // The device behind is drawn first, higher and to the right, so that the front one covers part
    // of it.
    DrawDevice(p, QRect(5, 1, 9, 8));
    DrawDevice(p, QRect(1, 6, 9, 8));
  } else {
    DrawDevice(p, QRect(2, 3, 11, 10));
  }
  return image;
}

}  // namespace

QPixmap DeviceStatePixmap(int index) {
  // Built on the first call and kept until the program ends.
  static const std::array<QImage, kStateImageCount> images = [] {
    std::array<QImage, kStateImageCount> all;
    for (int i = 0; i < kStateImageCount; ++i) {
      all[static_cast<std::size_t>(i)] = DrawState(i);
    }
    return all;
  }();
  return index >= 0 && index < kStateImageCount
             ? QPixmap::fromImage(images[static_cast<std::size_t>(index)])
             : QPixmap();
}

QPixmap DeviceSubItemPixmap(int index) {
  static const std::array<QImage, kSubItemImageCount> images = [] {
    std::array<QImage, kSubItemImageCount> all;
    // Slots 0 to kStorageModeCount-1 hold the storage pictures; the four serial pictures go into
    // their own named slots.
    for (int i = 0; i < kStorageModeCount; ++i) {
      all[static_cast<std::size_t>(i)] = DrawStorage(i);
    }
    all[kSerialImageSingle] = DrawSerial(false, false);
    all[kSerialImageGrouped] = DrawSerial(true, false);
    all[kSerialImageLevantisSingle] = DrawSerial(false, true);
    all[kSerialImageLevantisGrouped] = DrawSerial(true, true);
    return all;
  }();
  return index >= 0 && index < kSubItemImageCount
             ? QPixmap::fromImage(images[static_cast<std::size_t>(index)])
             : QPixmap();
}
