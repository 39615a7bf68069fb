#pragma once

#include <string>
#include <vector>

// sunpath-view [--port N] [--no-open] [DIRECTORY], -h/--help, --version.
constexpr unsigned kDefaultPort = 8765;
// Ports tried, from the default one on, when it is in use.
constexpr unsigned kPortsToTry = 20;

struct Options {
    unsigned port = kDefaultPort;
    bool portGiven = false;
    bool open = true;
    std::string directory = ".";
};

enum class Wanted {
    serve,
    help,
    version,
    refused,  // a bad option, port or directory count: message, exit status 2
};

struct ParsedCommand {
    Wanted wanted = Wanted::serve;
    Options options;
    std::string message;  // for refused: what is wrong, the usage after it
};

// Reads the arguments (without the program's name) in order: the first
// help or fault decides.
ParsedCommand parseCommand(const std::vector<std::string>& arguments);

// The ports to try: only the one given, or any free one (0), else the
// default and the next ones.
unsigned portsToTry(const Options& options);
