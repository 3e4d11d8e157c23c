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
    // A random tail keeps two runs of the same test apart (two builds'
    // suites running at once on one machine).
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

  // Names are UTF-8 on every system, as the test sources write them.
  std::filesystem::path path(const std::string& name) const {
    return root_ / std::filesystem::u8path(name);
  }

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
      names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
};

// A scratch folder with the folder work/ in it, where the real program runs,
// so that the test's own files (answers, screen, files from elsewhere) stay
// out of what the program sees and leaves.
class workfolder : public scratch {
 protected:
  void SetUp() override {
    scratch::SetUp();
    std::filesystem::create_directory(path("work"));
  }

  void put(const std::string& name, const std::string& bytes) const {
    write("work/" + name, bytes);
  }
  std::string get(const std::string& name) const { return read("work/" + name); }
  std::vector<std::string> files() const { return listing("work"); }
};

#endif  // ORVANTIL_TESTS_SCRATCH_H
