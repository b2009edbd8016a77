// Reading and writing equation model files.
#include "equationeditor/equation_model_file.h"

#include "platform/core/file_system.h"

// Turns edit text into file bytes and back. EquationModelFileContent adds a final line end when
// one is missing, then one NUL. EquationModelText cuts the bytes at that NUL through
// SplitModelFileText and refuses them when split.rest reports more content after it.
// ReadEquationModelFile and WriteEquationModelFile wrap these two around a platform file read and
// an atomic write.
std::string EquationModelFileContent(std::string_view text)
{
    std::string content(text);
    if (content.empty() || content.back() != '\n')
        content += '\n';
    content += '\0';
    return content;
}

std::optional<std::string> EquationModelText(std::string_view content, TextPlace* afterNul)
{
    const ModelFileText split = SplitModelFileText(content);
    if (split.rest) {
        if (afterNul)
            *afterNul = *split.rest;
        return std::nullopt;
    }
    content = split.text;
    std::string text;
    text.reserve(content.size());
    // Drops each CR that directly precedes an LF, so "a\r\nb" reads as "a\nb"; a lone CR, or one
    // at the very end, is kept.
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            continue;
        text += content[i];
    }
    return text;
}

std::optional<std::string> ReadEquationModelFile(const std::string& path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    std::optional<std::string> content = platform::readFile(path);
    if (!content)
        return std::nullopt;
    TextPlace afterNul;
    std::optional<std::string> text = EquationModelText(*content, &afterNul);
    // A file that could not be read leaves refusal cleared; only text that goes on after its NUL
    // fills it.
    if (!text && refusal)
        *refusal = PlacedRefusal(kTextAfterNul, afterNul.line, afterNul.token, true);
    return text;
}

bool WriteEquationModelFile(const std::string& path, std::string_view text, int* error)
{
    return platform::writeFileAtomically(path, EquationModelFileContent(text), error);
}
