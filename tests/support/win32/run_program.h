#pragma once

// Starts the real program the way Windows starts it: in a directory, with
// its standard input from a file or from a pipe the test writes to, and its
// standard output and error read through pipes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

struct Launch {
    // The working directory; the input is written beside it.
    std::filesystem::path directory;
    std::string input;  // standard input, from a file
    // Standard input from a pipe that the test writes to, answer by answer.
    bool answeredLive = false;
    std::vector<std::string> arguments;
    std::string binary = SUNPATH_BINARY;
    int timeoutSeconds = 60;
};

struct Result {
    bool exited = false;
    int status = -1;  // exit code
    bool timedOut = false;
    std::string out;
    std::string err;

    bool exitedWith(int code) const { return exited && status == code; }
};

inline std::wstring widened(const std::string& text)
{
    std::wstring result(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(),
                        static_cast<int>(result.size()));
    result.pop_back();
    return result;
}

// One word of a command line as the C runtime splits it again: in quotes,
// with a backslash before each quote and the backslashes before them doubled.
inline std::wstring quoted(const std::wstring& word)
{
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(2 * backslashes, L'\\');
    return result + L"\"";
}

class Started {
public:
    explicit Started(const Launch& launch) : launch_(launch) { start(); }
    ~Started()
    {
        if (process_ != nullptr) {
            TerminateProcess(process_, 1);
            finish();
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Waits until standard output ends with text; false when the program
    // writes nothing more for a while (it waits for input) or ends first.
    bool waitForOutEnding(const std::string& text, int quietMilliseconds = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto endsWith = [this, &text] {
            const std::string& out = result_.out;
            return out.size() >= text.size() &&
                   out.compare(out.size() - text.size(), text.size(), text) == 0;
        };
        while (!endsWith()) {
            if (changed_.wait_for(lock, std::chrono::milliseconds(quietMilliseconds)) ==
                    std::cv_status::timeout &&
                !endsWith()) {
                return false;
            }
        }
        return true;
    }

    // What the program has written to standard output so far, as read.
    std::string outSoFar()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return result_.out;
    }

    // Writes to the program's standard input (answeredLive only).
    void answer(const std::string& text)
    {
        DWORD written = 0;
        if (input_ == nullptr ||
            WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
                0 ||
            written != text.size()) {
            ADD_FAILURE() << "could not answer " << text;
        }
    }

    // Waits for the program to end by itself, its input left open; false
    // when it is still running after the launch's time limit.
    bool waitForEnd()
    {
        return WaitForSingleObject(process_, static_cast<DWORD>(launch_.timeoutSeconds) * 1000) ==
               WAIT_OBJECT_0;
    }

    // Reads what the program writes until it ends, and how it ended.
    Result finish()
    {
        if (input_ != nullptr) {
            CloseHandle(input_);
            input_ = nullptr;
        }
        if (WaitForSingleObject(process_, static_cast<DWORD>(launch_.timeoutSeconds) * 1000) ==
            WAIT_TIMEOUT) {
            result_.timedOut = true;
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        for (std::thread& reader : readers_) {
            reader.join();
        }
        readers_.clear();
        result_.exited = !result_.timedOut;
        result_.status = static_cast<int>(code);
        return result_;
    }

private:
    static HANDLE inheritable(HANDLE handle)
    {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        return handle;
    }

    void start()
    {
        static int started = 0;
        SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
        HANDLE childIn = nullptr;
        if (launch_.answeredLive) {
            CreatePipe(&childIn, &input_, &plain, 0);
        } else {
            const std::filesystem::path inputPath =
                launch_.directory.parent_path() /
                (launch_.directory.filename().string() + ".input." + std::to_string(++started));
            writeFile(inputPath, launch_.input);
            childIn = CreateFileW(inputPath.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  &plain, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        HANDLE outRead = nullptr;
        HANDLE outWrite = nullptr;
        HANDLE errRead = nullptr;
        HANDLE errWrite = nullptr;
        CreatePipe(&outRead, &outWrite, &plain, 0);
        CreatePipe(&errRead, &errWrite, &plain, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritable(childIn);
        startup.hStdOutput = inheritable(outWrite);
        startup.hStdError = inheritable(errWrite);
        std::wstring commandLine = quoted(widened(launch_.binary));
        for (const std::string& argument : launch_.arguments) {
            commandLine += L" " + quoted(widened(argument));
        }
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           launch_.directory.wstring().c_str(), &startup, &process) == 0) {
            ADD_FAILURE() << "could not start " << launch_.binary << ": error " << GetLastError();
            std::abort();
        }
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        for (const HANDLE childEnd : {childIn, outWrite, errWrite}) {
            CloseHandle(childEnd);
        }
        readers_.emplace_back([this, outRead] { pump(outRead, result_.out); });
        readers_.emplace_back([this, errRead] { pump(errRead, result_.err); });
    }

    void pump(HANDLE from, std::string& into)
    {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(from, buffer, sizeof buffer, &read, nullptr) != 0 && read > 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            into.append(buffer, read);
            changed_.notify_all();
        }
        CloseHandle(from);
    }

    Launch launch_;
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    std::vector<std::thread> readers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Result result_;
};

inline Result runProgram(const Launch& launch)
{
    Started started(launch);
    return started.finish();
}

}  // namespace testing_support
