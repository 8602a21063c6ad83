// korvella-cli behaves as command-line tools on Linux do: help and version on stdout with exit
// 0, usage errors on stderr with exit 2, machine-readable lists, and no progress drawing when
// stderr is not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/commands.h"

namespace {

struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// Runs korvella-cli with stdout and stderr captured apart (neither is a terminal).
CliResult RunCli(const std::string& args) {
  const std::string dir = ::testing::TempDir();
  // Named for this process: CTest runs each case as its own process, side by side.
  const std::string tag = std::to_string(getpid());
  const std::string out = dir + "/cli_out" + tag + ".txt", err = dir + "/cli_err" + tag + ".txt";
  const std::string command = std::string("KORVELLA_CONFIG='") + dir + "/none.ini' '" +
                              KORVELLA_CLI + "' " + args + " >'" + out + "' 2>'" + err + "'";
  CliResult r;
  const int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

TEST(CliConventions, VersionAndHelpGoToStdoutAndSucceed) {
  const CliResult version = RunCli("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("korvella-cli ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");

  const CliResult help = RunCli("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  for (const auto& c : kv::cli::Commands()) {
    // Each command is listed with a description of its own.
    const std::string summary = kv::cli::Summary(c);
    EXPECT_FALSE(summary.empty()) << c.name;
    EXPECT_NE(help.out.find(summary), std::string::npos) << c.name;
  }
}

TEST(CliConventions, EveryCommandDescribesItselfAndItsOptions) {
  for (const auto& c : kv::cli::Commands()) {
    SCOPED_TRACE(c.name);
    const CliResult help = RunCli(std::string(c.name) + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find(kv::cli::Summary(c)), std::string::npos);
    // Every option the usage line names has a line of its own in the help.
    const std::string usage = c.usage;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
      const size_t end = usage.find_first_of(" |]", at);
      const std::string option = usage.substr(at, end - at);
      EXPECT_NE(help.out.find("  " + option), std::string::npos) << option;
    }
  }
}

TEST(CliConventions, UsageErrorsGoToStderrWithExitTwo) {
  for (const char* args : {"", "no-such-command", "export", "export a.trk", "devices --nonsense",
                           "info", "level-detect --bars"}) {
    SCOPED_TRACE(args);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: korvella-cli"), std::string::npos) << r.err;
  }
}

TEST(CliConventions, FailuresSayTitleAndTextWithExitOne) {
  const CliResult r = RunCli("export '" + ::testing::TempDir() + "/missing.trk' out.wav");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(": "), std::string::npos) << r.err;
}

TEST(CliConventions, LongWorkDrawsNoProgressWhenStderrIsNotATerminal) {
  const std::string wav = ::testing::TempDir() + "/progress" + std::to_string(getpid()) + ".wav";
  for (const char* quiet : {"", " --quiet"}) {
    SCOPED_TRACE(quiet);
    const CliResult r =
        RunCli(std::string("export '") + KORVELLA_DEMO_SONG + "' '" + wav + "' --bars 1-2" + quiet);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  const CliResult level =
      RunCli(std::string("level-detect '") + KORVELLA_DEMO_SONG + "' --bars 1-1");
  EXPECT_EQ(level.code, 0) << level.err;
  EXPECT_EQ(level.err, "");
}

TEST(CliConventions, DevicesAndInfoTakeJson) {
  const CliResult devices = RunCli("devices --json");
  EXPECT_EQ(devices.code, 0) << devices.err;
  for (const char* key :
       {"\"audioOutputs\"", "\"audioInputs\"", "\"midiOutputs\"", "\"midiInputs\""})
    EXPECT_NE(devices.out.find(key), std::string::npos) << key;
  EXPECT_EQ(devices.out.front(), '{');

  // info prints JSON either way; --json gives the same text.
  const CliResult plain = RunCli(std::string("info '") + KORVELLA_DEMO_SONG + "'");
  const CliResult json = RunCli(std::string("info '") + KORVELLA_DEMO_SONG + "' --json");
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(json.out, plain.out);
}

}  // namespace
