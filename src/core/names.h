// Name and size helpers of the walk and the dispatcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

class FileSystem;

// True when name ends with one of the extensions of list, case ignored. The list is a run of
// extensions each beginning with a dot (".v64.z64"); a lone "." item fits every name.
bool EndsWithExtension(std::string_view list, std::string_view name);

// The text from the last dot to the end, where a dot in the first position does not count;
// "." when there is no such dot.
std::string ExtensionOf(std::string_view name);

// True when name ends with suffix, case ignored.
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix);
// True when the two names are the same, case ignored.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The size of one named file; 0 for a folder or a name that is not there.
uint32_t FileSizeOf(FileSystem& fileSystem, const std::string& path);

}  // namespace vorn
