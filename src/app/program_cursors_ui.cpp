/*
 * Draws the program's own mouse cursors as 32×32 images and hands them out as QCursor objects by
 * cursor number. LoadProgramCursors fills a function-local static map once, and ProgramCursor
 * reads it. Until the map is filled, every number gets the arrow. An entry with a null image
 * stands for the system's open hand rather than a drawn picture.
 */
#include "app/program_cursors_ui.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <map>

namespace {

struct TCursorImage {
  QImage Image;
  QPoint HotSpot;
};

// Images, not cursors: a cursor holding a pixmap must not outlive the
// application object, and the table does.
std::map<int, TCursorImage>& Table() {
  static std::map<int, TCursorImage> table;
  return table;
}

QImage NewImage() {
  // Premultiplied ARGB filled with transparent pixels, so only what is painted shows and the rest
  // of the 32×32 square is see-through.
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A magnifier with a mark in its glass: '+', '-' or '='.
QImage Magnifier(char mark) {
  QImage image = NewImage();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 5));
  // Wide white strokes go down first and the narrower black ones are drawn over the same shapes,
  // leaving a white rim that keeps the cursor visible on dark and light backgrounds.
  p.drawLine(QPointF(19, 19), QPointF(28, 28));
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(QPointF(19, 19), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 1.5));
  // Alpha 200 of 255 makes the glass mostly opaque white.
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.setPen(QPen(Qt::black, 2));
  switch (mark) {
    case '+':
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      p.drawLine(QPointF(12, 8), QPointF(12, 16));
      break;
    case '-':
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    // Any character other than '+' or '-' lands here and gets the two bars, '=' included.
    default:
      p.drawLine(QPointF(8, 10), QPointF(16, 10));
      p.drawLine(QPointF(8, 14), QPointF(16, 14));
      break;
  }
  return image;
}

QImage CrossHair() {
  QImage image = NewImage();
  QPainter p(&image);
  // The same two-pass rim as the magnifier: white at width 3, then black at width 1. Both lines
  // cross at (15,15), the hot spot set in LoadProgramCursors.
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, {QColor(Qt::black), 1}}) {
    p.setPen(QPen(colour, width));
    p.drawLine(15, 2, 15, 28);
    p.drawLine(2, 15, 28, 15);
  }
  return image;
}

}  // namespace

void LoadProgramCursors() {
  auto& table = Table();
  // A table that is already filled means an earlier call did the work, so a second call changes
  // nothing.
  if (!table.empty()) {
    return;
  }
  table[crCrossHair] = {CrossHair(), QPoint(15, 15)};
  // The magnifier hot spots sit at (12,12), the centre the glass is drawn around.
  table[crZoomIn] = {Magnifier('+'), QPoint(12, 12)};
  table[crZoomOut] = {Magnifier('-'), QPoint(12, 12)};
  table[crZoomStd] = {Magnifier('='), QPoint(12, 12)};
  // The hand is the system's own; an empty image marks it.
  table[crMoveHand] = {QImage(), QPoint()};
}

QCursor ProgramCursor(int id) {
  const auto& table = Table();
  const auto found = table.find(id);
  if (found == table.end()) {
    return QCursor(Qt::ArrowCursor);
  }
  // The null image of crMoveHand selects the system open hand instead of a drawn pixmap.
  if (found->second.Image.isNull()) {
    return QCursor(Qt::OpenHandCursor);
  }
  // A new pixmap is made from the stored image on each call, with the stored hot spot.
  return QCursor(QPixmap::fromImage(found->second.Image), found->second.HotSpot.x(),
                 found->second.HotSpot.y());
}
