// Answer bodies as segments, and the bytes sniffing reads from them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/body.h"
#include "http/sniff_read.h"
#include "unit/platform_test_support.h"

namespace http {
namespace {

TEST(Body, MemoryRunsMergeAndEmptyPiecesAddNothing) {
  Body body("ab");
  body.append("");
  body.append("cd");
  body.append(FileRegion{nullptr, 5, 0});
  ASSERT_EQ(body.segments().size(), 1u);
  EXPECT_EQ(std::get<std::string>(body.segments().front()), "abcd");
  body.append(FileRegion{nullptr, 0, std::int64_t{1} << 40});
  body.append("e");
  EXPECT_EQ(body.segments().size(), 3u);
  EXPECT_EQ(body.size(), 5 + (std::int64_t{1} << 40)) << "a region counts as long as it claims";
  body.clear();
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(body.size(), 0);
}

class SniffRead : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = platform::File::open(folder_.write("sniffed", std::string(1000, 'f')));
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    file_ = std::make_shared<platform::File>(std::move(*opened));
  }

  testsupport::TemporaryFolder folder_;
  std::shared_ptr<const platform::File> file_;
};

TEST_F(SniffRead, TakesTheFirstBytesAcrossSegments) {
  Body body("--b\r\n");
  body.append(FileRegion{file_, 10, 3});
  body.append(std::string(600, 'm'));
  EXPECT_EQ(readSniffBytes(body), "--b\r\nfff" + std::string(504, 'm'));
  EXPECT_EQ(readSniffBytes(Body(FileRegion{file_, 0, 1000})), std::string(512, 'f'));
  EXPECT_EQ(readSniffBytes(Body()), "");
}

TEST_F(SniffRead, AFileThatEndsEarlyGivesWhatCameBefore) {
  Body body("<p>");
  body.append(FileRegion{file_, 995, 20});
  body.append("after");
  EXPECT_EQ(readSniffBytes(body), "<p>fffff");
}

}  // namespace
}  // namespace http
