// VornN64: brings order to a collection of Nintendo 64 cartridge images.
#include <cstdio>
#include <cstdlib>

#include "core/run_context.h"
#include "driver/run.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  vorn::PrepareStandardStreams();
  auto platform = vorn::MakeSystemPlatform();
  vorn::RunContext ctx(*platform, stdout, stderr, stdin);
  ctx.zlibLibraryName = VORN_ZLIB_NAME;
  ctx.workerThreads =
      vorn::ReadAheadWorkers(std::getenv("VORN_WORKERS"), platform->UsableProcessors());
  return vorn::RunProgram(ctx, argc, argv);
}
