#pragma once
// The program's roles. main() picks one from the command line; the headless ones link no
// graphics and never open a window or an audio device.
#include <string>
#include <vector>

namespace zatra::app {

using Args = std::vector<std::string>;

// Each returns the process exit code. `args` excludes the program name and the role word.
int run_simulate(const Args& args);
int run_server(const Args& args);
int run_bot(const Args& args);
int run_replay(const Args& args);
int run_deck_code(const Args& args);

// Shared by every role: prints a one-line error and the hint to --help; returns 2.
int usage_error(const std::string& role, const std::string& message);

// The full --help text of the program.
std::string help_text();

}  // namespace zatra::app
