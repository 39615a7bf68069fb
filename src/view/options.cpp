#include "view/options.h"

#include "view/texts.h"

namespace {

bool validPort(const std::string& text, unsigned& port)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) {
        return false;
    }
    port = value;
    return true;
}

ParsedCommand refused(std::string message)
{
    ParsedCommand parsed;
    parsed.wanted = Wanted::refused;
    parsed.message = std::move(message);
    return parsed;
}

}  // namespace

ParsedCommand parseCommand(const std::vector<std::string>& arguments)
{
    ParsedCommand parsed;
    bool directoryGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            parsed.wanted = Wanted::help;
            return parsed;
        }
        if (argument == "--version") {
            parsed.wanted = Wanted::version;
            return parsed;
        }
        if (argument == "--no-open") {
            parsed.options.open = false;
        } else if (argument == "--port" || argument.rfind("--port=", 0) == 0) {
            const bool separate = argument == "--port";
            if (separate && i + 1 >= arguments.size()) {
                return refused(texts::badPort("", true));
            }
            const std::string text = separate ? arguments[++i] : argument.substr(7);
            if (!validPort(text, parsed.options.port)) {
                return refused(texts::badPort(text, false));
            }
            parsed.options.portGiven = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return refused(texts::unknownOption(argument));
        } else if (!directoryGiven) {
            parsed.options.directory = argument;
            directoryGiven = true;
        } else {
            return refused(texts::secondDirectory(argument));
        }
    }
    return parsed;
}

unsigned portsToTry(const Options& options)
{
    return options.portGiven || options.port == 0 ? 1 : kPortsToTry;
}
