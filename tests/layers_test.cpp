// The layer rule over src/: a file includes headers of its own layer and of the layers below it
// only (console <- screens <- store <- diary <- cli <- main.cpp). The build refuses such an
// include where a layer's own sources reach it; this test finds it in every file, headers
// nothing includes yet too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top; "main" is src/main.cpp, the program's entry, above every folder.
constexpr std::string_view kLayers[] = {"console", "screens", "store", "diary", "cli", "main"};

std::optional<std::size_t> rank_of(std::string_view layer) {
  const auto* found = std::find(std::begin(kLayers), std::end(kLayers), layer);
  if (found == std::end(kLayers)) return std::nullopt;
  return static_cast<std::size_t>(found - std::begin(kLayers));
}

// A file's layer by its path below src/: its first folder, or "main" for a file beside them.
std::string layer_of_file(const fs::path& path) {
  if (!path.has_parent_path()) return "main";
  return path.begin()->string();
}

// What the file at `path` (below src/) reaches with `name`, as a path below src/; nullopt when it
// leaves src/. A bare name stands beside the including file, as do "./" and "../" names; any
// other name starts at a layer root, which holds the layer's folder.
std::optional<fs::path> include_target(const fs::path& path, std::string_view name) {
  const fs::path included(name);
  const bool beside =
      !included.has_parent_path() || name.starts_with("./") || name.starts_with("../");
  const fs::path target = (beside ? path.parent_path() / included : included).lexically_normal();
  if (target.empty() || *target.begin() == "..") return std::nullopt;
  return target;
}

struct IncludeLine {
  std::string name;
  bool quoted = false;
};

// The names a text includes, from lines whose first character that is not a blank is "#".
std::vector<IncludeLine> included_names(std::string_view text) {
  std::vector<IncludeLine> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const auto skip_blanks = [&line] {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    };
    skip_blanks();
    if (!line.starts_with('#')) continue;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) continue;
    line.remove_prefix(7);
    skip_blanks();
    if (line.empty() || (line.front() != '"' && line.front() != '<')) continue;
    const char close = line.front() == '"' ? '"' : '>';
    const std::size_t last = line.find(close, 1);
    if (last == std::string_view::npos) continue;
    names.push_back({std::string(line.substr(1, last - 1)), close == '"'});
  }
  return names;
}

// The includes of one file (path below src/) that break the rule, one line each.
std::vector<std::string> wrong_includes(const fs::path& path, std::string_view text) {
  std::vector<std::string> found;
  const std::string layer = layer_of_file(path);
  const std::optional<std::size_t> rank = rank_of(layer);
  if (!rank) found.push_back(path.string() + ": " + layer + " is no layer");
  for (const IncludeLine& include : included_names(text)) {
    const std::string where = path.string() + ": " + include.name;
    const std::optional<fs::path> target = include_target(path, include.name);
    if (!target) {
      found.push_back(where + " reaches outside src");
      continue;
    }
    const std::optional<std::size_t> target_rank = rank_of(layer_of_file(*target));
    // <vector> and the like: a system header.
    if (!include.quoted && !target_rank) continue;
    if (!target_rank) {
      found.push_back(where + " is in no layer");
    } else if (rank && *target_rank > *rank) {
      found.push_back(where + " is above " + layer);
    }
  }
  return found;
}

struct Case {
  const char* path;
  const char* text;
  bool refused;
};

TEST(LayerRule, AnIncludeIsRefusedExactlyWhenItReachesUpward) {
  const Case cases[] = {
      {"console/text_screen.cpp", "#include \"screens/points.h\"\n", true},
      {"console/text_screen.h", "#include \"diary/program.h\"\n", true},
      {"screens/main_menu.h", "#include \"diary/points.h\"\n", true},
      {"diary/program_flow.cpp", "#include \"cli/options.h\"\n", true},
      {"store/date_index.cpp", "#include \"diary/program.h\"\n", true},
      {"store/day_writing.h", "#include \"screens/screen_pieces.h\"\n", false},
      {"diary/write_entry.cpp", "#include \"store/day_writing.h\"\n", false},
      {"cli/export.cpp", "#include \"../main.cpp\"\n", true},
      {"console/files.cpp", "#include \"../screens/points.h\"\n", true},
      {"console/files.cpp", "  #  include <screens/points.h>\n", true},
      {"diary/write_entry.cpp", "#include \"../../tests/support/virtual_terminal.h\"\n", true},
      {"screens/main_menu.cpp", "#include \"support/virtual_terminal.h\"\n", true},
      {"tools/dump.cpp", "#include \"console/bytes.h\"\n", true},
      {"console/files.cpp", "#include <vector>\n#include \"console/bytes.h\"\n", false},
      {"console/files.cpp", "#include \"bytes.h\"\n#include \"./host_errors.h\"\n", false},
      {"screens/main_menu.cpp", "#include \"console/console.h\"\n", false},
      {"diary/read_entries.cpp", "#include \"screens/screen_pieces.h\"\n", false},
      {"diary/points.h", "#include \"../diary/program.h\"\n", false},
      {"cli/export.cpp", "#include \"store/diary_days.h\"\n#include \"console/files.h\"\n", false},
      {"main.cpp", "#include \"cli/command_line.h\"\n#include \"console/console.h\"\n", false},
      {"console/files.cpp", "// #include \"screens/points.h\"\n", false},
      {"console/files.cpp", "x = 1; #include \"screens/points.h\"\n", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = wrong_includes(c.path, c.text);
    EXPECT_EQ(!found.empty(), c.refused) << c.path << ": " << c.text;
  }
}

TEST(LayerRule, EveryFileOfTheSourceKeepsIt) {
  const fs::path src = fs::path(QUILLBOX_SOURCE_DIR) / "src";
  std::vector<std::string> found;
  std::vector<std::string> layers_seen;
  std::size_t includes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path path = entry.path().lexically_relative(src);
    const std::vector<std::string> wrong = wrong_includes(path, text);
    found.insert(found.end(), wrong.begin(), wrong.end());
    layers_seen.push_back(layer_of_file(path));
    includes += included_names(text).size();
  }
  std::string report;
  for (const std::string& line : found)
    report += line + "\n";
  EXPECT_TRUE(found.empty()) << report;
  // The scan saw the program: every layer below the command line, and their includes.
  for (std::string_view layer : {"console", "screens", "store", "diary", "main"}) {
    EXPECT_NE(std::find(layers_seen.begin(), layers_seen.end(), layer), layers_seen.end()) << layer;
  }
  EXPECT_GT(includes, 50u);
}

}  // namespace
