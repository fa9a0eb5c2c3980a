// `quillbox export`: days of a diary folder written out as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "basics/bytes.h"
#include "files/host_files.h"

namespace quillbox::cli {

struct ExportRequest {
  bool json = false;
  std::string dir;            // the diary's folder; empty: the current directory
  std::vector<Bytes> dates;   // the days in the order named; none: every date of the index
  HostFiles* host = nullptr;  // the file seam (a locked diary's); none: the host's own calls
};

// Writes the days to `out_fd` and says on `err_fd` what could not be read. Returns the exit
// status: 0, 1 when a day or the index could not be read, 2 when writing the output failed.
int export_days(const ExportRequest& request, int out_fd, int err_fd);

}  // namespace quillbox::cli
