/*
 * Splits a command line into arguments and joins arguments back into one, by the quoting and
 * backslash rules of command_line.h. SplitCommandLine walks the text once and tracks whether it is
 * inside quotes. JoinCommandLine quotes only arguments that are empty or hold a blank or quote,
 * and escapes them so that splitting gives them back.
 */
#include "platform/shell/command_line.h"

namespace platform {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
    std::vector<std::u16string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        // Blanks between arguments are skipped; reaching the end here means there is no further
        // argument, so trailing blanks add nothing.
        while (i < n && IsBlank(commandLine[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        std::u16string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            const char16_t c = commandLine[i];
            if (c == kBackslash) {
                std::size_t backslashes = 0;
                while (i < n && commandLine[i] == kBackslash) {
                    ++backslashes;
                    ++i;
                }
                // Example: three backslashes then a quote give one backslash and a literal quote;
                // two give one backslash, and the quote then toggles quoting on the next pass.
                if (i < n && commandLine[i] == kQuote) {
                    argument.append(backslashes / 2, kBackslash);
                    if (backslashes % 2 == 1) {
                        argument += kQuote;
                        ++i;
                    }
                } else {
                    argument.append(backslashes, kBackslash);
                }
            } else if (c == kQuote) {
                // Inside quotes, two quotes in a row give one literal quote and quoting stays on.
                if (quoted && i + 1 < n && commandLine[i + 1] == kQuote) {
                    argument += kQuote;
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        // A bare quote pair turns quoting on and off again and is still pushed, as an empty
        // argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
    std::u16string line;
    for (const std::u16string& argument : arguments) {
        if (!line.empty()) {
            line += u' ';
        }
        // Example: a\b has no blank or quote and is written as it is, while an empty argument
        // becomes a pair of quotes.
        const bool needsQuotes =
            argument.empty() || argument.find_first_of(u" \t\"") != std::u16string::npos;
        if (!needsQuotes) {
            line += argument;
            continue;
        }
        line += kQuote;
        std::size_t backslashes = 0;
        for (const char16_t c : argument) {
            if (c == kBackslash) {
                ++backslashes;
                continue;
            }
            if (c == kQuote) {
                // Backslashes before a quote are doubled, and one more escapes it.
                line.append(backslashes * 2 + 1, kBackslash);
            } else {
                line.append(backslashes, kBackslash);
            }
            backslashes = 0;
            line += c;
        }
        // Before the closing quote backslashes must be doubled too.
        line.append(backslashes * 2, kBackslash);
        line += kQuote;
    }
    return line;
}

}  // namespace platform
