// Multipart images. A part whose length leaves 512 over a whole number of kilobytes starts with
// a 512-byte header, which is skipped; only whole kilobytes of a part are used.
#include "ident/multipart.h"

#include <cstring>
#include <vector>

#include "core/names.h"
#include "core/output_files.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/identify.h"

namespace vorn {
namespace {

constexpr uint32_t kPartHeader = 512;

struct Scheme {
  size_t position;         // the character advanced for the next part
  std::string joinedName;  // the ".smd" file
};

bool Contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

// Opens the part called name for reading. Windows finds a file whatever the case of its
// name, so a set such as GAME.1, game.2 goes on here too: when no file has exactly the name,
// the folder is listed (once per set) for a file whose name differs from it only in case.
// Returns the file, with the part's own name in found.
std::FILE* OpenPart(RunContext& ctx, const std::string& name, std::vector<DirEntry>* listing,
                    std::string* found) {
  if (std::FILE* file = ctx.platform.OpenFile(name, "rb")) {
    *found = name;
    return file;
  }
  if (listing->empty() && !ctx.platform.Enumerate("*.*", listing)) return nullptr;
  for (const DirEntry& entry : *listing) {
    if (entry.isDirectory || entry.name.size() != name.size() ||
        !EndsWithIgnoringCase(entry.name, name)) {
      continue;
    }
    if (std::FILE* file = ctx.platform.OpenFile(entry.name, "rb")) {
      *found = entry.name;
      return file;
    }
  }
  return nullptr;
}

// Writes the joined image under a temporary name of its own and puts it in place only once it
// is complete, so a run stopped in the middle never leaves a short file under the joined name
// (which a later run would then keep, as it never writes over one). The move never replaces:
// a file that took the name meanwhile stays, and the temporary one goes.
void WriteJoinedFile(RunContext& ctx, const std::string& joinedName, uint32_t length) {
  std::vector<DirEntry> existing;
  if (ctx.platform.Enumerate(joinedName, &existing)) return;
  std::string temporary;
  std::FILE* joined = CreateTemporaryFile(ctx.platform, "", joinedName, &temporary);
  if (joined == nullptr) return;
  bool written = std::fwrite(ctx.imageBuffer.data(), 1, length, joined) == length;
  written = std::fclose(joined) == 0 && written;
  if (!written || !ctx.platform.Move(temporary, joinedName)) ctx.platform.Remove(temporary);
}

bool ChooseScheme(const std::string& name, Scheme* scheme) {
  const size_t dot = name.rfind('.');
  if (Contains(name, "A.078") || Contains(name, "a.078")) {
    // Lettered parts: the letter before ".078" counts up.
    if (name.size() < 5 || (name[0] != 'S' && name[0] != 's') ||
        (name[1] != 'F' && name[1] != 'f')) {
      return false;
    }
    scheme->position = name.size() - 5;
    scheme->joinedName = name.substr(0, dot == 0 ? 0 : dot - 1) + ".smd";
    return true;
  }
  if (Contains(name, ".1")) {
    scheme->position = name.size() - 1;
    scheme->joinedName = name.substr(0, dot) + ".smd";
    return true;
  }
  return false;
}

}  // namespace

uint32_t JoinMultipart(RunContext& ctx, const std::string& sourceName, uint32_t length) {
  Scheme scheme;
  if (!ChooseScheme(sourceName, &scheme)) return length;

  std::string part = sourceName, partFound;
  std::vector<DirEntry> listing;
  int found = 0;
  bool complete = true;
  for (;;) {
    char& next = part[scheme.position];
    next = static_cast<char>(next + 1);
    // A character that would turn the name into a path ends the set.
    if (next == '\\' || next == '/' || next == '\0') break;
    std::FILE* file = OpenPart(ctx, part, &listing, &partFound);
    if (file == nullptr) break;
    if (++found == 1 && !ctx.options.quietMode) {
      std::fprintf(ctx.out, "Scanning Multipart file %s\n", ShownName(ctx, ctx.out, part).c_str());
    }
    const uint32_t partLength = FileSizeOf(ctx.platform, partFound);
    if (partLength > kPartHeader) {
      const uint32_t over = partLength % 1024;
      const uint32_t take = partLength - over;
      // The joined image never grows past the largest image recognition accepts; a part that
      // would take it there, or that the buffer cannot grow for, ends the set unfinished.
      if (static_cast<uint64_t>(length) + take > kMaxImageSize ||
          !EnsureCapacity(ctx, length + take, length)) {
        std::fclose(file);
        complete = false;
        break;
      }
      if (over == kPartHeader) std::fseek(file, kPartHeader, SEEK_SET);
      size_t got = std::fread(ctx.imageBuffer.data() + length, 1, take, file);
      if (got < take) std::memset(ctx.imageBuffer.data() + length + got, 0, take - got);
      length += take;
    }
    std::fclose(file);
  }

  // Only a whole set is written.
  if (found > 0 && complete) WriteJoinedFile(ctx, scheme.joinedName, length);
  return length;
}

}  // namespace vorn
