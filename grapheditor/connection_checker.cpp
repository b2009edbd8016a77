// The connection checker and the automatic connection of unambiguous ports.
#include "grapheditor/connection_checker.h"

#include "common/model_file_names.h"
#include "common/model_file_rules.h"
#include "common/settings_table.h"
#include "grapheditor/drawing_layer.h"
#include "grapheditor/graph_model_reader.h"
#include "grapheditor/graph_objects.h"
#include "grapheditor/graph_view.h"
#include "grapheditor/submodel_types.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

/// What the last model check found wrong with each submodel it marked.
std::map<const Submodel*, std::string>& markedFaults()
{
    // Function-local statics give one map shared by every call; check_model clears it and fills
    // it, and marked_fault reads it, keyed by submodel address.
    static std::map<const Submodel*, std::string> faults;
    return faults;
}

/// Why the submodels that the last model check found saved without their check are not found,
/// each once, in the order met.
std::vector<std::string>& uncheckedSubmodels()
{
    // One shared list, cleared at the start of each check_model and read through
    // unchecked_submodels.
    static std::vector<std::string> reasons;
    return reasons;
}

void noteUnchecked(const std::string& reason)
{
    // A linear search keeps each reason once, so two submodels of the same unchecked type add one
    // entry, in the order first met.
    std::vector<std::string>& reasons = uncheckedSubmodels();
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
        reasons.push_back(reason);
}

/// Puts a context in front of what was said so far.
void prepend(std::string& text, const std::string& piece)
{
    text = piece + text;
}

// Shortens names before they go into messages, e.g. "Can not connect " plus at most 20 characters
// of the submodel name.
std::string cut(const std::string& text, std::size_t n)
{
    return text.substr(0, n);
}

// Thin wrappers so the helpers below read as plain predicates; see row_enters and row_leaves for
// the cases.
bool enters(const ConnectionRow& row)
{
    return row_enters(row);
}

bool leaves(const ConnectionRow& row)
{
    return row_leaves(row);
}

bool isSignal(const ConnectionRow& row)
{
    return row.connection->isSignal != 0;
}

/// Evaluates a size list into values; an error names the item.
int evaluateSizes(std::string& text, std::vector<int>& out, const ExprList& list, const Submodel* instance)
{
    // The output is cleared first, so a failing call leaves only the sizes evaluated before the
    // fault.
    out.clear();
    if (list.size() > static_cast<std::size_t>(kMaxDimensions)) {
        text = "more than " + std::to_string(kMaxDimensions) + " dimensions";
        return CHECK_ERROR;
    }
    for (const ExprPtr& item : list) {
        int value = 0;
        std::string error;
        // With an instance the expressions are evaluated for that submodel; the submodel's own
        // size and a connection's size are evaluated without one.
        const int code = instance ? EvaluateForInstance(error, value, item.get(), *instance)
                                  : Evaluate(error, value, item.get());
        if (code != 0) {
            text = error;
            return CHECK_ERROR;
        }
        // A size of 0 passes here; checkPorts later rejects a port whose element count comes out
        // 0.
        if (value < 0) {
            text = "size < 0";
            return CHECK_ERROR;
        }
        out.push_back(value);
    }
    return CHECK_OK;
}

/// The ranges of an index list against sizes: an item not given is 1..size.
int evaluateRanges(std::string& text, std::vector<IndexRange>& out, const ExprList& list,
                   const std::vector<int>& sizes)
{
    out.clear();
    // An empty index list stands for every dimension of the sizes; e.g. no index with sizes [3,2]
    // gives two ranges, with highs 3 and 2.
    const std::size_t count = list.empty() ? sizes.size() : list.size();
    if (count > static_cast<std::size_t>(kMaxDimensions)) {
        text = "more than " + std::to_string(kMaxDimensions) + " ranges";
        return CHECK_ERROR;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Items past the end of a shorter list are treated as not given and take the size of their
        // dimension.
        const Expr* item = i < list.size() ? list[i].get() : nullptr;
        IndexRange range;
        if (!item) {
            // A given list longer than the sizes gives its extra dimensions a high of 1 here only
            // when the item is missing; checkRanges later rejects the count mismatch.
            range.high = i < sizes.size() ? sizes[i] : 1;
        } else {
            std::string error;
            if (EvaluateRange(error, range.low, range.high, item) != 0) {
                text = error;
                return CHECK_ERROR;
            }
            // Elements count from 1: a range from 0 or below would reach before the first.
            if (range.low < 1) {
                text = "range starts below 1";
                return CHECK_ERROR;
            }
        }
        out.push_back(range);
    }
    return CHECK_OK;
}

/// The product of the sizes in 64 bits; false when it passes what one quantity may have, as the
/// model processor counts the elements of a port of an instance array.
bool elementCount(const std::vector<int>& a, const std::vector<int>& b, std::int64_t& n)
{
    // The running product is tested after every factor, so the loop stops at the first one that
    // pushes it past the limit, e.g. sizes [10] and [5] give 50.
    n = 1;
    for (const std::vector<int>* sizes : {&a, &b}) {
        for (int s : *sizes) {
            n *= s;
            if (n > elementBounds().quantity)
                return false;
        }
    }
    return true;
}

/// The one power port of a junction whose bonds all share it; null for a
/// junction of several named power ports.
const PortSlot* junctionArrayPort(const SubmodelConnections& record)
{
    // Only power ports count; inputs and outputs are skipped, so a junction with one power port
    // and any number of signal ports still yields that port.
    const PortSlot* found = nullptr;
    for (const PortSlot& slot : record.ports) {
        if (slot.pio->kind != PIO_PORT)
            continue;
        // A second power port ends the search with null.
        if (found)
            return nullptr;
        found = &slot;
    }
    return found;
}

bool singleArrayJunction(const SubmodelConnections& record)
{
    return is_junction(*record.submodel) && junctionArrayPort(record) != nullptr;
}

PortSlot* slotOf(SubmodelConnections& record, const Pio* port)
{
    for (PortSlot& slot : record.ports)
        if (slot.pio == port)
            return &slot;
    return nullptr;
}

/// Range evaluation of every row; a junction's power port gets the size its rows use.
int evaluateAllRanges(SubmodelConnections& record, std::string& text, int& faultRow)
{
    // A failing row's number is left in faultRow; it is reset to -1 only when every row passes.
    const bool junction = is_junction(*record.submodel);
    int largest = 0;
    for (std::size_t r = 0; r < record.rows.size(); ++r) {
        ConnectionRow& row = record.rows[r];
        faultRow = static_cast<int>(r);
        // The submodel index is evaluated against the submodel's own sizes, so omitting it covers
        // the whole submodel array.
        if (evaluateRanges(text, row.submodelRanges, row.instanceIndex, record.size) != CHECK_OK) {
            prepend(text, "submodel index: ");
            return CHECK_ERROR;
        }
        row.portRanges.clear();
        if (!row.port)
            continue;
        PortSlot* slot = slotOf(record, row.port);
        // Rows whose port is not among the slots are evaluated against no sizes, so an empty port
        // index gives no ranges.
        static const std::vector<int> none;
        // For a single-port junction the power port's slot size is still empty here
        // (build_connections skips it), so each row must carry an explicit index.
        if (evaluateRanges(text, row.portRanges, row.portIndex, slot ? slot->size : none) != CHECK_OK) {
            prepend(text, "PIO index: ");
            return CHECK_ERROR;
        }
        // Only the first range counts toward the junction size: e.g. rows using 1..2 and 3..5 make
        // largest 5.
        if (junction && row.port->kind == PIO_PORT && singleArrayJunction(record)) {
            if (row.portRanges.empty()) {
                text = "no power-port-usage index";
                return CHECK_ERROR;
            }
            largest = std::max(largest, row.portRanges.front().high);
        }
    }
    faultRow = -1;
    // The size gathered above becomes the port's one dimension; checkPorts then tests that the
    // rows cover 1..largest exactly once.
    if (junction && singleArrayJunction(record)) {
        // The search runs from the end, but a single-array junction has exactly one power port, so
        // it always finds that slot.
        for (auto slot = record.ports.rbegin(); slot != record.ports.rend(); ++slot) {
            if (slot->pio->kind == PIO_PORT) {
                slot->size = {largest};
                break;
            }
        }
    }
    return CHECK_OK;
}

/// The index of the element the ranges point at, last dimension fastest.
void countElements(const std::vector<IndexRange>& ranges, const std::vector<int>& sizes,
                   const std::function<bool(std::int64_t)>& visit)
{
    // Each dimension starts at its low bound and counts like an odder-ometer up to its high bound.
    std::vector<int> at;
    for (const IndexRange& r : ranges)
        at.push_back(r.low);
    for (;;) {
        std::int64_t index = 0;
        // Row-major flattening with 1-based indices: ranges [1..2],[3..3] over sizes [2,4] visit
        // (0*4+2)=2 and then (1*4+2)=6.
        for (std::size_t i = 0; i < at.size(); ++i)
            index = index * sizes[i] + (at[i] - 1);
        if (!visit(index))
            return;
        // The last dimension is stepped first; one that passes its high bound is reset to its low
        // bound and the next one to the left is stepped.
        std::size_t d = at.size();
        while (d > 0) {
            --d;
            if (at[d] < ranges[d].high) {
                ++at[d];
                break;
            }
            // Once the first dimension wraps, every combination has been visited.
            at[d] = ranges[d].low;
            if (d == 0)
                return;
        }
        // With no dimensions a single element, index 0, is visited once.
        if (at.empty())
            return;
    }
}

int checkRanges(std::string& text, const std::vector<IndexRange>& ranges, const std::vector<int>& sizes)
{
    // The counts must match exactly, because countElements indexes sizes by the position of each
    // range.
    if (ranges.size() < sizes.size()) {
        text = "not enough ranges";
        return CHECK_ERROR;
    }
    if (ranges.size() > sizes.size()) {
        text = "too many ranges";
        return CHECK_ERROR;
    }
    // Only the upper bound needs testing here, since evaluateRanges already rejected lows below 1.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].high > sizes[i]) {
            text = "range exceeds size";
            return CHECK_ERROR;
        }
    }
    return CHECK_OK;
}

/// The names as a sentence lists them: "p", "p and m", "p1, p2 and p3".
std::string listedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

/// What to do when elements of the port `slot` are left unused: give the ports no connection
/// uses the bonds or signals drawn to the submodel that have no port yet, or draw them some;
/// or, with every port used, let the index ranges cover the whole port.
std::string unusedPortAdvice(const SubmodelConnections& record, const PortSlot& slot)
{
    // Unused ports are non-output ports that no row names; outputs never count, since they need
    // not be fully used.
    std::vector<std::string> unused;
    bool wantsSignal = false;
    for (const PortSlot& port : record.ports) {
        const bool used = std::any_of(record.rows.begin(), record.rows.end(),
                                      [&](const ConnectionRow& row) { return row.port == port.pio; });
        // The port being reported counts as used when any row names it, so it appears in the list
        // only when no row does.
        if (port.pio->kind == PIO_OUTPUT || used)
            continue;
        unused.push_back(port.pio->name);
        wantsSignal = wantsSignal || port.pio->kind == PIO_INPUT;
    }
    // Rows still without a port are the bonds and signals that could be assigned to the unused
    // ports.
    std::size_t signals = 0, bonds = 0;
    for (const ConnectionRow& row : record.rows)
        if (!row.port)
            ++(isSignal(row) ? signals : bonds);
    // With every non-output port named by some row, the fault is partial coverage, so the advice
    // is to widen the ranges.
    if (unused.empty())
        return "; let the index ranges in Connections cover all of " + slot.pio->name;
    // With nothing left to assign, the advice is to draw more: e.g. unused p1 and p2, both power
    // ports, give "; draw bonds to p1 and p2"; any input among them makes it signals.
    if (signals + bonds == 0)
        return std::string("; draw ") + (unused.size() == 1 ? "a " : "") + (wantsSignal ? "signal" : "bond") +
               (unused.size() == 1 ? "" : "s") + " to " + listedNames(unused);
    // E.g. one unassigned signal and two unused ports give "; assign the signal to p1 and p2 in
    // Connections".
    const std::string what = bonds == 0 ? (signals == 1 ? "signal" : "signals")
                             : signals == 0 ? (bonds == 1 ? "bond" : "bonds")
                                            : "bonds and signals";
    return "; assign the " + what + " to " + listedNames(unused) + " in Connections";
}

int checkPorts(SubmodelConnections& record, std::string& text)
{
    // Each port's whole element grid is checked: submodel dimensions followed by port dimensions,
    // flattened as in countElements.
    for (std::size_t p = 0; p < record.ports.size(); ++p) {
        const PortSlot& slot = record.ports[p];
        record.faultPort = static_cast<int>(p);
        const bool output = slot.pio->kind == PIO_OUTPUT;
        std::int64_t n = 0;
        // The count is tested before allocating the per-element flags, so the limit bounds that
        // allocation.
        if (!elementCount(record.size, slot.size, n)) {
            text = "more than " + std::to_string(elementBounds().quantity) + " elements";
            return CHECK_ERROR;
        }
        // A port with a zero-sized dimension, or a submodel array of size 0, is reported as
        // unused.
        if (n == 0) {
            text = "(part of) selected PIO not used";
            return CHECK_ERROR;
        }
        std::vector<int> all = record.size;
        all.insert(all.end(), slot.size.begin(), slot.size.end());
        // One flag per element; power ports and inputs must end with each flag set exactly once.
        std::vector<unsigned char> used(static_cast<std::size_t>(n), 0);
        for (std::size_t r = 0; r < record.rows.size(); ++r) {
            const ConnectionRow& row = record.rows[r];
            if (row.port != slot.pio)
                continue;
            record.faultRow = static_cast<int>(r);
            if (checkRanges(text, row.submodelRanges, record.size) != CHECK_OK) {
                prepend(text, "submodel index: ");
                return CHECK_ERROR;
            }
            if (checkRanges(text, row.portRanges, slot.size) != CHECK_OK) {
                prepend(text, "PIO index: ");
                return CHECK_ERROR;
            }
            std::vector<IndexRange> ranges = row.submodelRanges;
            ranges.insert(ranges.end(), row.portRanges.begin(), row.portRanges.end());
            bool twice = false;
            // The combined ranges must line up with the combined sizes, which the two checkRanges
            // calls above guarantee dimension by dimension.
            countElements(ranges, all, [&](std::int64_t index) {
                // An index outside the grid is skipped rather than flagged.
                if (index < 0 || index >= n)
                    return true;
                // Outputs may feed several signals, so only non-output ports fail on a second use
                // of one element.
                if (used[std::size_t(index)] && !output)
                    twice = true;
                used[std::size_t(index)] = 1;
                // Returning false stops the walk at the first repeated element.
                return !twice;
            });
            if (twice) {
                text = "(part of) selected PIO used more than once";
                return CHECK_ERROR;
            }
        }
        record.faultRow = -1;
        // Outputs need not be fully used; every other port fails if any element was left
        // unflagged.
        if (!output && std::find(used.begin(), used.end(), 0) != used.end()) {
            text = "(part of) selected PIO not used" + unusedPortAdvice(record, slot);
            return CHECK_ERROR;
        }
    }
    record.faultPort = -1;
    return CHECK_OK;
}

/// The widths of the ranges against the connection's sizes.
bool widthsMatch(const ConnectionRow& row)
{
    // The submodel ranges take the connection's leading dimensions and the port ranges the ones
    // after, e.g. size [4] with ranges [1..4] and [2..2] matches.
    std::size_t c = 0;
    for (const std::vector<IndexRange>* list : {&row.submodelRanges, &row.portRanges}) {
        for (const IndexRange& r : *list) {
            const int width = r.high - r.low + 1;
            // Ranges beyond the connection's dimensions must each be one element wide.
            if (c < row.size.size()) {
                if (width != row.size[c])
                    return false;
                ++c;
            } else if (width != 1) {
                return false;
            }
        }
    }
    // Connection dimensions left over after all ranges must be 1.
    for (; c < row.size.size(); ++c)
        if (row.size[c] != 1)
            return false;
    return true;
}

int checkRows(SubmodelConnections& record, std::string& text)
{
    // Each row is tested in turn; the first failure leaves faultRow and faultPort on that row and
    // its port.
    for (std::size_t r = 0; r < record.rows.size(); ++r) {
        const ConnectionRow& row = record.rows[r];
        record.faultRow = static_cast<int>(r);
        record.faultPort = -1;
        // Any row still without a port is an error, so auto_connect has to have assigned every
        // bond or signal for the check to pass.
        if (!row.port) {
            text = "bond not connected";
            return CHECK_ERROR;
        }
        // The fault port is the port's position in record.ports, which holds power ports first,
        // then inputs, then outputs.
        record.faultPort = port_slot_of(record, row.port);
        const int kind = row.port->kind;
        // Input and output ports take only signals; the checks below then test the signal's
        // direction against the port kind.
        if (kind != PIO_PORT && !isSignal(row)) {
            text = "power bond to input or output port";
            return CHECK_ERROR;
        }
        if (kind == PIO_INPUT && leaves(row)) {
            text = "output signal to input port";
            return CHECK_ERROR;
        }
        if (kind == PIO_OUTPUT && enters(row)) {
            text = "input signal to output port";
            return CHECK_ERROR;
        }
        if (kind == PIO_PORT && isSignal(row)) {
            text = "signal to power port";
            return CHECK_ERROR;
        }
        // Orientation 2 rejects a bond leaving the submodel and orientation 1 rejects one entering
        // it; any other orientation accepts both.
        if (kind == PIO_PORT && ((row.port->orientation == 2 && leaves(row)) ||
                                 (row.port->orientation == 1 && enters(row)))) {
            text = "wrong bond orientation for power port";
            return CHECK_ERROR;
        }
        // Width is checked last, after the port and direction are known to be acceptable.
        if (!widthsMatch(row)) {
            text = "range width not equal to size";
            return CHECK_ERROR;
        }
    }
    // Both fault markers are cleared only when every row passes.
    record.faultRow = record.faultPort = -1;
    return CHECK_OK;
}

// ---------------------------------------------------------------------------------------------
// Automatic connection

bool portUsed(const SubmodelConnections& record, const PortSlot& slot)
{
    // Outputs are always reported as free, so several outgoing signals can be connected to the
    // same output.
    if (slot.pio->kind == PIO_OUTPUT)
        return false;
    return std::any_of(record.rows.begin(), record.rows.end(),
                       [&](const ConnectionRow& row) { return row.port == slot.pio; });
}

/// The connection's size expressions, for the full ranges a connection gets.
const Expr* connectionSizeExpr(const ConnectionRow& row, std::size_t dimension)
{
    const ExprList& size = row.connection->size;
    return dimension < size.size() ? size[dimension].get() : nullptr;
}

// Builds the range 1..size from a copy of the connection's size expression for that dimension, or
// 1..1 past its dimensions, so the written index follows the size's expression rather than its
// value.
ExprPtr fullRange(const ConnectionRow& row, std::size_t dimension)
{
    const Expr* high = connectionSizeExpr(row, dimension);
    return MakeOperator(EXPR_RANGE, MakeConstant(1), high ? CopyExpr(high) : MakeConstant(1));
}

/// Whether the sizes fit: the submodel's dimensions take the connection's
/// leading ones (or are 1 past them), the port's the following ones, and any
/// connection dimensions left are 1.
bool sizesFit(const SubmodelConnections& record, const ConnectionRow& row, const PortSlot& slot)
{
    // The same dimension matching as widthsMatch, applied to full sizes before any index exists:
    // e.g. submodel size [3] and port size [] fit a connection of size [3] or [3,1].
    std::size_t c = 0;
    for (const std::vector<int>* sizes : {&record.size, &slot.size}) {
        for (int s : *sizes) {
            if (c < row.size.size()) {
                if (s != row.size[c])
                    return false;
                ++c;
            } else if (s != 1) {
                return false;
            }
        }
    }
    for (; c < row.size.size(); ++c)
        if (row.size[c] != 1)
            return false;
    return true;
}

void connectRow(SubmodelConnections& record, ConnectionRow& row, const PortSlot& slot)
{
    // Any index the row already had is replaced by full ranges covering the submodel and the port.
    row.port = slot.pio;
    row.instanceIndex.clear();
    row.portIndex.clear();
    std::size_t c = 0;
    // The counter c runs on across both loops, so the port ranges continue with the connection
    // dimensions that follow the submodel's.
    for (std::size_t i = 0; i < record.size.size(); ++i, ++c)
        row.instanceIndex.push_back(fullRange(row, c));
    for (std::size_t i = 0; i < slot.size.size(); ++i, ++c)
        row.portIndex.push_back(fullRange(row, c));
}

bool tryConnect(SubmodelConnections& record, ConnectionRow* row, const PortSlot* slot)
{
    // A missing row or port, which onlyOne returns for any count but one, or a size mismatch,
    // leaves the row unconnected.
    if (!row || !slot || !sizesFit(record, *row, *slot))
        return false;
    connectRow(record, *row, *slot);
    return true;
}

// Rows with no port yet and ports no row uses, sorted by direction and kind so auto_connect can
// look for unambiguous pairs.
struct Unconnected {
    std::vector<ConnectionRow*> bondsIn, bondsOut, bondsFree, signalsIn, signalsOut;
    std::vector<const PortSlot*> portsOut, portsIn, portsFree, inputs, outputs;
};

// The result holds pointers into record.rows and record.ports, so it must be rebuilt after each
// connection, as auto_connect does.
Unconnected sortUnconnected(SubmodelConnections& record)
{
    Unconnected u;
    for (ConnectionRow& row : record.rows) {
        if (row.port)
            continue;
        // A signal that neither enters nor leaves is left out of every list, so it is never
        // connected automatically.
        if (isSignal(row)) {
            if (enters(row))
                u.signalsIn.push_back(&row);
            else if (leaves(row))
                u.signalsOut.push_back(&row);
        } else {
            (enters(row) ? u.bondsIn : leaves(row) ? u.bondsOut : u.bondsFree).push_back(&row);
        }
    }
    for (const PortSlot& slot : record.ports) {
        if (portUsed(record, slot))
            continue;
        // Orientation 1 ports take outgoing bonds and orientation 2 incoming ones, matching the
        // orientation rule in checkRows.
        if (slot.pio->kind == PIO_PORT)
            (slot.pio->orientation == 1 ? u.portsOut : slot.pio->orientation == 2 ? u.portsIn : u.portsFree)
                .push_back(&slot);
        else
            (slot.pio->kind == PIO_INPUT ? u.inputs : u.outputs).push_back(&slot);
    }
    return u;
}

template <class T>
T* onlyOne(const std::vector<T*>& list)
{
    // Returns null for an empty list or for more than one candidate, so only a single, unambiguous
    // choice is connected.
    return list.size() == 1 ? list.front() : nullptr;
}

/// Pairs the i-th row with the i-th port when there are as many of each.
bool pairInOrder(SubmodelConnections& record, const std::vector<ConnectionRow*>& rows,
                 const std::vector<const PortSlot*>& ports)
{
    // Pairing happens only when the counts are equal; otherwise nothing is connected and false is
    // returned.
    if (rows.empty() || rows.size() != ports.size())
        return false;
    // Attachments are kept newest first: the pairs follow the order of drawing.
    std::vector<ConnectionRow*> drawn = rows;
    std::sort(drawn.begin(), drawn.end(),
              [](const ConnectionRow* a, const ConnectionRow* b) { return a->connection->id < b->connection->id; });
    bool any = false;
    // The rows are in drawing order while the ports stay in interface order; each pair still has
    // to pass sizesFit, and a failing pair is skipped without shifting the rest.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        any |= tryConnect(record, drawn[i], ports[i]);
    return any;
}

/// A junction of one power port: every bond on it, each after the elements used so far.
bool connectArrayJunction(SubmodelConnections& record)
{
    // Only called when junctionArrayPort found a port, so port is not null here.
    const PortSlot* port = junctionArrayPort(record);
    // Numbering starts at 1, or one past the highest element already used by a row with an index
    // that evaluates.
    int next = 1;
    for (ConnectionRow& row : record.rows) {
        if (row.port != port->pio || row.portIndex.empty())
            continue;
        std::string error;
        int low = 0, high = 0;
        // An index that does not evaluate is ignored, so its elements may be given out again.
        if (EvaluateRange(error, low, high, row.portIndex.front().get()) == 0)
            next = std::max(next, high + 1);
    }
    // Attachments are kept newest first: the bonds are numbered in the order of drawing.
    std::vector<ConnectionRow*> drawn;
    for (ConnectionRow& row : record.rows)
        drawn.push_back(&row);
    std::sort(drawn.begin(), drawn.end(),
              [](const ConnectionRow* a, const ConnectionRow* b) { return a->connection->id < b->connection->id; });
    bool any = false;
    // Already connected rows and signals are skipped; every other bond is connected, with no size
    // test.
    for (ConnectionRow* each : drawn) {
        ConnectionRow& row = *each;
        if (row.port || isSignal(row))
            continue;
        // The first connection dimension gives the width, at least 1, e.g. with next 4 a bond of
        // size 2 gets 4..5 and next becomes 6.
        const int width = row.size.empty() ? 1 : std::max(row.size.front(), 1);
        row.port = port->pio;
        row.instanceIndex.clear();
        row.portIndex.clear();
        // No submodel index is written, and a one-wide bond gets a single element rather than a
        // range.
        row.portIndex.push_back(width == 1 ? MakeConstant(next)
                                           : MakeOperator(EXPR_RANGE, MakeConstant(next),
                                                          MakeConstant(next + width - 1)));
        next += width;
        any = true;
    }
    return any;
}

} // namespace

// A row enters its submodel when the connection's direction is 1 and the row is end 1, or
// direction 2 and end 0; any other direction value neither enters nor leaves.
bool row_enters(const ConnectionRow& row)
{
    const int d = row.connection->direction;
    return (d == 1 && row.end == 1) || (d == 2 && row.end == 0);
}

// The mirror of row_enters: direction 1 at end 0, or direction 2 at end 1.
bool row_leaves(const ConnectionRow& row)
{
    const int d = row.connection->direction;
    return (d == 1 && row.end == 0) || (d == 2 && row.end == 1);
}

int is_junction(const Submodel& submodel)
{
    return is_junction_type(submodel.type);
}

// Returns the position in record.ports, or -1 when the port is not among the slots.
int port_slot_of(const SubmodelConnections& record, const Pio* port)
{
    for (std::size_t i = 0; i < record.ports.size(); ++i)
        if (record.ports[i].pio == port)
            return static_cast<int>(i);
    return -1;
}

// Matches by name among the type's ports; a name the type does not have gives null, which
// checkRows reports as an unconnected bond.
const Pio* find_type_port(const SubmodelConnections& record, const std::string& name)
{
    for (const PortSlot& slot : record.ports)
        if (slot.pio->name == name)
            return slot.pio;
    return nullptr;
}

// Every failure returns null with text starting with the context "Can not connect <name>: "; on
// success text is left empty.
std::unique_ptr<SubmodelConnections> build_connections(std::string& text, Submodel* submodel)
{
    text.clear();
    if (!submodel || !submodel->type) {
        text = "<error in datastructure submodel>";
        return nullptr;
    }
    // The name is cut to 20 characters for the message.
    const std::string context = "Can not connect " + cut(submodel->name, 20) + ": ";
    SubmodelType* type = submodel->type;
    // Read codes -1 to -4 each give their own message; any other failure, or a type read without
    // an interface, leaves only the context.
    const int read = read_submodel_type(type, 1);
    if (read != 0 || !type->interface) {
        switch (read) {
        case -1:
            // Saved without its check, the submodel is there but not for the processor: it is named.
            text = UncheckedModelReason(Settings().model_dirs,
                                        type->name.substr(0, 10) + std::to_string(type->version));
            if (text.empty())
                text = "submodel description not found";
            else
                noteUnchecked(text);
            break;
        case -2: text = ParserErrorText(); break;
        case -3: text = "memory allocation failure"; break;
        case -4: text = "conflict with Connection Editor"; break;
        default: break;
        }
        prepend(text, context);
        return nullptr;
    }
    const GraphModel& interface = *type->interface;
    // Argument counts must equal the interface's for ordinary submodels; junctions are exempt,
    // since set_junction_argument writes their argument.
    if (!is_junction(*submodel)) {
        if (submodel->arguments.size() > interface.arguments.size()) {
            text = context + "too many arguments declared";
            return nullptr;
        }
        if (submodel->arguments.size() < interface.arguments.size()) {
            text = context + "unknown argument(s)";
            return nullptr;
        }
    }
    if (interface.pios.empty()) {
        text = context + "no PIOs in submodel found";
        return nullptr;
    }
    if (submodel->attachments.empty()) {
        text = context + "no bond or signal to submodel found";
        return nullptr;
    }
    // The record is built only after every structural check passed, so a null return never leaves
    // a partial record.
    auto record = std::make_unique<SubmodelConnections>();
    record->submodel = submodel;
    // Power ports come first, then inputs, then outputs, fixing the order of record.ports used by
    // fault positions and pairInOrder.
    for (int kind : {PIO_PORT, PIO_INPUT, PIO_OUTPUT})
        for (const Pio& pio : interface.pios)
            if (pio.kind == kind)
                record->ports.push_back({&pio, {}});
    // Each attachment becomes one row with copies of its end's index lists, so the check and
    // auto_connect can change rows without touching the model until apply_connections.
    for (const Attachment& a : submodel->attachments) {
        ConnectionRow row;
        row.connection = a.connection;
        row.end = a.end;
        const ConnectionEnd& end = a.connection->ends[a.end];
        row.instanceIndex = CopyList(end.instanceIndex);
        row.portIndex = CopyList(end.portIndex);
        // An empty port name leaves the row without a port, making it a candidate for
        // auto_connect.
        if (!end.portName.empty())
            row.port = find_type_port(*record, end.portName);
        record->rows.push_back(std::move(row));
    }
    std::string error;
    if (evaluateSizes(error, record->size, submodel->size, nullptr) != CHECK_OK) {
        text = context + "size of submodel " + cut(submodel->name, 12) + ": " + error;
        return nullptr;
    }
    const bool junction = is_junction(*submodel);
    for (PortSlot& slot : record->ports) {
        // A single junction power port takes its size from the indices of its rows in
        // evaluateAllRanges, not from a declared size.
        if (junction && slot.pio->kind == PIO_PORT)
            continue;
        // Port sizes are evaluated for this submodel instance, unlike the submodel and connection
        // sizes.
        if (evaluateSizes(error, slot.size, slot.pio->size, submodel) != CHECK_OK) {
            text = context + "size of PIO " + cut(slot.pio->name, 16) + ": " + error;
            return nullptr;
        }
    }
    for (ConnectionRow& row : record->rows) {
        if (evaluateSizes(error, row.size, row.connection->size, nullptr) != CHECK_OK) {
            text = context + "size of bond: " + error;
            return nullptr;
        }
    }
    return record;
}

// The steps must run in this order: checkPorts reads the ranges and the junction port size that
// evaluateAllRanges fills in.
int check_connections(SubmodelConnections& record, int report)
{
    std::string text;
    record.faultRow = record.faultPort = -1;
    int result = evaluateAllRanges(record, text, record.faultRow);
    if (result == CHECK_OK)
        result = checkPorts(record, text);
    if (result == CHECK_OK)
        result = checkRows(record, text);
    // checkText is set whether or not the check passes; check_model shows it for marked submodels.
    record.checkText = result == CHECK_OK ? "Submodel connected correctly" : "Error: " + text;
    (void)report;
    return result == CHECK_OK ? 0 : -1;
}

// Each connection removes a row and a port from the candidates, so the lists are sorted again
// before every next attempt.
int auto_connect(SubmodelConnections& record)
{
    bool any = false;
    Unconnected u = sortUnconnected(record);
    // A junction with one power port numbers all its bonds into that port; a junction of several
    // power ports pairs bonds and ports by direction; anything else connects only unambiguous
    // single pairs.
    if (is_junction(*record.submodel) && junctionArrayPort(record)) {
        any = connectArrayJunction(record);
    } else if (is_junction(*record.submodel)) {
        // A junction of several named power ports: its bonds in drawing order.
        any |= pairInOrder(record, u.bondsIn, u.portsIn);
        any |= pairInOrder(record, u.bondsOut, u.portsOut);
        // The free bonds are paired only after the directed ones took their ports, so the lists
        // are rebuilt first.
        u = sortUnconnected(record);
        any |= pairInOrder(record, u.bondsFree, u.portsFree);
    } else {
        // Outgoing bonds to outgoing ports first, then a free bond to a still free outgoing port,
        // and the same for incoming ones.
        any |= tryConnect(record, onlyOne(u.bondsOut), onlyOne(u.portsOut));
        u = sortUnconnected(record);
        any |= tryConnect(record, onlyOne(u.bondsFree), onlyOne(u.portsOut));
        u = sortUnconnected(record);
        any |= tryConnect(record, onlyOne(u.bondsIn), onlyOne(u.portsIn));
        u = sortUnconnected(record);
        any |= tryConnect(record, onlyOne(u.bondsFree), onlyOne(u.portsIn));
        u = sortUnconnected(record);
        // As a last step a single non-directional power port takes the one bond left, whichever
        // direction it has.
        const std::size_t bonds = u.bondsIn.size() + u.bondsOut.size() + u.bondsFree.size();
        if (u.portsFree.size() == 1 && bonds == 1) {
            ConnectionRow* row = !u.bondsIn.empty() ? u.bondsIn.front()
                                 : !u.bondsOut.empty() ? u.bondsOut.front() : u.bondsFree.front();
            any |= tryConnect(record, row, u.portsFree.front());
        }
    }
    // Signals are handled for every kind of submodel, after the bonds.
    u = sortUnconnected(record);
    any |= tryConnect(record, onlyOne(u.signalsIn), onlyOne(u.inputs));
    u = sortUnconnected(record);
    // Every outgoing signal goes to the one output; outputs never count as used, so the list keeps
    // that output throughout.
    if (u.outputs.size() == 1)
        for (ConnectionRow* row : u.signalsOut)
            any |= tryConnect(record, row, u.outputs.front());
    const std::string& name = record.submodel->type->name;
    // For these two types only, incoming signals are paired with inputs in drawing order when
    // their counts are equal.
    if (name == "plus" || name == "mul") {
        u = sortUnconnected(record);
        any |= pairInOrder(record, u.signalsIn, u.inputs);
    }
    return any ? 1 : 0;
}

void apply_connections(SubmodelConnections& record)
{
    // Writes every row back to its connection end, replacing the end's index lists and port name;
    // a row with no port clears the name.
    for (ConnectionRow& row : record.rows) {
        ConnectionEnd& end = row.connection->ends[row.end];
        end.instanceIndex = CopyList(row.instanceIndex);
        end.portName = row.port ? row.port->name : std::string();
        end.portIndex = CopyList(row.portIndex);
    }
    // Called last, so the junction argument reflects the indices just written.
    set_junction_argument(record);
}

void set_junction_argument(SubmodelConnections& record)
{
    // Only junctions with one power port get an argument from this code.
    if (!singleArrayJunction(record))
        return;
    std::string text;
    int faultRow = -1;
    // The ranges are evaluated again to get the port size; if they fail, the argument is left
    // unchanged.
    if (evaluateAllRanges(record, text, faultRow) != CHECK_OK)
        return;
    const PortSlot* port = junctionArrayPort(record);
    // The size is the largest high of the first range among the rows that use the port, or 0 when
    // no size was found.
    const int size = port && !port->size.empty() ? port->size.front() : 0;
    ExprList& arguments = record.submodel->arguments;
    int value = 0;
    std::string error;
    // An argument already equal to the size is kept as it is, so an unchanged model is not
    // rewritten.
    if (arguments.size() == 1 && Evaluate(error, value, arguments.front().get()) == 0 && value == size)
        return;
    arguments.clear();
    arguments.push_back(MakeConstant(size));
}

void update_junction_arguments()
{
    for (Submodel& submodel : CurrentModel().submodels) {
        // Junctions without bonds are skipped, since build_connections would fail on them.
        if (!is_junction(submodel) || submodel.attachments.empty())
            continue;
        std::string text;
        // Submodels whose record cannot be built are skipped without a message.
        if (std::unique_ptr<SubmodelConnections> record = build_connections(text, &submodel))
            set_junction_argument(*record);
    }
}

std::string marked_fault(const Submodel& submodel)
{
    // Text is returned only while the submodel still carries its error mark; otherwise the result
    // is empty.
    if (!submodel.errorMark)
        return {};
    const auto found = markedFaults().find(&submodel);
    return found == markedFaults().end() ? std::string() : found->second;
}

const std::vector<std::string>& unchecked_submodels()
{
    return uncheckedSubmodels();
}

int check_model()
{
    GraphModel& model = CurrentModel();
    Submodel* lastMarked = nullptr;
    bool markedVisible = false;
    // Both lists describe only the latest check, so they are emptied before the submodels are
    // visited.
    markedFaults().clear();
    uncheckedSubmodels().clear();
    for (Submodel& submodel : model.submodels) {
        std::string text;
        std::unique_ptr<SubmodelConnections> record = build_connections(text, &submodel);
        bool wrong = !record;
        if (record) {
            // auto_connect works on the record's copies, so the check below already sees the new
            // connections before they are applied.
            const int connected = auto_connect(*record);
            // A submodel is marked when its record can't be built or its connections fail the
            // check.
            wrong = check_connections(*record, 0) != 0;
            text = record->checkText;
            if (connected) {
                // A summation point shows the signs of the inputs it was just given.
                const bool signs = submodel.type && is_sum_type(submodel.type->name);
                if (signs)
                    View().drawSubmodel(submodel, 0);
                apply_connections(*record);
                if (signs)
                    View().drawSubmodel(submodel, 1);
            } else {
                // Applied connections give a junction its argument; unchanged ones need it all the same.
                set_junction_argument(*record);
            }
        }
        // Every submodel's mark is set anew, clearing marks from an earlier check.
        SetSubmodelErrorMark(submodel, wrong ? 1 : 0);
        if (wrong) {
            markedFaults()[&submodel] = text;
            lastMarked = &submodel;
            // The view is moved only when none of the marked submodels is visible, and then to the
            // last one marked.
            markedVisible = markedVisible || is_visible(submodel.x, submodel.y);
        }
    }
    // Submodel errors return 2 before the model's own PIOs are looked at, so their marks are
    // updated only once every submodel passes.
    if (lastMarked) {
        if (!markedVisible)
            centre_on(lastMarked->x, lastMarked->y);
        View().showStatus("The submodels displayed with an 'X' have errors in connections and/or attributes.", 1);
        return 2;
    }
    View().showStatus("", 1);
    Pio* lastPio = nullptr;
    bool pioVisible = false;
    // A model PIO with no attachment is marked; all the others are cleared.
    for (Pio& pio : model.pios) {
        const bool unconnected = pio.attachments.empty();
        SetPioErrorMark(pio, unconnected ? 1 : 0);
        if (unconnected) {
            lastPio = &pio;
            pioVisible = pioVisible || is_visible(pio.x, pio.y);
        }
    }
    // Returns 0 when both submodels and PIOs pass, and 2 when either has errors.
    if (!lastPio) {
        View().showStatus("Connections and attributes O.K.", 1);
        return 0;
    }
    if (!pioVisible)
        centre_on(lastPio->x, lastPio->y);
    View().showStatus("The PIOs displayed with an 'X' are not connected.", 1);
    return 2;
}
