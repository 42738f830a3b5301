#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#endif

// One main for every test executable. Suites that need Qt create their QApplication in
// their own fixture through tests/common/QtApp.h, so the window-free rooms do not link Qt.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if defined(_WIN32)
  // Winsock needs starting once per process; the programs themselves do it in main.
  WSADATA data{};
  (void)::WSAStartup(MAKEWORD(2, 2), &data);
#endif
  return RUN_ALL_TESTS();
}
