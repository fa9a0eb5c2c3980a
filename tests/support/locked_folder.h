// A diary folder locked for a test, with the least key derivation libsodium allows, so that
// tests of a locked diary do not wait on a real derivation.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "support/bytes_of.h"

namespace quillbox::support {

// Locks the diary in `dir` under `password`.
inline void lock_folder(const std::string& dir, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, dir, diary_key::smallest());
  ASSERT_EQ(vault.lock(bytes_of(password), nullptr), 0);
}

}  // namespace quillbox::support
