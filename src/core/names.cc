/*
 * Matching of names against extensions, with case ignored only for the ASCII letters A to Z, plus
 * extension extraction and a file-size lookup. EndsWithIgnoringCase underlies both the whole-name
 * comparison and the extension-list matcher. The size lookup reads the first plain file among the
 * entries that the file system's enumeration returns for the path.
 */
#include "core/names.h"

#include <vector>

#include "platform/file_system.h"

namespace vorn {

// Only 'A' to 'Z' are lowered, by adding 32, so every other byte, non-ASCII included, must match
// exactly.
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const char* tail = name.data() + name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lower(tail[i]) != lower(suffix[i])) return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // With equal lengths, ending with the other name is the same as equalling it.
  return a.size() == b.size() && EndsWithIgnoringCase(a, b);
}

bool EndsWithExtension(std::string_view list, std::string_view name) {
  // Each item runs from one dot to the next, and text before the first dot is skipped: ".v64.z64"
  // yields ".v64" (start 0, next 4), then ".z64" (start 4, next npos).
  size_t start = list.find('.');
  while (start != std::string_view::npos) {
    size_t next = list.find('.', start + 1);
    std::string_view item =
        list.substr(start, next == std::string_view::npos ? next : next - start);
    // A one-character item is a lone dot, which comes from two dots in a row or a dot at the
    // list's end.
    if (item.size() == 1) return true;
    if (EndsWithIgnoringCase(name, item)) return true;
    start = next;
  }
  return false;
}

std::string ExtensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  // A dot at position 0 is ignored, so ".hidden" gives "."; "trailing." also gives "." because the
  // substring from its last dot is just the dot.
  if (dot == std::string_view::npos || dot == 0) return ".";
  return std::string(name.substr(dot));
}

uint32_t FileSizeOf(FileSystem& fileSystem, const std::string& path) {
  std::vector<DirEntry> entries;
  // A failed enumeration gives 0, and so does one that yields only dot entries or directories.
  if (!fileSystem.Enumerate(path, &entries)) return 0;
  for (const DirEntry& e : entries) {
    if (!e.isDots && !e.isDirectory) return e.size;
  }
  return 0;
}

}  // namespace vorn
