#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Test discovery runs the binary without the test environment, so the
// platform plug-in must be chosen here rather than by ctest.
int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
