// The command line's parse loop and the program's grammar.
#include "cli/command_line.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace quillbox::cli {

namespace {

// Writes over the command outright; Parser::take puts the earlier one back afterwards and keeps
// this one as the line's answer.
void ask_help(CommandLine& line, std::string_view) {
  line.command = Command::help;
}
void ask_version(CommandLine& line, std::string_view) {
  line.command = Command::version;
}
void set_dir(CommandLine& line, std::string_view value) {
  line.dir = value;
}
void set_json(CommandLine& line, std::string_view) {
  line.json = true;
}
void set_screen_reader(CommandLine& line, std::string_view) {
  line.screen_reader = true;
}
// A descriptor's number, in digits; anything else names none (-2).
int descriptor_number(std::string_view value) {
  // At most six digits are taken, so the largest number is 999999 and the sum cannot overflow an
  // int. An empty value starts at -2 and stays there.
  int fd = value.empty() || value.size() > 6 ? -2 : 0;
  for (char c : value) {
    // Once a character was no digit the -2 must stand: "1x2" goes 1, then -2, and stops before the
    // last digit could be added to it.
    if (fd < 0) break;
    fd = (c >= '0' && c <= '9') ? fd * 10 + (c - '0') : -2;
  }
  return fd;
}
// A bad number does not refuse the line here: -2 is recorded, which stays apart from the -1 of an
// option that was not given.
void set_password_fd(CommandLine& line, std::string_view value) {
  line.password_fd = descriptor_number(value);
}
void set_other_password_fd(CommandLine& line, std::string_view value) {
  line.other_password_fd = descriptor_number(value);
}
void set_keys_fd(CommandLine& line, std::string_view value) {
  line.keys_fd = descriptor_number(value);
}

void set_dry_run(CommandLine& line, std::string_view) {
  line.dry_run = true;
}
void set_replace_unknown(CommandLine& line, std::string_view) {
  line.replace_unknown = true;
}
void set_whole_words(CommandLine& line, std::string_view) {
  line.whole_words = true;
}
void set_from(CommandLine& line, std::string_view value) {
  line.from = std::string(value);
}
void set_to(CommandLine& line, std::string_view value) {
  line.to = std::string(value);
}
void set_last(CommandLine& line, std::string_view value) {
  line.last = std::string(value);
}
void set_into(CommandLine& line, std::string_view value) {
  line.into = std::string(value);
}
void set_lock_after(CommandLine& line, std::string_view value) {
  // "off", or a number of seconds, minutes or hours: 90s, 10m, 1h (seconds without a unit).
  if (value == "off") {
    line.lock_after = 0;
    return;
  }
  long unit = 1;
  // The unit is cut off before the digits are read. A unit alone, such as "m", leaves an empty
  // value and so ends as -2.
  if (!value.empty() && (value.back() == 's' || value.back() == 'm' || value.back() == 'h')) {
    unit = value.back() == 's' ? 1 : value.back() == 'm' ? 60 : 3600;
    value.remove_suffix(1);
  }
  long number = value.empty() || value.size() > 6 ? -2 : 0;
  for (char c : value) {
    if (number < 0) break;
    number = (c >= '0' && c <= '9') ? number * 10 + (c - '0') : -2;
  }
  // "10m" gives 10 * 60 = 600. A plain 0 counts as bad, as "0m" does, so that 0 in lock_after
  // comes from "off" alone.
  line.lock_after = number > 0 ? number * unit : -2;
}

// Any number of dates: more than a command line can hold.
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// The row with the empty word must stay first: the parser starts from it and leaves it out when it
// looks for a command word. The two numbers are the fewest and the most operands.
constexpr CommandRule kCommands[] = {
    {"", Command::diary, 0, 0},
    {"export", Command::export_days, 0, kAnyNumber},
    {"search", Command::search, 1, 1},
    {"write", Command::write_day, 0, 1},
    {"import", Command::import_days, 0, 1},
    {"sync", Command::sync, 0, 0},
    {"merge-file", Command::merge_file, 3, 4},
    {"merge", Command::merge_diary, 1, 1},
};

constexpr auto kAny = std::nullopt;

// The two columns after takes_value are `only` and `also`; kAny in the first lets the option stand
// with any command, in the second it means there is no other command. The setters run only after
// that check.
constexpr OptionRule kOptions[] = {
    {'h', "help", false, kAny, kAny, true, ask_help},
    {'V', "version", false, kAny, kAny, true, ask_version},
    {'C', "dir", true, kAny, kAny, false, set_dir},
    {0, "json", false, Command::export_days, kAny, false, set_json},
    {0, "screen-reader", false, Command::diary, kAny, false, set_screen_reader},
    {0, "password-fd", true, kAny, kAny, false, set_password_fd},
    {0, "other-password-fd", true, Command::sync, Command::merge_diary, false,
     set_other_password_fd},
    {0, "keys-fd", true, Command::merge_file, kAny, false, set_keys_fd},
    {0, "dry-run", false, Command::import_days, kAny, false, set_dry_run},
    {0, "replace-unknown", false, Command::import_days, Command::write_day, false,
     set_replace_unknown},
    {'w', "word", false, Command::search, kAny, false, set_whole_words},
    {0, "from", true, Command::export_days, Command::search, false, set_from},
    {0, "to", true, Command::export_days, Command::search, false, set_to},
    {0, "last", true, Command::export_days, Command::search, false, set_last},
    {0, "into", true, Command::export_days, kAny, false, set_into},
    {0, "lock-after", true, Command::diary, kAny, false, set_lock_after},
};

constexpr Grammar kProgramGrammar{kCommands, kOptions};

// Starts from a fresh line, so nothing read before the refusal is left in the result.
CommandLine refuse(std::string message) {
  CommandLine line;
  line.command = Command::refused;
  line.error = std::move(message);
  return line;
}

// The parts of a message, one after the other.
std::string joined(std::initializer_list<std::string_view> parts) {
  // The parts are only views, but a temporary string made in the call, such as quoted(shown),
  // lives until the whole expression ends, after the text has been copied here.
  std::string text;
  for (std::string_view part : parts)
    text.append(part);
  return text;
}

std::string quoted(std::string_view word) {
  return joined({"'", word, "'"});
}

// The parse in progress: the words, the next one to read, and the command in force.
class Parser {
 public:
  // The grammar needs at least one command row. The words and the grammar's tables are referred
  // to, not copied, and must outlive the parser.
  Parser(std::span<const std::string_view> words, const Grammar& grammar)
      : words_(words), grammar_(grammar), rule_(&grammar.commands.front()) {}

  CommandLine run() {
    bool options_ended = false;
    while (next_ < words_.size()) {
      const std::string_view word = words_[next_++];
      // Only the first "--" is dropped; after it every word is an operand, a second "--" included.
      if (!options_ended && word == "--") {
        options_ended = true;
      } else if (!options_ended && word.size() > 2 && word.substr(0, 2) == "--") {
        if (!long_option(word.substr(2))) return line_;
      } else if (!options_ended && word.size() > 1 && word[0] == '-') {
        // A lone "-" is too short for this branch and becomes an operand.
        if (!short_options(word.substr(1))) return line_;
      } else {
        operand(word, options_ended);
      }
    }
    return check_operands();
  }

 private:
  // Each option reader returns false when the line is refused (line_ then says why).
  bool long_option(std::string_view text) {
    // The first "=" splits the word, so "--dir=a=b" gives the value "a=b". "--dir=" gives an empty
    // value, which is not the same as a missing one.
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const OptionRule* rule = find_long(name);
    const std::string shown = joined({"--", name});
    if (!rule) return fail(joined({"unknown option ", quoted(shown)}));
    if (equals != std::string_view::npos) {
      if (!rule->takes_value) return fail(joined({"option ", quoted(shown), " takes no value"}));
      return take(*rule, shown, text.substr(equals + 1));
    }
    return take_with_next_word(*rule, shown);
  }

  bool short_options(std::string_view letters) {
    // Letters may share a word until one takes a value, which then gets the rest: in "-wCdiary" w
    // is applied first and C takes "diary".
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const std::string shown{'-', letters[i]};
      const OptionRule* rule = find_short(letters[i]);
      if (!rule) return fail(joined({"unknown option ", quoted(shown)}));
      if (!rule->takes_value) {
        if (!take(*rule, shown, {})) return false;
        continue;
      }
      if (i + 1 < letters.size()) return take(*rule, shown, letters.substr(i + 1));
      return take_with_next_word(*rule, shown);
    }
    return true;
  }

  bool take_with_next_word(const OptionRule& rule, const std::string& shown) {
    if (!rule.takes_value) return take(rule, shown, {});
    if (next_ >= words_.size()) return fail(joined({"option ", quoted(shown), " needs a value"}));
    // The next word is the value whatever it looks like, even "--" or "--json"; moving next_ past
    // it keeps run from reading it again.
    return take(rule, shown, words_[next_++]);
  }

  bool take(const OptionRule& rule, const std::string& shown, std::string_view value) {
    // Compared with the command known so far, which is the diary until a command word is met:
    // "export --json" passes, "--json export" is refused. An empty `also` equals no command.
    if (rule.only && *rule.only != line_.command && rule.also != line_.command) {
      const std::string_view word = word_of(*rule.only);
      std::string with =
          word.empty() ? std::string("the diary itself, without a command") : quoted(word);
      if (rule.also) with += " and " + quoted(word_of(*rule.also));
      return fail(joined({"option ", quoted(shown), " goes only with ", with}));
    }
    // The command is put back after an option that answers, so that later options are still
    // checked against it, as --json is in "export --help --json".
    const Command before = line_.command;
    rule.apply(line_, value);
    if (rule.answers) {
      if (!answer_) answer_ = line_.command;
      line_.command = before;
    }
    return true;
  }

  // The first word that is no option, before "--", may be a command word.
  void operand(std::string_view word, bool options_ended) {
    // Counted even after "--", so only the first operand can be a command word: in "search export"
    // the second word is the text looked for.
    const bool first = !operand_seen_;
    operand_seen_ = true;
    if (!options_ended && first) {
      for (const CommandRule& rule : grammar_.commands.subspan(1)) {
        if (rule.word == word) {
          rule_ = &rule;
          line_.command = rule.command;
          return;
        }
      }
    }
    line_.operands.emplace_back(word);
  }

  CommandLine check_operands() {
    // Surplus operands are refused even beside --help, but missing ones are looked for only after
    // the answer: "search --help" passes, "--help nonsense" does not.
    if (line_.operands.size() > rule_->max_operands) {
      return refuse(joined({"unexpected argument ", quoted(line_.operands[rule_->max_operands])}));
    }
    if (answer_) {
      line_.command = *answer_;
      return line_;
    }
    if (line_.operands.size() < rule_->min_operands) {
      return refuse(joined({"missing argument after ", quoted(rule_->word)}));
    }
    return line_;
  }

  std::string_view word_of(Command command) const {
    for (const CommandRule& rule : grammar_.commands) {
      if (rule.command == command) return rule.word;
    }
    return {};
  }

  const OptionRule* find_long(std::string_view name) const {
    for (const OptionRule& rule : grammar_.options) {
      // Without the test for an empty name, a word like "--=x" would match a row that has no long
      // name.
      if (!rule.long_name.empty() && rule.long_name == name) return &rule;
    }
    return nullptr;
  }

  const OptionRule* find_short(char letter) const {
    for (const OptionRule& rule : grammar_.options) {
      if (rule.short_name != 0 && rule.short_name == letter) return &rule;
    }
    return nullptr;
  }

  // Returns false every time, so that a reader can end with it and run hands back the refused line
  // without checking operands.
  bool fail(std::string message) {
    line_ = refuse(std::move(message));
    return false;
  }

  std::span<const std::string_view> words_;
  const Grammar& grammar_;
  // Points into the grammar's table; it changes together with line_.command when a command word is
  // met, and gives the operand limits at the end.
  const CommandRule* rule_;
  std::size_t next_ = 0;
  bool operand_seen_ = false;      // a word that is no option was met (a command word or not)
  std::optional<Command> answer_;  // what the first option that answers asked for
  CommandLine line_;
};

}  // namespace

const Grammar& program_grammar() {
  return kProgramGrammar;
}

CommandLine parse_command_line(std::span<const std::string_view> words, const Grammar& grammar) {
  return Parser(words, grammar).run();
}

}  // namespace quillbox::cli
