// Files of numbers in rows, as users write them for the model's tables (`tab` and `inp`)
// and for the input curves of the plot: one reader checks them all alike, by file, line
// and word, before anything is taken from them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

/// What a file of numbers in rows must hold, and the words of its refusals.
struct NumberRowsRules {
    const char* heading = "";       ///< first line of a refusal ("While reading ...:")
    int width = 0;                  ///< numbers in a row; 0: as many as the first line holds
    const char* incompleteRow = ""; ///< why a last row without all its numbers is refused
    const char* noRow = "";         ///< why a file without a single row is refused; null: none is
    const char* falling = "";       ///< why a row whose first number is below the row before's is refused; null: none is
};

/// How a read ended.
enum class NumberRowsResult { Read, NotOpened, Refused };

/// Reads the file a row at a time, giving each to `row` and keeping none, so that a file of
/// any length is read in bounded memory. The numbers are finite decimal reals between blanks
/// and line ends; a row is the next `width` of them, and the first numbers of the rows never
/// decrease. NotOpened: the file could not be opened as a regular file (its error number in
/// `error`). Refused: `refusal` holds the lines of the message: the heading, the file, the line
/// and the word (or the end of the line) and the reason.
NumberRowsResult ReadNumberRows(const std::string& path, const NumberRowsRules& rules,
                                const std::function<void(const std::vector<double>& row)>& row,
                                std::vector<std::string>& refusal, int* error = nullptr);

/// Reads rows as above from an open file, from where it stands, which is the start of line
/// `line`; `path` names the file in a refusal. `row` returns false to stop the read (which
/// is then Read).
NumberRowsResult ReadNumberRowsFrom(std::FILE* file, int line, const std::string& path, const NumberRowsRules& rules,
                                    const std::function<bool(const std::vector<double>& row)>& row,
                                    std::vector<std::string>& refusal, int* error = nullptr);
