// The words of the locking work's refusals.
#include "lock/lock_words.h"

#include "lock/sealed_records.h"

namespace quillbox::lock_words {

namespace {

// `lead` and then the names, as many as fit in the line, the rest counted.
std::string naming(std::string lead, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Counts this name too, since it is the first one left out if the line ends here.
    const std::string more = " and " + std::to_string(names.size() - i) + " more";
    const std::string next = (i == 0 ? "" : ", ") + names[i];
    const bool last = i + 1 == names.size();
    // Room for the count is kept until the last name, so a later return still fits. After a lead
    // of 33 bytes, three names of 14 give 58, then 74; the third would make 79, so the line ends
    // in " and 1 more" at 74.
    if (lead.size() + next.size() + (last ? 0 : more.size()) > kWidth) return lead + more;
    lead += next;
  }
  return lead;
}

}  // namespace

// Empty when nothing was refused. Only a changed or an older file's words use `outcome`; the
// others say themselves that nothing was done.
std::string refusal(const diary_lock::Report& report, std::string_view outcome) {
  switch (report.refusal) {
    case diary_lock::Refusal::none:
      return {};
    case diary_lock::Refusal::foreign_work:
      return "The diary's unfinished work file is not its own; nothing was changed.";
    case diary_lock::Refusal::changed_file: {
      const std::string name = report.names.empty() ? std::string() : report.names.front();
      // Compared in the form the records bind, as the index is no day and needs its own words.
      if (sealed::bound_name(name) == sealed::kIndexBound) {
        return "The date list has been changed and cannot be read: " + std::string(outcome) + ".";
      }
      return "The day " + name + " has been changed and cannot be read: " + std::string(outcome) +
             ".";
    }
    case diary_lock::Refusal::older_file:
      return "The day " + (report.names.empty() ? std::string() : report.names.front()) +
             " is older than the diary's index and cannot be read: " + std::string(outcome) + ".";
    case diary_lock::Refusal::linked_files:
      return naming("Not locked: these files are links: ", report.names);
  }
  // Reached only by a value that no case names.
  return {};
}

std::string plain_files(const std::vector<std::string>& names) {
  return naming("Plain files in the locked diary: ", names);
}

}  // namespace quillbox::lock_words
