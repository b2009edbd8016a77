// Keldor text of processed equations, as the equation file holds them.
#include "modelproc/equation_text.h"

#include "modelproc/display_hooks.h"
#include "modelproc/expression_walk.h"
#include "modelproc/function_table.h"
#include "modelproc/model_records.h"
#include "modelproc/processed_model_writer.h"

#include <algorithm>
#include <charconv>

namespace {

/// Writes equations as Keldor text with continuation lines past column 76.
class TextWriter {
public:
    // Column counting starts at 0 whatever `out` already holds, so the text is taken to begin at
    // the start of a line.
    explicit TextWriter(std::string& out) : m_out(out) {}

    void equation(const EquationRec* eq)
    {
        // From column 0, indent(1) gives target 1: no tab, four spaces, and the column becomes 4.
        indent(1);
        expression(eq->left, false);
        piece(" = ");
        expression(eq->right, false);
        newline();
    }

private:
    void piece(const std::string& text)
    {
        // A piece that would end past column 76 is moved to a continuation line: a backslash, a
        // newline, then six spaces. For example, at column 74 the piece " + " would reach 77, so
        // it is written after the break instead, ending at column 9.
        if (m_column + static_cast<int>(text.size()) > 76) {
            m_out += "\\\n      ";
            m_column = 6;
        }
        m_out += text;
        m_column += static_cast<int>(text.size());
    }

    /// A remark written as it stands.
    void raw(const std::string& text)
    {
        m_out += text;
        // After raw text the column is whatever follows its last newline. The remarks from expand
        // all end in "\n", which leaves the column at 0.
        std::size_t newline = text.rfind('\n');
        m_column = newline == std::string::npos ? m_column + static_cast<int>(text.size())
                                                : static_cast<int>(text.size() - newline - 1);
    }

    void newline()
    {
        m_out += '\n';
        m_column = 0;
    }

    void indent(int level)
    {
        // Levels are four columns wide and a tab covers two levels (eight columns). For example,
        // at column 6 with level 2: target is 6/4+2 = 3, so one tab is written (3/2 - 6/8), then
        // four spaces because the target is odd, and the column becomes 12.
        int c = m_column;
        int target = c / 4 + level;
        m_out.append(static_cast<std::size_t>(std::max(0, target / 2 - c / 8)), '\t');
        if (target % 2)
            m_out += "    ";
        m_column = 4 * target;
    }

    /// How a text piece is written.
    enum PieceKind : int { kPiece = 0, kRaw = 1, kNewline = 2, kIndent = 3 };
    /// How an operand is written: as the operand of an operator (in parentheses when it is a
    /// binary operation), or as the "elseif" of an enclosing conditional.
    enum OperandFlag : int { kTop = 0, kOperand = 1, kElseif = 2 };

    void expression(const ExprNode* node, bool operand)
    {
        // A leaf, or an operation on leaves, the most common sides, is written at once: the same
        // pieces as the walk below gives it, without the walk.
        std::string text;
        // Each fast-path branch writes the same pieces that expand would produce for that node, so
        // the output does not depend on which path is taken.
        if (leafText(node, text)) {
            piece(text);
            return;
        }
        // Range nodes always go through the walk, even when both of their ends are leaves.
        if (node && node->kind != TK_UPTO) {
            const char* op = equationOperatorText(node->kind);
            const bool unary = op && isUnaryOperator(node->kind);
            std::string first;
            std::string second;
            if (op && unary && leafText(node->right(), first)) {
                piece(op);
                piece(first);
                return;
            }
            if (op && !unary && leafText(node->left(), first) && leafText(node->right(), second)) {
                // Parentheses are added only when this expression is itself the operand of an
                // operator, so a top-level side such as "a + b" is written bare.
                if (operand)
                    piece("(");
                piece(first);
                piece(op);
                piece(second);
                if (operand)
                    piece(")");
                return;
            }
        }
        // The walk is started with the top node and its flag. The first callback turns one node
        // into its pieces, and the second writes each piece by its kind. kIndent always indents by
        // two levels, which after a newline means one tab.
        writeExpressionText(
            node, operand ? kOperand : kTop,
            [](const ExprNode* n, int flag, std::vector<TextPiece>& pieces) { expand(n, flag, pieces); },
            [this](const TextPiece& p) {
                switch (p.flag) {
                case kRaw: raw(p.text); break;
                case kNewline: newline(); break;
                case kIndent: indent(2); break;
                default: piece(p.text); break;
                }
            });
    }

    /// The text of a node written as one piece of its own: a literal, the time, a table, or a
    /// variable's element with literal indices (the first of a range of numbers, where an array of
    /// a call of a user function begins); false for any other node.
    static bool leafText(const ExprNode* node, std::string& text)
    {
        // Returning false sends the node to the walk, as the listed kinds below also do.
        if (!node)
            return false;
        switch (node->kind) {
        case TK_TABLENAME: text = node->var() ? node->var()->name.str() : std::string(); return true;
        case TK_REAL: text = realLiteralText(node->realValue()); return true;
        case TK_INTEGER: text = formatMessage("%ld", static_cast<long>(node->intValue())); return true;
        case TK_BOOLEAN: text = node->intValue() ? "true" : "false"; return true;
        case TK_TIME: text = "t"; return true;
        case TK_PORTNAME:
        case TK_INPUTNAME:
        case TK_OUTPUTNAME:
        case TK_SUBCLASSNAME:
        case TK_CLASSARG:
        case TK_CONTROLVAR:
        case TK_UPTO:
        case TK_FUNCTIONNAME:
        case TK_IF: return false;
        default: break;
        }
        if (!isVariableKind(node->kind))
            return false;
        const VarRec* var = node->var();
        // A negative element means an index is not literal, and the element is then written with
        // its index expressions instead. Otherwise the number is the variable's index plus the
        // element offset: index 10 with element 3 gives the kind letter followed by "13". A null
        // variable counts as index 0.
        const std::int64_t element = firstLiteralElement(node);
        if (element < 0)
            return false;
        text = kindLetter(node->kind);
        text += std::to_string((var ? var->index : 0) + element);
        return true;
    }

    /// The pieces one node is written as, its operands left to be expanded in their turn.
    static void expand(const ExprNode* node, int flag, std::vector<TextPiece>& out)
    {
        const auto piece = [&out](std::string text) { out.push_back(TextPiece::of(std::move(text), kPiece)); };
        const auto raw = [&out](std::string text) { out.push_back(TextPiece::of(std::move(text), kRaw)); };
        const auto operand = [&out](const ExprNode* n, int f) { out.push_back(TextPiece::operand(n, f)); };
        // A null node still yields a visible piece, so a broken tree shows up in the text instead
        // of ending the walk.
        if (!node) {
            piece("<<null>>");
            return;
        }
        // This flag is given only to an else-part that is itself a conditional. It is written as
        // an "elseif" with no "fi" of its own.
        if (flag == kElseif) {
            conditional(node, false, out);
            return;
        }
        switch (node->kind) {
        case TK_PORTNAME:
        case TK_INPUTNAME:
        case TK_OUTPUTNAME: raw("\n# Ports, inputs or outputs not allowed.\n"); return;
        case TK_SUBCLASSNAME: raw("\n# subclassname ??\n"); return;
        case TK_CLASSARG: raw("\n# classarg ??\n"); return;
        case TK_CONTROLVAR: raw("\n# controlvar ??\n"); return;
        case TK_TABLENAME:
        case TK_REAL:
        case TK_INTEGER:
        case TK_BOOLEAN:
        case TK_TIME: {
            std::string text;
            leafText(node, text);
            piece(std::move(text));
            return;
        }
        case TK_UPTO:
            // Both ends of a range are written at top level, so they are never put in parentheses.
            operand(node->left(), kTop);
            piece("..");
            operand(node->right(), kTop);
            return;
        case TK_FUNCTIONNAME: {
            const FunctionRow* row = functionRow(node->function);
            if (!row) {
                raw("\n# Illegal function\n");
                return;
            }
            piece(row->name);
            piece("(");
            bool first = true;
            // Arguments are written at top level and separated by commas. A binary argument is
            // therefore not put in parentheses.
            for (const ExprNode* arg : node->args()) {
                if (!first)
                    piece(",");
                first = false;
                operand(arg, kTop);
            }
            piece(")");
            return;
        }
        case TK_IF: conditional(node, true, out); return;
        default: break;
        }
        if (isVariableKind(node->kind)) {
            std::string text;
            if (leafText(node, text)) {
                piece(std::move(text));
                return;
            }
            // When an index is not literal, the variable is written as its letter and index, then
            // one or two index expressions in brackets. Only the first two indices are written.
            const std::string letter(1, kindLetter(node->kind));
            const std::int32_t index = node->var() ? node->var()->index : 0;
            piece(letter + std::to_string(index));
            piece(" [");
            operand(node->index().at(0), kTop);
            if (node->index().count() > 1) {
                piece(", ");
                operand(node->index().at(1), kTop);
            }
            piece("]");
        } else if (const char* text = equationOperatorText(node->kind)) {
            if (isUnaryOperator(node->kind)) {
                piece(text);
                // The operand of a unary operator is flagged as an operand, so a binary operand is
                // put in parentheses: "-(a + b)".
                operand(node->right(), kOperand);
            } else {
                // Every binary operation nested inside another operator is put in parentheses
                // whatever its precedence, so a+b*c is written "a + (b * c)".
                if (flag == kOperand)
                    piece("(");
                operand(node->left(), kOperand);
                piece(text);
                operand(node->right(), kOperand);
                if (flag == kOperand)
                    piece(")");
            }
        } else if (!node->left() && !node->right() && node->kind < TK_OR) {
            raw(formatMessage(" ?%d? ", node->kind));
        } else {
            raw(formatMessage("# Wrong opcode (%d), leftexpr: %d, rightexpr: %d\n", node->kind,
                              node->left() ? node->left()->kind : 0, node->right() ? node->right()->kind : 0));
        }
    }

    /// "if" (or "elseif" inside an enclosing conditional), then-part and else-part on lines of
    /// their own; an else-part that is a conditional continues the chain, closed by one "fi".
    static void conditional(const ExprNode* node, bool outermost, std::vector<TextPiece>& out)
    {
        const auto piece = [&out](std::string text) { out.push_back(TextPiece::of(std::move(text), kPiece)); };
        // Each break is a newline followed by a two-level indent, so "then", "else", "elseif" and
        // "fi" start at one tab.
        const auto newLine = [&out] {
            out.push_back(TextPiece::of("", kNewline));
            out.push_back(TextPiece::of("", kIndent));
        };
        piece(outermost ? "if " : "elseif ");
        out.push_back(TextPiece::operand(node->left(), kTop));
        newLine();
        piece("then ");
        out.push_back(TextPiece::operand(node->right(), kTop));
        newLine();
        // An else-part that is a conditional carries the chain on. For example, "if a", "then b",
        // "elseif c", "then d", "else e", "fi" comes out with a single "fi", written by the
        // outermost call.
        if (node->extra() && node->extra()->kind == TK_IF) {
            out.push_back(TextPiece::operand(node->extra(), kElseif));
        } else {
            piece("else ");
            out.push_back(TextPiece::operand(node->extra(), kTop));
        }
        if (outermost) {
            newLine();
            piece("fi");
        }
    }

    std::string& m_out;
    int m_column = 0;
};

} // namespace

void writeEquationText(const EquationRec* eq, std::string& out)
{
    TextWriter writer(out);
    writer.equation(eq);
}

std::string realLiteralText(double value)
{
    char buffer[64];
    // The general format gives the shortest text that reads back as the same double.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    std::string text(buffer, result.ptr);
    // Digits alone would read as an integer: a real keeps a decimal point.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

const char* equationOperatorText(int kind)
{
    // Binary operators are padded with spaces on both sides, and the prefix signs have no spaces.
    // Both power kinds share one word. Null means the kind is not an operator, which is how expand
    // tells operators apart from other nodes.
    switch (kind) {
    case TK_OR: return " or ";
    case TK_AND: return " and ";
    case TK_NOT: return " not ";
    case TK_EQ: return " == ";
    case TK_NE: return " =/= ";
    case TK_LT: return " < ";
    case TK_LE: return " <= ";
    case TK_GT: return " > ";
    case TK_GE: return " >= ";
    case TK_MIN: return " - ";
    case TK_PLUS: return " + ";
    case TK_MULT: return " * ";
    case TK_DIV: return " / ";
    case TK_IDIV: return " div ";
    case TK_MOD: return " mod ";
    case TK_POW:
    case TK_IPOW: return " power ";
    case TK_PRF_MIN: return "-";
    case TK_PRF_PLUS: return "+";
    default: return nullptr;
    }
}
