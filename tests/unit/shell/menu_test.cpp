#include "shell/menu.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutText, ThirteenLinesWithTheLocalAndOnlineAddresses) {
  const std::string text =
      shell::aboutText("http://127.0.0.1:8012/", "http://127.0.0.1:8012/gmc.html");
  EXPECT_EQ(text,
            "Offline Web Serial launcher for the Ostrel Geiger-Muller Counter.\n"
            "\n"
            "Local webapp:\n"
            "  http://127.0.0.1:8012/gmc.html\n"
            "Lab manual:\n"
            "  http://127.0.0.1:8012/gm_manual.html\n"
            "\n"
            "Online webapp:\n"
            "  https://ostrel.example/gmc.html\n"
            "Product page:\n"
            "  https://ostrel.example/geiger_counter.html\n"
            "\n"
            "https://www.ostrel.example/");
}

}  // namespace
