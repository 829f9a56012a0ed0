// Loading the DAT lists beside the program.
#include "records/dat_lists.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "archive/zip_reader.h"
#include "core/byte_source.h"
#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/crc32.h"
#include "ident/dat_catalogue.h"
#include "ident/dat_clrmamepro.h"
#include "ident/dat_logiqx.h"
#include "platform/system.h"

namespace vorn {
namespace {

// A list file and what it holds: its own text, or the lists inside a .zip.
struct DatText {
  std::string shownName;  // the file, and the member inside a .zip
  std::string text;
  std::string failure;    // why the file could not be read; empty when it was
  std::string passedOver;  // why the file holds no list to read; empty when it does
};

bool IsListName(std::string_view name) {
  return EndsWithIgnoringCase(name, ".dat") || EndsWithIgnoringCase(name, ".xml");
}

std::string ReadAll(ByteSource& bytes, std::string* failure) {
  if (bytes.Size() > kDatMaxFileBytes) {
    *failure = "too large";
    return "";
  }
  std::string text(static_cast<size_t>(bytes.Size()), '\0');
  if (bytes.ReadAt(0, text.data(), text.size()) != text.size()) {
    *failure = "cannot read the file";
    return "";
  }
  return text;
}

// The lists inside a .zip: every member named *.dat or *.xml, unpacked and checked against its
// stored CRC-32.
void ReadZipLists(ByteSource& bytes, const ZlibFunctions& zlib, const std::string& shownName,
                  std::vector<DatText>* texts) {
  ZipStatus status;
  ZipHandle zip = ZipOpen(bytes, &status);
  if (zip == nullptr) {
    texts->push_back({shownName, "", status.failed() ? status.reason : "out of memory", ""});
    return;
  }
  while (const ZipEntry* entry = ZipNextEntry(*zip, &status)) {
    if (!IsListName(entry->name)) continue;
    DatText member{shownName + " (" + entry->name + ")", "", "", ""};
    if (entry->uncompressedSize > kDatMaxFileBytes) {
      member.failure = "too large";
    } else if (!zlib.present()) {
      member.failure = "zlib is not available";
    } else {
      member.text.resize(static_cast<size_t>(entry->uncompressedSize));
      ZipStatus read;
      if (ZipReadEntry(*zip, *entry, zlib, reinterpret_cast<uint8_t*>(member.text.data()), &read) != 0) {
        member.failure = read.reason;
      } else if (Crc32(0, reinterpret_cast<const uint8_t*>(member.text.data()), member.text.size()) !=
                 entry->crc32) {
        member.failure = "bad CRC-32";
      }
    }
    if (!member.failure.empty()) member.text.clear();
    texts->push_back(std::move(member));
  }
  if (status.failed()) texts->push_back({shownName, "", status.reason, ""});
}

bool Speaks(const RunContext& ctx) {
  return !ctx.options.quietMode && ctx.options.messMode == 0;
}

// Reads one list and gives its rows to the builder, or says why not: one line either way.
void UseList(RunContext& ctx, DatCatalogueBuilder* builder, DatText* text) {
  if (!text->passedOver.empty()) {
    if (Speaks(ctx)) {
      std::fprintf(ctx.out, "Passing over the file %s: %s\n",
                   ShownName(ctx, ctx.out, text->shownName).c_str(), text->passedOver.c_str());
    }
    return;
  }
  DatList list;
  DatError error;
  if (text->failure.empty() && !ReadDatText(text->text, &list, &error)) {
    text->failure = "line " + std::to_string(error.line) + ": " + error.what;
  }
  text->text.clear();
  text->text.shrink_to_fit();
  if (!text->failure.empty()) {
    std::fprintf(ctx.err, "Cannot use the DAT file %s: %s\n",
                 ShownName(ctx, ctx.err, text->shownName).c_str(), text->failure.c_str());
    return;
  }
  if (!IsNintendo64List(list)) {
    if (Speaks(ctx)) {
      std::fprintf(ctx.out, "Passing over the DAT file %s: \"%s\" is not a %s list\n",
                   ShownName(ctx, ctx.out, text->shownName).c_str(),
                   ShownName(ctx, ctx.out, list.name).c_str(), kSystemLongName);
    }
    return;
  }
  const DatListTally tally = builder->Add(list);
  if (!Speaks(ctx)) return;
  std::string passed;
  if (tally.withoutCrc != 0) passed += std::to_string(tally.withoutCrc) + " without a CRC-32";
  if (tally.repeatedCrc != 0) {
    if (!passed.empty()) passed += ", ";
    passed += std::to_string(tally.repeatedCrc) + " with a CRC-32 listed before";
  }
  if (!passed.empty()) passed = " (roms passed over: " + passed + ")";
  const std::string version = list.version.empty() ? "" : " version " + list.version;
  std::fprintf(ctx.out, "Using the DAT list \"%s\"%s: %d games%s\n",
               ShownName(ctx, ctx.out, list.name).c_str(),
               ShownName(ctx, ctx.out, version).c_str(), tally.games, passed.c_str());
}

}  // namespace

bool ReadDatText(std::string_view text, DatList* list, DatError* error) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '<') return ReadLogiqxDat(text, list, error);
  // A UTF-8 byte order mark may start either kind.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return ReadDatText(text.substr(3), list, error);
  return ReadClrmameproDat(text, list, error);
}

void LoadDatLists(RunContext& ctx) {
  if (ctx.DataFolder().empty()) return;
  const std::string folder = ctx.DataFolder() + kDatFolderName + "\\";
  std::vector<DirEntry> entries;
  if (!ctx.platform.Enumerate(folder + "*.*", &entries)) return;
  std::vector<std::string> names;
  uint64_t largest = 0;
  for (const DirEntry& entry : entries) {
    if (entry.isDots || entry.isDirectory) continue;
    names.push_back(entry.name);
    uint32_t size = entry.size;
    if (entry.sizeKnown || ctx.platform.FileSize(folder + entry.name, &size)) {
      largest = std::max<uint64_t>(largest, size);
    }
  }
  if (names.empty()) return;
  std::sort(names.begin(), names.end());
  // A list's text, its parsed form and the rows made of it take about eight times its size, in
  // small pieces.
  HeapBurst burst(static_cast<size_t>(std::min<uint64_t>(largest * 8, kDatMaxFileBytes)));

  // Each list is read, and its line printed, before the next is opened: one list's text at a time.
  DatCatalogueBuilder builder(ctx.options.datNames != 0);
  ZlibFunctions zlib;
  for (const std::string& name : names) {
    const std::string path = folder + name;
    std::vector<DatText> texts;
    std::unique_ptr<ByteSource> bytes;
    if (!IsListName(name) && !EndsWithIgnoringCase(name, ".zip")) {
      texts.push_back({path, "", "", "not a DAT list"});
    } else if ((bytes = OpenFileSource(ctx.platform, path)) == nullptr) {
      texts.push_back({path, "", "cannot open the file", ""});
    } else if (IsListName(name)) {
      DatText text{path, "", "", ""};
      text.text = ReadAll(*bytes, &text.failure);
      texts.push_back(std::move(text));
    } else {
      if (!zlib.present()) BindZlib(ctx.platform, ctx.zlibLibraryName, &zlib);
      ReadZipLists(*bytes, zlib, path, &texts);
      if (texts.empty()) texts.push_back({path, "", "", "no DAT list inside"});
    }
    bytes.reset();
    for (DatText& text : texts) UseList(ctx, &builder, &text);
  }
  ReleaseZlib(ctx.platform, &zlib);

  std::unique_ptr<Catalogue> catalogue = builder.Finish();
  if (catalogue == nullptr) {
    if (Speaks(ctx)) std::fprintf(ctx.out, "No rows in the DAT lists: using the built-in catalogue\n");
    return;
  }
  ctx.listCatalogue = std::move(catalogue);
  ctx.catalogue = ctx.listCatalogue.get();
}

}  // namespace vorn
