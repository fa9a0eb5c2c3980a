// The names a locked diary's day files bear in its folder: no date shows. Each day file's name
// is a keyed BLAKE2b hash of the name it has in a plain diary (in capitals, as the records bind
// it), the key taken from the data key, written in lower-case base 32 with the end ".qld"
// (store/diary_names.h holds the form). The same day under the same data key has the same name
// on every machine that shares the diary, so a merge of two copies meets the same file. The
// index and the key file keep their names.
#pragma once

#include <string>
#include <string_view>

#include "basics/secret_bytes.h"

namespace quillbox::hidden_names {

// The key of the names, derived from the data key (kKeySize bytes).
SecretBytes name_key(const SecretBytes& data_key);

// The hidden name of the day file named `plain_name` in a plain diary, under `name_key`.
std::string hidden_name(const SecretBytes& name_key, std::string_view plain_name);

// The same, from the data key itself.
std::string hidden_name_of(const SecretBytes& data_key, std::string_view plain_name);

// Whether the file of the folder named `name` is a day file that bears its hidden name in a
// locked diary: a file of the diary that is neither the index nor already of the hidden form.
bool takes_hidden_name(std::string_view name);

}  // namespace quillbox::hidden_names
