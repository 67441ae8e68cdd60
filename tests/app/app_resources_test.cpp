/*
 * Checks the resources that InitAppResources registers: the sound cues, the splash logo and the
 * program's own SVG icons. Each file is read straight from the resource paths and tested for its
 * format: the WAVE header of every sound, the logo's size and transparency, and the root element,
 * viewBox and well-formed XML of every icon. Where Qt can render SVG, each icon is also drawn at
 * 24 by 24 and must cover enough pixels to be a visible picture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include "app/application_ui.h"
#include "app/main_form.h"
#include "app/splash_form.h"

TEST(AppResourcesTest, SoundCuesAreWaveFiles) {
  // Each test registers the resources itself, so none of them depends on another having run first.
  InitAppResources();
  // The names the prompts look up for Found, Delete and Missing.
  for (const char* name : {"Found", "Delete", "Missing"}) {
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    // A RIFF file starts with "RIFF", four bytes of size, then the form type, so bytes 8 to 11
    // must read "WAVE".
    const QByteArray header = file.read(12);
    EXPECT_TRUE(header.startsWith("RIFF")) << name;
    EXPECT_EQ(header.mid(8, 4), QByteArray("WAVE")) << name;
  }
}

TEST(AppResourcesTest, SplashLogoFillsTheSplashAndShowsTheDesktopAtItsCorners) {
  InitAppResources();
  const QImage logo(QStringLiteral(":/app/splash_logo.png"));
  ASSERT_FALSE(logo.isNull());
  // The picture is exactly the splash form's size, so it is shown without scaling.
  EXPECT_EQ(logo.size(), QSize(TSplashForm::kWidth, TSplashForm::kHeight));
  EXPECT_TRUE(logo.hasAlphaChannel());
  // A see-through corner and an opaque centre show a shaped logo rather than a plain rectangle.
  EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, logo.height() / 2)), 255);
}

TEST(AppResourcesTest, OwnIconsAreSquareSvgPicturesThatDraw) {
  InitAppResources();
  const bool svgSupport = QImageReader::supportedImageFormats().contains("svg");
  for (const char* name : {"print", "teach", "setup", "protocols", "merivo"}) {
    const QString file = QStringLiteral(":/app/icons/%1.svg").arg(QString::fromLatin1(name));
    QFile svg(file);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << name;
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement()) << name;
    EXPECT_EQ(xml.name(), QStringLiteral("svg")) << name;
    // A 24 by 24 viewBox keeps every icon square and on the same grid.
    EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 24 24"))
        << name;
    // Reading on to the end makes the reader meet any XML error further down the file, not only in
    // the root element.
    while (!xml.atEnd()) {
      xml.readNext();
    }
    EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
    // Without Qt's SVG support the window falls back to stock pictures.
    const QIcon icon = AppIcon(QString::fromLatin1(name));
    // AppIcon gives a null icon exactly when the image reader has no SVG format.
    EXPECT_EQ(icon.isNull(), !svgSupport) << name;
    if (svgSupport) {
      const QImage picture = icon.pixmap(QSize(24, 24)).toImage();
      int opaque = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        }
      }
      // 24 * 24 / 5 is 115, so more than 115 of the 576 pixels must be mostly opaque (alpha above
      // 128).
      EXPECT_GT(opaque, 24 * 24 / 5) << name;
    }
  }
}
