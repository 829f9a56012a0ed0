// Composition of target file names.
#include "rename/target_name.h"

#include <algorithm>

#include "core/names.h"
#include "core/run_context.h"
#include "ident/catalogue.h"

namespace vorn {
namespace {

// What is kept of a space-less name that is still too long: its head and its tail around
// "...", which together make up exactly the limit.
constexpr size_t kJolietHead = 21;
constexpr size_t kJolietTail = 36;
static_assert(kJolietHead + 3 + kJolietTail == kJolietNameLimit);

std::string WithoutSpaces(std::string name) {
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

// Lower case for the ASCII letters only; names are 8-bit texts in no particular code page.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string ShortenForJoliet(std::string name) {
  if (name.size() <= kJolietNameLimit) return name;
  name = WithoutSpaces(std::move(name));
  if (name.size() <= kJolietNameLimit) return name;
  return name.substr(0, kJolietHead) + "..." + name.substr(name.size() - kJolietTail);
}

std::string ApplySeparator(const RunOptions& options, std::string name) {
  if (!options.separatorSet) return name;
  if (options.noSeparator) return WithoutSpaces(std::move(name));
  std::replace(name.begin(), name.end(), ' ', options.separatorChar);
  return name;
}

std::string ComposeTargetName(const RunContext& ctx, int row, const std::string& foundName,
                              int group) {
  std::string name = ctx.catalogue->DisplayName(row);
  if (ctx.options.forceJoliet) name = ShortenForJoliet(std::move(name));
  name = ApplySeparator(ctx.options, std::move(name));

  // A container keeps its kind whatever the group says; a group's extension comes next.
  if (ctx.currentImage.fromArchive) return name + ctx.currentImage.containerExtension;
  if (group >= 0 && group < kMaxGroupRules) {
    const std::string& extension = ctx.groups.rules[group].extension;
    if (!extension.empty()) return name + "." + extension;
  }
  std::string own = ExtensionOf(foundName);
  if (own == ".") return name;  // the found file has no extension
  return name + AsciiLower(own);
}

}  // namespace vorn
