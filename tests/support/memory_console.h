/*
 * Gives tests a console whose three streams live in memory. The input string is opened for
 * reading, and the two outputs grow in buffers that the C library allocates and this class frees.
 * Reading an output back flushes its stream first, so tests can look at it while the console is
 * still in use.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console.h"

namespace testing_support {

// A console on memory: answers from a string, output into strings.
class MemoryConsole {
public:
    explicit MemoryConsole(const std::string& input) : input_(input + " ")
    {
        // fmemopen refuses an empty buffer, so a trailing blank stands in.
        in_ = fmemopen(input_.data(), input_.size(), "r");
        // The library updates the pointer and the size only on a flush or a close.
        out_ = open_memstream(&outText_, &outSize_);
        err_ = open_memstream(&errText_, &errSize_);
        console_ = Console{in_, out_, err_};
    }
    ~MemoryConsole()
    {
        // The streams are closed before their buffers are freed, because closing may still write
        // to them.
        std::fclose(in_);
        std::fclose(out_);
        std::fclose(err_);
        std::free(outText_);
        std::free(errText_);
    }
    // A copy would close the same streams and free the same buffers twice.
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;

    Console& console() { return console_; }
    std::string out()
    {
        std::fflush(out_);
        return std::string(outText_, outSize_);
    }
    std::string err()
    {
        std::fflush(err_);
        return std::string(errText_, errSize_);
    }

private:
    std::string input_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
    char* outText_ = nullptr;
    std::size_t outSize_ = 0;
    char* errText_ = nullptr;
    std::size_t errSize_ = 0;
    Console console_{nullptr, nullptr, nullptr};
};

}  // namespace testing_support
