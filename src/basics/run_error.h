// RunError: a run-time failure of the console, a number 1..255 with its fixed message.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace quillbox {

// The message of a run-time error number; "Unprintable error" for a number without one.
std::string_view error_message(int number);

class RunError : public std::exception {
 public:
  explicit RunError(int number) : number_(number) {}
  int number() const { return number_; }
  std::string_view message() const { return error_message(number_); }
  const char* what() const noexcept override;

 private:
  int number_;
};

// The numbers the console raises, named where the code raises them.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int out_of_memory = 7;
inline constexpr int resume_without_error = 20;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
// A locked diary's file whose records fail their check (see sealed_records.h).
inline constexpr int sealed_file_changed = 72;
// A locked diary's day file that holds fewer of its records than the index says it did.
inline constexpr int sealed_file_older = 73;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

}  // namespace quillbox
