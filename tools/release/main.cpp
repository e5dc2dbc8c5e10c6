// pastelo-release: the vendor's release tool. Makes the Linux update image, writes and
// signs update.json, checks a release as the app would take it, makes the signing key,
// and serves a release folder for local trials.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "cli.hpp"
#include "keys.hpp"
#include "manifest_writer.hpp"
#include "package.hpp"
#include "release/release_server.hpp"

namespace pastelo::release {
namespace {

// Goes to stdout with status 0 when help is asked for, and to stderr with status 2 when the
// command is absent or unknown. A command added to COMMANDS needs its lines here by hand, since
// nothing derives one from the other.
constexpr std::string_view OVERVIEW = R"(usage: pastelo-release COMMAND [ARGUMENTS]

Publishing a Pastelo release:
  keygen -o BASENAME              make the Ed25519 signing key pair (once, offline)
  package INSTALL_DIR -o IMAGE    the Linux update image of an installed pastelo/ folder
  manifest --version V ... -o update.json
                                  write update.json for the images (signed with --key)
  sign MANIFEST --key KEY --images DIR
                                  add signatures to an existing update.json
  check MANIFEST [--images DIR] [--origin URL] [--public-key FILE]
                                  report what the app would refuse in a release
  serve DIR --port N --cert FILE --key FILE
                                  serve a release folder over HTTPS for local trials

'pastelo-release COMMAND --help' tells more. Exit status: 0 done, 1 refused or problems
found, 2 a wrong command line.
)";

constexpr std::string_view KEYGEN_USAGE = R"(usage: pastelo-release keygen -o BASENAME

Makes an Ed25519 key pair with OpenSSL: BASENAME.key, the private key (PEM PKCS#8, mode
0600) and BASENAME.pub, the public key (PEM). Existing files are never overwritten. Keep the
private key offline and out of every repository and build; build the app with
-DPASTELO_RELEASE_PUBLIC_KEY=BASENAME.pub.
)";

constexpr std::string_view PACKAGE_USAGE = R"(usage: pastelo-release package INSTALL_DIR -o IMAGE

Packs INSTALL_DIR, the pastelo/ folder that cmake --install made (holding bin/pastelo-app
and the installation marker share/com.norvale.pastelo-app/installation), into IMAGE, the
Linux update image: a gzip-compressed tar holding that one folder under its own name. The
same tree always gives the same bytes (sorted entries, times and owners 0, modes
0755/0644). Refused: device files, FIFOs, sockets, links leading out of the tree (followed
through the other links of the tree), a tree without the marker or without an executable
bin/pastelo-app. The image is tried with the app's own unpacking rules before IMAGE is
written.
)";

constexpr std::string_view SERVE_USAGE =
    R"(usage: pastelo-release serve DIR --port N --cert FILE --key FILE [--host ADDRESS]
                             [--port-file FILE]

Serves DIR over HTTPS for local trials: GET /a/b answers DIR/a/b (so DIR/pastelo/update.json
is the manifest); a path holding a NUL is refused (400). Up to 256 connections are served
at once; one whose client sends nothing for 5 s (2 s between kept-alive requests) is
closed. Each request is logged on standard output as METHOD PATH STATUS, bytes of the
client's text outside printable ASCII (and the backslash) written as \xHH. Ctrl+C
(SIGINT) or SIGTERM stops it.
  --port N          the port (0: any free one)
  --cert FILE       PEM certificate; the app trusts it through SSL_CERT_FILE
  --key FILE        PEM private key of the certificate (not the release signing key)
  --host ADDRESS    where to listen (default 127.0.0.1)
  --port-file FILE  write the port there once listening
)";

// Shared by keygen and package: -o takes a value, may not repeat and can also be spelled --output.
// The code below looks the value up as -o whichever spelling was used.
constexpr OptionRule OUTPUT_OPTION[] = {{"-o", true, false, "--output"}};
constexpr std::string_view OUTPUT_REQUIRED[] = {"-o"};
constexpr OptionRule SERVE_OPTIONS[] = {{"--port"}, {"--cert"}, {"--key"}, {"--host"}, {"--port-file"}};
// run_serve dereferences these three values without testing them, which relies on
// read_command_line having refused a command line that lacks one. --host and --port-file are left
// out and are read as optionals instead.
constexpr std::string_view SERVE_REQUIRED[] = {"--port", "--cert", "--key"};

// The error read_command_line gives is already an exit status, so it is returned as it stands; the
// same holds in run_package and run_serve. A failure after that point is a problem with the work
// itself and ends with EXIT_PROBLEMS.
int run_keygen(std::span<const std::string> args) {
  static constexpr Subcommand command{"keygen", KEYGEN_USAGE, OUTPUT_OPTION, 0, OUTPUT_REQUIRED};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  auto files = generate_key_pair(*parsed->value("-o"));
  if (!files) {
    report_error(command.name, files.error().text);
    return EXIT_PROBLEMS;
  }
  std::printf("OK: wrote %s (private: keep it offline, never in a repository or a build)\n",
              files->private_key.c_str());
  std::printf("    and %s (public: build with -DPASTELO_RELEASE_PUBLIC_KEY=%s)\n", files->public_key.c_str(),
              files->public_key.c_str());
  return EXIT_OK;
}

int run_package(std::span<const std::string> args) {
  static constexpr Subcommand command{"package", PACKAGE_USAGE, OUTPUT_OPTION, 1, OUTPUT_REQUIRED};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  const std::string image = *parsed->value("-o");
  auto summary = package_install_tree(parsed->positional[0], image);
  if (!summary) {
    report_error(command.name, summary.error().text);
    return EXIT_PROBLEMS;
  }
  std::printf("OK: wrote %s: %llu entries, %llu bytes of files, %llu bytes packed\n  sha256 %s\n", image.c_str(),
              static_cast<unsigned long long>(summary->entries), static_cast<unsigned long long>(summary->file_bytes),
              static_cast<unsigned long long>(summary->image_bytes), summary->sha256.c_str());
  return EXIT_OK;
}

// Options are checked in full before the server exists: a bad port is a usage error (2), a root
// that is not a folder a problem (1). After that the order is block signals, start, announce the
// port, wait, stop.
int run_serve(std::span<const std::string> args) {
  static constexpr Subcommand command{"serve", SERVE_USAGE, SERVE_OPTIONS, 1, SERVE_REQUIRED};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  ReleaseServerOptions options;
  options.root = parsed->positional[0];
  options.cert_file = *parsed->value("--cert");
  options.key_file = *parsed->value("--key");
  options.host = parsed->value("--host").value_or("127.0.0.1");
  const std::string port_text = *parsed->value("--port");
  try {
    // stoi stops at the first character that is not part of a number, so used tells whether the
    // whole text was read: 8443x gives 8443 with used 4 against a size of 5 and is refused. Text
    // without digits and values beyond int throw by themselves and meet the same handler.
    std::size_t used = 0;
    options.port = std::stoi(port_text, &used);
    if (used != port_text.size() || options.port < 0 || options.port > 65535) throw std::out_of_range("port");
  } catch (const std::exception&) {
    report_error(command.name, "--port takes a number from 0 to 65535, not " + port_text);
    return EXIT_USAGE;
  }
  struct stat st {};
  if (::stat(options.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report_error(command.name, options.root.string() + " is not a folder");
    return EXIT_PROBLEMS;
  }
  // Flushed per line because stdout is fully buffered when it goes to a file or pipe, and requests
  // would then show up long after they were served.
  options.access_log = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };

  // Has to come before start(): a thread inherits the signal mask of the one that creates it, so
  // blocking later would leave threads made by the server open to SIGINT or SIGTERM, whose default
  // action ends the process without server.stop().
  block_stop_signals();
  ReleaseServer server(options);
  std::string why;
  // The port returned is the one in use; with --port 0 it differs from options.port, so the
  // messages and the port file take it from here.
  auto port = server.start(&why);
  if (!port) {
    report_error(command.name, why);
    return EXIT_PROBLEMS;
  }
  // Written after start() succeeded, so a script that waits for the number can connect at once.
  // The temporary stream is closed at the end of the statement, before the process starts waiting.
  if (auto port_file = parsed->value("--port-file")) std::ofstream(*port_file) << *port << "\n";
  std::printf("serving %s at https://%s:%d (Ctrl+C stops)\n", options.root.c_str(), options.host.c_str(), *port);
  std::fflush(stdout);
  wait_for_stop_signal();
  server.stop();
  return EXIT_OK;
}

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string>);
};
constexpr Command COMMANDS[] = {
    {"keygen", run_keygen}, {"package", run_package}, {"manifest", run_manifest},
    {"sign", run_sign},     {"check", run_check},     {"serve", run_serve},
};

}  // namespace
}  // namespace pastelo::release

int main(int argc, char** argv) {
  using namespace pastelo::release;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fwrite(OVERVIEW.data(), 1, OVERVIEW.size(), stderr);
    return EXIT_USAGE;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fwrite(OVERVIEW.data(), 1, OVERVIEW.size(), stdout);
    return EXIT_OK;
  }
  // subspan(1) drops the command name. The span points into args, which outlives the call because
  // main holds it until it returns.
  for (const auto& command : COMMANDS)
    if (command.name == args[0]) return command.run(std::span(args).subspan(1));
  std::fprintf(stderr, "pastelo-release: unknown command %s\n", args[0].c_str());
  std::fwrite(OVERVIEW.data(), 1, OVERVIEW.size(), stderr);
  return EXIT_USAGE;
}
