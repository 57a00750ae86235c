#pragma once

// The picture-file tests' folder and the loader's messages, shared by the
// tests that every system runs and those that need its own facilities.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <string>

#include "fileio/FileError.h"
#include "tests/workspace/FileFixtures.h"
#include "workspace/PictureFiles.h"

namespace velmar::testing {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  QString qpath(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)); }
  std::string put(const std::string& name, const std::string& bytes) const {
    WriteFile(path(name), bytes);
    return path(name);
  }
  // The message the loader gives, or "" when it loads.
  // Every error of a file load names that file.
  static std::string LoadError(const std::string& file, const PictureLimits& limits = {}) {
    try {
      LoadPictureFile(QString::fromStdString(file), limits);
    } catch (const FileError& e) {
      EXPECT_EQ(e.fileName(), file);
      return e.what();
    }
    return "";
  }
  // The message for a file whose content is refused.
  std::string Refused(const std::string& name, const std::string& reason) const {
    return "Cannot read picture \"" + path(name) + "\". " + reason;
  }
  QTemporaryDir dir_;
};

}  // namespace velmar::testing
