#pragma once

// The real sunpath-view, started the way a person starts it, in a scratch
// directory: "--port 0 --no-open DIRECTORY" unless told otherwise, its
// address read from the first line it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http_client.h"
#include "run_program.h"
#include "support/test_support.h"

namespace testing_support {

inline Launch serverLaunch(const std::filesystem::path& directory,
                           std::vector<std::string> arguments = {"--port", "0", "--no-open"})
{
    Launch launch;
    launch.directory = directory;
    launch.binary = SUNPATH_VIEW_BINARY;
    arguments.push_back(directory.string());
    launch.arguments = std::move(arguments);
    return launch;
}

class RunningServer {
public:
    explicit RunningServer(const Launch& launch) : started_(std::make_unique<Started>(launch))
    {
        // The address line, and the two after it.
        started_->waitForOutEnding("\n", 60000);
    }

    Started& started() { return *started_; }

    // The address, once printed (empty when the server printed none).
    PageAddress address() { return pageAddressOf(out()); }

    // What it printed so far.
    std::string out() { return started_->outSoFar(); }

    Reply ask(const std::string& method, const std::string& target, const std::string& more = "")
    {
        const PageAddress at = address();
        return askOnce(at.port, requestText(method, target, at.host, more), method == "HEAD");
    }

private:
    std::unique_ptr<Started> started_;
};

}  // namespace testing_support
