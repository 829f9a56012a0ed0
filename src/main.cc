// VornN64: brings order to a collection of Nintendo 64 cartridge images.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/run_context.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // Standard output is line-buffered, so that its lines keep their place among those of
  // standard error when both go to one file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifdef SIGPIPE
  // A reader that goes away (a pager quit, "| head") must not end the run half-way through
  // renaming: a write to it then merely fails, and the run finishes its files, reports and
  // database as it would otherwise.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  auto platform = vorn::MakeSystemPlatform();
  vorn::RunContext ctx(*platform, stdout, stderr, stdin);
  ctx.zlibLibraryName = VORN_ZLIB_NAME;
  ctx.workerThreads =
      vorn::ReadAheadWorkers(std::getenv("VORN_WORKERS"), platform->UsableProcessors());
  return vorn::RunProgram(ctx, argc, argv);
}
