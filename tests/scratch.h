// A fresh, empty folder for each test, removed afterwards.
#ifndef ORVANTIL_TESTS_SCRATCH_H
#define ORVANTIL_TESTS_SCRATCH_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A random part keeps two runs of the suite at once (two builds, two
    // checkouts) out of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            (std::string("orvantil-") + info->test_suite_name() + "-" + info->name() + "-" +
             std::to_string(std::random_device()()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path path(const std::string& name) const { return root_ / name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name << " cannot be read";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The names in the folder, sorted.
  std::vector<std::string> listing(const std::string& folder = ".") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
};

#endif  // ORVANTIL_TESTS_SCRATCH_H
