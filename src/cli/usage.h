// The texts the command line answers with: the usage and the version.
#pragma once

#include <string_view>

namespace quillbox::cli {

// The short usage that --help prints, ending with a line end.
std::string_view usage_text();

// "quillbox" and the version number, ending with a line end.
std::string_view version_text();

// The line that follows a refusal on standard error, pointing to the usage.
std::string_view help_hint();

}  // namespace quillbox::cli
