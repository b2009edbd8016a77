// The equation model file: the model text, a line end when the text lacks a
// final one, and one NUL byte; read back up to that NUL.
#pragma once

#include "common/model_file_rules.h"

#include <optional>
#include <string>
#include <string_view>

/// The file's bytes for an edit text (LF line ends).
std::string EquationModelFileContent(std::string_view text);

/// The edit text of a file's bytes: up to the NUL that ends it, CR LF read as LF. None when the
/// file goes on after that NUL with more than NUL bytes, blanks and line ends: what follows would
/// be lost unseen. Where it goes on then goes to `afterNul` when given.
std::optional<std::string> EquationModelText(std::string_view content, TextPlace* afterNul = nullptr);

/// Reads the file's edit text; none when it cannot be opened or read whole, or when it goes on
/// after its NUL: `refusal` (when given) then says so with the line and the token where it goes
/// on, and stays empty for a file that could not be read.
std::optional<std::string> ReadEquationModelFile(const std::string& path, std::string* refusal = nullptr);

/// Writes the text's file through a temporary file renamed into place, so
/// that a failed write leaves the old file; false on failure, with the
/// error number in `error` when given.
bool WriteEquationModelFile(const std::string& path, std::string_view text, int* error = nullptr);
