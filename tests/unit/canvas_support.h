// A fresh data root per test for the canvas back end's stores.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/data_root.h"

namespace lumora {

// Fixture giving each test its own data root under the temp folder, named by process id and test
// name so runs and tests don't share state.
class CanvasDataRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("lumora-canvas-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that had the same pid and test name.
    std::filesystem::remove_all(base_);
    // initDataRoot tests false on success; any error fails the setup.
    ASSERT_FALSE(initDataRoot(base_.string()));
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  // Returns the global dataRoot that initDataRoot set, which is base_ plus "lumora-data", not
  // base_ itself.
  std::filesystem::path root() const { return dataRoot; }
  size_t filesIn(const std::filesystem::path& dir) const {
    // Counts only direct entries, files and folders alike, without recursing.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator()));
  }

  std::filesystem::path base_;
};

}  // namespace lumora
