#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "app/application_ui.h"
#include "app/splash_form.h"

TEST(AppResourcesTest, SoundCuesAreWaveFiles) {
  InitAppResources();
  // The names the prompts look up for Found, Delete and Missing.
  for (const char* name : {"Found", "Delete", "Missing"}) {
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray header = file.read(12);
    EXPECT_TRUE(header.startsWith("RIFF")) << name;
    EXPECT_EQ(header.mid(8, 4), QByteArray("WAVE")) << name;
  }
}

TEST(AppResourcesTest, SplashLogoFillsTheSplashAndShowsTheDesktopAtItsCorners) {
  InitAppResources();
  const QImage logo(QStringLiteral(":/app/splash_logo.png"));
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.size(), QSize(TSplashForm::kWidth, TSplashForm::kHeight));
  EXPECT_TRUE(logo.hasAlphaChannel());
  EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, logo.height() / 2)), 255);
}
