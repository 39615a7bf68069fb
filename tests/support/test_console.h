#pragma once

#include <cstdio>
#include <string>

#include "app/console.h"
#include "support/test_support.h"

namespace testing_support {

// A console on scratch files: answers from a string, output into strings.
class TestConsole {
public:
    explicit TestConsole(const std::string& input)
    {
        writeFile(dir_ / "in", input);
        in_ = std::fopen((dir_ / "in").string().c_str(), "rb");
        out_ = std::fopen((dir_ / "out").string().c_str(), "w+b");
        err_ = std::fopen((dir_ / "err").string().c_str(), "w+b");
        console_ = Console{in_, out_, err_};
    }
    ~TestConsole()
    {
        std::fclose(in_);
        std::fclose(out_);
        std::fclose(err_);
    }
    TestConsole(const TestConsole&) = delete;
    TestConsole& operator=(const TestConsole&) = delete;

    Console& console() { return console_; }
    std::string out()
    {
        std::fflush(out_);
        return readFile(dir_ / "out");
    }
    std::string err()
    {
        std::fflush(err_);
        return readFile(dir_ / "err");
    }
    // A scratch file of the console's own, to stand in for a stream.
    std::string scratchFile(const std::string& name) const { return (dir_ / name).string(); }

private:
    TempDir dir_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
    Console console_{nullptr, nullptr, nullptr};
};

}  // namespace testing_support
