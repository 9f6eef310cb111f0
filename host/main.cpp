// tarnivo-host: loads a module the way a host does, shows what the host learns from it and renders
// sound files through it.
//
// Exit codes: 0 done, 1 a failure (the module could not be loaded, registered or instantiated, a
// render failed, standard output could not be written), 2 bad usage or input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "host/Commands.h"

using namespace tarnivo::host;

namespace {

// What a command printed is its product: a full disk or a closed standard output fails the tool.
int Finish(int exitCode) {
  errno = 0;
  std::cout.flush();
  if (std::cout) return exitCode;
  std::cerr << "tarnivo-host: writing to standard output failed: " << (errno ? std::strerror(errno) : "it is closed")
            << "\n";
  return kExitFailure;
}

int Run(int argc, char** argv) {
  CLI::App app("tarnivo-host", "tarnivo-host");
  app.formatter_fn([](const CLI::App* shown, std::string, CLI::AppFormatMode) { return ToolHelp(*shown); });
  int exitCode = kExitDone;
  RenderOptions render;

  AddDescribeCommand(app, exitCode);
  AddParamsCommand(app, exitCode);
  AddRenderCommand(app, exitCode, render);
  AddMakeSignalCommand(app, exitCode);
  AddStateCommand(app, exitCode);
  AddEditorCommand(app, exitCode);
  AddRenderStateOptions(app, render);
  // One command a run: a later word that names another (an output called "params") is an operand.
  app.require_subcommand(1, 1);

  // The first word picks the command; anything else there is an error in our words, not the library's.
  if (argc < 2) {
    std::cerr << ToolHelp(app);
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    std::cout << ToolHelp(app);
    return kExitDone;
  }
  if (!first.empty() && first[0] == '-') return UsageError("", "unknown option '" + first + "'");
  const auto commands = app.get_subcommands([&first](const CLI::App* c) { return c->get_name() == first; });
  if (commands.empty()) return UsageError("", "unknown command '" + first + "'");

  try {
    app.parse(SplitAtMark(argc, argv), argv);
  } catch (const CLI::CallForHelp&) {
    const CLI::App* command = app.get_subcommand(first);
    std::cout << command->help();
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    return UsageError(first, ParseErrorText(*app.get_subcommand(first), e.what(), {argv + 2, argv + argc}));
  }
  return exitCode;
}

}  // namespace

// Descriptors 0 to 2 open before anything else is: a closed one would be handed to the next file
// opened (an output, the X connection), and printed lines or messages would go into it. A closed
// standard output still loses what a command prints, so it stays a failed stream.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened > fd) close(opened);
    if (fd == STDOUT_FILENO) std::cout.setstate(std::ios::badbit);
  }
}

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  // A file-size limit (ulimit -f) would kill the tool part way through a write; ignored, the write
  // fails with EFBIG and the output is given up like one on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  return Finish(Run(argc, argv));
}
