// VornN64: brings order to a collection of Nintendo 64 cartridge images.
#include <cstdio>

#include "core/run_context.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // Standard output is line-buffered, so that its lines keep their place among those of
  // standard error when both go to one file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto platform = vorn::MakeSystemPlatform();
  vorn::RunContext ctx(*platform, stdout, stderr, stdin);
  ctx.zlibLibraryName = VORN_ZLIB_NAME;
  return vorn::RunProgram(ctx, argc, argv);
}
