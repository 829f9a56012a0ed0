// What the program takes from its operating system besides files: how its standard streams are
// shown and hooked, how many processors it may use, and libraries loaded at run time.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

class ProcessServices {
 public:
  virtual ~ProcessServices() = default;

  // Whether a stream goes to a terminal (a console window).
  virtual bool IsTerminal(std::FILE* stream) {
    (void)stream;
    return false;
  }
  // How many processors the program may run on (1 when the system cannot tell).
  virtual int UsableProcessors() { return 1; }
  // A stream for writing that hands everything written to it on to target, in the same order,
  // calling beforeWrite(context) just before each write it passes on, and flushing target after
  // it; closing it leaves target open. It is buffered line by line when lineBuffered is set,
  // else not at all. nullptr where this is not offered.
  virtual std::FILE* OpenHookedStream(std::FILE* target, bool lineBuffered,
                                      void (*beforeWrite)(void*), void* context) {
    (void)target, (void)lineBuffered, (void)beforeWrite, (void)context;
    return nullptr;
  }

  // The value of an environment variable; empty where it is unset.
  virtual std::string EnvironmentValue(const char* name) {
    (void)name;
    return "";
  }

  // A shared library loaded by name; nullptr when it cannot be loaded. On Windows a bare name is
  // looked for in the program's folder only.
  virtual void* OpenLibrary(const std::string& name) = 0;
  virtual void* FindSymbol(void* library, const char* name) = 0;
  virtual void CloseLibrary(void* library) = 0;
};

}  // namespace vorn
