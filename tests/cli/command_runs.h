// Export, search and import run in the test's own process on a diary folder, their output and
// their messages caught.
#pragma once

#include <string>

#include "cli/export_days.h"
#include "cli/search_days.h"
#include "cli/write_days.h"
#include "files/host_files.h"
#include "support/diary_folder.h"

namespace quillbox::cli {

// export of the diary in `dir`, as text or as JSON.
inline support::CommandRun run_export(const std::string& dir, bool json = false) {
  ExportRequest request;
  request.dir = dir;
  request.json = json;
  return support::run_caught([&](int out, int err) { return export_days(request, out, err); });
}

// search for `text` in the diary of `folder`.
inline support::CommandRun run_search(const support::DiaryFolder& folder, const std::string& text) {
  SearchRequest request;
  request.dir = folder.dir();
  request.text = text;
  return support::run_caught([&](int out, int err) { return search_days(request, out, err); });
}

// import of `text`, on standard input, into the diary in `dir`.
inline support::CommandRun run_import(const std::string& dir, const std::string& text,
                                      bool dry_run = false, bool replace_unknown = false,
                                      HostFiles* host = nullptr) {
  const support::Input in(text);
  ImportRequest request;
  request.dir = dir;
  request.dry_run = dry_run;
  request.replace_unknown = replace_unknown;
  request.host = host;
  return support::run_caught(
      [&](int out, int err) { return import_days(request, in.fd(), err, out); });
}

}  // namespace quillbox::cli
