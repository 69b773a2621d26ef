/*
 * Installs handlers for five fatal signals. Each prints the signal number and a raw backtrace to
 * standard error in a single write, then restores the default action and raises the signal again,
 * so the process ends as that signal would end it. LineBuffer formats into a fixed array without
 * allocating, and cuts text short instead of overflowing.
 */
#include "platform/CrashLog.h"

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace vantrel::platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Only async-signal-safe steps from here on: no allocation, no stdio.
class LineBuffer {
public:
    void add(const char* text)
    {
        // Stops one short of the end, so write always has room for the newline.
        while (*text != '\0' && m_length < sizeof(m_text) - 1) {
            m_text[m_length++] = *text++;
        }
    }

    void addNumber(std::uintptr_t value, unsigned base)
    {
        char digits[2 * sizeof(value) + 1];
        std::size_t count = 0;
        // Digits come out least significant first; for 255 in base 16, "ff" is stored backwards
        // and the loop below copies it in reading order.
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0 && m_length < sizeof(m_text) - 1) {
            m_text[m_length++] = digits[--count];
        }
    }

    void write()
    {
        m_text[m_length++] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, m_text, m_length);
    }

private:
    char m_text[4096];
    std::size_t m_length = 0;
};

void onFatalSignal(int signal)
{
    void* frames[48];
    const int count = backtrace(frames, 48);
    LineBuffer line;
    line.add("fatal signal ");
    line.addNumber(static_cast<std::uintptr_t>(signal), 10);
    line.add(", backtrace:");
    for (int i = 0; i < count; ++i) {
        line.add(" 0x");
        line.addNumber(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    }
    line.write();
    // Restoring SIG_DFL before raising makes the second delivery end the program instead of
    // entering this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void logFatalSignals()
{
    // backtrace loads its unwinder on first use, which is not safe inside a handler: load it now.
    void* frame = nullptr;
    backtrace(&frame, 1);
    for (const int signal : kFatalSignals) {
        std::signal(signal, onFatalSignal);
    }
}

} // namespace vantrel::platform
