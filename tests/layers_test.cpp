// The layer rule over src/: a file includes headers of its own layer and of the layers it stands
// on only, as the graph in src/layers.txt writes them (the build makes its libraries from the
// same lines, so it refuses such an include where a layer's own sources reach it). This test
// finds a wrong include in every file, headers nothing includes yet too, and checks the graph
// itself: no circle, every folder of src/ a layer, no layer holding over 30% of the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each layer and every layer its files may include: its own, those it names, and those these
// stand on in turn.
using Reach = std::map<std::string, std::set<std::string>, std::less<>>;

struct LayerGraph {
  Reach reach;
  std::vector<std::string> faults;  // one line for each line of the text that is not a layer's
};

// The words of `text`, split at blanks.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r", at)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Adds the layer of one line ("layer: lower ..."; blank and "#" comments already taken away).
void add_layer(LayerGraph& graph, std::string_view line) {
  const std::size_t colon = line.find(':');
  const std::vector<std::string> name = words_of(line.substr(0, std::min(colon, line.size())));
  if (colon == std::string_view::npos || name.size() != 1) {
    graph.faults.push_back(std::string(line) + ": not \"layer: the layers it stands on\"");
    return;
  }
  if (graph.reach.contains(name[0])) {
    graph.faults.push_back(name[0] + " has two lines");
    return;
  }
  std::set<std::string> reach{name[0]};
  for (const std::string& lower : words_of(line.substr(colon + 1))) {
    const auto found = graph.reach.find(lower);
    if (found == graph.reach.end()) {
      graph.faults.push_back(name[0] + " stands on " + lower + ", which is no layer above it");
      continue;
    }
    reach.insert(found->second.begin(), found->second.end());
  }
  graph.reach.emplace(name[0], std::move(reach));
}

// The graph of a text written as src/layers.txt is, bottom to top.
LayerGraph parse_graph(std::string_view text) {
  LayerGraph graph;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    if (!words_of(line).empty()) add_layer(graph, line);
  }
  return graph;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path& source_dir() {
  static const fs::path src = fs::path(QUILLBOX_SOURCE_DIR) / "src";
  return src;
}

const LayerGraph& project_graph() {
  static const LayerGraph graph = parse_graph(text_of(source_dir() / "layers.txt"));
  return graph;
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

// The includes of one file (path below src/) that break the rule of `graph`, one line each.
std::vector<std::string> wrong_includes(const LayerGraph& graph, const fs::path& path,
                                        std::string_view text) {
  std::vector<std::string> found;
  const std::string layer = layer_of_file(path);
  const auto own = graph.reach.find(layer);
  if (own == graph.reach.end()) found.push_back(path.string() + ": " + layer + " is no layer");
  for (const IncludeLine& include : included_names(text)) {
    const std::string where = path.string() + ": " + include.name;
    const std::optional<fs::path> target = include_target(path, include.name);
    if (!target) {
      found.push_back(where + " reaches outside src");
      continue;
    }
    const std::string target_layer = layer_of_file(*target);
    const bool is_layer = graph.reach.contains(target_layer);
    // <vector> and the like: a system header.
    if (!include.quoted && !is_layer) continue;
    if (!is_layer) {
      found.push_back(where + " is in no layer");
    } else if (own != graph.reach.end() && !own->second.contains(target_layer)) {
      found.push_back(where + " is in a layer that " + layer + " does not stand on");
    }
  }
  return found;
}

struct Case {
  const char* path;
  const char* text;
  bool refused;
};

// A graph of the project's shape: two siblings on a base, a layer on both, the program's entry.
constexpr std::string_view kSmallGraph =
    "# bottom to top\n"
    "base:\n"
    "left: base   # a sibling\n"
    "right: base\n"
    "top: left right\n"
    "main: top\n";

TEST(LayerRule, AnIncludeIsRefusedExactlyWhenItsLayerIsNotStoodOn) {
  const LayerGraph graph = parse_graph(kSmallGraph);
  ASSERT_TRUE(graph.faults.empty());
  const Case cases[] = {
      {"left/a.cpp", "#include \"right/b.h\"\n", true},
      {"right/b.h", "#include \"left/a.h\"\n", true},
      {"base/c.h", "#include \"left/a.h\"\n", true},
      {"left/a.cpp", "#include \"top/t.h\"\n", true},
      {"left/a.cpp", "#include \"../main.cpp\"\n", true},
      {"base/c.cpp", "#include \"../left/a.h\"\n", true},
      {"base/c.cpp", "  #  include <left/a.h>\n", true},
      {"top/t.cpp", "#include \"../../tests/support/virtual_terminal.h\"\n", true},
      {"left/a.cpp", "#include \"support/virtual_terminal.h\"\n", true},
      {"tools/dump.cpp", "#include \"base/c.h\"\n", true},
      {"base/c.cpp", "#include <vector>\n#include \"base/d.h\"\n", false},
      {"base/c.cpp", "#include \"d.h\"\n#include \"./e.h\"\n", false},
      {"left/a.cpp", "#include \"base/c.h\"\n", false},
      {"top/t.cpp", "#include \"left/a.h\"\n#include \"right/b.h\"\n", false},
      {"top/t.cpp", "#include \"base/c.h\"\n", false},
      {"main.cpp", "#include \"top/t.h\"\n#include \"base/c.h\"\n", false},
      {"left/a.h", "#include \"../left/b.h\"\n", false},
      {"base/c.cpp", "// #include \"left/a.h\"\n", false},
      {"base/c.cpp", "x = 1; #include \"left/a.h\"\n", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = wrong_includes(graph, c.path, c.text);
    EXPECT_EQ(!found.empty(), c.refused) << c.path << ": " << c.text;
  }
}

TEST(LayerGraph, AGraphThatRunsInACircleOrUpwardIsRefused) {
  const struct {
    const char* text;
    std::size_t faults;
  } cases[] = {
      {"a:\nb: a\nc: a b\n", 0},
      {"a: b\nb: a\n", 1},  // a circle: b is not above a
      {"a: a\n", 1},        // a layer on itself
      {"a:\na:\n", 1},      // two lines for one layer
      {"a b\n", 1},         // no colon
      {"a:\nb: a c\n", 1},  // c is no layer
      {"# only a comment\n\n", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_graph(c.text).faults.size(), c.faults) << c.text;
  }
  const LayerGraph graph = parse_graph(kSmallGraph);
  EXPECT_EQ(graph.reach.at("top"), (std::set<std::string>{"base", "left", "right", "top"}));
  EXPECT_EQ(graph.reach.at("left"), (std::set<std::string>{"base", "left"}));
}

TEST(LayerGraph, TheProjectsGraphIsWholeAndNamesEveryFolderOfTheSource) {
  const LayerGraph& graph = project_graph();
  std::string faults;
  for (const std::string& fault : graph.faults)
    faults += fault + "\n";
  EXPECT_TRUE(graph.faults.empty()) << faults;
  std::set<std::string> folders{"main"};
  for (const fs::directory_entry& entry : fs::directory_iterator(source_dir())) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> layers;
  for (const auto& [layer, reach] : graph.reach)
    layers.insert(layer);
  EXPECT_EQ(layers, folders);
}

// Planted includes against the project's own graph: siblings never reach each other, and
// nothing reaches up.
TEST(LayerGraph, APlantedIncludeBetweenSiblingsOrUpwardIsRefused) {
  const Case cases[] = {
      {"store/date_index.cpp", "#include \"screens/palette.h\"\n", true},
      {"screens/main_menu.cpp", "#include \"store/date_index.h\"\n", true},
      {"text/text_screen.cpp", "#include \"files/files.h\"\n", true},
      {"files/files.cpp", "#include \"text/text_screen.h\"\n", true},
      {"basics/run_error.cpp", "#include \"text/cp437.h\"\n", true},
      {"terminal/renderer.cpp", "#include \"console/console.h\"\n", true},
      {"console/console.cpp", "#include \"screens/palette.h\"\n", true},
      {"diary/program_flow.cpp", "#include \"cli/command_line.h\"\n", true},
      {"cli/command_line.cpp", "#include \"../main.cpp\"\n", true},
      {"console/console.h", "#include \"lock/sealed_files.h\"\n", true},
      {"store/day_writing.cpp", "#include \"lock/diary_vault.h\"\n", true},
      {"screens/password_screens.cpp", "#include \"lock/diary_key.h\"\n", true},
      {"lock/diary_vault.cpp", "#include \"screens/palette.h\"\n", true},
      {"lock/diary_lock.cpp", "#include \"store/diary_names.h\"\n", false},
      {"diary/program.h", "#include \"lock/diary_vault.h\"\n", false},
      {"store/date_index.cpp", "#include \"files/files.h\"\n", false},
      {"terminal/renderer.cpp", "#include \"text/text_screen.h\"\n", false},
      {"diary/program_flow.cpp", "#include \"screens/palette.h\"\n", false},
      {"diary/program_flow.cpp", "#include \"store/date_index.h\"\n", false},
      {"cli/diary_run.cpp", "#include \"terminal/posix_terminal.h\"\n", false},
      {"main.cpp", "#include \"cli/program_entry.h\"\n", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = wrong_includes(project_graph(), c.path, c.text);
    EXPECT_EQ(!found.empty(), c.refused) << c.path << ": " << c.text;
  }
}

TEST(LayerRule, EveryFileOfTheSourceKeepsIt) {
  std::vector<std::string> found;
  std::set<std::string> layers_seen;
  std::size_t includes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_dir())) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string text = text_of(entry.path());
    const fs::path path = entry.path().lexically_relative(source_dir());
    const std::vector<std::string> wrong = wrong_includes(project_graph(), path, text);
    found.insert(found.end(), wrong.begin(), wrong.end());
    layers_seen.insert(layer_of_file(path));
    includes += included_names(text).size();
  }
  std::string report;
  for (const std::string& line : found)
    report += line + "\n";
  EXPECT_TRUE(found.empty()) << report;
  // The scan saw the program: a file of every layer, and their includes.
  for (const auto& [layer, reach] : project_graph().reach)
    EXPECT_TRUE(layers_seen.contains(layer)) << layer;
  EXPECT_GT(includes, 50u);
}

// libsodium's cryptography is called from the lock alone; guarded memory for secrets is the one
// use of it below.
TEST(LayerRule, OnlyTheLockAndTheGuardedMemoryIncludeLibsodium) {
  std::set<std::string> including;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_dir())) {
    if (!entry.is_regular_file()) continue;
    const fs::path path = entry.path().lexically_relative(source_dir());
    for (const IncludeLine& include : included_names(text_of(entry.path()))) {
      if (include.name == "sodium.h" && layer_of_file(path) != "lock")
        including.insert(path.string());
    }
  }
  EXPECT_EQ(including, (std::set<std::string>{"basics/secret_bytes.cpp"}));
}

// No layer is a flat room of most of the program: none holds over 30% of the lines of src/.
TEST(LayerSizes, NoLayerHoldsMoreThanThirtyPercentOfTheSource) {
  std::map<std::string, std::size_t> lines;
  std::size_t total = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_dir())) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string text = text_of(entry.path());
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    lines[layer_of_file(entry.path().lexically_relative(source_dir()))] += count;
    total += count;
  }
  ASSERT_GT(total, 0u);
  for (const auto& [layer, count] : lines)
    EXPECT_LE(count * 100, total * 30) << layer << ": " << count << " of " << total << " lines";
}

}  // namespace
