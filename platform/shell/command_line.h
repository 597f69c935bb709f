// Command lines the platform's way: one text that a program splits into
// arguments itself, with no shell ever interpreting it.
//
// Splitting rules (those of the platform's C run-time library):
// - Spaces and tabs separate arguments, except inside double quotes.
// - A double quote starts or ends a quoted part; quoted parts join with the
//   text around them ("a"b is ab) and "" alone is an empty argument.
// - Inside quotes, "" stands for one literal double quote.
// - 2n backslashes before a double quote give n backslashes and the quote
//   delimits; 2n+1 give n backslashes and a literal quote. Backslashes
//   anywhere else are literal, so "\NAND FLASH\Ex" keeps its backslashes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// The inverse: quotes and escapes only where needed, so that
// SplitCommandLine(JoinCommandLine(args)) == args.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

// A program's own command line as the platform's class library hands it to
// the application (m_lpCmdLine): the text after the program path, rebuilt
// from argv[1..] (UTF-8; on Windows from the system's UTF-16 command line,
// less a root option ConsumeRootOption took out of argv). A program launched
// with the parameters "2" gets "2"; runs of blanks between arguments come
// back as single spaces.
std::u16string ProgramCommandLine(int argc, const char* const* argv);

}  // namespace platform
